// Closures for posted tasks: base::Bind binds a function and its arguments;
// a bound CefRefPtr keeps its object alive until the closure is gone.
#pragma once

#include <functional>
#include <utility>

namespace base {

typedef std::function<void()> Closure;

template <class F, class... Args>
Closure Bind(F&& f, Args&&... args) {
  return Closure(std::bind(std::forward<F>(f), std::forward<Args>(args)...));
}

}  // namespace base
