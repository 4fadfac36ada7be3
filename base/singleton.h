// Marks a class whose one instance is a function-local static.
#pragma once

namespace base {

template <typename T>
class singleton {};

}  // namespace base
