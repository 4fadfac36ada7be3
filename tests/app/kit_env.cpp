/*
 * Sets up the kit once per test program through a gtest global environment: OLE, then the
 * application over this module's resources, then a notify center, torn down in reverse order. The
 * pump helpers dispatch queued messages on the calling thread, either until a condition holds or
 * for a fixed time, waiting at most 5 ms for new input between rounds.
 */
#include "kit_env.h"

#include <gtest/gtest.h>

#include "app/kit_setup.h"

namespace apptest {

namespace {

class KitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    OleInitialize(nullptr);
    app_ = quorvale::CreateKitApplication(GetModuleHandleW(nullptr));
    ASSERT_TRUE(app_);
    notify_ = std::make_unique<SOUI::SNotifyCenter>();
  }
  void TearDown() override {
    notify_.reset();
    app_.reset();
    OleUninitialize();
  }
  SOUI::SApplication* app() const { return app_.get(); }

 private:
  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::SNotifyCenter> notify_;
};

// Registered during static initialization, so gtest runs SetUp before any test; gtest owns the
// environment object.
KitEnvironment* const g_env =
    static_cast<KitEnvironment*>(testing::AddGlobalTestEnvironment(new KitEnvironment));

}  // namespace

SOUI::SApplication* KitApp() { return g_env->app(); }

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& cond, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    Pump();
    if (cond()) return true;
    // The unsigned subtraction stays correct across a tick-count wrap; cond is always checked
    // after the final pump before timing out.
    if (GetTickCount() - start > timeout_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

}  // namespace apptest
