#include "app/test_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "app/named_ids.h"
#include "base/scoped_handle.h"
#include "kit_env.h"
#include "reshade_fixture.h"
#include "test_util.h"

namespace quorvale {
namespace {

// Every file under |folder| with its bytes.
void Snapshot(const std::wstring& folder, std::map<std::wstring, std::string>* out) {
  WIN32_FIND_DATAW data;
  base::ScopedFindHandle find(FindFirstFileW((folder + L"*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Snapshot(folder + name + L"\\", out);
    else
      (*out)[folder + name] = testutil::ReadBytes(folder + name);
  } while (FindNextFileW(find.get(), &data));
}

const wchar_t* const kUe4Files[] = {L"Engine.ini", L"GameUserSettings.ini", L"Scalability.ini"};
const wchar_t kUe4Folder[] = L"appdata\\TslGame\\Saved\\Config\\WindowsNoEditor\\";

// One row of the button table: the seven levels, the screen percentage,
// whether the four switches are switched on, and the ReShade step.
enum class Reshade { kUninstall, kMedium, kHigh };
struct ButtonRow {
  const wchar_t* name;
  int levels[7];
  int screen_percent;
  bool switches;
  Reshade reshade;
};
const ButtonRow kRows[] = {
    {L"test_btn1", {1, 1, 1, 1, 1, 1, 1}, 80, true, Reshade::kUninstall},
    {L"test_btn2", {1, 1, 2, 1, 1, 1, 1}, 100, true, Reshade::kUninstall},
    {L"test_btn3", {1, 1, 2, 1, 1, 1, 0}, 100, true, Reshade::kMedium},
    {L"test_btn4", {-1, -1, -1, -1, -1, 0, -1}, 100, false, Reshade::kHigh},
    {L"test_btn5", {0, 0, 0, 0, 0, 0, 0}, 0, false, Reshade::kUninstall},
};

// The row's calls made on managers of their own, for comparison.
void ApplyByHand(const ButtonRow& row, CUnrealEngine4Mgr& ue4, CReshadeMgr& reshade) {
  ue4.SetAntiAliasingLevel(static_cast<uint32_t>(row.levels[0]));
  ue4.SetPostProcessLevel(static_cast<uint32_t>(row.levels[1]));
  ue4.SetShadowLevel(static_cast<uint32_t>(row.levels[2]));
  ue4.SetTextureLevel(static_cast<uint32_t>(row.levels[3]));
  ue4.SetEffectsLevel(static_cast<uint32_t>(row.levels[4]));
  ue4.SetFoliageLevel(static_cast<uint32_t>(row.levels[5]));
  ue4.SetViewDistanceLevel(static_cast<uint32_t>(row.levels[6]));
  ue4.SetScreenScale(static_cast<uint32_t>(row.screen_percent));
  if (row.switches) {
    ue4.EnableEngineOptimization(true);
    ue4.EnableHighPerformanceMode(true);
    ue4.EnableOcclusionOptimization(true);
    ue4.DisableCharacterCapture(true);
  }
  if (row.reshade == Reshade::kUninstall) reshade.Uninstall();
  if (row.reshade == Reshade::kMedium) reshade.ApplyPresetMedium();
  if (row.reshade == Reshade::kHigh) reshade.ApplyPresetHigh();
}

class TestWndTest : public testing::Test {
 protected:
  void Open(TestWnd& wnd) {
    ASSERT_TRUE(wnd.Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0) != nullptr);
    EXPECT_EQ(0, ::SendMessageW(wnd.m_hWnd, WM_INITDIALOG, 0, 0));
  }
  // Fires a command on the control of that name.
  void Press(TestWnd& wnd, const wchar_t* name) {
    SOUI::SWindow* c = wnd.FindChildByName(name);
    ASSERT_TRUE(c) << testutil::Utf8(name);
    c->FireCommand();
  }
  static std::wstring Appdata(reshade_test::Sandbox& s) { return s.temp / L"appdata\\"; }
};

TEST_F(TestWndTest, EachButtonAppliesItsRowOfTheTable) {
  for (const ButtonRow& row : kRows) {
    SCOPED_TRACE(testutil::Utf8(row.name));
    reshade_test::Sandbox by_window, by_hand;
    {
      // Starting from an installed ReShade shows what the uninstall rows do.
      CReshadeMgr(*by_window.table).ApplyPresetLow();
      CReshadeMgr(*by_hand.table).ApplyPresetLow();
    }
    TestWnd wnd(Appdata(by_window), *by_window.table);
    Open(wnd);
    Press(wnd, row.name);
    {
      CUnrealEngine4Mgr ue4(Appdata(by_hand));
      CReshadeMgr reshade(*by_hand.table);
      ApplyByHand(row, ue4, reshade);
    }
    for (const wchar_t* file : kUe4Files) {
      SCOPED_TRACE(testutil::Utf8(file));
      const std::string written =
          testutil::ReadBytes(by_window.temp / (std::wstring(kUe4Folder) + file));
      EXPECT_FALSE(written.empty());
      EXPECT_EQ(testutil::ReadBytes(by_hand.temp / (std::wstring(kUe4Folder) + file)), written);
    }
    EXPECT_EQ(testutil::ReadBytes(by_hand.folders.presetFile),
              testutil::ReadBytes(by_window.folders.presetFile));
    const bool installed = testutil::FileExists(by_window.binaries + L"dxgi.dll");
    EXPECT_EQ(row.reshade != Reshade::kUninstall, installed);
    EXPECT_EQ(testutil::FileExists(by_hand.binaries + L"dxgi.dll"), installed);
    // Nothing goes to a settings file.
    EXPECT_FALSE(testutil::FileExists(by_window.temp / L"config.ini"));
    wnd.DestroyWindow();
  }
}

TEST_F(TestWndTest, SixthButtonAndUnnamedCommandsChangeNothing) {
  reshade_test::Sandbox sandbox;
  TestWnd wnd(Appdata(sandbox), *sandbox.table);
  Open(wnd);
  std::map<std::wstring, std::string> before, after;
  Snapshot(sandbox.temp.path(), &before);
  Press(wnd, L"test_btn6");
  // A command whose sender has no name is left to the kit.
  SOUI::EventCmd unnamed(nullptr);
  unnamed.idFrom = kIdTestBtn1;
  EXPECT_FALSE(wnd._HandleEvent(&unnamed));
  // The minimise button is the kit's.
  SOUI::SWindow* min = wnd.FindChildByName(L"btn_min");
  ASSERT_TRUE(min);
  SOUI::EventCmd by_min(min);
  EXPECT_FALSE(wnd._HandleEvent(&by_min));
  Snapshot(sandbox.temp.path(), &after);
  EXPECT_EQ(before, after);
  EXPECT_TRUE(wnd.IsWindow());
}

TEST_F(TestWndTest, CloseButtonAndCloseMessageDestroyTheWindow) {
  reshade_test::Sandbox sandbox;
  {
    TestWnd wnd(Appdata(sandbox), *sandbox.table);
    Open(wnd);
    Press(wnd, L"btn_close");
    EXPECT_FALSE(wnd.IsWindow());
  }
  TestWnd wnd(Appdata(sandbox), *sandbox.table);
  Open(wnd);
  EXPECT_EQ(0, ::SendMessageW(wnd.m_hWnd, WM_CLOSE, 0, 0));
  EXPECT_FALSE(wnd.IsWindow());
  // Its window type is "normal": closing it ends no message loop.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(TestWndTest, LayoutHasSixButtonsOneBelowTheOther) {
  reshade_test::Sandbox sandbox;
  TestWnd wnd(Appdata(sandbox), *sandbox.table);
  Open(wnd);
  RECT client;
  wnd.GetClientRect(&client);
  EXPECT_EQ(678, client.right);
  EXPECT_EQ(451, client.bottom);
  SOUI::SWindow* first = wnd.FindChildByID(kIdTestBtn1);
  ASSERT_TRUE(first);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    SOUI::SWindow* b = wnd.FindChildByID(kIdTestBtn1 + i);
    ASSERT_TRUE(b);
    const SOUI::CRect rc = b->GetWindowRect();
    EXPECT_EQ(64, rc.Width());
    EXPECT_EQ(16, rc.Height());
    EXPECT_EQ(first->GetWindowRect().left, rc.left);
    EXPECT_EQ(first->GetWindowRect().top + i * 21, rc.top);
    EXPECT_EQ(L"test" + std::to_wstring(i + 1), std::wstring(b->GetWindowText().c_str()));
  }
}

}  // namespace
}  // namespace quorvale
