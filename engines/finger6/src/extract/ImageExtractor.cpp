#include "finger6/extract/ImageExtractor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/InputImage.h"
#include "finger6/extract/MinutiaStage.h"
#include "finger6/extract/OutputStage.h"
#include "finger6/extract/SingularStages.h"
#include "platform/common/ByteOrder.h"
#include "platform/common/CrtRandom.h"
#include "platform/common/DibLayout.h"

namespace finger6 {
namespace {

constexpr std::size_t kPlaneBytes = 1U << 20;
constexpr std::int32_t kCropLimit = 800;

using platform::bytes::readU16;
using platform::bytes::readU32;

// dpi = trunc(pixels per metre x 25.4 / 1000).
std::int32_t Dpi(std::int32_t ppm) { return static_cast<std::int32_t>(static_cast<double>(ppm) * 25.4 / 1000.0); }

}  // namespace

void DitherDominantGrey(std::uint8_t* image, std::int32_t width, std::int32_t height) {
  if (image == nullptr || width < 1 || height < 1) {
    return;
  }
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::array<std::size_t, 256> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    ++counts[image[i]];
  }
  const auto top = std::max_element(counts.begin(), counts.end());  // lowest value on ties
  if (*top <= n / 2) {
    return;
  }
  const int v = static_cast<int>(top - counts.begin());
  platform::CrtRandom random(1101);
  for (std::size_t i = 0; i < n; ++i) {
    if (image[i] == v) {
      image[i] = static_cast<std::uint8_t>(std::clamp(v + random.next() % 10 - 5, 0, 255));
    }
  }
}

ImageExtractor::ImageExtractor()
    : codex_(std::make_unique<Codex>()), planeA_(kPlaneBytes), planeB_(kPlaneBytes) {}

std::int32_t ImageExtractor::Run(std::int32_t count, const ExtractImage* images, TemplateSlot* templates,
                                 std::int32_t limitA, std::int32_t limitB) {
  CropBox box;
  return ExtractImages(count, images, templates, false, 0, 0, limitA, limitB, nullptr, &box);
}

std::int32_t ImageExtractor::ExtractImages(std::int32_t count, const ExtractImage* images, TemplateSlot* templates,
                                           bool crop, std::uint8_t flagA, std::uint8_t flagB,
                                           std::int32_t maxCropWidth, std::int32_t maxCropHeight,
                                           std::uint8_t* workImageOut, CropBox* box) {
  if (images == nullptr || templates == nullptr) {
    return -220;
  }
  if (maxCropWidth <= 0 || maxCropWidth > kCropLimit) maxCropWidth = kCropLimit;
  if (maxCropHeight <= 0 || maxCropHeight > kCropLimit) maxCropHeight = kCropLimit;
  cropEnabled_ = crop;
  if (count < 1 || count > 10) {
    return -202;
  }
  CropBox local;
  CropBox& window = box != nullptr ? *box : local;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t code = 0;
    bool early = false;
    try {
      code = ExtractOne(images[i], templates[i], flagA, flagB, maxCropWidth, maxCropHeight, workImageOut, window);
      early = code == 1;  // full extraction off: the Codex keeps its results
    } catch (const StageFailure& failure) {
      code = failure.code;
    } catch (const std::bad_alloc&) {
      code = -208;
    } catch (...) {
      code = -208;
    }
    if (early) {
      return 0;
    }
    if (!keepCodexBuffers) {
      ResetCodex();
    }
    if (code != 0) {
      return code;
    }
  }
  return 0;
}

void ImageExtractor::ResetCodex() {
  codex_->FreeWorkBuffers();
  codex_->ResetState();
  codex_->FreeImageBuffers();
}

std::int32_t ImageExtractor::ExtractOne(const ExtractImage& image, TemplateSlot& slot, std::uint8_t flagA,
                                        std::uint8_t flagB, std::int32_t maxCropWidth, std::int32_t maxCropHeight,
                                        std::uint8_t* workImageOut, CropBox& box) {
  const std::int32_t prepared = PrepareImage(image.dib, maxCropWidth, maxCropHeight, box);
  if (prepared != 0) {
    return prepared;
  }
  const auto position = static_cast<std::uint8_t>(image.fingerPosition);
  std::int32_t code = Analyse(position, flagA, flagB);
  if (code == -4) {
    DitherDominantGrey(current_->data(), width_, std::abs(height_));
    code = Analyse(position, flagA, 0);
    if (code == -4) {
      return -216;
    }
  }
  if (code != 0) {
    return -218;
  }
  // The singular-point stage at level 1 and the output stage; each pulls in
  // the stages it depends on.
  const auto workWidth = static_cast<std::uint16_t>(codex_->level(0).width);
  const auto workHeight = static_cast<std::uint16_t>(codex_->level(0).height);
  RunSingularStage(*codex_, 1);
  RunOutputStage(*codex_);
  // The chain finds ridge flow and minutiae in noise and in blank paper's
  // fibres too; the image quality it rates from the foreground's contrast
  // and area tells them from prints (blank paper rates 17 at most, noise
  // under 5, the sample prints 45 and more).
  if (codex_->printQuality < kLeastPrintQuality) {
    return -216;
  }
  // Checkerboards and line grids have one ridge period everywhere, printed
  // text one period and one flow direction. A print's period varies: over
  // the middle half of its blocks, and by 0.10 of its mean and more on the
  // sample prints (0.09 at most on the patterns); its flow turns round its
  // core (alignment 0.64 at most on the sample prints, 0.98 on text).
  if (codex_->periodInterquartile == 0 &&
      (codex_->periodSpread < kLeastPeriodSpread || codex_->flowAlignment > kMostFlowAlignment)) {
    return -216;
  }
  if (codex_->fullExtraction == 0) {
    return 1;
  }
  TemplateSections sections = CollectTemplateSections(*codex_, workWidth, workHeight);
  const std::uint32_t packed = PackTemplateSections(sections);
  if (packed > static_cast<std::uint32_t>(kMaxBodyBytes)) {
    return 65535;
  }
  const auto bodyLength = static_cast<std::int32_t>(packed);
  if (slot.buffer == nullptr) {
    return -220;
  }
  std::uint8_t* out = slot.buffer;
  WriteTemplate(sections, std::span(out + kTemplateHeaderBytes, static_cast<std::size_t>(bodyLength)));
  std::memset(out, 0, kTemplateHeaderBytes);
  platform::bytes::writeU32(out, static_cast<std::uint32_t>(bodyLength + kTemplateHeaderBytes));
  out[4] = 1;
  out[11] = static_cast<std::uint8_t>(sections.minutiaCount);
  out[12] = static_cast<std::uint8_t>(sections.minutiaCount >> 8);
  std::uint8_t kept = 0;
  for (std::size_t i = 0; i < sections.minutiaCount; ++i) {
    if ((sections.minutiae[i * kMinutiaRecordSize + 10] & 0x80) == 0) {
      ++kept;
    }
  }
  out[13] = kept;
  out[14] = codex_->quality;
  slot.fingerPosition = image.fingerPosition;
  if (workImageOut != nullptr) {
    if (const std::uint8_t* work = codex_->FindWorkBuffer(0, WorkKey::Skeleton)) {
      std::memcpy(workImageOut, work, static_cast<std::size_t>(codex_->level(0).pixels));
    }
  }
  return 0;
}

std::int32_t ImageExtractor::Analyse(std::uint8_t position, std::uint8_t flagA, std::uint8_t flagB) {
  AnalysisRequest request;
  request.kind = 'F';
  request.fingerPosition = position;
  request.width = static_cast<std::uint16_t>(width_);
  request.height = static_cast<std::uint16_t>(std::abs(height_));
  request.resolutionA = 500;
  request.resolutionB = 350;
  request.templateSize = 17;
  request.pixels = current_->data();
  request.checksum = ImageChecksum(current_->data(), static_cast<std::int64_t>(width_) * std::abs(height_));
  return AnalyseImage(*codex_, request, &Codex::Preset(3), flagA, flagB);
}

std::int32_t ImageExtractor::PrepareImage(const std::uint8_t* dib, std::int32_t maxCropWidth,
                                          std::int32_t maxCropHeight, CropBox& box) {
  if (dib == nullptr) {
    return 65535;
  }
  // Every header field is checked before a pixel is read.
  const std::uint32_t headerSize = readU32(dib);
  const auto width = static_cast<std::int32_t>(readU32(dib + 4));
  const auto height = static_cast<std::int32_t>(readU32(dib + 8));
  const std::uint16_t planes = readU16(dib + 12), bits = readU16(dib + 14);
  const std::uint32_t compression = readU32(dib + 16), coloursUsed = readU32(dib + 32);
  if (headerSize != 40 || width < 1 || height == 0 || height == INT32_MIN || bits != 8 || planes != 1 ||
      compression != 0 || (coloursUsed != 0 && coloursUsed != 256)) {
    return -210;
  }
  const std::int64_t stride = (static_cast<std::int64_t>(width) + 3) / 4 * 4;
  if (stride > INT32_MAX) {
    return -210;
  }
  // A palette other than the grey ramp is applied while the rows are copied;
  // the caller's DIB is never written.
  const std::uint8_t* palette = dib + 40;
  std::array<std::uint8_t, 256> remap{};
  bool ramp = true;
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* e = palette + 4 * i;
    remap[i] = e[1];
    ramp = ramp && e[0] == i && e[1] == i && e[2] == i;
  }
  width_ = static_cast<std::int32_t>(stride);
  height_ = height;
  const std::int32_t code = NormaliseResolution(dib, width_, std::abs(height), ramp ? nullptr : &remap);
  if (code != 0) {
    return code;
  }
  FlipToTopDown();
  if (!cropEnabled_) {
    box = CropBox{0, width_, 0, std::abs(height_)};
    return 0;
  }
  return CropToFinger(maxCropWidth, maxCropHeight, box);
}

std::int32_t ImageExtractor::NormaliseResolution(const std::uint8_t* dib, std::int32_t stride, std::int32_t rows,
                                                 const std::array<std::uint8_t, 256>* remap) {
  dpiX_ = Dpi(static_cast<std::int32_t>(readU32(dib + 24)));
  dpiY_ = Dpi(static_cast<std::int32_t>(readU32(dib + 28)));
  if (dpiX_ < 100 || dpiX_ > 1000 || dpiY_ < 100 || dpiY_ > 1000) {
    return -214;
  }
  const bool copy = std::abs(dpiX_ - 350) <= 5 && std::abs(dpiY_ - 350) <= 5;
  const float scaleX = 350.0F / static_cast<float>(dpiX_);
  const float scaleY = 350.0F / static_cast<float>(dpiY_);
  if (copy) {
    if (stride > kMaxPreparedSide || rows > kMaxPreparedSide) {
      return -212;
    }
  } else {
    // Resampling reads two source rows; one row would leave the prepared
    // image unwritten (stale pixels of the image before).
    if (rows < 2) {
      return -210;
    }
    const std::int64_t expectW = (static_cast<std::int64_t>(static_cast<float>(stride) * scaleX) + 3) / 4 * 4;
    const auto expectH = static_cast<std::int64_t>(static_cast<float>(rows) * scaleY);
    if (expectW > kMaxPreparedSide || expectH > kMaxPreparedSide) {
      return -212;
    }
  }
  if (codex_->fullExtraction != 0) {
    codex_->width500 = static_cast<std::int32_t>(static_cast<float>(stride) * (500.0F / static_cast<float>(dpiX_))) / 4 * 4;
    codex_->height500 = static_cast<std::int32_t>(static_cast<float>(rows) * (500.0F / static_cast<float>(dpiY_))) / 4 * 4;
  }
  // Sizes are bounded; now the pixels are read.
  const std::uint8_t* pixels = dib + platform::dib::kPrefixBytes;
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows);
  std::vector<std::uint8_t> mapped;
  if (remap != nullptr) {
    mapped.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
      mapped[i] = (*remap)[pixels[i]];
    }
    pixels = mapped.data();
  }
  current_ = &planeA_;
  other_ = &planeB_;
  if (copy) {
    std::memcpy(planeA_.data(), pixels, bytes);
    return 0;
  }
  std::int32_t newWidth = 0, newHeight = 0;
  ResizeBilinear(stride, rows, pixels, scaleX, scaleY, newWidth, newHeight, other_->data());
  width_ = newWidth;
  height_ = height_ < 0 ? -newHeight : newHeight;
  Swap();
  return 0;
}

void ImageExtractor::FlipToTopDown() {
  if (height_ > 0) {
    FlipRows(current_->data(), other_->data(), width_, height_);
    Swap();
    height_ = -height_;
  }
}

std::int32_t ImageExtractor::CropToFinger(std::int32_t maxCropWidth, std::int32_t maxCropHeight, CropBox& box) {
  const std::int32_t rows = std::abs(height_);
  std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // Only a failing finder means the whole image; an empty region (a flat
  // image) leaves a zero box, which ends below with -216.
  if (!FindFingerRegion(current_->data(), width_, rows, x0, x1, y0, y1)) {
    x0 = 0;
    x1 = width_;
    y0 = 0;
    y1 = rows;
  }
  std::int32_t w = x1 - x0, h = y1 - y0;
  if (w > maxCropWidth) {
    x0 += (w - maxCropWidth) / 2;
    w = maxCropWidth;
  }
  if (h > maxCropHeight) {
    y0 += (h - maxCropHeight) / 2;
    h = maxCropHeight;
  }
  if (w >= width_ && h >= rows) {
    box = CropBox{0, width_, 0, rows};
    return 0;
  }
  w = w / 4 * 4;
  h = h / 4 * 4;
  if (w == 0 || h == 0) {
    return -216;
  }
  if (!CropImage(current_->data(), width_, rows, x0, y0, w, h, other_->data())) {
    return 65535;
  }
  width_ = w;
  height_ = height_ < 0 ? -h : h;
  Swap();
  box = CropBox{x0, x0 + w, y0, y0 + h};
  return 0;
}

}  // namespace finger6
