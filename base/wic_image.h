// Images in memory decoded with the Windows Imaging Component, and the
// imaging factory a thread decodes with. Header only, so only its users
// link windowscodecs (with ole32 and uuid), not everything that links base.
#pragma once

#include <wincodec.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <functional>

#include "base/scoped_handle.h"

namespace base {

// An imaging factory for the current thread, with COM started for it (in
// |com_model|). Both end with the owner, on the thread that made it.
class ScopedImagingFactory {
 public:
  explicit ScopedImagingFactory(DWORD com_model) : com_(com_model) {
    // A thread whose COM was started otherwise can still make the factory.
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(factory_.receive())))) {
      factory_.reset();
    }
  }
  ScopedImagingFactory(const ScopedImagingFactory&) = delete;
  ScopedImagingFactory& operator=(const ScopedImagingFactory&) = delete;
  // Null when it couldn't be made.
  IWICImagingFactory* get() const { return factory_.get(); }

 private:
  ScopedComInitializer com_;
  ScopedComPtr<IWICImagingFactory> factory_;  // released before COM ends
};

struct ImageSize {
  UINT width = 0;
  UINT height = 0;
};

struct ImageDecodeOptions {
  // Premultiplied alpha (32bppPBGRA) rather than straight (32bppBGRA).
  bool premultiplied = false;
  // Larger images are refused: wider or taller than max_side, or with more
  // pixels than max_pixels.
  UINT max_side = UINT_MAX;
  uint64_t max_pixels = UINT64_MAX;
  // Given the image's size, the size to scale it to; the same size keeps it,
  // and so does a scaler that can't be made.
  std::function<ImageSize(ImageSize)> scale_to;
};

// Decodes the first frame of an image in memory to 32-bit BGRA, top-down
// rows without padding. |target| gets the final size and gives where its
// width * height * 4 bytes go (null gives up). False when |factory| is null,
// the data isn't an image WIC reads, or |options| refuse its size.
inline bool DecodeImage(IWICImagingFactory* factory, const void* data, size_t size,
                        const ImageDecodeOptions& options,
                        const std::function<void*(ImageSize)>& target) {
  if (!factory) return false;
  ScopedComPtr<IWICStream> stream;
  ScopedComPtr<IWICBitmapDecoder> decoder;
  ScopedComPtr<IWICBitmapFrameDecode> frame;
  ScopedComPtr<IWICFormatConverter> converter;
  ScopedComPtr<IWICBitmapScaler> scaler;
  ImageSize got;
  if (FAILED(factory->CreateStream(stream.receive())) ||
      FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                          static_cast<DWORD>(size))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.receive())) ||
      FAILED(decoder->GetFrame(0, frame.receive())) ||
      FAILED(frame->GetSize(&got.width, &got.height)) || !got.width || !got.height ||
      got.width > options.max_side || got.height > options.max_side ||
      static_cast<uint64_t>(got.width) * got.height > options.max_pixels ||
      FAILED(factory->CreateFormatConverter(converter.receive())) ||
      FAILED(converter->Initialize(
          frame.get(),
          options.premultiplied ? GUID_WICPixelFormat32bppPBGRA : GUID_WICPixelFormat32bppBGRA,
          WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    return false;
  }
  IWICBitmapSource* source = converter.get();
  const ImageSize want = options.scale_to ? options.scale_to(got) : got;
  if ((want.width != got.width || want.height != got.height) && want.width && want.height &&
      SUCCEEDED(factory->CreateBitmapScaler(scaler.receive())) &&
      SUCCEEDED(scaler->Initialize(converter.get(), want.width, want.height,
                                   WICBitmapInterpolationModeLinear))) {
    source = scaler.get();
    got = want;
  }
  void* out = target(got);
  return out && SUCCEEDED(source->CopyPixels(nullptr, got.width * 4, got.width * got.height * 4,
                                             static_cast<BYTE*>(out)));
}

}  // namespace base
