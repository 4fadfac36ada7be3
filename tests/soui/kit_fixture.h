// Shared set-up of the kit tests: an application over the test program's
// own resources, a probe control and a message pump.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <set>
#include <vector>

#include "soui/soui.h"
#include "pump.h"
#include "test_util.h"

inline std::string testutil_trace(const wchar_t* s) { return testutil::Utf8(s); }

// A control that records the messages it gets, and whether it is alive.
class SProbe : public SOUI::SWindow {
  SOUI_CLASS_NAME(SProbe, SOUI::SWindow, L"probe")
 public:
  SProbe();
  ~SProbe() override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  static std::set<const SProbe*>& Alive();
  int showCount = 0;
  int lastShow = -1;
  int sizeCount = 0;
  bool gotDestroy = false;
  bool messageAfterDestroy = false;
  std::vector<UINT> messages;
};

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  SOUI::SApplication* app_ = nullptr;
  SOUI::CAutoRefPtr<SOUI::IRenderFactory> factory_;
};

using testutil::PumpUntil;
// Takes every WM_QUIT waiting in the queue; the code of the last, or -1.
int TakeQuit();
// A premultiplied pixel of a render target (device coordinates).
DWORD PixelAt(SOUI::IRenderTarget* rt, int x, int y);
