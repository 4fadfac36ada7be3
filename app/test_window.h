// The developer window: six buttons that apply fixed image-quality presets
// through the window's own game managers, storing nothing in "config.ini".
// Nothing in the program opens it; tools/testwnd does.
#pragma once

#include <windows.h>

#include <string>

#include "optimize/reshade_mgr.h"
#include "optimize/unreal_engine4_mgr.h"
#include "soui/soui.h"

class ReshadeEffectTable;

namespace quorvale {

class TestWnd : public SOUI::SHostWnd {
 public:
  // On the game's own files.
  TestWnd();
  // On the game's files under |appdata_folder| (ends with a backslash) and
  // the ReShade files of |table|, which must outlive the window.
  TestWnd(const std::wstring& appdata_folder, ReshadeEffectTable& table);
  ~TestWnd() override;

  EVENT_MAP_BEGIN()
  EVENT_NAME_COMMAND(L"btn_close", OnClose)
  EVENT_NAME_COMMAND(L"test_btn1", OnTest1)
  EVENT_NAME_COMMAND(L"test_btn2", OnTest2)
  EVENT_NAME_COMMAND(L"test_btn3", OnTest3)
  EVENT_NAME_COMMAND(L"test_btn4", OnTest4)
  EVENT_NAME_COMMAND(L"test_btn5", OnTest5)
  EVENT_NAME_COMMAND(L"test_btn6", OnTest6)
  EVENT_MAP_END()

  BEGIN_MSG_MAP_EX(TestWnd)
  MSG_WM_INITDIALOG(OnInitDialog)
  MSG_WM_CLOSE(OnClose)
  CHAIN_MSG_MAP(SOUI::SHostWnd)
  END_MSG_MAP()

 private:
  BOOL OnInitDialog(HWND focus, LPARAM param) { return 0; }
  void OnClose() { DestroyWindow(); }
  void OnTest1();
  void OnTest2();
  void OnTest3();
  void OnTest4();
  void OnTest5();
  void OnTest6() {}

  // The seven levels (anti-aliasing, post-process, shadow, texture,
  // effects, foliage, view distance) and the screen percentage (0: the
  // default); -1 is the group's highest level.
  void ApplyLevels(const int (&levels)[7], int screen_percent);
  // The four switches of the fast rows, each on.
  void EnableSwitches();

  CUnrealEngine4Mgr ue4_;
  CReshadeMgr reshade_;
};

}  // namespace quorvale
