#include "app/test_window.h"

#include <cstdint>

namespace quorvale {

TestWnd::TestWnd() : SOUI::SHostWnd(L"LAYOUT:XML_TESTWND") {}

TestWnd::TestWnd(const std::wstring& appdata_folder, ReshadeEffectTable& table)
    : SOUI::SHostWnd(L"LAYOUT:XML_TESTWND"), ue4_(appdata_folder), reshade_(table) {}

TestWnd::~TestWnd() = default;

void TestWnd::ApplyLevels(const int (&levels)[7], int screen_percent) {
  // The manager takes any index above a group's range, -1 among them, as
  // that group's highest level.
  ue4_.SetAntiAliasingLevel(static_cast<uint32_t>(levels[0]));
  ue4_.SetPostProcessLevel(static_cast<uint32_t>(levels[1]));
  ue4_.SetShadowLevel(static_cast<uint32_t>(levels[2]));
  ue4_.SetTextureLevel(static_cast<uint32_t>(levels[3]));
  ue4_.SetEffectsLevel(static_cast<uint32_t>(levels[4]));
  ue4_.SetFoliageLevel(static_cast<uint32_t>(levels[5]));
  ue4_.SetViewDistanceLevel(static_cast<uint32_t>(levels[6]));
  ue4_.SetScreenScale(static_cast<uint32_t>(screen_percent));
}

void TestWnd::EnableSwitches() {
  ue4_.EnableEngineOptimization(true);
  ue4_.EnableHighPerformanceMode(true);
  ue4_.EnableOcclusionOptimization(true);
  ue4_.DisableCharacterCapture(true);
}

void TestWnd::OnTest1() {
  ApplyLevels({1, 1, 1, 1, 1, 1, 1}, 80);
  EnableSwitches();
  reshade_.Uninstall();
}

void TestWnd::OnTest2() {
  ApplyLevels({1, 1, 2, 1, 1, 1, 1}, 100);
  EnableSwitches();
  reshade_.Uninstall();
}

void TestWnd::OnTest3() {
  ApplyLevels({1, 1, 2, 1, 1, 1, 0}, 100);
  EnableSwitches();
  reshade_.ApplyPresetMedium();
}

void TestWnd::OnTest4() {
  ApplyLevels({-1, -1, -1, -1, -1, 0, -1}, 100);
  reshade_.ApplyPresetHigh();
}

void TestWnd::OnTest5() {
  ApplyLevels({0, 0, 0, 0, 0, 0, 0}, 0);
  reshade_.Uninstall();
}

}  // namespace quorvale
