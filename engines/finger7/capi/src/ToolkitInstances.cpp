/*
 * Helpers that move images and log lines between buffers, codecs and files: widening 8-bit samples
 * to 16 bits, pasting one grey image onto another, reading PNG or WSQ, writing PNG and appending
 * to a log. The functions do not call one another. What lasts between calls is the WideSamples
 * buffer and the caller's log slot.
 */
#include "finger7/ToolkitInstances.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "finger7/PngCodec.h"
#include "finger7/WsqImage.h"
#include "imaging-toolkit/ToolkitLog.h"

namespace finger7 {

const std::vector<std::uint16_t>& WideSamples::Widen(const GreyImage& image) {
  // The buffer is resized only when the dimensions change, so repeated images of one size reuse
  // it; the returned reference shows the newest image only.
  if (image.width != width_ || image.height != height_) {
    samples_.resize(image.pixels.size());
    width_ = image.width, height_ = image.height;
  }
  std::copy(image.pixels.begin(), image.pixels.end(), samples_.begin());
  return samples_;
}

int PasteImage(int y0, int x0, std::uint8_t* canvas, int canvasWidth, int canvasHeight, const std::uint8_t* image,
               int imageWidth, int imageHeight) {
  if (!canvas || !image || canvasWidth <= 0 || canvasHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return 0;
  const long long left = std::max(x0, 0), top = std::max(y0, 0);
  // Inclusive last column: on a canvas 100 wide, x0 = 95 with a 10-wide image gives min(99, 104) =
  // 99, so 5 columns are copied. The 1LL factors keep the sum from overflowing int.
  const long long right = std::min<long long>(canvasWidth - 1LL, 1LL * x0 + imageWidth - 1);
  const long long bottom = std::min<long long>(canvasHeight - 1LL, 1LL * y0 + imageHeight - 1);
  // The region copy runs over the smaller width and height of both regions.
  const long long width = std::min<long long>(right - left + 1, imageWidth);
  const long long height = std::min<long long>(bottom - top + 1, imageHeight);
  for (long long y = 0; y < height; ++y)
    if (width > 0)
      std::memcpy(canvas + (top + y) * canvasWidth + left, image + y * imageWidth, std::size_t(width));
  return 0;
}

bool ReadImageWithCodec(GreyImage& image, int codec, std::span<const std::uint8_t> source) {
  if (codec == kCodecWsq) return DecodeWsq(source, image);
  if (codec != kCodecPng) return false;
  GreyImage decoded;
  if (!ReadPngImage(source, decoded.pixels, decoded.width, decoded.height)) return false;
  // The caller's image changes only once the whole PNG has decoded.
  image = std::move(decoded);
  return true;
}

bool ReadImageWithCodec(PlainImage<std::uint16_t>& image, int codec, std::span<const std::uint8_t> source) {
  std::vector<std::uint16_t> samples;
  int width = 0, height = 0;
  if (codec != kCodecPng || !ReadPngImage16(source, samples, width, height)) return false;
  image.Reshape(width, height, 1);
  image.data = std::move(samples);
  return true;
}

int WriteImageWithCodec(std::vector<std::uint8_t>& png, const GreyImage& image) {
  return WritePngImage(image.pixels.empty() ? nullptr : image.pixels.data(), png, image.width, image.height);
}

void AppendToolkitLog(Nuvx::ToolkitLogSlot& slot, const char* line) {
  if (!slot.logOpen) {
    slot.logFile = std::fopen(slot.logFileName, "a+");
    // Without a file the line is dropped, and the next call tries to open it again.
    if (!slot.logFile) return;
    slot.logOpen = true;
  }
  std::fputs(line, slot.logFile);
  Nuvx::closeLog(slot);
}

}  // namespace finger7
