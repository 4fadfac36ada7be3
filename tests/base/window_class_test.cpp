/*
 * Checks base::RegisterWindowClass against what GetClassInfoExW reports. Each class keeps the
 * style, cursor and background it was given, with no icon and no extra bytes. A second call with
 * another procedure returns true and leaves the first registration in place. A class registered
 * directly with RegisterClassExW also counts as registered.
 */
#include "base/window_class.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The two procedures act alike but have different addresses, so lpfnWndProc shows which
// registration won.
LRESULT CALLBACK FirstProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK SecondProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The class gets what it was asked for and nothing more; registering it again
// succeeds and leaves the first registration as it was.
TEST(WindowClass, RegistersOnceWithItsOptions) {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  // The colour index plus one is how WNDCLASSEX takes a system colour as a brush; the test only
  // compares the value.
  const HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  const struct {
    const char* what;
    const wchar_t* name;
    UINT style;
    LPCWSTR cursor;
    HBRUSH background;
  } cases[] = {
      {"plain", L"window_class_test_plain", 0, nullptr, nullptr},
      {"arrow", L"window_class_test_arrow", CS_DBLCLKS, IDC_ARROW, nullptr},
      {"painted", L"window_class_test_painted", CS_DROPSHADOW, IDC_ARROW, background},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::WindowClassOptions options;
    options.style = c.style;
    options.cursor = c.cursor;
    options.background = c.background;
    ASSERT_TRUE(base::RegisterWindowClass(c.name, FirstProc, options));
    EXPECT_TRUE(base::RegisterWindowClass(c.name, SecondProc));
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    ASSERT_NE(GetClassInfoExW(module, c.name, &wc), 0);
    EXPECT_EQ(wc.lpfnWndProc, FirstProc);
    EXPECT_EQ(wc.style, c.style);
    // The class holds the loaded shared system cursor, so the expected handle comes from
    // LoadCursorW with a null module.
    EXPECT_EQ(wc.hCursor, c.cursor ? LoadCursorW(nullptr, c.cursor) : nullptr);
    EXPECT_EQ(wc.hbrBackground, c.background);
    EXPECT_EQ(wc.hIcon, nullptr);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    // Creating a window shows the class can be used, not just looked up.
    HWND hwnd =
        CreateWindowExW(0, c.name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, module, nullptr);
    ASSERT_NE(hwnd, nullptr);
    DestroyWindow(hwnd);
  }
}

// A class registered by other code counts as registered.
TEST(WindowClass, TakesAClassRegisteredElsewhere) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = FirstProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"window_class_test_elsewhere";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  EXPECT_TRUE(base::RegisterWindowClass(wc.lpszClassName, SecondProc));
}

}  // namespace
