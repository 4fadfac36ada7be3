// Frames of a Chromium page: the screencast's images decoded, scaled and
// compared with the last frame, then painted with the rectangle that changed;
// the view's size and scale as the engine's device metrics.
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cef_parser.h"
#include "chromium_page.h"

namespace cef_internal {

// Decodes one screencast image with WIC into want's size when the image is
// the view's size at another scale. The decoder's thread.
bool DecodeFrame(const std::string& bytes, const FrameSize& want, Frame* out) {
  static thread_local IWICImagingFactory* factory = nullptr;
  if (!factory) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory)))) {
      factory = nullptr;
      return false;
    }
  }
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  IWICBitmapScaler* scaler = nullptr;
  bool ok = false;
  UINT w = 0, h = 0;
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(
          stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                       static_cast<DWORD>(bytes.size()))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                 &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w && h &&
      w < 16384 && h < 16384 && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                      nullptr, 0, WICBitmapPaletteTypeCustom))) {
    IWICBitmapSource* source = converter;
    bool view_sized = want.scale != 1.0f && want.width > 0 && want.height > 0 &&
                      std::abs(static_cast<int>(w * want.scale) - want.width) <= 2 &&
                      std::abs(static_cast<int>(h * want.scale) - want.height) <= 2;
    if (view_sized && SUCCEEDED(factory->CreateBitmapScaler(&scaler)) &&
        SUCCEEDED(scaler->Initialize(converter, want.width, want.height,
                                     WICBitmapInterpolationModeLinear))) {
      source = scaler;
      w = want.width;
      h = want.height;
    }
    out->width = w;
    out->height = h;
    out->pixels.resize(static_cast<size_t>(w) * h);
    ok = SUCCEEDED(
        source->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(out->pixels.data())));
  }
  if (scaler) scaler->Release();
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (stream) stream->Release();
  return ok;
}

void FrameDecoder::Add(std::string base64, const FrameSize& want, Done done) {
  std::lock_guard<std::mutex> l(m_);
  if (!thread_.joinable()) {
    stop_ = false;
    thread_ = std::thread([this]() { Run(); });
  }
  if (jobs_.size() >= 2) jobs_.pop_front();
  jobs_.push_back({std::move(base64), want, std::move(done)});
  wake_.notify_one();
}

void FrameDecoder::Stop() {
  // The page and the connection's reader may both stop it: the thread is
  // taken under the lock, so only one of them joins it.
  std::thread thread;
  {
    std::lock_guard<std::mutex> l(m_);
    stop_ = true;
    jobs_.clear();
    wake_.notify_one();
    thread = std::move(thread_);
  }
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // stopped from a decoded frame's own callback
  } else {
    thread.join();
  }
}

void FrameDecoder::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> l(m_);
      wake_.wait(l, [this]() { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    CefRefPtr<CefBinaryValue> bytes = CefBase64Decode(job.base64);
    if (!bytes) continue;
    std::string data(bytes->GetSize(), '\0');
    if (!data.empty()) bytes->GetData(&data[0], data.size(), 0);
    auto frame = std::make_shared<Frame>();
    if (DecodeFrame(data, job.want, frame.get())) job.done(frame);
  }
}

void ChromiumPage::Resized() {
  Measure();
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

void ChromiumPage::OnFrame(const std::shared_ptr<Frame>& frame) {
  if (closing_ || hidden_) return;
  int w = phys_w_, h = phys_h_;
  if (w <= 0 || h <= 0) return;
  bool whole = frame_.width != w || frame_.height != h;
  std::vector<uint32_t> next(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  int cw = std::min(w, frame->width), ch = std::min(h, frame->height);
  for (int y = 0; y < ch; ++y) {
    memcpy(&next[static_cast<size_t>(y) * w], &frame->pixels[static_cast<size_t>(y) * frame->width],
           cw * 4);
  }
  CefRect dirty(0, 0, w, h);
  if (!whole) {
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
      const uint32_t* a = &next[static_cast<size_t>(y) * w];
      const uint32_t* b = &frame_.pixels[static_cast<size_t>(y) * w];
      if (memcmp(a, b, w * 4) == 0) continue;
      int l = 0, r = w - 1;
      while (a[l] == b[l]) ++l;
      while (a[r] == b[r]) --r;
      x0 = std::min(x0, l);
      x1 = std::max(x1, r);
      y0 = std::min(y0, y);
      y1 = y;
    }
    if (x1 < 0) return;  // nothing changed
    dirty = CefRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  }
  frame_.width = w;
  frame_.height = h;
  frame_.pixels.swap(next);
  Paint(dirty);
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
