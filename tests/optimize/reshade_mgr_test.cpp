// The ReShade manager in a sandbox: the "Techniques" list, presets, base
// installation and removal, and files that are not ours.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "optimize/reshade_mgr.h"
#include "reshade_fixture.h"

namespace {

using reshade_test::Sandbox;
using testutil::FileExists;
using testutil::ReadBytes;
using testutil::WriteBytes;

// Preamble value of "Techniques", read straight from the bytes; "<none>"
// without the key, "<no file>" without the file.
std::string Techniques(const std::wstring& preset) {
  if (!FileExists(preset)) return "<no file>";
  std::string text = ReadBytes(preset);
  text = text.substr(0, text.find('['));
  size_t at = text.rfind("Techniques=", 0) == 0 ? 0 : text.find("\nTechniques=");
  if (at == std::string::npos) return "<none>";
  if (at > 0) ++at;
  size_t start = at + 11;
  size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ProfileValue(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t buffer[256] = {};
  GetPrivateProfileStringW(section, key, L"<missing>", buffer, 256, file.c_str());
  return testutil::Utf8(buffer);
}

class ReshadeMgrTest : public ::testing::Test {
 protected:
  Sandbox box;
  CReshadeMgr mgr{*box.table};

  std::wstring Preset() const { return box.folders.presetFile; }
  std::wstring Shader(const wchar_t* name) const { return box.folders.shader + name; }
  std::wstring Game(const wchar_t* name) const { return box.binaries + name; }

  std::list<ReshadeEffect> Records(std::initializer_list<ReshadeEffectIndex> indexes) {
    std::list<ReshadeEffect> list;
    for (ReshadeEffectIndex i : indexes) list.push_back(box.table->effects[i]);
    return list;
  }
};

// Adding and removing names, one step after another.
TEST_F(ReshadeMgrTest, TechniquesAreAListOfWholeNames) {
  enum Op { kAdd, kRemove, kTechnicolorOff, kGroupOff };
  struct Step {
    Op op;
    ReshadeEffectIndex record;
  };
  struct Case {
    const char* start;  // null: no preset file
    std::vector<Step> steps;
    const char* result;
  };
  const Case cases[] = {
      {nullptr, {{kAdd, kReshadeHDR}}, "HDR"},
      {"", {{kAdd, kReshadeClarity}}, "Clarity"},
      {"HDR", {{kAdd, kReshadeHDR}}, "HDR"},
      {"HDR",
       {{kAdd, kReshadeClarity}, {kAdd, kReshadeHDR}, {kAdd, kReshadeClarity}},
       "HDR,Clarity"},
      {"HDR,Clarity", {{kRemove, kReshadeClarity}}, "HDR"},
      {"HDR,Clarity,FXAA", {{kRemove, kReshadeClarity}}, "HDR,FXAA"},
      {"HDR", {{kRemove, kReshadeHDR}}, ""},
      {"HDR", {{kRemove, kReshadeHDR}, {kAdd, kReshadeLevels}}, "Levels"},
      {"HDR,HDR", {{kRemove, kReshadeHDR}}, ""},
      // Stray commas are no names of ours: they stay.
      {"HDR,,Clarity,", {{kRemove, kReshadeClarity}}, "HDR,,"},
      {",HDR,", {{kAdd, kReshadeFXAA}}, ",HDR,FXAA"},
      {"HDR,Clarity,Clarity", {{kRemove, kReshadeClarity}}, "HDR"},
      {" Clarity ,HDR", {{kRemove, kReshadeClarity}}, "HDR"},
      {"HDR,Technicolor,Technicolor2", {{kRemove, kReshadeTechnicolor}}, "HDR,Technicolor2"},
      {"HDR,Technicolor2,Technicolor", {{kRemove, kReshadeTechnicolor}}, "HDR,Technicolor2"},
      {"Technicolor", {{kRemove, kReshadeTechnicolor2}}, "Technicolor"},
      {"Technicolor2", {{kAdd, kReshadeTechnicolor}}, "Technicolor2,Technicolor"},
      {"HDR,Technicolor,Technicolor2", {{kTechnicolorOff, kReshadeBase}}, "HDR"},
      {"MagicBloom,HDR,AmbientLight,Clarity,SMAA,FXAA", {{kGroupOff, kReshadeBase}}, "HDR,FXAA"},
      {"HDRX,XHDR,HD", {{kRemove, kReshadeHDR}}, "HDRX,XHDR,HD"},
      {"Clarity", {{kRemove, kReshadeLevels}}, "Clarity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start ? c.start : "<no file>");
    DeleteFileW(Preset().c_str());
    if (c.start)
      ASSERT_TRUE(WriteBytes(Preset(),
                             std::string("Techniques=") + c.start + "\r\n[Keep.fx]\r\nkept=1\r\n"));
    for (const Step& step : c.steps) {
      std::list<ReshadeEffect> list = Records({step.record});
      if (step.op == kAdd) EXPECT_TRUE(mgr.AddEffects(list));
      if (step.op == kRemove) EXPECT_TRUE(mgr.RemoveEffects(list));
      if (step.op == kTechnicolorOff) mgr.EnableTechnicolor(false);
      if (step.op == kGroupOff) mgr.DisableEffectGroup();
    }
    EXPECT_EQ(c.result, Techniques(Preset()));
    if (c.start) EXPECT_EQ("1", ProfileValue(Preset(), L"Keep.fx", L"kept"));
  }
}

TEST_F(ReshadeMgrTest, AddingCopiesFilesAndMergesSettings) {
  mgr.EnableFXAA(true);
  EXPECT_EQ("placeholder FXAA.fx", ReadBytes(Shader(L"FXAA.fx")));
  EXPECT_EQ("placeholder FXAA.fxh", ReadBytes(Shader(L"FXAA.fxh")));
  EXPECT_EQ("FXAA.ini", ProfileValue(Preset(), L"FXAA.ini", L"key"));
  EXPECT_EQ("FXAA", Techniques(Preset()));

  // Off: the name leaves the list, its file and settings stay.
  mgr.EnableFXAA(false);
  EXPECT_EQ("", Techniques(Preset()));
  EXPECT_TRUE(FileExists(Shader(L"FXAA.fx")));
  EXPECT_EQ("FXAA.ini", ProfileValue(Preset(), L"FXAA.ini", L"key"));
}

// Each toggle adds exactly its own record(s): names, sources and settings
// (only the first ini file of a record is merged).
TEST_F(ReshadeMgrTest, EveryToggleSwitchesItsOwnEffects) {
  struct Case {
    void (CReshadeMgr::*toggle)(bool);
    const char* names;
    std::vector<const wchar_t*> files;
    std::vector<const wchar_t*> settings;  // placeholder sections merged into the preset
  };
  const Case cases[] = {
      {&CReshadeMgr::EnableAdaptiveSharpen,
       "AdaptiveSharpen",
       {L"AdaptiveSharpen.fx"},
       {L"AdaptiveSharpen.ini"}},
      {&CReshadeMgr::EnableCurves, "Curves", {L"Curves.fx"}, {L"Curves_Luma.ini"}},
      {&CReshadeMgr::EnableDOF, "DOF", {L"DOF.fx"}, {L"DOF.ini"}},
      {&CReshadeMgr::EnableDPX, "DPX", {L"DPX.fx"}, {L"DPX.ini"}},
      {&CReshadeMgr::EnableMagicBloom, "MagicBloom", {L"MagicBloom.fx"}, {L"MagicBloom.ini"}},
      {&CReshadeMgr::EnableSurfaceBlur, "SurfaceBlur", {L"SurfaceBlur.fx"}, {L"SurfaceBlur.ini"}},
      {&CReshadeMgr::EnableAmbientLight,
       "AmbientLight",
       {L"AmbientLight.fx"},
       {L"AmbientLight.ini"}},
      {&CReshadeMgr::EnableClarity, "Clarity", {L"Clarity.fx"}, {L"Clarity.ini"}},
      {&CReshadeMgr::EnableFXAA, "FXAA", {L"FXAA.fx", L"FXAA.fxh"}, {L"FXAA.ini"}},
      {&CReshadeMgr::EnableSMAA, "SMAA", {L"SMAA.fx", L"SMAA.fxh"}, {L"SMAA.ini"}},
      {&CReshadeMgr::EnableHDR, "HDR", {L"FakeHDR.fx"}, {L"FakeHDR.ini"}},
      {&CReshadeMgr::EnableFakeMotionBlur,
       "FakeMotionBlur",
       {L"FakeMotionBlur.fx"},
       {L"FakeMotionBlur.ini"}},
      {&CReshadeMgr::EnableFilmicPass, "FilmicPass", {L"FilmicPass.fx"}, {L"FilmicPass.ini"}},
      {&CReshadeMgr::EnableGaussianBlur,
       "GaussianBlur",
       {L"GaussianBlur.fx"},
       {L"GaussianBlur.ini"}},
      {&CReshadeMgr::EnableLevels, "Levels", {L"Levels.fx"}, {L"Levels.ini"}},
      {&CReshadeMgr::EnableTechnicolor,
       "Technicolor,Technicolor2",
       {L"Technicolor.fx", L"Technicolor2.fx"},
       {L"Technicolor.ini", L"Technicolor2.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    ASSERT_TRUE(mgr.InstallBase());
    (mgr.*c.toggle)(true);
    EXPECT_EQ(c.names, Techniques(Preset()));
    std::vector<std::wstring> sources = testutil::ListFolder(box.folders.shader);
    std::vector<std::wstring> want(c.files.begin(), c.files.end());
    want.push_back(L"ReShade.fxh");
    std::sort(sources.begin(), sources.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, sources);
    for (const wchar_t* file : c.files)
      EXPECT_EQ("placeholder " + testutil::Utf8(file), ReadBytes(Shader(file)));
    wchar_t sections[1024] = {};
    DWORD length = GetPrivateProfileSectionNamesW(sections, 1024, Preset().c_str());
    std::vector<std::wstring> merged;
    for (const wchar_t* name = sections; name < sections + length && *name;
         name += wcslen(name) + 1)
      merged.push_back(name);
    EXPECT_EQ(std::vector<std::wstring>(c.settings.begin(), c.settings.end()), merged);

    (mgr.*c.toggle)(false);
    EXPECT_EQ("", Techniques(Preset()));
  }
}

TEST_F(ReshadeMgrTest, FailedCopyAddsNoName) {
  ASSERT_TRUE(WriteBytes(Preset(), "Techniques=HDR\r\n"));
  ASSERT_TRUE(DeleteFileW((box.folders.data + L"SMAA.fxh").c_str()));
  std::list<ReshadeEffect> list = Records({kReshadeClarity, kReshadeSMAA, kReshadeLevels});
  EXPECT_FALSE(mgr.AddEffects(list));
  EXPECT_EQ("HDR,Clarity", Techniques(Preset()));
  EXPECT_FALSE(FileExists(Shader(L"Levels.fx")));
}

TEST_F(ReshadeMgrTest, AddAfterUninstallFailsWithoutTouchingTheList) {
  ASSERT_TRUE(mgr.InstallBase());
  mgr.EnableHDR(true);
  EXPECT_TRUE(mgr.Uninstall());
  ASSERT_TRUE(WriteBytes(Preset(), "Techniques=Levels\r\n"));
  std::list<ReshadeEffect> list = Records({kReshadeClarity});
  EXPECT_FALSE(mgr.AddEffects(list));
  EXPECT_EQ("Levels", Techniques(Preset()));
}

// A byte above 0x7F in the preset must come back as it was, whatever the
// ANSI code page makes of it.
TEST_F(ReshadeMgrTest, PresetBytesSurviveListChanges) {
  const std::string rest =
      "[Clarity.fx]\r\nName=caf\xE9\r\n[Technicolor.fx \xC0]\r\nStrength=0.5\r\n";
  const std::string head = "; made by hand \xFF\r\n\r\n";
  struct Case {
    const char* what;
    const char* before;
    void (CReshadeMgr::*toggle)(bool);
    bool on;
    const char* after;
  };
  const Case cases[] = {
      {"remove", "HDR,Clarity", &CReshadeMgr::EnableClarity, false, "HDR"},
      {"add present", "HDR,Clarity", &CReshadeMgr::EnableHDR, true, "HDR,Clarity"},
      {"remove absent", "HDR", &CReshadeMgr::EnableLevels, false, "HDR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(Preset(), head + "Techniques=" + c.before + "\r\n" + rest));
    (mgr.*c.toggle)(c.on);
    EXPECT_EQ(head + "Techniques=" + c.after + "\r\n" + rest, ReadBytes(Preset()));
  }
}

// Names that ReShade or a person wrote, in UTF-8 or in bytes that the ANSI
// code page can't decode, keep their bytes and stay apart whatever the code
// page; a name of ours is found and taken out between them. The other lines
// before the first section keep theirs too, also through a merge of an
// effect's settings: a line with blanks around its key and value and a blank
// line, which the profile functions rewrite in any code page.
TEST_F(ReshadeMgrTest, ForeignNamesKeepTheirBytes) {
  const std::string glow = "Glow@\xE4\xB8\xAD.fx";  // UTF-8, as ReShade writes it
  const std::string lead = "Odd\x81";               // 0x81 wants a trail byte in 936
  const std::string high = "\xFF\xFE\xA0";
  const std::string other = "  Techniques = HDR  \r\n\r\n";
  const std::string rest = "[Glow@\xE4\xB8\xAD.fx]\r\nk=1\r\n";
  struct Case {
    std::string before;
    void (CReshadeMgr::*toggle)(bool);
    bool on;
    std::string after;
  };
  const Case cases[] = {
      {glow + ",HDR," + lead, &CReshadeMgr::EnableHDR, false, glow + "," + lead},
      {lead + ",HDR", &CReshadeMgr::EnableHDR, false, lead},
      {glow + "," + lead, &CReshadeMgr::EnableClarity, true, glow + "," + lead + ",Clarity"},
      {high + "," + glow, &CReshadeMgr::EnableLevels, false, high + "," + glow},
      {"HDR," + lead + ",Clarity," + high, &CReshadeMgr::EnableClarity, false,
       "HDR," + lead + "," + high},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ASSERT_TRUE(WriteBytes(Preset(), "Techniques=" + c.before + "\r\n" + other + rest));
    (mgr.*c.toggle)(c.on);
    const std::string text = ReadBytes(Preset());
    EXPECT_EQ("Techniques=" + c.after + "\r\n" + other, text.substr(0, text.find('[')));
    EXPECT_EQ(c.after, Techniques(Preset()));
  }
}

// A preset that isn't byte text is refused as it is, and nothing is copied
// for it. The profile functions that merge an effect's settings take a file
// with a UTF-16 mark for UTF-16 whatever follows the mark, so such a file is
// refused also when the bytes after the mark are byte text: otherwise the
// merge would append UTF-16 to it.
TEST_F(ReshadeMgrTest, PresetThatIsNoByteTextIsRefused) {
  ASSERT_TRUE(mgr.InstallBase());
  const std::string bytes = "Techniques=HDR,Clarity\r\n[Clarity.fx]\r\nk=1\r\n";
  const std::wstring text(bytes.begin(), bytes.end());
  const std::string utf16(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-16 with mark", "\xFF\xFE" + utf16},
      {"UTF-16 without mark", utf16},
      {"mark before byte text", "\xFF\xFE" + bytes},
      {"mark before a line of its own", "\xFF\xFE\r\n" + bytes},
      {"mark before byte text, odd length", "\xFF\xFE;\r\n" + bytes},
      {"big-endian mark before byte text", "\xFE\xFF\r\n" + bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(Preset(), c.bytes));
    std::list<ReshadeEffect> add = Records({kReshadeLevels});
    EXPECT_FALSE(mgr.AddEffects(add));
    EXPECT_FALSE(FileExists(Shader(L"Levels.fx")));
    mgr.EnableFXAA(true);
    EXPECT_FALSE(mgr.RemoveEffects(Records({kReshadeClarity})));
    mgr.EnableHDR(false);
    EXPECT_EQ(c.bytes, ReadBytes(Preset()));
  }
}

// Mutated presets: an add or a remove changes only the "Techniques" line,
// only by the name it was asked for, and doing it again changes nothing; a
// refused preset stays as it was. The effects' own settings are empty here,
// so that no merge rewrites the preset.
TEST_F(ReshadeMgrTest, PropertyEditsTouchOnlyTheirName) {
  ASSERT_TRUE(WriteBytes(box.folders.data + L"FakeHDR.ini", ""));
  ASSERT_TRUE(WriteBytes(box.folders.data + L"Clarity.ini", ""));
  // The first 8 make up a list; the last is left out where a list line
  // would count.
  const std::string atoms[] = {"HDR",
                               "Clarity",
                               "FXAA",
                               ",",
                               ",",
                               " ",
                               "\xE4\xB8\xAD",
                               "\x81",
                               "\xFF\xFE",
                               "[",
                               "]",
                               "=",
                               "\r\n",
                               "\n",
                               "\r",
                               std::string(1, '\0'),
                               "x.fx",
                               "\xA1\xA1",
                               "\tTechniques=",
                               "Techniques="};
  const size_t kAtoms = sizeof atoms / sizeof atoms[0];
  struct Edit {
    void (CReshadeMgr::*toggle)(bool);
    bool on;
    std::string name;
  };
  const Edit edits[] = {{&CReshadeMgr::EnableHDR, true, "HDR"},
                        {&CReshadeMgr::EnableHDR, false, "HDR"},
                        {&CReshadeMgr::EnableClarity, true, "Clarity"},
                        {&CReshadeMgr::EnableClarity, false, "Clarity"}};
  // The non-empty pieces of a list, without those that name |drop|.
  auto names = [](const std::string& value, const std::string& drop) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      const size_t comma = value.find(',', start);
      const std::string piece =
          value.substr(start, comma == std::string::npos ? comma : comma - start);
      const size_t first = piece.find_first_not_of(" \t");
      const size_t last = piece.find_last_not_of(" \t");
      const std::string bare =
          first == std::string::npos ? "" : piece.substr(first, last - first + 1);
      if (bare != drop && !piece.empty()) out.push_back(piece);
      if (comma == std::string::npos) return out;
      start = comma + 1;
    }
  };
  const std::string kNone = "\x01";
  std::mt19937 rng(20261213);
  const DWORD deadline = GetTickCount() + 3000;
  for (int round = 0; round < 400 && GetTickCount() < deadline; ++round) {
    const bool listFirst = rng() % 4 != 0;
    std::string value;
    for (int n = rng() % 8; n > 0; --n) value += atoms[rng() % 8];
    std::string rest;
    for (int n = rng() % 10; n > 0; --n) rest += atoms[rng() % (listFirst ? kAtoms : kAtoms - 1)];
    std::string before = listFirst ? "Techniques=" + value + "\r\n" + rest : rest;
    if (!listFirst && rng() % 4 == 0) before = "\xFF\xFE" + before;
    const Edit& edit = edits[rng() % 4];
    SCOPED_TRACE(testing::Message()
                 << "round " << round << ", " << (edit.on ? "add " : "remove ") << edit.name);
    ASSERT_TRUE(WriteBytes(Preset(), before));
    const bool refused = before.find('\0') != std::string::npos ||
                         before.compare(0, 2, "\xFF\xFE") == 0 ||
                         before.compare(0, 2, "\xFE\xFF") == 0;
    (mgr.*edit.toggle)(edit.on);
    const std::string after = ReadBytes(Preset());
    if (refused) {
      EXPECT_EQ(before, after);
      continue;
    }
    if (before.rfind("Techniques=", 0) == 0) {
      // Only the value changes, and only by the name.
      const size_t end = after.find_first_of("\r\n");
      ASSERT_EQ(0u, after.rfind("Techniques=", 0));
      EXPECT_EQ(before.substr(before.find_first_of("\r\n")), after.substr(end));
      const std::string now = after.substr(11, end - 11);
      const std::vector<std::string> all = names(value, kNone);
      const bool present = names(value, edit.name).size() != all.size();
      if (edit.on == present) {
        EXPECT_EQ(before, after);
      } else if (edit.on) {
        std::vector<std::string> want = all;
        want.push_back(edit.name);
        EXPECT_EQ(want, names(now, kNone));
      } else {
        EXPECT_EQ(names(value, edit.name), names(now, kNone));
      }
    } else if (edit.on) {
      // No list line: one is added, and nothing else changes but a line
      // break for a last line that had none.
      const std::string line = "Techniques=" + edit.name + "\r\n";
      const size_t at = after.find(line);
      ASSERT_NE(std::string::npos, at);
      std::string rest_of = after;
      rest_of.erase(at, line.size());
      if (rest_of != before && at >= 2 && rest_of.compare(at - 2, 2, "\r\n") == 0)
        rest_of.erase(at - 2, 2);
      EXPECT_EQ(before, rest_of);
    } else {
      EXPECT_EQ(before, after);
    }
    // Once more: nothing changes.
    (mgr.*edit.toggle)(edit.on);
    EXPECT_EQ(after, ReadBytes(Preset()));
  }
}

TEST_F(ReshadeMgrTest, PresetsGiveTheirExactLists) {
  struct Case {
    const char* what;
    void (CReshadeMgr::*apply)();
    const char* list;
  };
  const Case cases[] = {
      {"low", &CReshadeMgr::ApplyPresetLow, "HDR"},
      {"medium", &CReshadeMgr::ApplyPresetMedium, "HDR,AmbientLight,Clarity"},
      {"high", &CReshadeMgr::ApplyPresetHigh, "AdaptiveSharpen,HDR,AmbientLight,Clarity,FXAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whatever was active before goes.
    ASSERT_TRUE(WriteBytes(Preset(), "Techniques=Levels,SMAA,HDR\r\n[Levels.fx]\r\nk=1\r\n"));
    (mgr.*c.apply)();
    EXPECT_EQ(c.list, Techniques(Preset()));
    EXPECT_EQ("<missing>", ProfileValue(Preset(), L"Levels.fx", L"k"));
    EXPECT_EQ(box.ExpectedGameIni(), ReadBytes(Game(L"dxgi.ini")));
    EXPECT_EQ("our loader", ReadBytes(Game(L"dxgi.dll")));
    EXPECT_TRUE(FileExists(Shader(L"ReShade.fxh")));
    EXPECT_TRUE(FileExists(Shader(L"FakeHDR.fx")));
  }
}

TEST_F(ReshadeMgrTest, InstallBaseStartsAfresh) {
  mgr.ApplyPresetHigh();
  ASSERT_TRUE(FileExists(Preset()));
  EXPECT_TRUE(mgr.InstallBase());
  EXPECT_FALSE(FileExists(Preset()));
  EXPECT_TRUE(FileExists(Shader(L"ReShade.fxh")));
  EXPECT_FALSE(FileExists(Shader(L"FXAA.fx")));
  EXPECT_FALSE(base::FindFileExists(Shader(L"*.fx")));
  // The four values: shader folder twice, data folder, preset path.
  EXPECT_EQ(box.ExpectedGameIni(), ReadBytes(Game(L"dxgi.ini")));
}

TEST_F(ReshadeMgrTest, UninstallRemovesOurFiles) {
  mgr.ApplyPresetMedium();
  EXPECT_TRUE(mgr.Uninstall());
  EXPECT_FALSE(FileExists(Game(L"dxgi.dll")));
  EXPECT_FALSE(FileExists(Game(L"dxgi.ini")));
  EXPECT_FALSE(FileExists(box.folders.shader));
  EXPECT_FALSE(FileExists(Preset()));
  EXPECT_FALSE(mgr.Uninstall());  // no preset left to delete
}

// Without a usable template nothing is removed, written or copied.
TEST_F(ReshadeMgrTest, InstallBaseNeedsTheTemplate) {
  struct Case {
    const char* what;
    const char* bytes;  // null: no template
  };
  const Case cases[] = {
      {"missing", nullptr}, {"empty", ""}, {"malformed", "EffectSearchPaths=%d\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(Game(L"dxgi.ini").c_str());
    DeleteFileW(Game(L"dxgi.dll").c_str());
    ASSERT_TRUE(WriteBytes(Preset(), "Techniques=HDR\r\n"));
    std::wstring tmpl = box.folders.data + L"dxgi.ini";
    DeleteFileW(tmpl.c_str());
    if (c.bytes) ASSERT_TRUE(WriteBytes(tmpl, c.bytes));
    EXPECT_FALSE(mgr.InstallBase());
    EXPECT_FALSE(FileExists(Game(L"dxgi.ini")));
    EXPECT_FALSE(FileExists(Game(L"dxgi.dll")));
    EXPECT_EQ("HDR", Techniques(Preset()));
    mgr.ApplyPresetLow();
    EXPECT_FALSE(FileExists(Game(L"dxgi.dll")));
    EXPECT_EQ("HDR", Techniques(Preset()));
  }
}

// Another program's "dxgi.dll" or "dxgi.ini" in the game folder is left as it is.
TEST_F(ReshadeMgrTest, ForeignGameFilesAreLeftAlone) {
  struct Case {
    const wchar_t* name;
    const char* bytes;
  };
  const Case cases[] = {
      {L"dxgi.dll", "someone else's dxgi.dll"},
      {L"dxgi.ini", "[OTHER]\r\nkey=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.name));
    mgr.Uninstall();
    reshade_test::Sandbox::MakeTree(box.binaries);
    ASSERT_TRUE(WriteBytes(Game(c.name), c.bytes));
    ASSERT_TRUE(WriteBytes(Preset(), "Techniques=Levels\r\n"));

    EXPECT_FALSE(mgr.InstallBase());
    EXPECT_EQ(c.bytes, ReadBytes(Game(c.name)));
    EXPECT_FALSE(FileExists(Game(std::wstring(c.name) == L"dxgi.dll" ? L"dxgi.ini" : L"dxgi.dll")));
    EXPECT_EQ("Levels", Techniques(Preset()));

    EXPECT_TRUE(mgr.Uninstall());
    EXPECT_EQ(c.bytes, ReadBytes(Game(c.name)));
    DeleteFileW(Game(c.name).c_str());
  }
}

// Our files stay ours when the program moved (a new data folder, so another
// "dxgi.ini"), ships a newer loader, or ReShade rewrote its ini; they are
// replaced or removed.
TEST_F(ReshadeMgrTest, OurFilesAreRecognisedByTheRecord) {
  ASSERT_TRUE(mgr.InstallBase());
  ASSERT_TRUE(FileExists(box.RecordFile()));
  ASSERT_TRUE(mgr.InstallBase());  // replaces our own files
  EXPECT_EQ(box.ExpectedGameIni(), ReadBytes(Game(L"dxgi.ini")));

  ReshadeFolders moved;
  auto table = box.MoveProgram(box.temp / L"moved\\", &moved);
  ASSERT_TRUE(WriteBytes(moved.data + L"dxgi.dll", "our newer loader"));
  CReshadeMgr movedMgr(*table);
  EXPECT_TRUE(movedMgr.InstallBase());
  EXPECT_EQ(Sandbox::GameIniFor(moved), ReadBytes(Game(L"dxgi.ini")));
  EXPECT_EQ("our newer loader", ReadBytes(Game(L"dxgi.dll")));
  movedMgr.EnableHDR(true);

  // ReShade saves its options: other keys and values, our preset still named.
  const std::string rewritten =
      "[GENERAL]\r\nEffectSearchPaths=" + testutil::Utf8(moved.shader) +
      "\r\nPerformanceMode=0\r\nPresetFiles=" + testutil::Utf8(moved.presetFile) +
      "\r\n[INPUT]\r\nKeyMenu=36,0,0,0\r\n";
  ASSERT_TRUE(WriteBytes(Game(L"dxgi.ini"), rewritten));
  EXPECT_TRUE(mgr.Uninstall());
  EXPECT_FALSE(FileExists(Game(L"dxgi.ini")));
  EXPECT_FALSE(FileExists(Game(L"dxgi.dll")));
  EXPECT_FALSE(FileExists(box.RecordFile()));

  // Installing after a rewrite replaces the rewritten ini as well.
  ASSERT_TRUE(mgr.InstallBase());
  ASSERT_TRUE(WriteBytes(Game(L"dxgi.ini"), rewritten));
  EXPECT_TRUE(mgr.InstallBase());
  EXPECT_EQ(box.ExpectedGameIni(), ReadBytes(Game(L"dxgi.ini")));
}

// Installed by us once, then changed by someone else: a "dxgi.ini" naming
// another preset, or a "dxgi.dll" with other bytes, is no longer ours.
TEST_F(ReshadeMgrTest, ChangedFilesOfAnInstallationAreNotOurs) {
  struct Case {
    const wchar_t* name;
    const char* bytes;
  };
  const Case cases[] = {
      {L"dxgi.ini", "[GENERAL]\r\nPresetFiles=C:\\Games\\mine.ini\r\n"},
      {L"dxgi.dll", "another loader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.name));
    ASSERT_TRUE(mgr.InstallBase());
    ASSERT_TRUE(WriteBytes(Game(c.name), c.bytes));
    EXPECT_FALSE(mgr.InstallBase());
    EXPECT_EQ(c.bytes, ReadBytes(Game(c.name)));
    mgr.Uninstall();
    EXPECT_EQ(c.bytes, ReadBytes(Game(c.name)));
    // The other file was ours and is gone.
    EXPECT_FALSE(FileExists(Game(std::wstring(c.name) == L"dxgi.dll" ? L"dxgi.ini" : L"dxgi.dll")));
    DeleteFileW(Game(c.name).c_str());
  }
}

// A loader the game still holds can't be deleted: it stays ours, so the next
// installation replaces it.
TEST_F(ReshadeMgrTest, UndeletedLoaderStaysOurs) {
  ASSERT_TRUE(mgr.InstallBase());
  base::ScopedHandle held(CreateFileW(Game(L"dxgi.dll").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  ASSERT_TRUE(held.is_valid());
  mgr.Uninstall();
  held.reset();
  EXPECT_FALSE(FileExists(Game(L"dxgi.ini")));
  ASSERT_TRUE(FileExists(Game(L"dxgi.dll")));
  EXPECT_TRUE(FileExists(box.RecordFile()));

  ASSERT_TRUE(WriteBytes(box.folders.data + L"dxgi.dll", "our newer loader"));
  EXPECT_TRUE(mgr.InstallBase());
  EXPECT_EQ("our newer loader", ReadBytes(Game(L"dxgi.dll")));
  mgr.Uninstall();
  EXPECT_FALSE(FileExists(Game(L"dxgi.dll")));
  EXPECT_FALSE(FileExists(box.RecordFile()));
}

TEST(ReshadeMgrUnknownGameTest, EveryOperationDoesNothing) {
  Sandbox box(false);
  CReshadeMgr mgr(*box.table);
  const std::string preset = "Techniques=HDR,Clarity\r\n[Clarity.fx]\r\nk=1\r\n";
  Sandbox::MakeTree(box.folders.presetFile.substr(0, box.folders.presetFile.rfind(L'\\') + 1));
  ASSERT_TRUE(WriteBytes(box.folders.presetFile, preset));
  std::list<ReshadeEffect> list(1, box.table->effects[kReshadeHDR]);

  EXPECT_FALSE(mgr.InstallBase());
  EXPECT_FALSE(mgr.AddEffects(list));
  EXPECT_FALSE(mgr.RemoveEffects(list));
  mgr.ApplyPresetLow();
  mgr.ApplyPresetMedium();
  mgr.ApplyPresetHigh();
  mgr.EnableClarity(false);
  mgr.EnableTechnicolor(true);
  mgr.DisableEffectGroup();
  EXPECT_FALSE(mgr.UninstallFiles());
  EXPECT_FALSE(mgr.Uninstall());
  EXPECT_EQ(preset, ReadBytes(box.folders.presetFile));
  EXPECT_FALSE(FileExists(box.temp / L"game"));
}

}  // namespace
