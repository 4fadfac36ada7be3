// Closures for posted tasks: base::Bind binds a function and its arguments.
// A method bound to a raw pointer of a reference-counted object holds a
// reference to it until the closure is gone.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "internal/cef_ptr.h"

namespace base {

typedef std::function<void()> Closure;

template <class F, class... Args>
Closure Bind(F&& f, Args&&... args) {
  return Closure(std::bind(std::forward<F>(f), std::forward<Args>(args)...));
}

template <class R, class C, class... MArgs, class Obj, class... Args>
Closure Bind(R (C::*method)(MArgs...), Obj* obj, Args&&... args) {
  if constexpr (std::is_base_of<CefBaseRefCounted, Obj>::value) {
    return Closure(std::bind(method, CefRefPtr<Obj>(obj), std::forward<Args>(args)...));
  } else {
    return Closure(std::bind(method, obj, std::forward<Args>(args)...));
  }
}

template <class R, class C, class... MArgs, class Obj, class... Args>
Closure Bind(R (C::*method)(MArgs...) const, Obj* obj, Args&&... args) {
  if constexpr (std::is_base_of<CefBaseRefCounted, Obj>::value) {
    return Closure(std::bind(method, CefRefPtr<Obj>(obj), std::forward<Args>(args)...));
  } else {
    return Closure(std::bind(method, obj, std::forward<Args>(args)...));
  }
}

}  // namespace base
