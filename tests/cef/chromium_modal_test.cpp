// The real page engine while the UI thread sits in a modal loop (a dialog, a
// message box, a window dragged by its title bar), which dispatches messages
// but runs no runtime work: nothing the engine sends piles up meanwhile, and
// afterwards the view is current and input reaches the page at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cef_pump.h"
#include "engine_tests.h"
#include "modal_loop.h"
#include "recording_client.h"

namespace {

using testutil::PumpUntil;

// Records the first frame painted, and when, once asked to watch.
class ClockClient : public testutil::RecordingClient {
 public:
  void OnPaint(CefRefPtr<CefBrowser> b, PaintElementType type, const RectList& dirty,
               const void* buffer, int w, int h) override {
    RecordingClient::OnPaint(b, type, dirty, buffer, w, h);
    if (!watching || type != PET_VIEW || w < 20 || h < 20) return;
    watching = false;
    first_clock = static_cast<const uint32_t*>(buffer)[10 * w + 10] & 0xFFFFFF;
    first_at = testutil::WallMs();
  }
  bool watching = false;
  uint32_t first_clock = 0;
  int64_t first_at = 0;
};

// The clock in a title ("clock N") or a console line ("down N").
uint32_t ClockIn(const std::string& text) {
  const size_t space = text.find(' ');
  return space == std::string::npos ? 0 : strtoul(text.c_str() + space + 1, nullptr, 10);
}

using ChromiumModal = testutil::EngineTest;

// A page animating at 60 frames a second, 10 s of a message box: private
// bytes grow by less than a few of its frames; afterwards the first frame
// shown and the first title heard are the page's current ones, and a click
// sent as the box closes reaches the page within 200 ms.
TEST_F(ChromiumModal, AModalLoopLeavesNothingPiledUp) {
  CefRefPtr<ClockClient> c = new ClockClient();
  c->width = 480;
  c->height = 320;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, c.get(), testutil::DataUrl(testutil::kClockPage),
                                            CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&]() { return c->browser && c->loads > 0 && c->frames > 0; }));
  c->browser->GetHost()->SetFocus(true);
  const int animating = c->frames;
  ASSERT_TRUE(PumpUntil([&]() { return c->frames > animating + 30; })) << "the page animates";

  const size_t kFrameBytes = 480 * 320 * 4;
  const int frames = c->frames;
  const size_t titles = c->titles.size(), console = c->console.size();
  const DWORD start = GetTickCount();
  const size_t grew = testutil::MessageBoxFor(nullptr, 10000, 400 * kFrameBytes);
  const int64_t ended_at = testutil::WallMs();
  EXPECT_GE(GetTickCount() - start, 10000u);
  EXPECT_EQ(c->frames, frames) << "the runtime did no work in the modal loop";
  EXPECT_LT(grew, 4 * kFrameBytes) << "private bytes grew by " << (grew >> 10) << " KiB";

  // A click as the loop ends, before anything else ran.
  c->watching = true;
  const int64_t sent_at = testutil::WallMs();
  testutil::Click(c->browser->GetHost(), 100, 100);
  ASSERT_TRUE(PumpUntil([&]() { return c->console.size() > console && !c->watching; }, 60000));
  const int64_t click_delay = -testutil::ClockAge(ClockIn(c->console[console]), sent_at);
  EXPECT_LT(click_delay, 200) << c->console[console];
  const int64_t frame_age = testutil::ClockAge(c->first_clock, c->first_at);
  EXPECT_LT(frame_age, 1000) << "the first frame shown afterwards is " << frame_age << " ms old";
  ASSERT_GT(c->titles.size(), titles);
  const int64_t title_age = testutil::ClockAge(ClockIn(c->titles[titles]), ended_at);
  EXPECT_LT(title_age, 1000) << "the first title heard afterwards, " << c->titles[titles] << ", is "
                             << title_age << " ms old";
  printf("modal loop: private bytes grew %u KiB; afterwards the first frame was %d ms old, the "
         "first title %d ms, and a click reached the page in %d ms\n",
         static_cast<unsigned>(grew >> 10), static_cast<int>(frame_age),
         static_cast<int>(title_age), static_cast<int>(click_delay));
  // The page still animates.
  const int after = c->frames;
  EXPECT_TRUE(PumpUntil([&]() { return c->frames > after + 10; }));
}

}  // namespace
