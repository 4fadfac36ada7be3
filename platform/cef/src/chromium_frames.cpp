// Frames of a Chromium page: the screencast's images decoded, scaled and
// compared with the last frame, then painted with the rectangle that changed;
// the view's size and scale as the engine's device metrics.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/cef_logging.h"
#include "cef_parser.h"
#include "chromium_page.h"

namespace cef_internal {

namespace {

// The largest image decoded: 64 MB of pixels, which a 32-bit program can
// still hold twice.
const uint64_t kMaxImagePixels = 4096 * 4096;

}  // namespace

bool DecodeFrame(IWICImagingFactory* factory, const std::string& bytes, const FrameSize& want,
                 Frame* out) {
  base::ImageDecodeOptions options;
  options.max_pixels = kMaxImagePixels;
  // An image of the view's size at another scale is scaled to the frame size.
  options.scale_to = [&want](base::ImageSize got) {
    const bool view_sized = want.scale != 1.0f && want.width > 0 && want.height > 0 &&
                            std::abs(static_cast<int>(got.width * want.scale) - want.width) <= 2 &&
                            std::abs(static_cast<int>(got.height * want.scale) - want.height) <= 2;
    return view_sized
               ? base::ImageSize{static_cast<UINT>(want.width), static_cast<UINT>(want.height)}
               : got;
  };
  return base::DecodeImage(factory, bytes.data(), bytes.size(), options,
                           [out](base::ImageSize size) {
                             out->width = static_cast<int>(size.width);
                             out->height = static_cast<int>(size.height);
                             out->pixels.resize(static_cast<size_t>(size.width) * size.height);
                             return static_cast<void*>(out->pixels.data());
                           });
}

namespace {

// A page's images waiting at most; its decoded images kept at most, and all
// pages' together.
const ptrdiff_t kWaitingPerPage = 2;
const size_t kKeptPerPage = 2, kKeptInAll = 8;

// Whether |n| pixels of |a| and |b| are the same. The C library's memcmp
// may go a byte at a time (Wine's does), too slow for every row of a view.
bool SamePixels(const uint32_t* a, const uint32_t* b, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t a0, a1, b0, b1;
    memcpy(&a0, a + i, 8);
    memcpy(&a1, a + i + 2, 8);
    memcpy(&b0, b + i, 8);
    memcpy(&b1, b + i + 2, 8);
    if ((a0 ^ b0) | (a1 ^ b1)) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool SameSize(const FrameSize& a, const FrameSize& b) {
  return a.width == b.width && a.height == b.height && a.scale == b.scale;
}

}  // namespace

void FrameDecoder::Add(const std::string& page, std::string base64, const FrameSize& want,
                       Taken taken, Done done) {
  Job gave_way;  // told after the lock
  std::unique_lock<std::mutex> l(m_);
  if (!thread_.joinable()) {
    stop_ = false;
    thread_ = std::thread([this]() {
      // An image too big to hold drops that image, never the thread: the
      // loop goes on with the next one.
      for (;;) {
        try {
          return Run();
        } catch (const std::exception& e) {
          LOG(ERROR) << "page engine: a frame was dropped (" << e.what() << ")";
        }
      }
    });
  }
  auto of_page = [&](const Job& j) { return j.page == page; };
  if (std::count_if(jobs_.begin(), jobs_.end(), of_page) >= kWaitingPerPage) {
    auto oldest = std::find_if(jobs_.begin(), jobs_.end(), of_page);
    gave_way = std::move(*oldest);
    jobs_.erase(oldest);
  }
  jobs_.push_back(Job{page, std::move(base64), want, std::move(taken), std::move(done)});
  wake_.notify_one();
  l.unlock();
  if (gave_way.taken) gave_way.taken();
}

void FrameDecoder::Forget(const std::string& page) {
  std::lock_guard<std::mutex> l(m_);
  jobs_.erase(
      std::remove_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.page == page; }),
      jobs_.end());
  kept_.erase(
      std::remove_if(kept_.begin(), kept_.end(), [&](const Decoded& d) { return d.page == page; }),
      kept_.end());
  if (!decoding_.empty() && decoding_ == page) decoding_dropped_ = true;
}

void FrameDecoder::Stop() {
  // The thread is taken under the lock, so a second stop (the engine's end,
  // then its destructor) finds none to join.
  std::thread thread;
  {
    std::lock_guard<std::mutex> l(m_);
    stop_ = true;
    jobs_.clear();
    kept_.clear();
    decoding_dropped_ = true;
    wake_.notify_one();
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
}

std::shared_ptr<const Frame> FrameDecoder::Kept(const Job& job) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->page != job.page || !SameSize(it->want, job.want) || it->base64 != job.base64) continue;
    Decoded found = std::move(*it);
    kept_.erase(it);
    kept_.push_front(std::move(found));
    return kept_.front().frame;
  }
  return nullptr;
}

std::vector<FrameDecoder::Decoded> FrameDecoder::Keep(Job* job,
                                                      std::shared_ptr<const Frame> frame) {
  kept_.push_front(Decoded{job->page, std::move(job->base64), job->want, std::move(frame)});
  std::vector<Decoded> dropped;
  size_t of_page = 0;
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->page == job->page && ++of_page > kKeptPerPage) {
      dropped.push_back(std::move(*it));
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  for (; kept_.size() > kKeptInAll; kept_.pop_back()) dropped.push_back(std::move(kept_.back()));
  return dropped;
}

void FrameDecoder::Run() {
  // The thread's imaging factory and COM end with the thread; a start that
  // failed is not tried again.
  const base::ScopedImagingFactory imaging(COINIT_MULTITHREADED);
  if (!imaging.get()) LOG(ERROR) << "page engine: no imaging factory, frames can't be decoded";
  for (;;) {
    Job job;
    std::shared_ptr<const Frame> frame;
    {
      std::unique_lock<std::mutex> l(m_);
      wake_.wait(l, [this]() { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      frame = Kept(job);
      if (!frame) {
        decoding_ = job.page;
        decoding_dropped_ = false;
      }
    }
    if (job.taken) job.taken();
    if (!frame) {
      auto decoded = std::make_shared<Frame>();
      CefRefPtr<CefBinaryValue> bytes = CefBase64Decode(job.base64);
      std::string data(bytes ? bytes->GetSize() : 0, '\0');
      if (!data.empty()) bytes->GetData(&data[0], data.size(), 0);
      const bool ok = bytes && decode_(imaging.get(), data, job.want, decoded.get());
      std::vector<Decoded> dropped;  // let go after the lock: freeing takes a while
      std::lock_guard<std::mutex> l(m_);
      decoding_.clear();
      // A page removed meanwhile keeps nothing: its frame would outlive it.
      if (!ok || decoding_dropped_) continue;
      frame = decoded;
      dropped = Keep(&job, frame);
    }
    job.done(frame);
  }
}

bool LatestFrames::Put(const std::string& page, std::shared_ptr<const Frame> frame) {
  std::shared_ptr<const Frame> older;  // let go after the lock
  std::lock_guard<std::mutex> l(m_);
  std::shared_ptr<const Frame>& slot = waiting_[page];
  const bool first = !slot;
  older = std::move(slot);
  slot = std::move(frame);
  return first;
}

std::shared_ptr<const Frame> LatestFrames::Take(const std::string& page) {
  std::lock_guard<std::mutex> l(m_);
  auto it = waiting_.find(page);
  if (it == waiting_.end()) return nullptr;
  std::shared_ptr<const Frame> frame = std::move(it->second);
  waiting_.erase(it);
  return frame;
}

void ChromiumPage::Resized() {
  Measure();
  if (notice_) PaintNotice();
  Metrics();
  if (hidden_ || !screencast_) return;
  // A running screencast keeps its old size limits and a still page sends
  // no new frame: start it again.
  Cmd("Page.stopScreencast", json::Value::object(), nullptr);
  StartScreencast();
}

void ChromiumPage::Invalidate(cef_paint_element_type_t type) {
  if (type != PET_VIEW || frame_.pixels.empty()) return;
  PaintWhole();
}

void ChromiumPage::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden) {
    screencast_ = false;
    Cmd("Page.stopScreencast", json::Value::object(), nullptr);
  } else {
    // A still page sends no frame on its own: the last one shows meanwhile.
    if (!frame_.pixels.empty()) PaintWhole();
    StartScreencast();
  }
}

void ChromiumPage::OnFrame(const std::shared_ptr<const Frame>& frame) {
  if (closing_ || hidden_) return;
  notice_ = false;
  const int w = phys_w_, h = phys_h_;
  if (w <= 0 || h <= 0) return;
  // The view shows the image where it fits and white beyond it. Only what
  // changed is copied, and painted as the rectangle around it.
  const uint32_t kWhite = 0xFFFFFFFFu;
  const bool whole = frame_.width != w || frame_.height != h;
  if (whole) {
    frame_.width = w;
    frame_.height = h;
    frame_.pixels.assign(static_cast<size_t>(w) * h, kWhite);
  }
  const int cw = std::min(w, frame->width), ch = std::min(h, frame->height);
  std::vector<uint32_t> padded;  // a row of the image with white beyond it
  if (cw < w) padded.assign(w, kWhite);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const uint32_t* a = nullptr;
    if (y < ch) {
      a = &frame->pixels[static_cast<size_t>(y) * frame->width];
      if (cw < w) a = static_cast<const uint32_t*>(memcpy(padded.data(), a, cw * 4));
    } else {
      if (y == ch) padded.assign(w, kWhite);
      a = padded.data();
    }
    uint32_t* b = &frame_.pixels[static_cast<size_t>(y) * w];
    if (SamePixels(a, b, w)) continue;
    int l = 0, r = w - 1;
    while (a[l] == b[l]) ++l;
    while (a[r] == b[r]) --r;
    memcpy(b + l, a + l, (r - l + 1) * 4);
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (whole) {
    PaintWhole();
  } else if (x1 >= 0) {
    Paint(CefRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1));
  }
}

void ChromiumPage::Measure() {
  CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
  CefRect view(0, 0, 800, 600);
  if (rh) rh->GetViewRect(host_->Browser(), view);
  const float scale = ScreenScale(rh, host_->Browser());
  css_w_ = std::max(1, view.width);
  css_h_ = std::max(1, view.height);
  scale_ = scale;
  phys_w_ = DevicePixels(view.width, scale);
  phys_h_ = DevicePixels(view.height, scale);
  PublishSize();
}

void ChromiumPage::PublishSize() {
  if (session_.empty()) return;
  FrameSize size;
  size.width = phys_w_;
  size.height = phys_h_;
  size.scale = scale_;
  Engine::Get().SetFrameSize(session_, size);
}

json::Value ChromiumPage::MetricsParams() {
  return json::Value{{"width", css_w_},
                     {"height", css_h_},
                     {"deviceScaleFactor", static_cast<double>(scale_)},
                     {"mobile", false}};
}

json::Value ChromiumPage::ScreencastParams() {
  return json::Value{{"format", "png"},
                     {"maxWidth", std::max(1, phys_w_)},
                     {"maxHeight", std::max(1, phys_h_)},
                     {"everyNthFrame", 1}};
}

void ChromiumPage::StartScreencast() {
  screencast_ = true;
  Cmd("Page.startScreencast", ScreencastParams(), nullptr);
}

void ChromiumPage::Paint(const CefRect& dirty) {
  CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
  if (!rh || frame_.pixels.empty()) return;
  CefRenderHandler::RectList rects(1, dirty);
  rh->OnPaint(host_->Browser(), PET_VIEW, rects, frame_.pixels.data(), frame_.width, frame_.height);
}

}  // namespace cef_internal
