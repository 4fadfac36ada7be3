// Starts the browser runtime the way the runtime's own tests do.
#pragma once

#include <string>

namespace testutil {

// CefInitialize without a sandbox, with windowless rendering, the renderer
// child program at child (as the "--browser-subprocess-path" switch takes
// it) and the cache in cache_path (none when empty). False when the runtime
// refused.
bool StartRuntime(const std::string& child, const std::wstring& cache_path = std::wstring());

}  // namespace testutil
