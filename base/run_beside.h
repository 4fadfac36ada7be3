// Work handed to a thread of its own while the caller goes on.
#pragma once

#include <future>
#include <utility>

namespace base {

// Starts |work| on a new thread. The future is invalid when no thread could
// be started: the caller then does the work itself.
template <class Work>
auto RunBeside(Work work) -> std::future<decltype(work())> {
  try {
    return std::async(std::launch::async, std::move(work));
  } catch (...) {
    return {};
  }
}

}  // namespace base
