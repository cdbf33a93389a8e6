// The engine's own forms of the imaging toolkit's plain images, its paste
// entry for the markup canvas, the codec dispatch and the toolkit log line.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "finger7/SkeletonRescale.h"

namespace Nuvx {
struct ToolkitLogSlot;
}

namespace finger7 {

// A block of width x height x planes samples.
template <class T>
struct PlainImage {
  std::vector<T> data;
  int width = 0, height = 0, planes = 0;

  // No elements: unchanged; the same element count: relabelled, the samples
  // kept; otherwise a new zeroed block.
  void Reshape(int w, int h, int p) {
    const long long count = 1LL * w * h * p;
    if (w <= 0 || h <= 0 || p <= 0 || count <= 0) return;
    if (std::size_t(count) != data.size()) data.assign(std::size_t(count), T{});
    width = w, height = h, planes = p;
  }
  void Assign(const PlainImage& other) {
    Reshape(other.width, other.height, other.planes);
    if (data.size() == other.data.size()) data = other.data;
  }
};

// The bytes of a grey image as 16-bit samples; the buffer is reused while the
// image keeps its size.
class WideSamples {
 public:
  const std::vector<std::uint16_t>& Widen(const GreyImage& image);

 private:
  std::vector<std::uint16_t> samples_;
  int width_ = -1, height_ = -1;
};

// Copies the image onto the canvas with its top-left corner at row y0,
// column x0, cut to the canvas; the image's first row and column always go to
// the canvas region's first row and column. Returns 0.
int PasteImage(int y0, int x0, std::uint8_t* canvas, int canvasWidth, int canvasHeight, const std::uint8_t* image,
               int imageWidth, int imageHeight);

// Codec 700 PNG or 900 WSQ into an 8-bit grey image; false for any other
// codec or a source that does not decode (image untouched).
bool ReadImageWithCodec(GreyImage& image, int codec, std::span<const std::uint8_t> source);
// Codec 700 into 16-bit samples (one plane); WSQ has no 16-bit form: false.
bool ReadImageWithCodec(PlainImage<std::uint16_t>& image, int codec, std::span<const std::uint8_t> source);
// The image as a 1-bit PNG (WritePngImage's results).
int WriteImageWithCodec(std::vector<std::uint8_t>& png, const GreyImage& image);

// Appends a line to the toolkit log file (opened "a+" when not open, then
// flushed and closed).
void AppendToolkitLog(Nuvx::ToolkitLogSlot& slot, const char* line);
// The line a failed PNG read leaves in this library's toolkit log.
inline constexpr char kPngReadFailedLine[] = "[ImageT<PixelType>::readPNG]: Errors in File Reading\n";

}  // namespace finger7
