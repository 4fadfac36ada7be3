#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/config_window.h"
#include "app/kit_setup.h"
#include "app/named_ids.h"
#include "app/own_controls.h"
#include "base/process_util.h"
#include "base/scoped_handle.h"
#include "optimize/hosts_mgr.h"
#include "optimize/optimize_mgr.h"
#include "reshade_fixture.h"
#include "soui/controls/check_radio.h"
#include "soui/controls/combobox.h"
#include "soui/controls/edit.h"
#include "soui/controls/image_controls.h"
#include "soui/controls/scrollview.h"
#include "soui/controls/tabctrl.h"
#include "fake_ping.h"
#include "kit_env.h"
#include "log_recorder.h"
#include "pump.h"
#include "test_util.h"
#include "window_picture.h"

namespace quorvale {
namespace {

testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new testutil::KitEnvironment());

using testutil::Pump;
using testutil::PumpFor;

using IniValues = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

// Every key of an ini file by section, read through the profile functions
// (Wine reformats what it writes, so values are compared, not bytes).
IniValues ReadIni(const std::wstring& path) {
  IniValues values;
  std::vector<wchar_t> names(65536);
  DWORD n =
      GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), path.c_str());
  for (const wchar_t* s = names.data(); s < names.data() + n && *s; s += wcslen(s) + 1) {
    std::vector<wchar_t> lines(65536);
    DWORD m =
        GetPrivateProfileSectionW(s, lines.data(), static_cast<DWORD>(lines.size()), path.c_str());
    auto& section = values[s];
    for (const wchar_t* l = lines.data(); l < lines.data() + m && *l; l += wcslen(l) + 1) {
      std::wstring line = l;
      size_t eq = line.find(L'=');
      section[line.substr(0, eq)] = eq == std::wstring::npos ? L"" : line.substr(eq + 1);
    }
  }
  return values;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Delays of the fixture list's loopback proxies; the others fail.
const std::map<std::string, int> kFixtureDelays = {
    {"127.0.0.1", 40}, {"127.0.0.3", 10}, {"127.0.0.4", 25},  {"127.0.0.6", 10},
    {"127.0.0.7", 60}, {"127.0.0.8", 5},  {"127.0.0.9", 300}, {"127.0.0.10", 25},
    {"127.0.1.1", 7},  {"127.0.1.2", 3},  {"127.0.1.4", 3}};

const std::vector<std::wstring> kGroup0Texts = {
    L"关闭",           L"127.0.0.8(5)",    L"127.0.0.3(10)",  L"127.0.0.6(10)",
    L"127.0.0.4(25)",  L"127.0.0.10(25)",  L"127.0.0.1(40)",  L"127.0.0.7(60)",
    L"127.0.0.9(300)", L"127.0.0.2(1000)", L"127.0.0.5(1000)"};
const char* const kGroup0Hosts[] = {"front.playbattlegrounds.com",
                                    "prod-live-front.playbattlegrounds.com",
                                    "test-live-front.playbattlegrounds.com"};

const std::string kLocalhost = "127.0.0.1\tlocalhost";

// A controller's files on |box|: "config.ini" and the game's files in its
// folder, ReShade where the box has it.
SOptimizeMgrPlace PlaceIn(const reshade_test::Sandbox& box) {
  SOptimizeMgrPlace place;
  place.config_path = box.temp / L"config.ini";
  place.game_appdata_folder = box.temp / L"appdata\\";
  place.reshade_table = box.table.get();
  return place;
}

// A controller, a hosts editor and ReShade on temporary folders, and a
// window over them.
class ConfigWndTest : public testing::Test {
 protected:
  ConfigWndTest() : etc_(sandbox_.temp / L"etc\\"), config_(sandbox_.temp / L"config.ini") {
    CreateDirectoryW(etc_.c_str(), nullptr);
    testutil::WriteBytes(etc_ + L"hosts", kLocalhost + "\r\n");
    hosts_ = std::make_unique<SHostsMgr>(etc_);
  }

  // The controller is made when first needed, after a test stored its values.
  SOptimizeMgr& Optimize() {
    if (!optimize_) {
      SOptimizeMgrPlace place = PlaceIn(sandbox_);
      place.resource_module = GetModuleHandleW(nullptr);
      place.host_proxy_name = host_proxy_name_;
      optimize_ = std::make_unique<SOptimizeMgr>(place);
    }
    return *optimize_;
  }

  SConfigWndDeps Deps() {
    SConfigWndDeps deps;
    deps.optimize = &Optimize();
    deps.hosts = hosts_.get();
    deps.ping = ping_.Function();
    deps.game_running = [] { return false; };
    deps.warn = [this](const wchar_t* text, const wchar_t* caption) { warnings_.push_back(text); };
    return deps;
  }

  void Store(const wchar_t* key, const wchar_t* value) {
    WritePrivateProfileStringW(L"PUBG", key, value, config_.c_str());
  }
  std::wstring Stored(const wchar_t* key) {
    wchar_t buf[256];
    GetPrivateProfileStringW(L"PUBG", key, L"<absent>", buf, 256, config_.c_str());
    return buf;
  }

  // Creates the native window as the main window does and initialises it.
  LRESULT Open(SConfigWnd* wnd, HWND owner = nullptr) {
    EXPECT_TRUE(wnd->Create(owner, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0) != nullptr);
    return ::SendMessageW(wnd->m_hWnd, WM_INITDIALOG, 0, 0);
  }
  bool WaitPing(SConfigWnd* wnd, DWORD ms = 10000) {
    return testutil::PumpUntil([wnd] { return !wnd->IsPinging(); }, ms);
  }

  // Everything the window must not write on opening: the game's files,
  // ReShade, the hosts file (config.ini is the store's).
  std::map<std::wstring, std::string> Outside() {
    std::map<std::wstring, std::string> files = testutil::ReadTree(sandbox_.temp.path());
    files.erase(L"config.ini");
    return files;
  }

  IniValues GameFiles(const std::wstring& appdata) {
    IniValues all;
    for (const wchar_t* rel :
         {kUe4EngineIniPath, kUe4GameUserSettingsIniPath, kUe4ScalabilityIniPath}) {
      for (auto& section : ReadIni(appdata + rel))
        all[std::wstring(rel) + L"|" + section.first] = section.second;
    }
    return all;
  }
  IniValues GameFiles() { return GameFiles(sandbox_.temp / L"appdata\\"); }

  static SOUI::SCheckBox* Check(SConfigWnd& w, int id) {
    return w.FindChildByID2<SOUI::SCheckBox>(id);
  }
  static SOUI::SComboBox* List(SConfigWnd& w, int id) {
    return w.FindChildByID2<SOUI::SComboBox>(id);
  }
  // What a click does to a check box: toggle, then the command.
  static void Toggle(SConfigWnd& w, int id) {
    SOUI::SCheckBox* c = Check(w, id);
    ASSERT_TRUE(c);
    c->SetCheck(!c->IsChecked());
    c->FireCommand();
  }
  static void Press(SConfigWnd& w, int id) {
    SOUI::SWindow* b = w.FindChildByID(id);
    ASSERT_TRUE(b);
    b->FireCommand();
  }
  static std::vector<std::wstring> Entries(SOUI::SComboBox* list) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < list->GetCount(); ++i) texts.push_back(list->GetLBText(i).c_str());
    return texts;
  }

  reshade_test::Sandbox sandbox_;
  std::wstring etc_;
  std::wstring config_;
  std::unique_ptr<SHostsMgr> hosts_;
  std::unique_ptr<SOptimizeMgr> optimize_;
  // The resource that holds the host groups.
  std::wstring host_proxy_name_ = L"HOST_PROXY_LOOPBACK";
  FakePing ping_{kFixtureDelays};
  std::vector<std::wstring> warnings_;
};

// The window's check boxes and lists, from the one list of control ids.
const auto& kBaseIds = named_id_check::kBaseOptions;
const auto& kEffectIds = named_id_check::kReshadeChecks;
const auto& kPresetIds = named_id_check::kPresets;
const auto& kListIds = named_id_check::kQualityLists;

// Records what the notify center dispatches.
class NotifyRecorder {
 public:
  NotifyRecorder() {
    SOUI::SNotifyCenter::getSingleton().RegisterEventMap(this, [this](SOUI::EventArgs* e) {
      if (e->GetID() == EventPingFinished::EventID) {
        ++finished;
        sender = e->idFrom;
        thread = GetCurrentThreadId();
      }
      return false;
    });
  }
  ~NotifyRecorder() { SOUI::SNotifyCenter::getSingleton().UnregisterEventMap(this); }
  int finished = 0;
  int sender = 0;
  DWORD thread = 0;
};

TEST_F(ConfigWndTest, FreshSettingsOpenPassively) {
  Optimize();
  const auto before = Outside();
  NotifyRecorder recorder;
  SConfigWnd wnd(Deps());
  EXPECT_EQ(1, Open(&wnd));
  ASSERT_TRUE(WaitPing(&wnd));

  for (int id : kBaseIds) EXPECT_FALSE(Check(wnd, id)->IsChecked()) << id;
  for (int id : kEffectIds) EXPECT_FALSE(Check(wnd, id)->IsChecked()) << id;
  for (int id : kPresetIds) {
    EXPECT_FALSE(Check(wnd, id)->IsChecked()) << id;
    EXPECT_FALSE(Check(wnd, id)->IsDisabled()) << id;
  }
  for (int id : kListIds) EXPECT_EQ(0, List(wnd, id)->GetCurSel()) << id;
  EXPECT_EQ(L"", std::wstring(wnd.FindChildByID(kIdConfigScreenScale)->GetWindowText().c_str()));
  EXPECT_FALSE(Check(wnd, kIdConfigShowMap)->IsChecked());
  EXPECT_TRUE(wnd.FindChildByID(kIdConfigShowMapHotKey)->IsDisabled());
  EXPECT_EQ(L"192", Stored(L"vkey"));
  EXPECT_EQ(192, Optimize().GetHotKeyVKey());
  EXPECT_EQ(192, wnd.FindChildByID2<SOUI::SHotKeyCtrlEx>(kIdConfigShowMapHotKey)->GetHotKeyVKey());
  EXPECT_TRUE(warnings_.empty());

  // Group 0 pinged once, in list order, and listed by delay.
  std::vector<std::string> expected_order;
  for (int i = 1; i <= 10; ++i) expected_order.push_back("127.0.0." + std::to_string(i));
  EXPECT_EQ(expected_order, ping_.order());
  EXPECT_EQ((std::vector<std::wstring>{L"绝地求生", L"Steam商店/社区网页"}),
            Entries(List(wnd, kIdConfigHostType)));
  EXPECT_EQ(0, List(wnd, kIdConfigHostType)->GetCurSel());
  EXPECT_EQ(kGroup0Texts, Entries(List(wnd, kIdConfigHostProxy)));
  EXPECT_EQ(0, List(wnd, kIdConfigHostProxy)->GetCurSel());
  EXPECT_FALSE(wnd.FindChildByID(kIdConfigCheckDelay)->IsDisabled());
  EXPECT_FALSE(List(wnd, kIdConfigHostProxy)->IsDisabled());
  // The pass came back through the notify center, on this thread, from the
  // window's id.
  EXPECT_EQ(1, recorder.finished);
  EXPECT_EQ(kConfigWndId, recorder.sender);
  EXPECT_EQ(0x4000, kConfigWndId);
  EXPECT_EQ(GetCurrentThreadId(), recorder.thread);

  // Nothing but the hot key reached a file.
  EXPECT_EQ(before, Outside());
  EXPECT_EQ(L"<absent>", Stored(L"theme"));
  EXPECT_EQ(L"<absent>", Stored(L"anti_aliasing"));
}

TEST_F(ConfigWndTest, StoredChoicesAreShownNotApplied) {
  Store(L"anti_aliasing", L"3");
  Store(L"tree", L"1");
  Store(L"theme", L"2");
  Store(L"hdr", L"True");
  Store(L"hardware_opt", L"True");
  Store(L"screenscale", L"120");
  Store(L"show_material", L"True");
  Store(L"vkey", L"113");
  Store(L"modifier", L"2");
  // The player's own settings in the game's files.
  CUnrealEngine4Mgr player(sandbox_.temp / L"appdata\\");
  ASSERT_TRUE(player.SetShadowLevel(4));
  ASSERT_TRUE(player.SetScreenScale(87));
  Optimize();
  const auto before = Outside();

  SConfigWnd wnd(Deps());
  EXPECT_EQ(1, Open(&wnd));
  ASSERT_TRUE(WaitPing(&wnd));

  EXPECT_EQ(3, List(wnd, kIdConfigAntiAliasingCbb)->GetCurSel());
  EXPECT_EQ(L"高", std::wstring(List(wnd, kIdConfigAntiAliasingCbb)->GetLBText(3).c_str()));
  EXPECT_EQ(1, List(wnd, kIdConfigTreeCbb)->GetCurSel());
  EXPECT_EQ(0, List(wnd, kIdConfigShadowLightCbb)->GetCurSel());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(i == 1, Check(wnd, kPresetIds[i])->IsChecked()) << i;
    EXPECT_FALSE(Check(wnd, kPresetIds[i])->IsDisabled()) << i;
  }
  EXPECT_TRUE(Check(wnd, kIdConfigHdr)->IsChecked());
  EXPECT_FALSE(Check(wnd, kIdConfigFxaa)->IsChecked());
  EXPECT_TRUE(Check(wnd, kIdConfigHardwareOpt)->IsChecked());
  EXPECT_FALSE(Check(wnd, kIdConfigSoundQuality)->IsChecked());
  EXPECT_EQ(L"120", std::wstring(wnd.FindChildByID(kIdConfigScreenScale)->GetWindowText().c_str()));
  EXPECT_TRUE(Check(wnd, kIdConfigShowMap)->IsChecked());
  EXPECT_FALSE(wnd.FindChildByID(kIdConfigShowMapHotKey)->IsDisabled());
  auto* hot_key = wnd.FindChildByID2<SOUI::SHotKeyCtrlEx>(kIdConfigShowMapHotKey);
  EXPECT_EQ(113, hot_key->GetHotKeyVKey());
  EXPECT_EQ(2, hot_key->GetHotKeyModifiers());

  // The game keeps the player's settings; nothing was installed or written.
  EXPECT_EQ(before, Outside());
  EXPECT_EQ(L"3", Stored(L"anti_aliasing"));
  EXPECT_EQ(L"2", Stored(L"theme"));
  EXPECT_EQ(L"120", Stored(L"screenscale"));
}

TEST_F(ConfigWndTest, ManualChangesAccumulate) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  List(wnd, kIdConfigShadowLightCbb)->SetCurSel(2);
  List(wnd, kIdConfigAntiAliasingCbb)->SetCurSel(3);
  Toggle(wnd, kIdConfigFxaa);
  Toggle(wnd, kIdConfigHardwareOpt);
  List(wnd, kIdConfigTextureCbb)->SetCurSel(1);

  // The same changes made straight through a controller of its own.
  reshade_test::Sandbox ref_box;
  SOptimizeMgr ref(PlaceIn(ref_box));
  ref.SetQualityLevel(kIdConfigShadowLightCbb, 2);
  ref.SetQualityLevel(kIdConfigAntiAliasingCbb, 3);
  ref.SetReshadeEffect(4, true);
  ref.SetBaseOption(0, true);
  ref.SetQualityLevel(kIdConfigTextureCbb, 1);
  EXPECT_EQ(GameFiles(ref_box.temp / L"appdata\\"), GameFiles());
  EXPECT_EQ(ReadIni(ref_box.folders.presetFile), ReadIni(sandbox_.folders.presetFile));
  EXPECT_TRUE(testutil::FileExists(sandbox_.binaries + L"dxgi.dll"));

  EXPECT_EQ(L"2", Stored(L"shadow_light"));
  EXPECT_EQ(L"3", Stored(L"anti_aliasing"));
  EXPECT_EQ(L"1", Stored(L"texture"));
  EXPECT_EQ(L"True", Stored(L"fxaa"));
  // The presets stay as they were: none was checked, so none was reset.
  for (int id : kPresetIds) EXPECT_FALSE(Check(wnd, id)->IsDisabled()) << id;
}

TEST_F(ConfigWndTest, ManualChangeAfterAPresetResetsOnceThenAccumulates) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  Toggle(wnd, kIdConfigHdr);  // an effect on before the preset
  Toggle(wnd, kIdConfigTexture4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(i == 3, Check(wnd, kPresetIds[i])->IsChecked()) << i;
  EXPECT_EQ(L"4", Stored(L"theme"));
  // Pressing the checked preset keeps it and applies it again.
  Toggle(wnd, kIdConfigTexture4);
  EXPECT_TRUE(Check(wnd, kIdConfigTexture4)->IsChecked());
  SOUI::SWindow* edit = wnd.FindChildByID(kIdConfigScreenScale);
  edit->SetWindowText(L"110");
  EXPECT_EQ(L"110", Stored(L"screenscale"));
  EXPECT_TRUE(Check(wnd, kIdConfigTexture4)->IsChecked());

  List(wnd, kIdConfigShadowLightCbb)->SetCurSel(2);
  for (int id : kPresetIds) {
    EXPECT_FALSE(Check(wnd, id)->IsChecked()) << id;
    EXPECT_TRUE(Check(wnd, id)->IsDisabled()) << id;
  }
  EXPECT_EQ(L"0", Stored(L"theme"));
  // The reset switched every effect off; the window shows it.
  EXPECT_EQ(L"False", Stored(L"hdr"));
  EXPECT_FALSE(Check(wnd, kIdConfigHdr)->IsChecked());
  // ... and the game's default screen percentage.
  EXPECT_EQ(L"", std::wstring(edit->GetWindowText().c_str()));
  EXPECT_EQ(L"<absent>", Stored(L"screenscale"));
  List(wnd, kIdConfigAntiAliasingCbb)->SetCurSel(3);
  Toggle(wnd, kIdConfigClarity);

  reshade_test::Sandbox ref_box;
  SOptimizeMgr ref(PlaceIn(ref_box));
  ref.SetReshadeEffect(7, true);
  ref.SetTheme(4);
  ref.SetScreenScale(110);
  ref.RestoreDefaults();
  ref.SetQualityLevel(kIdConfigShadowLightCbb, 2);
  ref.SetQualityLevel(kIdConfigAntiAliasingCbb, 3);
  ref.SetReshadeEffect(3, true);
  EXPECT_EQ(GameFiles(ref_box.temp / L"appdata\\"), GameFiles());
  EXPECT_EQ(ReadIni(ref_box.folders.presetFile), ReadIni(sandbox_.folders.presetFile));

  // Restore brings the presets back and every list to 0.
  Press(wnd, kIdConfigRestore);
  for (int id : kPresetIds) EXPECT_FALSE(Check(wnd, id)->IsDisabled()) << id;
  for (int id : kListIds) EXPECT_EQ(0, List(wnd, id)->GetCurSel()) << id;
  EXPECT_FALSE(Check(wnd, kIdConfigClarity)->IsChecked());
  EXPECT_EQ(L"0", Stored(L"shadow_light"));
  EXPECT_EQ(L"False", Stored(L"clarity"));
  EXPECT_FALSE(testutil::FileExists(sandbox_.binaries + L"dxgi.dll"));
}

TEST_F(ConfigWndTest, EachOptionCheckReachesItsOwnOption) {
  // The effect each check stands for, in the controller's numbering.
  const struct {
    int id;
    int index;
  } effects[] = {{kIdConfigAdaptiveSharpening, 0},
                 {kIdConfigMagicBloom, 1},
                 {kIdConfigAmbientLight, 2},
                 {kIdConfigClarity, 3},
                 {kIdConfigFxaa, 4},
                 {kIdConfigSmaa, 5},
                 {kIdConfigLevels, 6},
                 {kIdConfigHdr, 7},
                 {kIdConfigTechnicolor, 8}};
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  for (const auto& e : effects) {
    SCOPED_TRACE(e.index);
    Toggle(wnd, e.id);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(i == e.index, Optimize().GetReshadeEffect(i)) << i;
    Toggle(wnd, e.id);
    EXPECT_FALSE(Optimize().GetReshadeEffect(e.index));
  }
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    Toggle(wnd, kBaseIds[b]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i == b, Optimize().GetBaseOption(i)) << i;
    Toggle(wnd, kBaseIds[b]);
    EXPECT_FALSE(Optimize().GetBaseOption(b));
  }
  ::SendMessageW(wnd.m_hWnd, WM_CLOSE, 0, 0);

  // And back: a stored option shows in its own check only.
  for (const auto& e : effects) {
    SCOPED_TRACE(e.index);
    Optimize().SetReshadeEffect(e.index, true);
    Open(&wnd);
    for (const auto& other : effects)
      EXPECT_EQ(other.id == e.id, Check(wnd, other.id)->IsChecked()) << other.index;
    ::SendMessageW(wnd.m_hWnd, WM_CLOSE, 0, 0);
    Optimize().SetReshadeEffect(e.index, false);
  }
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    Optimize().SetBaseOption(b, true);
    Open(&wnd);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i == b, Check(wnd, kBaseIds[i])->IsChecked()) << i;
    ::SendMessageW(wnd.m_hWnd, WM_CLOSE, 0, 0);
    Optimize().SetBaseOption(b, false);
  }
}

TEST_F(ConfigWndTest, EachPresetAppliesItsOwnTheme) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    Toggle(wnd, kPresetIds[p]);
    EXPECT_EQ(p + 1, Optimize().GetTheme());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i == p, Check(wnd, kPresetIds[i])->IsChecked()) << i;
  }
}

TEST_F(ConfigWndTest, ScreenPercentageAppliesNewNumbersAndAgainAfterRestore) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  SOUI::SWindow* edit = wnd.FindChildByID(kIdConfigScreenScale);
  struct {
    const wchar_t* text;
    const wchar_t* stored;
  } typing[] = {{L"1", L"70"},
                {L"12", L"70"},
                {L"120", L"120"},
                // Pasted text that isn't a number is ignored.
                {L"9x", L"120"},
                {L"", L"120"}};
  for (const auto& t : typing) {
    SCOPED_TRACE(testutil::Utf8(t.text));
    edit->SetWindowText(t.text);
    EXPECT_EQ(t.stored, Stored(L"screenscale"));
  }
  Press(wnd, kIdConfigRestore);
  EXPECT_EQ(L"", std::wstring(edit->GetWindowText().c_str()));
  EXPECT_EQ(L"<absent>", Stored(L"screenscale"));
  edit->SetWindowText(L"120");
  EXPECT_EQ(L"120", Stored(L"screenscale"));
}

TEST_F(ConfigWndTest, TabRadiosAndScrollPositionFollowEachOther) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  auto* scroll = wnd.FindChildByID2<SOUI::SScrollView>(kIdConfigScrollView);
  auto* tab = wnd.FindChildByID2<SOUI::STabCtrl>(kIdConfigTabCtrl);
  auto radio = [&](int id) { return wnd.FindChildByID(id)->IsChecked(); };
  Press(wnd, kIdConfigAdvancedBtn);
  EXPECT_EQ(1, tab->GetCurSel());

  wnd.FindChildByID(kIdConfigTabTexture)->FireCommand();
  EXPECT_EQ(0, tab->GetCurSel());
  EXPECT_EQ(120, scroll->GetScrollPos());
  EXPECT_TRUE(radio(kIdConfigTabTexture));
  wnd.FindChildByID(kIdConfigTabHost)->FireCommand();
  EXPECT_EQ(scroll->GetScrollMax(), scroll->GetScrollPos());
  EXPECT_TRUE(radio(kIdConfigTabHost));
  EXPECT_FALSE(radio(kIdConfigTabTexture));
  Press(wnd, kIdConfigAdvancedBtn);
  wnd.FindChildByID(kIdConfigTabNormalHelp)->FireCommand();
  EXPECT_EQ(0, tab->GetCurSel());
  EXPECT_EQ(0, scroll->GetScrollPos());
  EXPECT_TRUE(radio(kIdConfigTabNormalHelp));
  EXPECT_FALSE(radio(kIdConfigTabHost));

  struct {
    int pos;
    int radio;
  } moves[] = {{300, kIdConfigTabTexture},    {0, kIdConfigTabNormalHelp},
               {119, kIdConfigTabNormalHelp}, {120, kIdConfigTabTexture},
               {445, kIdConfigTabTexture},    {446, kIdConfigTabHost}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.pos);
    scroll->SetScrollPos(m.pos);
    for (int id : {kIdConfigTabNormalHelp, kIdConfigTabTexture, kIdConfigTabHost})
      EXPECT_EQ(id == m.radio, radio(id)) << id;
  }
  Press(wnd, kIdConfigReturnBtn);
  EXPECT_EQ(0, tab->GetCurSel());
}

TEST_F(ConfigWndTest, OverlayCheckAndHotKeyAreStored) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  Toggle(wnd, kIdConfigShowMap);
  EXPECT_FALSE(wnd.FindChildByID(kIdConfigShowMapHotKey)->IsDisabled());
  EXPECT_TRUE(Optimize().IsShowMapEnabled());
  EXPECT_EQ(L"True", Stored(L"show_material"));
  auto* hot_key = wnd.FindChildByID2<SOUI::SHotKeyCtrlEx>(kIdConfigShowMapHotKey);
  EventSetKey key(hot_key);
  key.vKey = VK_F5;
  key.wModifiers = 6;
  hot_key->FireEvent(key);
  EXPECT_EQ(L"116", Stored(L"vkey"));
  EXPECT_EQ(L"6", Stored(L"modifier"));
  EXPECT_EQ(VK_F5, Optimize().GetHotKeyVKey());
  Toggle(wnd, kIdConfigShowMap);
  EXPECT_TRUE(wnd.FindChildByID(kIdConfigShowMapHotKey)->IsDisabled());
  EXPECT_FALSE(Optimize().IsShowMapEnabled());
}

TEST_F(ConfigWndTest, ChoosingAProxyWritesEachHostAndOffRemovesThem) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  SOUI::SComboBox* proxies = List(wnd, kIdConfigHostProxy);
  const int index = proxies->FindString(L"127.0.0.3(10)");
  ASSERT_GT(index, 0);
  proxies->SetCurSel(index);
  std::vector<std::string> expected = {kLocalhost};
  for (const char* host : kGroup0Hosts) expected.push_back(std::string("127.0.0.3\t\t") + host);
  EXPECT_EQ(expected, Lines(testutil::ReadBytes(etc_ + L"hosts")));

  // Another choice replaces the lines rather than adding to them.
  proxies->SetCurSel(proxies->FindString(L"127.0.0.9(300)"));
  expected = {kLocalhost};
  for (const char* host : kGroup0Hosts) expected.push_back(std::string("127.0.0.9\t\t") + host);
  EXPECT_EQ(expected, Lines(testutil::ReadBytes(etc_ + L"hosts")));

  proxies->SetCurSel(0);
  EXPECT_EQ(std::vector<std::string>{kLocalhost}, Lines(testutil::ReadBytes(etc_ + L"hosts")));

  // The second group pings its own proxies and leaves the first group's lines.
  proxies->SetCurSel(proxies->FindString(L"127.0.0.8(5)"));
  List(wnd, kIdConfigHostType)->SetCurSel(1);
  EXPECT_TRUE(wnd.IsPinging());
  EXPECT_TRUE(List(wnd, kIdConfigHostType)->IsDisabled());
  EXPECT_TRUE(wnd.FindChildByID(kIdConfigCheckDelay)->IsDisabled());
  EXPECT_TRUE(proxies->IsDisabled());
  ASSERT_TRUE(WaitPing(&wnd));
  EXPECT_EQ((std::vector<std::wstring>{L"关闭", L"127.0.1.2(3)", L"127.0.1.4(3)", L"127.0.1.2(3)",
                                       L"127.0.1.1(7)", L"127.0.1.3(1000)", L"127.0.1.5(1000)"}),
            Entries(proxies));
  EXPECT_EQ(0, proxies->GetCurSel());
  proxies->SetCurSel(1);
  expected = {kLocalhost};
  for (const char* host : kGroup0Hosts) expected.push_back(std::string("127.0.0.8\t\t") + host);
  expected.push_back("127.0.1.2\t\tstore.steampowered.com");
  expected.push_back("127.0.1.2\t\tsteamcommunity.com");
  EXPECT_EQ(expected, Lines(testutil::ReadBytes(etc_ + L"hosts")));
}

TEST_F(ConfigWndTest, TheOpenProxyListScrollsToEveryProxy) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  ::ShowWindow(wnd.m_hWnd, SW_SHOWNOACTIVATE);
  wnd.FindChildByID(kIdConfigTabHost)->FireCommand();
  SOUI::SComboBox* proxies = List(wnd, kIdConfigHostProxy);
  ASSERT_EQ(kGroup0Texts, Entries(proxies));
  proxies->SetFocus();
  proxies->SendSwndMessage(WM_KEYDOWN, VK_F4, 0);
  ASSERT_TRUE(proxies->IsDroppedDown());
  SOUI::SComboDropList* list = proxies->GetDropList();
  EXPECT_EQ(4, list->GetVisibleCount());
  // The bar of "_skin.vscrollbar" (8 pixels, no arrows) inside the border,
  // its thumb 4/11 of the rail, first at the top, then at the bottom.
  RECT client;
  ::GetClientRect(list->GetHwnd(), &client);
  ASSERT_TRUE(list->HasScrollBar());
  const SOUI::CRect bar = list->GetScrollBarRect();
  EXPECT_EQ(SOUI::CRect(client.right - 9, 1, client.right - 1, client.bottom - 1), bar);
  const DWORD thumb = 0xFF3A4A5A, background = 0xFF11181F;
  const int mid = bar.left + 4;
  {
    testutil::WindowPicture shot(list->GetHwnd());
    EXPECT_EQ(thumb, shot.At(mid, bar.top + 18));
    EXPECT_EQ(background, shot.At(bar.left, bar.bottom - 18));
    EXPECT_NE(thumb, shot.At(mid, bar.bottom - 18));
  }
  proxies->SendSwndMessage(WM_KEYDOWN, VK_END, 0);
  ASSERT_TRUE(proxies->IsDroppedDown());
  EXPECT_EQ(10, list->GetHotItem());
  EXPECT_EQ(7, list->GetTopIndex());
  {
    testutil::WindowPicture shot(list->GetHwnd());
    EXPECT_NE(thumb, shot.At(mid, bar.top + 18));
    EXPECT_EQ(thumb, shot.At(mid, bar.bottom - 18));
  }
  // Two rows up is "127.0.0.9(300)"; Enter chooses it, as a click would.
  proxies->SendSwndMessage(WM_KEYDOWN, VK_UP, 0);
  proxies->SendSwndMessage(WM_KEYDOWN, VK_UP, 0);
  proxies->SendSwndMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(proxies->IsDroppedDown());
  EXPECT_EQ(L"127.0.0.9(300)", std::wstring(proxies->GetLBText(proxies->GetCurSel()).c_str()));
  std::vector<std::string> expected = {kLocalhost};
  for (const char* host : kGroup0Hosts) expected.push_back(std::string("127.0.0.9\t\t") + host);
  EXPECT_EQ(expected, Lines(testutil::ReadBytes(etc_ + L"hosts")));

  // The five quality levels fit their list: no bar.
  wnd.FindChildByID(kIdConfigAdvancedBtn)->FireCommand();
  SOUI::SComboBox* levels = List(wnd, kIdConfigAntiAliasingCbb);
  levels->SetFocus();
  levels->SendSwndMessage(WM_KEYDOWN, VK_F4, 0);
  ASSERT_TRUE(levels->IsDroppedDown());
  EXPECT_FALSE(levels->GetDropList()->HasScrollBar());
  levels->SendSwndMessage(WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(ConfigWndTest, AfterAPingTheListShowsWhatTheHostsFileHolds) {
  // The first host name decides; the others hold another address or none,
  // and showing the choice must not make them follow it.
  const std::string hosts = kLocalhost + "\r\n# proxies\r\n127.0.0.4\t\t" + kGroup0Hosts[0] +
                            "\r\n127.0.0.7 " + kGroup0Hosts[1] + "\r\n";
  testutil::WriteBytes(etc_ + L"hosts", hosts);
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  SOUI::SComboBox* proxies = List(wnd, kIdConfigHostProxy);
  ASSERT_GE(proxies->GetCurSel(), 0);
  EXPECT_EQ(L"127.0.0.4(25)", std::wstring(proxies->GetLBText(proxies->GetCurSel()).c_str()));
  EXPECT_EQ(hosts, testutil::ReadBytes(etc_ + L"hosts"));

  // Pinging again keeps the choice and the file.
  Press(wnd, kIdConfigCheckDelay);
  EXPECT_TRUE(wnd.IsPinging());
  EXPECT_EQ(0, proxies->GetCount());
  ASSERT_TRUE(WaitPing(&wnd));
  EXPECT_EQ(20, ping_.started.load());
  EXPECT_EQ(L"127.0.0.4(25)", std::wstring(proxies->GetLBText(proxies->GetCurSel()).c_str()));
  EXPECT_EQ(hosts, testutil::ReadBytes(etc_ + L"hosts"));
}

TEST_F(ConfigWndTest, WithoutHostGroupsNothingIsPinged) {
  host_proxy_name_ = L"HOST_PROXY_NOT_THERE";
  SConfigWnd wnd(Deps());
  EXPECT_EQ(1, Open(&wnd));
  EXPECT_FALSE(wnd.IsPinging());
  EXPECT_EQ(0, List(wnd, kIdConfigHostType)->GetCount());
  EXPECT_EQ(-1, List(wnd, kIdConfigHostType)->GetCurSel());
  // The button asks for a pass of no group: nothing happens.
  Press(wnd, kIdConfigCheckDelay);
  EXPECT_FALSE(wnd.IsPinging());
  EXPECT_FALSE(wnd.FindChildByID(kIdConfigCheckDelay)->IsDisabled());
  PumpFor(100);
  EXPECT_EQ(0, ping_.started.load());
  EXPECT_EQ(0, List(wnd, kIdConfigHostProxy)->GetCount());
  // The options still work, and the window still closes.
  Toggle(wnd, kIdConfigFxaa);
  EXPECT_TRUE(Optimize().GetReshadeEffect(4));
  ::SendMessageW(wnd.m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(wnd.IsWindow());
  EXPECT_EQ(kLocalhost + "\r\n", testutil::ReadBytes(etc_ + L"hosts"));
}

TEST_F(ConfigWndTest, ASingleResultIsAppendedToTheProxyList) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  SOUI::SComboBox* proxies = List(wnd, kIdConfigHostProxy);
  SOUI::CAutoRefPtr<EventPingResult> one;
  one.Attach(new EventPingResult(&wnd));
  one->proxy = std::make_shared<tagProxyData>();
  one->proxy->address = L"127.0.0.77";
  one->proxy->delay = 12;
  one->data = PackDottedAddress(L"127.0.0.77");
  SOUI::SNotifyCenter::getSingleton().FireEventSync(one);
  std::vector<std::wstring> expected = kGroup0Texts;
  expected.push_back(L"127.0.0.77(12)");
  EXPECT_EQ(expected, Entries(proxies));
  EXPECT_EQ(PackDottedAddress(L"127.0.0.77"),
            static_cast<uint32_t>(proxies->GetItemData(proxies->GetCount() - 1)));
  // Listing it chooses nothing.
  EXPECT_EQ(0, proxies->GetCurSel());
  EXPECT_EQ(kLocalhost + "\r\n", testutil::ReadBytes(etc_ + L"hosts"));
}

using testutil::LogRecorder;

TEST_F(ConfigWndTest, EachFinishedPassIsLoggedFromThePingThread) {
  LogRecorder log;
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  Press(wnd, kIdConfigCheckDelay);
  ASSERT_TRUE(WaitPing(&wnd));
  const std::vector<LogRecorder::Line> lines = log.Tagged("ping");
  ASSERT_EQ(2u, lines.size());
  for (const LogRecorder::Line& l : lines) {
    EXPECT_EQ(SOUI::LOG4Z_MAIN_LOGGER_ID, l.id);
    EXPECT_EQ(2, l.level);
    EXPECT_EQ("ping finished", l.msg);
    EXPECT_EQ("quorvale::SConfigWnd::PingProc", l.func);
    EXPECT_NE(std::string::npos, l.file.find("config_window")) << l.file;
    EXPECT_NE(GetCurrentThreadId(), l.thread);
  }
}

TEST_F(ConfigWndTest, AResultOfAnOlderRequestIsDropped) {
  ping_.hold_ms = 20;
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(wnd.IsPinging());
  SOUI::CAutoRefPtr<EventPingFinished> stale;
  stale.Attach(new EventPingFinished(&wnd));
  auto proxy = std::make_shared<tagProxyData>();
  proxy->address = L"127.0.0.99";
  stale->results.push_back(proxy);
  stale->generation = wnd.ping_generation() - 1;
  SOUI::SNotifyCenter::getSingleton().FireEventSync(stale);
  EXPECT_TRUE(wnd.IsPinging());
  EXPECT_EQ(0, List(wnd, kIdConfigHostProxy)->GetCount());
  ASSERT_TRUE(WaitPing(&wnd));
  EXPECT_EQ(kGroup0Texts, Entries(List(wnd, kIdConfigHostProxy)));
}

TEST_F(ConfigWndTest, ClosingDuringAPingReturnsWithinTheTimeOut) {
  enum How { kCloseButton, kWmClose, kAltF4, kOwnerDestroyed, kObjectDeleted };
  for (How how : {kCloseButton, kWmClose, kAltF4, kOwnerDestroyed, kObjectDeleted}) {
    SCOPED_TRACE(how);
    ping_.hold_ms = 300;
    ping_.ResetStarted();
    NotifyRecorder recorder;
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    auto wnd = std::make_unique<SConfigWnd>(Deps());
    Open(wnd.get(), owner);
    ASSERT_TRUE(wnd->IsPinging());
    ASSERT_TRUE(ping_.WaitStarted());
    ASSERT_GT(ping_.started.load(), 0);
    const DWORD start = GetTickCount();
    switch (how) {
      case kCloseButton:
        Press(*wnd, kIdBtnClose);
        break;
      case kWmClose:
        ::SendMessageW(wnd->m_hWnd, WM_CLOSE, 0, 0);
        break;
      case kAltF4: {
        // The key as it arrives; the system turns it into a posted close.
        ::SendMessageW(wnd->m_hWnd, WM_SYSKEYDOWN, VK_F4, 0x20000001);
        testutil::PumpUntil([&] { return !wnd->IsWindow(); }, 2000);
        break;
      }
      case kOwnerDestroyed:
        DestroyWindow(owner);
        owner = nullptr;
        break;
      case kObjectDeleted:
        wnd.reset();
        break;
    }
    const DWORD took = GetTickCount() - start;
    EXPECT_LT(took, static_cast<DWORD>(kPingTimeoutMs));
    if (wnd) {
      EXPECT_FALSE(wnd->IsWindow());
      EXPECT_FALSE(wnd->IsPinging());
    }
    PumpFor(700);
    EXPECT_LE(ping_.started.load(), 2);
    EXPECT_EQ(0, recorder.finished);
    if (owner) DestroyWindow(owner);
  }
  // Nothing of the group reached the hosts file.
  EXPECT_EQ(kLocalhost + "\r\n", testutil::ReadBytes(etc_ + L"hosts"));
}

TEST_F(ConfigWndTest, ReopeningAfterWmClosePingsAgain) {
  SConfigWnd wnd(Deps());
  Open(&wnd);
  ASSERT_TRUE(WaitPing(&wnd));
  ::SendMessageW(wnd.m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(wnd.IsWindow());
  EXPECT_EQ(10, ping_.started.load());
  EXPECT_EQ(1, Open(&wnd));
  EXPECT_TRUE(wnd.IsPinging());
  ASSERT_TRUE(WaitPing(&wnd));
  EXPECT_EQ(20, ping_.started.load());
  EXPECT_EQ(kGroup0Texts, Entries(List(wnd, kIdConfigHostProxy)));
  // Still working after the reopening.
  List(wnd, kIdConfigHostProxy)->SetCurSel(1);
  EXPECT_EQ(4u, Lines(testutil::ReadBytes(etc_ + L"hosts")).size());
}

BOOL CALLBACK FindOwnDialogProc(HWND wnd, LPARAM lp) {
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  wchar_t cls[16] = {};
  GetClassNameW(wnd, cls, 16);
  if (pid != GetCurrentProcessId() || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(wnd))
    return TRUE;
  *reinterpret_cast<HWND*>(lp) = wnd;
  return FALSE;
}

// This process's dialog box: other test programs show boxes of their own on
// the same desktop.
HWND FindOwnDialog() {
  HWND found = nullptr;
  EnumWindows(FindOwnDialogProc, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Keeps the longest text of the children: the message of a message box.
BOOL CALLBACK LongestChildText(HWND child, LPARAM lp) {
  wchar_t t[512] = {};
  GetWindowTextW(child, t, 512);
  std::wstring* out = reinterpret_cast<std::wstring*>(lp);
  if (wcslen(t) > out->size()) *out = t;
  return TRUE;
}

// The controls that must be locked before the warning is made, and what
// the hook saw when it was.
std::vector<SOUI::SWindow*> g_lock_probe;
int g_boxes_made = 0;
bool g_locked_at_box = false;

LRESULT CALLBACK ProbeLockAtBox(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    wchar_t cls[16] = {};
    GetClassNameW(reinterpret_cast<HWND>(wp), cls, 16);
    if (wcscmp(cls, L"#32770") == 0) {
      ++g_boxes_made;
      g_locked_at_box = true;
      for (SOUI::SWindow* c : g_lock_probe) g_locked_at_box = g_locked_at_box && c->IsDisabled();
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(ConfigWndTest, RunningGameShowsTheWarningAndLocksTheOptions) {
  Store(L"hardware_opt", L"True");
  Store(L"anti_aliasing", L"3");
  testutil::GameDoubleProcess game(sandbox_.temp.path(), kGameProcessName);
  ASSERT_TRUE(game.started());
  const DWORD start = GetTickCount();
  while (!base::FindProcessByName(kGameProcessName, L"") && GetTickCount() - start < 10000)
    Sleep(50);
  ASSERT_TRUE(base::FindProcessByName(kGameProcessName, L""));
  Optimize();
  const auto before = Outside();

  // The real lookup and the real message box, closed from another thread.
  SConfigWndDeps deps = Deps();
  deps.game_running = nullptr;
  deps.warn = nullptr;
  SConfigWnd wnd(deps);
  ASSERT_TRUE(wnd.Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0) != nullptr);
  // Whether the options are locked when the box is made: the hook runs on
  // this thread as the box is created, so nothing races with the window.
  g_lock_probe.clear();
  for (int id : kBaseIds) g_lock_probe.push_back(Check(wnd, id));
  for (int id : kEffectIds) g_lock_probe.push_back(Check(wnd, id));
  for (int id : kPresetIds) g_lock_probe.push_back(Check(wnd, id));
  for (int id : kListIds) g_lock_probe.push_back(List(wnd, id));
  g_lock_probe.push_back(wnd.FindChildByID(kIdConfigScreenScale));
  g_lock_probe.push_back(wnd.FindChildByID(kIdConfigRestore));
  for (SOUI::SWindow* c : g_lock_probe) ASSERT_TRUE(c);
  g_boxes_made = 0;
  g_locked_at_box = false;
  HHOOK hook = SetWindowsHookExW(WH_CBT, ProbeLockAtBox, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(hook);
  std::wstring caption, text;
  std::atomic<bool> opened{false};
  std::thread closer([&] {
    const DWORD start = GetTickCount();
    while (!opened && GetTickCount() - start < 30000) {
      HWND box = FindOwnDialog();
      if (box) {
        wchar_t buf[512] = {};
        GetWindowTextW(box, buf, 512);
        caption = buf;
        EnumChildWindows(box, LongestChildText, reinterpret_cast<LPARAM>(&text));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(20);
    }
  });
  const LRESULT result = ::SendMessageW(wnd.m_hWnd, WM_INITDIALOG, 0, 0);
  opened = true;
  closer.join();
  UnhookWindowsHookEx(hook);
  g_lock_probe.clear();
  EXPECT_EQ(1, g_boxes_made);
  EXPECT_TRUE(g_locked_at_box);
  EXPECT_EQ(0, result);
  EXPECT_EQ(L"警告", caption);
  EXPECT_EQ(L"盒子检测到你的游戏正在运行中，请关闭游戏后再调整优化配置", text);

  for (int id : kBaseIds) EXPECT_TRUE(Check(wnd, id)->IsDisabled()) << id;
  for (int id : kEffectIds) EXPECT_TRUE(Check(wnd, id)->IsDisabled()) << id;
  for (int id : kPresetIds) EXPECT_TRUE(Check(wnd, id)->IsDisabled()) << id;
  for (int id : kListIds) EXPECT_TRUE(List(wnd, id)->IsDisabled()) << id;
  EXPECT_TRUE(wnd.FindChildByID(kIdConfigScreenScale)->IsDisabled());
  EXPECT_TRUE(wnd.FindChildByID(kIdConfigRestore)->IsDisabled());
  // No stored value is shown in the locked controls.
  EXPECT_FALSE(Check(wnd, kIdConfigHardwareOpt)->IsChecked());
  EXPECT_EQ(0, List(wnd, kIdConfigAntiAliasingCbb)->GetCurSel());
  // The overlay, the tabs and host acceleration stay usable.
  EXPECT_FALSE(Check(wnd, kIdConfigShowMap)->IsDisabled());
  EXPECT_FALSE(wnd.FindChildByID(kIdConfigTabHost)->IsDisabled());
  ASSERT_TRUE(WaitPing(&wnd));
  EXPECT_EQ(kGroup0Texts, Entries(List(wnd, kIdConfigHostProxy)));
  EXPECT_FALSE(List(wnd, kIdConfigHostType)->IsDisabled());
  EXPECT_EQ(before, Outside());
}

}  // namespace
}  // namespace quorvale
