// The extraction driver: checks each DIB, brings it to grey 350 dpi top-down
// rows (optionally cropped to the finger), runs the Codex's analysis and
// stages and writes a 21-byte header and the template body per image.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "finger6/extract/Codex.h"

namespace finger6 {

inline constexpr std::int32_t kMaxBodyBytes = 12288;
// Images the chain rates below this quality (0..100) hold no print: refused as flat.
inline constexpr std::uint8_t kLeastPrintQuality = 25;
// With one period over the middle half of the blocks, below this period
// spread the ridges are a regular pattern and above this flow alignment
// lines of one direction (see ImageExtractor::ExtractOne).
inline constexpr float kLeastPeriodSpread = 0.1F;
inline constexpr float kMostFlowAlignment = 0.9F;
inline constexpr std::int32_t kTemplateHeaderBytes = 21;
inline constexpr std::int32_t kMaxPreparedSide = 1024;

struct ExtractImage {
  std::uint32_t fingerPosition = 0;
  const std::uint8_t* dib = nullptr;
};
struct TemplateSlot {
  std::uint32_t fingerPosition = 0;
  std::uint8_t* buffer = nullptr;  // 21 + 12288 bytes
};
struct CropBox {
  std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The value that covers more than half of the pixels, if one does, gets
// v + rand() % 10 - 5 per pixel from the runtime generator seeded 1101.
void DitherDominantGrey(std::uint8_t* image, std::int32_t width, std::int32_t height);

class ImageExtractor {
 public:
  ImageExtractor();

  Codex& codex() { return *codex_; }
  // 0 or the first failing image's code (-202, -208, -210 ... -220, 65535,
  // or a stage's own code).
  std::int32_t ExtractImages(std::int32_t count, const ExtractImage* images, TemplateSlot* templates, bool crop,
                             std::uint8_t flagA, std::uint8_t flagB, std::int32_t maxCropWidth,
                             std::int32_t maxCropHeight, std::uint8_t* workImageOut, CropBox* box);
  // One image, no cropping: the engine's entry.
  std::int32_t Run(std::int32_t count, const ExtractImage* images, TemplateSlot* templates, std::int32_t limitA,
                   std::int32_t limitB);

  // The prepared image: width x height top-down bytes.
  const std::uint8_t* current() const { return current_->data(); }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

  // Steps of one image; each answers 0 or its code.
  std::int32_t PrepareImage(const std::uint8_t* dib, std::int32_t maxCropWidth, std::int32_t maxCropHeight,
                            CropBox& box);

 private:
  std::int32_t ExtractOne(const ExtractImage& image, TemplateSlot& slot, std::uint8_t flagA, std::uint8_t flagB,
                          std::int32_t maxCropWidth, std::int32_t maxCropHeight, std::uint8_t* workImageOut,
                          CropBox& box);
  std::int32_t Analyse(std::uint8_t position, std::uint8_t flagA, std::uint8_t flagB);
  std::int32_t NormaliseResolution(const std::uint8_t* dib, std::int32_t stride, std::int32_t rows,
                                   const std::array<std::uint8_t, 256>* remap);
  void FlipToTopDown();
  std::int32_t CropToFinger(std::int32_t maxCropWidth, std::int32_t maxCropHeight, CropBox& box);
  void Swap() { std::swap(current_, other_); }

  std::unique_ptr<Codex> codex_;
  std::vector<std::uint8_t> planeA_, planeB_;
  std::vector<std::uint8_t>* current_ = &planeA_;
  std::vector<std::uint8_t>* other_ = &planeB_;
  std::int32_t width_ = 0, height_ = 0;  // height < 0: rows bottom-up
  std::int32_t dpiX_ = 0, dpiY_ = 0;
  bool cropEnabled_ = true;

 public:
  // Set: the Codex keeps an image's work and results until ResetCodex.
  bool keepCodexBuffers = false;
  void ResetCodex();
};

}  // namespace finger6
