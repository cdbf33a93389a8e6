#include "finger6/extract/BinarisationStage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <smmintrin.h>

#include "PairBlockPass.h"
#include "RidgeLines.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/RegionStage.h"
#include "finger6/extract/Walks.h"

namespace finger6 {
namespace {

constexpr int kBinariseLevel = 1;
constexpr std::uint8_t kOutside = 16, kNearCandidateBlock = 2, kOrdinary = 8, kFinished = 1;
constexpr std::uint8_t kNearCandidateBits = 0x0B;

using Line = std::vector<std::array<int, 2>>;

// The line across the ridges of a block and its kernel row.
struct Across {
  Line line;
  int row = 0;
};

// Fills a with the line across the ridges at `across` and its kernel row.
void SetPerpendicularLine(Across& a, std::int32_t across, std::int32_t period) {
  a.line.clear();
  a.row = 0;
  for (const LineStep& s : RecordLine(across, period + 1)) a.line.push_back({s.dx, s.dy});
  if (a.line.size() <= 1) return;
  std::size_t j = a.line.size() - 1;
  while (j > 1 && IntegerSqrt(a.line[j][0] * a.line[j][0] + a.line[j][1] * a.line[j][1]) > period) --j;
  a.row = std::min<int>(int(j) + 1, 12);
}

std::uint8_t RankMean3x3(const std::uint8_t* img, const Level& g, int x, int y) {
  std::array<int, 9> v{};
  for (int k = 0; k < 9; ++k) {
    const int px = std::clamp(x + k % 3 - 1, 0, g.width - 1), py = std::clamp(y + k / 3 - 1, 0, g.height - 1);
    v[std::size_t(k)] = img[py * g.width + px];
  }
  std::sort(v.begin(), v.end());
  static constexpr std::array<int, 9> kWeights{1, 1, 2, 2, 4, 2, 2, 1, 1};
  int sum = 0;
  for (int k = 0; k < 9; ++k) sum += kWeights[std::size_t(k)] * v[std::size_t(k)];
  return std::uint8_t((sum + 8) / 16);
}

std::uint8_t LineMean(const std::uint8_t* img, const Level& g, int x, int y, const std::vector<LineStep>& a,
                      const std::vector<LineStep>& b) {
  int sum = img[y * g.width + x], n = 1;
  for (const auto* line : {&a, &b})
    for (const LineStep& s : *line)
      if (InLevel(g, x + s.dx, y + s.dy)) sum += img[(y + s.dy) * g.width + x + s.dx], ++n;
  return std::uint8_t((sum + n / 2) / n);
}

// Filter of a level-0 pixel; outside the margin only sides inside level 0.
std::int32_t FilterAt(const std::uint8_t* img, const Level& g0, int x, int y, const Across& a, bool inside) {
  return PeriodFilter(img[y * g0.width + x], a.row, a.line, [&](int dx, int dy, std::int32_t& v) {
    if (!inside && !InLevel(g0, x + dx, y + dy)) return false;
    v = img[(y + dy) * g0.width + x + dx];
    return true;
  });
}

struct Inputs {
  const std::uint8_t *region, *candidates, *contrast, *orientation, *side, *curvature, *period;
};

}  // namespace

const std::array<std::array<std::int32_t, 10>, 13>& PeriodKernels() {
  static constexpr std::array<std::array<std::int32_t, 10>, 13> kKernels{{
      {},
      {},
      {16},
      {16, 16},
      {1, 16, 1},
      {0, 16, 16},
      {0, 2, 16, 2},
      {0, 0, 16, 16},
      {0, 0, 3, 16, 3},
      {0, 0, 0, 16, 16},
      {0, 0, 0, 4, 16, 4},
      {0, 0, 0, 0, 16, 16},
      {0, 0, 0, 0, 5, 16, 5},
  }};
  return kKernels;
}

PeriodTaps MakePeriodTaps(int row, std::span<const std::array<int, 2>> line, int width) {
  PeriodTaps t;
  ForEachPeriodWeight(row, line, [&](std::int32_t k, int dx, int dy) {
    for (const int side : {-1, 1}) {
      t.offset[std::size_t(t.count)] = side * (dy * width + dx);
      t.weight[std::size_t(t.count)] = k;
      t.total += k;
      ++t.count;
    }
  });
  if (t.total > 0) t.reciprocal = ((std::uint64_t(1) << 32) + std::uint64_t(t.total) - 1) / std::uint64_t(t.total);
  return t;
}

void ApplyPeriodTapsBlock(const PeriodTaps& t, const std::uint8_t* at, int width, std::array<std::int32_t, 4>& out) {
  // The pixel pair of each row side by side as four 32-bit lanes.
  auto quad = [&](const std::uint8_t* p) {
    std::uint16_t top = 0, bottom = 0;
    std::memcpy(&top, p, 2);
    std::memcpy(&bottom, p + width, 2);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(top | std::uint32_t(bottom) << 16)));
  };
  __m128i s = _mm_set1_epi32(t.total / 2);
  for (int j = 0; j < t.count; ++j)
    s = _mm_add_epi32(s, _mm_mullo_epi32(quad(at + t.offset[std::size_t(j)]), _mm_set1_epi32(t.weight[std::size_t(j)])));
  // Taps come in pairs of weights >= 1, so total >= 2 and the reciprocal
  // fits 32 bits (0 without taps): the high halves of the 64-bit products.
  const __m128i reciprocal = _mm_set1_epi32(int(std::uint32_t(t.reciprocal)));
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(s, reciprocal), 32);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), reciprocal);
  const __m128i mean = _mm_blend_epi16(even, odd, 0xCC);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), _mm_sub_epi32(quad(at), mean));
}

std::int32_t ContrastBudget(const std::array<std::int32_t, 256>& tableB, std::int32_t value, std::int32_t largest) {
  return 4 - tableB[std::size_t(value * 255 / largest)] / 255;
}

namespace {

// The curves of the filter output and of the contrast budget.
void BuildBinarisationCurves(Codex& codex) {
  ToneCurve& tone = codex.tone;
  static constexpr std::array<CurvePoint, 3> kCurveA{{{0, 30}, {30, 24}, {127, 127}}};
  tone.SymmetricCurveFromPoints(kCurveA);
  tone.SmoothCurve(9);
  const std::int32_t r = codex.flagA != 0 ? 60 : codex.flagB != 0 ? 44 : 48;
  const std::array<CurvePoint, 3> curveB{{{16, 0}, {32, r}, {255, 255}}};
  tone.SecondCurveFromPoints(curveB);
  tone.SmoothSecondCurve(9);
  for (std::int32_t& v : tone.tableB) v *= 4;
}

struct Outputs {
  std::uint8_t *above, *labels, *budget, *filtered, *smoothed, *ridges, *ridgesCopy;
};

// The blocks' labels and iteration budgets from the contrast above the middle.
void LabelBlocks(const Inputs& in, const Outputs& out, const Level& g1, const ToneCurve& tone) {
  std::int32_t largest = 1;
  for (int i = 0; i < g1.pixels; ++i) {
    out.above[i] = std::uint8_t(std::max(0, in.contrast[i] - 127));
    largest = std::max<std::int32_t>(largest, out.above[i]);
  }
  for (int y = 0; y < g1.height; ++y)
    for (int x = 0; x < g1.width; ++x) {
      const int i = y * g1.width + x;
      const bool border = x == 0 || y == 0 || x == g1.width - 1 || y == g1.height - 1;
      out.labels[i] = (in.region[i] & kFingerMark) == 0 || border ? kOutside
                      : (in.candidates[i] & kNearCandidateBits) != 0  ? kNearCandidateBlock
                                                                  : kOrdinary;
      out.budget[i] = std::uint8_t(ContrastBudget(tone.tableB, out.above[i], largest));
    }
}

// The filtering and smoothing rounds and the decision over the blocks of
// level 1, with the lines each block needs: the line across the ridges,
// made once per direction and period met, and the two curved-ridge lines,
// made once per block.
class Binariser {
 public:
  Binariser(const Inputs& in, const Outputs& out, const Level& g1_, const Level& g0_, const ToneCurve& tone)
      : in_(in), out_(out), g1_(g1_), g0_(g0_), tone_(tone), acrossOf_(std::size_t(g1_.pixels), -1),
        alongOf_(std::size_t(g1_.pixels), LinePair{nullptr, nullptr}), edge_(std::size_t(g1_.pixels)) {
    MakeAcrossLines();
  }

  void Iterate(const std::uint8_t* image);
  void Decide();

 private:
  struct AcrossLine {
    Across across;
    PeriodTaps taps;
  };
  using LinePair = std::array<const std::vector<LineStep>*, 2>;

  void MakeAcrossLines();
  void Filter(const std::vector<Codex::FinePixel>& open, const std::uint8_t* source);
  void Smooth(const std::vector<Codex::FinePixel>& open, int round, std::vector<Codex::FinePixel>& stillOpen);

  // Lines along the ridges depend on the pass margin: only the smoothing
  // pass (margin 2) uses them.
  void BlockLines(int i, bool inside) {
    LinePair& along = alongOf_[std::size_t(i)];
    if (along[0] == nullptr) {
      const std::int32_t s = in_.orientation[i] + (in_.side[i] == 1 ? 90 : -90);
      const std::int32_t period = in_.period[i];
      const std::int32_t b = std::int32_t(0.4 * in_.curvature[i]) / 2;
      const int length = inside ? 8 : period / 2 + 1;
      along = {&RecordLine(s - b + 90, length), &RecordLine(s + b - 90, length)};
    }
    lineA_ = along[0];
    lineB_ = along[1];
  }
  // fn(i, f) with the filter f across the ridges at each level-0 pixel i
  // of block (x, y), the block under way, in row order.
  template <typename Fn>
  void EachFiltered(const std::uint8_t* source, int x, int y, Fn&& fn) {
    const auto [fx, fy] = PairBlockStart(g0_, x, y);
    const int i = fy * g0_.width + fx;
    if (blockInside_) {
      std::array<std::int32_t, 4> f;
      ApplyPeriodTapsBlock(acrossLine_->taps, source + i, g0_.width, f);
      fn(i, f[0]), fn(i + 1, f[1]), fn(i + g0_.width, f[2]), fn(i + g0_.width + 1, f[3]);
      return;
    }
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) fn(i + j * g0_.width + k, FilterAt(source, g0_, fx + k, fy + j, acrossLine_->across, false));
  }
  // fn(fx, fy) for the four level-0 pixels of block (x, y), in row order.
  template <typename Fn>
  void EachPixel(int x, int y, Fn&& fn) const {
    const auto [fx, fy] = PairBlockStart(g0_, x, y);
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) fn(fx + i, fy + j);
  }
  // Starts a block: false for a finished one. Lines are looked up for the
  // labels that use them.
  bool StartBlock(int x, int y, bool inside, bool withAcross, bool withAlong) {
    const int i = y * g1_.width + x;
    current_ = out_.labels[i];
    if (current_ & kFinished) return false;
    blockInside_ = inside;
    if (withAcross) acrossLine_ = &acrossLines_[std::size_t(acrossOf_[std::size_t(i)])];
    if (withAlong) BlockLines(i, inside);
    return true;
  }
  bool InMargin(int margin, int x, int y) const { return edge_[std::size_t(y * g1_.width + x)] >= margin; }

  const Inputs& in_;
  const Outputs& out_;
  const Level &g1_, &g0_;
  const ToneCurve& tone_;
  std::vector<AcrossLine> acrossLines_;
  std::vector<int> acrossOf_;
  std::vector<LinePair> alongOf_;
  // Each block's distance from the level border, up to the widest margin.
  std::vector<std::uint8_t> edge_;
  const AcrossLine* acrossLine_ = nullptr;
  // The block under way: its label, whether it lies inside the pass margin.
  std::uint8_t current_ = 0;
  bool blockInside_ = false;
  const std::vector<LineStep>* lineA_ = &NoLine();
  const std::vector<LineStep>* lineB_ = &NoLine();
};

void Binariser::MakeAcrossLines() {
  std::vector<int> byKey(360 * 256, -1);
  for (int i = 0; i < g1_.pixels; ++i) {
    if (out_.labels[i] == kOutside) continue;
    const std::int32_t s = in_.orientation[i] + (in_.side[i] == 1 ? 90 : -90);
    int& at = byKey[std::size_t(NormaliseAngle(s) * 256 + in_.period[i])];
    if (at < 0) {
      at = int(acrossLines_.size());
      AcrossLine& a = acrossLines_.emplace_back();
      SetPerpendicularLine(a.across, s, in_.period[i]);
      a.taps = MakePeriodTaps(a.across.row, a.across.line, g0_.width);
    }
    acrossOf_[std::size_t(i)] = at;
  }
}

// Up to four rounds of filtering and smoothing. The blocks a round works
// on, in row order: all of them at first, then those not yet finished
// (finished ones would be passed over).
void Binariser::Iterate(const std::uint8_t* image) {
  std::vector<Codex::FinePixel> open;
  open.reserve(std::size_t(g1_.pixels));
  for (int y = 0; y < g1_.height; ++y)
    for (int x = 0; x < g1_.width; ++x) open.push_back({x, y});
  std::vector<Codex::FinePixel> stillOpen;
  constexpr int kWidestMargin = 5;
  for (int y = 0; y < g1_.height; ++y)
    for (int x = 0; x < g1_.width; ++x)
      edge_[std::size_t(y * g1_.width + x)] =
          std::uint8_t(std::min({x, y, g1_.width - 1 - x, g1_.height - 1 - y, kWidestMargin}));
  for (int round = 0; round < 4 && !open.empty(); ++round) {
    Filter(open, round == 0 ? image : out_.smoothed);
    stillOpen.clear();
    Smooth(open, round, stillOpen);
    open.swap(stillOpen);
  }
}

// The filter across the ridges of a round, inside a margin of 5.
void Binariser::Filter(const std::vector<Codex::FinePixel>& open, const std::uint8_t* source) {
  std::uint8_t* filtered = out_.filtered;
  for (const auto [x, y] : open) {
    if (!StartBlock(x, y, InMargin(5, x, y), out_.labels[y * g1_.width + x] != kOutside, false)) continue;
    if (current_ == kOutside) {
      EachPixel(x, y, [&](int fx, int fy) { filtered[fy * g0_.width + fx] = 127; });
      continue;
    }
    EachFiltered(source, x, y,
                 [&](int i, std::int32_t f) { filtered[i] = std::uint8_t(tone_.tableA[std::size_t(127 + f / 2)]); });
  }
}

// The smoothing of a round, inside a margin of 2; the blocks whose budget
// allows another round go to stillOpen, the others are finished.
void Binariser::Smooth(const std::vector<Codex::FinePixel>& open, int round, std::vector<Codex::FinePixel>& stillOpen) {
  const std::uint8_t* filtered = out_.filtered;
  std::uint8_t* smoothed = out_.smoothed;
  std::uint8_t* labels = out_.labels;
  // Ordinary blocks inside the margin are smoothed 2 x 2 at once.
  static_assert(kBinariseLevel == 1, "blocks of level 1 hold 2 x 2 level-0 pixels");
  auto smoothPixel = [&](int fx, int fy) {
    const int i = fy * g0_.width + fx;
    smoothed[i] = current_ == kNearCandidateBlock ? RankMean3x3(filtered, g0_, fx, fy)
                  : current_ == kOutside     ? filtered[i]
                  : blockInside_             ? RankMean7(filtered, g0_, fx, fy, *lineA_, *lineB_)
                                            : LineMean(filtered, g0_, fx, fy, *lineA_, *lineB_);
  };
  for (const auto [x, y] : open) {
    if (!StartBlock(x, y, InMargin(2, x, y), false, labels[y * g1_.width + x] == kOrdinary)) continue;
    if (current_ == kOrdinary && blockInside_) {
      const auto [fx, fy] = PairBlockStart(g0_, x, y);
      RankMean7Block(filtered, g0_, fx, fy, *lineA_, *lineB_, smoothed);
    } else {
      EachPixel(x, y, smoothPixel);
    }
    const int i = y * g1_.width + x;
    if (labels[i] != kOutside && out_.budget[i] > round) {
      stillOpen.push_back({x, y});
    } else {
      labels[i] |= kFinished;
    }
  }
}

// The last filter over every block in row order, inside a margin of 5.
void Binariser::Decide() {
  std::uint8_t* ridges = out_.ridges;
  std::uint8_t* ridgesCopy = out_.ridgesCopy;
  for (int i = 0; i < g1_.pixels; ++i) out_.labels[i] &= ~kFinished;
  for (int y = 0; y < g1_.height; ++y)
    for (int x = 0; x < g1_.width; ++x) {
      if (out_.labels[y * g1_.width + x] == kOutside) {
        EachPixel(x, y, [&](int fx, int fy) { ridges[fy * g0_.width + fx] = ridgesCopy[fy * g0_.width + fx] = 255; });
        continue;
      }
      StartBlock(x, y, InMargin(5, x, y), true, false);
      EachFiltered(out_.smoothed, x, y, [&](int i, std::int32_t f) { ridges[i] = ridgesCopy[i] = f < 0 ? 3 : 128; });
    }
}

}  // namespace

void RunBinarisationStage(Codex& codex) {
  if (codex.FindWorkBuffer(kBinariseLevel, WorkKey::BlockLabel) == nullptr) RunRegionStage(codex, kBinariseLevel);
  Inputs in{};
  const std::uint8_t** fields[] = {&in.region, &in.candidates, &in.contrast, &in.orientation,
                                   &in.side,   &in.curvature,  &in.period};
  const int keys[] = {WorkKey::RegionMap,     WorkKey::CandidateType, WorkKey::Contrast,   WorkKey::RidgeOrientation,
                      WorkKey::CurvatureSide, WorkKey::Curvature,     WorkKey::RidgePeriod};
  for (std::size_t k = 0; k < std::size(keys); ++k) {
    *fields[k] = codex.FindWorkBuffer(kBinariseLevel, keys[k]);
    if (*fields[k] == nullptr) codex.Fail(kMissingPlane);
  }
  const std::uint8_t* image = codex.FindWorkBuffer(0, WorkKey::WorkImageCopy);
  if (image == nullptr) codex.Fail(kMissingPlane);
  codex.BeginStage(StageStamp::Binarisation);
  const Level& g1 = codex.level(kBinariseLevel);
  const Level& g0 = codex.level(0);
  codex.window = Window{0, 0, g1.width - 1, g1.height - 1};
  BuildBinarisationCurves(codex);

  Outputs out{};
  out.above = codex.AcquireWorkBuffer(kBinariseLevel, WorkKey::ScratchA);
  out.labels = codex.AcquireWorkBuffer(kBinariseLevel, WorkKey::BlockLabel);
  out.budget = codex.AcquireWorkBuffer(kBinariseLevel, WorkKey::ThinningBudget);
  out.filtered = codex.AcquireWorkBuffer(0, WorkKey::FilteredImage);
  out.smoothed = codex.AcquireWorkBuffer(0, WorkKey::SmoothedImage);
  out.ridges = codex.AcquireWorkBuffer(0, WorkKey::LabelPlane);
  out.ridgesCopy = codex.AcquireWorkBuffer(0, WorkKey::Skeleton);
  if (!out.above || !out.labels || !out.budget || !out.filtered || !out.smoothed || !out.ridges || !out.ridgesCopy)
    codex.Fail(kNoMemory);

  LabelBlocks(in, out, g1, codex.tone);
  Binariser binariser(in, out, g1, g0, codex.tone);
  binariser.Iterate(image);
  binariser.Decide();
  codex.ReleaseWorkBuffer(kBinariseLevel, WorkKey::ScratchA);
}

}  // namespace finger6
