#include "wizard77/ImageAnalysis.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "wizard77/Angles.h"

namespace wizard77 {
namespace {

std::int32_t SizeLimit(char kind) {
  if (KindIn(kind, "LF")) return 800;
  if (KindIn(kind, "PS")) return 3000;
  return 0;
}

class WorkImageBuilder {
 public:
  WorkImageBuilder(Codex& codex, const ExtractionSettings& settings) : codex_(codex), settings_(settings) {}

  void Run();

 private:
  [[noreturn]] void Fail(std::int32_t code, const std::string& what);
  void Resample(std::uint8_t* work);
  std::uint8_t SampleRotated(std::int32_t column, std::int32_t row) ;
  void Contrast(std::uint8_t* work);

  Codex& codex_;
  const ExtractionSettings& settings_;
  std::int32_t w_ = 0, h_ = 0, W_ = 0, H_ = 0;
};

void WorkImageBuilder::Fail(std::int32_t code, const std::string& what) { codex_.Fail(code, what); }

void WorkImageBuilder::Run() {
  w_ = settings_.width;
  h_ = settings_.height;
  if (settings_.pixels == nullptr) Fail(kNoMemory, "no pixels for a " + std::to_string(w_) + " x " + std::to_string(h_) + " image");
  const std::int64_t c = Cos8192(codex_.angle), s = Sin8192(codex_.angle);
  const std::int64_t source = codex_.sourceResolution, target = codex_.targetResolution;
  if (source == 0) Fail(kImageTooSmall, "source resolution 0");
  const std::int64_t width =
      target * (std::abs(Round8192(w_ * c)) + std::abs(Round8192(h_ * s))) / source / 4 * 4;
  const std::int64_t height =
      target * (std::abs(Round8192(w_ * s)) + std::abs(Round8192(h_ * c))) / source / 4 * 4;
  const std::int32_t limit = SizeLimit(codex_.kindLetter);
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (limit > 0 && (width > limit || height > limit)) Fail(kImageTooLarge, "work image " + size + " exceeds " + std::to_string(limit));
  if (limit > 0 && (width < 64 || height < 64)) Fail(kImageTooSmall, "work image " + size + " is below 64");
  if (width <= 0 || height <= 0) Fail(kImageTooSmall, "work image " + size + " is empty");
  if (width > 65535 || height > 65535) Fail(kNoMemory, "work image " + size + " is too large to allocate");
  W_ = static_cast<std::int32_t>(width);
  H_ = static_cast<std::int32_t>(height);
  codex_.SetupLevels(W_, H_);
  codex_.AllocateWorkBuffers();
  codex_.histogram.Clear();
  std::uint8_t* work = codex_.AcquireWorkBuffer(0, kKeyWorkImage);
  Resample(work);
  Contrast(work);
  for (int level = 1; level <= 3; ++level) {
    const auto pixels = static_cast<std::size_t>(codex_.LevelPixels(level));
    std::memset(codex_.AcquireWorkBuffer(level, kKeyZero), 0, pixels);
    std::memset(codex_.AcquireWorkBuffer(level, kKeyFull), 255, pixels);
    std::memset(codex_.AcquireWorkBuffer(level, kKeyFlags), 0, pixels);
  }
}

void WorkImageBuilder::Resample(std::uint8_t* work) {
  const std::uint8_t* pixels = settings_.pixels;
  if (codex_.targetResolution == codex_.sourceResolution && codex_.angle == 0) {
    for (std::int32_t row = 0; row < H_; ++row)
      std::memcpy(work + static_cast<std::ptrdiff_t>(row) * W_, pixels + static_cast<std::ptrdiff_t>(row) * w_,
                  static_cast<std::size_t>(W_));
    return;
  }
  codex_.BuildResampleTables(w_, h_, W_, H_, codex_.sourceResolution, codex_.targetResolution);
  for (std::int32_t row = codex_.roiY0; row <= codex_.roiY1; ++row)
    for (std::int32_t column = codex_.roiX0; column <= codex_.roiX1; ++column)
      work[static_cast<std::ptrdiff_t>(row) * W_ + column] = SampleRotated(column, row);
}

std::uint8_t WorkImageBuilder::SampleRotated(std::int32_t column, std::int32_t row) {
  const std::vector<std::int32_t>& coordinates = codex_.SourceCoordinates();
  std::int64_t b = coordinates[column] - coordinates[W_ / 2];
  std::int64_t c = coordinates[row] - coordinates[H_ / 2];
  if (codex_.angle != 0) {
    const std::int64_t cosine = Cos8192(codex_.angle), sine = Sin8192(codex_.angle);
    const std::int64_t nb = Round8192(b * cosine) - Round8192(c * sine);
    const std::int64_t nc = Round8192(b * sine) + Round8192(c * cosine);
    b = nb;
    c = nc;
  }
  const std::int64_t sx = b / 128 + w_ / 2;
  const std::int64_t sy = h_ / 2 + c / 128;
  if (sx < 0 || sx >= w_ || sy < 0 || sy >= h_) return codex_.NextOutsideSample();
  const std::uint8_t* pixels = settings_.pixels;
  const auto at = [&](std::int64_t px, std::int64_t py) { return pixels[codex_.RowStarts()[py] + px]; };
  const std::int32_t g = at(sx, sy);
  const std::int64_t mx = sx + (b > 0) - (b < 0);
  const std::int64_t oy = sy + (c > 0) - (c < 0);
  const bool hasM = mx >= 0 && mx < w_;
  const bool hasO = oy >= 0 && oy < h_;
  const std::int32_t m = hasM ? at(mx, sy) : g;
  const std::int32_t o = hasO ? at(sx, oy) : g;
  const std::int32_t dg = hasM && hasO ? at(mx, oy) : g;
  if (g == m && g == o && g == dg) return static_cast<std::uint8_t>(g);
  const std::int32_t u = static_cast<std::int32_t>(std::abs(b) & 127);
  const std::int32_t t = static_cast<std::int32_t>(std::abs(c) & 127);
  return static_cast<std::uint8_t>(((m * u + (128 - u) * g) * (128 - t) + t * (dg * u + (128 - u) * o)) >> 14);
}

void WorkImageBuilder::Contrast(std::uint8_t* work) {
  HistogramTables& histogram = codex_.histogram;
  const std::size_t count = static_cast<std::size_t>(W_) * static_cast<std::size_t>(H_);
  histogram.CountLevels(work, count);
  codex_.gain = 1.0f;
  const bool identity = KindIn(codex_.kindLetter, "TA") || (codex_.keepUnfiltered != 0 && codex_.raiseClip != 0);
  if (identity) return;
  const std::int16_t walk = ImageWalkSum(settings_.pixels, std::int64_t{w_} * h_);
  if (static_cast<std::int16_t>(settings_.walkSum - walk) != 0)
    Fail(kWalkSumMismatch, "image walk sum " + std::to_string(walk) + " differs from the stored " +
                               std::to_string(settings_.walkSum));
  histogram.SmoothTable(1);
  histogram.SmoothTable(3);
  histogram.SmoothTable(1);
  histogram.SumTable();
  histogram.low = histogram.LowLevel();
  histogram.high = histogram.HighLevel(9);
  const std::int32_t d = histogram.high - histogram.low;
  if (d > 240) return;
  if (d <= 16) {
    histogram.low = 0;
    histogram.high = 255;
    return;
  }
  histogram.StretchCurve();
  codex_.gain = 0.95f;
  for (std::size_t i = 0; i < count; ++i) work[i] = static_cast<std::uint8_t>(histogram.table[work[i]]);
}

}  // namespace

std::int16_t ImageWalkSum(const std::uint8_t* pixels, std::int64_t count) {
  if (pixels == nullptr) return 0;
  std::uint16_t sum = 0;
  for (std::int64_t pos = 0; pos < count - 255; ++pos) {
    pos += pixels[pos];
    sum = static_cast<std::uint16_t>(sum + pixels[pos]);
  }
  return static_cast<std::int16_t>(sum);
}

bool KindIn(char kind, std::string_view letters) { return kind != 0 && letters.find(kind) != std::string_view::npos; }

std::int32_t AnalyseImage(ExtractionSettings& settings, Codex& codex, const PoolSizes* poolSizes) {
  try {
    codex.FreeWorkBuffers();
    codex.FreeImageBuffers();
    codex.CBase::ResetState();
    codex.ResetCallbacks();
    codex.ResetState();
    codex.RestartNoise();
    codex.integralCount = codex.minutiaCount = 0;

    codex.kindLetter = settings.kind;
    codex.requestByte = settings.requestByte;
    codex.sourceResolution = settings.sourceResolution;
    codex.targetResolution = settings.targetResolution;
    codex.angle = settings.angle;
    codex.extraSetting = settings.extraSetting;
    std::uint8_t size = settings.templateSize;
    if (size > 17 || size < 5) size = 17;
    codex.templateSize = static_cast<std::uint8_t>(size | 1);

    if (KindIn(settings.kind, "LFPST")) codex.angle = 0;
    if (KindIn(settings.kind, "LFPS")) codex.targetResolution = 500;
    else if (settings.kind == 'T') codex.targetResolution = 140;
    else if (settings.kind != 'A') return kUnknownKind;

    settings.angle = static_cast<std::int16_t>(codex.angle);
    settings.targetResolution = codex.targetResolution;
    settings.templateSize = codex.templateSize;

    codex.SetBufferPoolSizes(poolSizes != nullptr ? *poolSizes : kPresetC);
    try {
      WorkImageBuilder(codex, settings).Run();
    } catch (const ExtractionError& error) {
      codex.FreeWorkBuffers();
      codex.FreeImageBuffers();
      codex.CBase::ResetState();
      return error.code();
    } catch (const std::bad_alloc&) {
      codex.FreeWorkBuffers();
      codex.FreeImageBuffers();
      codex.CBase::ResetState();
      return kNoMemory;
    }
    return 0;
  } catch (...) {
    return kNoMemory;
  }
}

}  // namespace wizard77
