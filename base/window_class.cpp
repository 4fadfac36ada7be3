/*
 * Registers a window class once per module. A class already registered is left as it was;
 * otherwise the class is built from the options, and a registration by another thread in the
 * meantime also counts as success.
 */
#include "base/window_class.h"

namespace base {

bool RegisterWindowClass(LPCWSTR name, WNDPROC proc, const WindowClassOptions& options) {
  HINSTANCE instance = options.instance ? options.instance : GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  if (GetClassInfoExW(instance, name, &wc)) return true;
  // Starts again from a zeroed structure, so nothing the lookup may have written carries into the
  // registration.
  wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = options.style;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  // A null instance makes LoadCursorW load one of the system cursors.
  wc.hCursor = options.cursor ? LoadCursorW(nullptr, options.cursor) : nullptr;
  wc.hbrBackground = options.background;
  wc.lpszClassName = name;
  // Another thread may have registered it since the look above.
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace base
