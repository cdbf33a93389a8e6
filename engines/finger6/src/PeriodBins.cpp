/*
 * Measures how well the gradient directions on both sides of a pixel agree with its own, and keeps
 * the strongest value for each rounded distance 0..12 along a line. BinSteps::Set prepares the
 * line for one image width and has to run again for another, since the stored offsets depend on
 * it. PixelBins uses the line's reach to choose between a path without edge checks and
 * PixelBinsChecked. Both must fill the bins alike, and both leave the final decision to
 * KeepFromFirstNegative.
 */
#include "PeriodBins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "finger6/extract/FixedPoint.h"

namespace finger6 {
namespace {

// Cosine (x 8192) of the angle between two pixel directions 0..255 apart
// (doubled and folded into 0..180), by their difference.
const std::array<std::int32_t, 256>& AcrossCosines() {
  // Doubling makes directions 180 apart equal: a difference of 90 becomes 180 and gives -8192,
  // while 150 becomes 300, folds to 60 and counts as fairly close.
  static const std::array<std::int32_t, 256> table = [] {
    std::array<std::int32_t, 256> t{};
    for (int diff = 0; diff < 256; ++diff) {
      const int d = 2 * diff;
      t[std::size_t(diff)] = Cos8192(d > 180 ? 360 - d : d);
    }
    return t;
  }();
  return table;
}

// Bins before the first negative one are cleared; false when none is
// negative.
bool KeepFromFirstNegative(std::array<std::int32_t, 13>& bins) {
  // Bins starting 0, 5, 3, -2, 4 become 0, 0, 0, -2, 4. Without a negative bin they keep their
  // values, so callers must heed the result.
  const auto firstNegative = std::find_if(bins.begin(), bins.end(), [](std::int32_t b) { return b < 0; });
  if (firstNegative == bins.end()) {
    return false;
  }
  std::fill(bins.begin(), firstNegative, 0);
  return true;
}

}  // namespace

int StepDistance(const LineStep& s) {
  constexpr int kSide = 17;
  static const std::array<std::uint8_t, kSide * kSide> table = [] {
    std::array<std::uint8_t, kSide * kSide> t{};
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) t[std::size_t(y * kSide + x)] = std::uint8_t(std::lround(std::hypot(x, y)));
    return t;
  }();
  // The longest table entry, 16 by 16, rounds to 23 and fits a byte; longer steps are computed
  // each time.
  const int ax = std::abs(s.dx), ay = std::abs(s.dy);
  if (ax < kSide && ay < kSide) return table[std::size_t(ay * kSide + ax)];
  return static_cast<int>(std::lround(std::hypot(s.dx, s.dy)));
}

void BinSteps::Set(const std::vector<LineStep>& q, int width) {
  steps.clear();
  reach = 0;
  for (const LineStep& s : q) {
    steps.push_back({s.dx, s.dy, s.dy * width + s.dx, StepDistance(s)});
    reach = std::max({reach, std::abs(s.dx), std::abs(s.dy)});
  }
}

bool PixelBins(const Level& g, const std::uint8_t* dir, const std::uint8_t* weight, int x, int y,
               const BinSteps& q, std::array<std::int32_t, 13>& bins) {
  const bool clear = x >= q.reach && y >= q.reach && x + q.reach < g.width && y + q.reach < g.height;
  if (!clear) {
    return PixelBinsChecked(g, dir, weight, x, y, q, bins);
  }
  // Every step stays inside; the pixels would decide the branches, so they
  // would mispredict: steps with a zero weight or past the bins are computed
  // and dropped. min(w0, w) x cos < 2^21: 32 bits hold the products.
  const std::array<std::int32_t, 256>& cosines = AcrossCosines();
  const int i = y * g.width + x;
  const std::int32_t w0 = weight[i];
  const int di = dir[i];
  auto across = [&](int j) {
    const std::int32_t v = std::min<std::int32_t>(w0, weight[j]) * cosines[std::size_t(std::abs(di - dir[j]))];
    // Rounds the magnitude and then restores the sign, because shifting a negative value would
    // round it down; both paths need the same rounding.
    const std::int32_t m = (std::abs(v) + 4096) >> 13;
    return v < 0 ? -m : m;
  };
  std::array<std::int32_t, 14> work{};  // entry 13 takes the steps past the bins
  for (const BinStep& s : q.steps) {
    const int l = i - s.offset, r = i + s.offset;
    // The weaker side decides, so a bin is high only when both sides agree with the pixel.
    const std::int32_t v = std::min(across(l), across(r));
    const std::size_t k = std::size_t(std::min(s.distance, 13));
    const std::int32_t b = work[k];
    // A bin of 0 counts as empty, so a negative value may enter it; after that only a greater one
    // replaces it: -3, then 2, then 1 leaves 2.
    const bool take = (weight[l] != 0) & (weight[r] != 0) & ((b == 0) | (b < v));
    work[k] = take ? v : b;
  }
  std::copy_n(work.begin(), 13, bins.begin());
  return KeepFromFirstNegative(bins);
}

bool PixelBinsChecked(const Level& g, const std::uint8_t* dir, const std::uint8_t* weight, int x, int y,
                      const BinSteps& q, std::array<std::int32_t, 13>& bins) {
  bins.fill(0);
  const std::array<std::int32_t, 256>& cosines = AcrossCosines();
  const int i = y * g.width + x;
  const std::int32_t w0 = weight[i];
  const int di = dir[i];
  for (const BinStep& s : q.steps) {
    // Ends the line at the first step with either side outside, so the steps must run outwards
    // from the pixel; a later one back inside would be missed.
    if (!InLevel(g, x - s.dx, y - s.dy) || !InLevel(g, x + s.dx, y + s.dy)) {
      break;
    }
    const int l = i - s.offset, r = i + s.offset;
    if (weight[l] == 0 || weight[r] == 0) {
      continue;
    }
    auto across = [&](int j) {
      return Round13(static_cast<std::int64_t>(std::min<std::int32_t>(w0, weight[j])) *
                     cosines[std::size_t(std::abs(di - dir[j]))]);
    };
    const std::int32_t v = std::min(across(l), across(r));
    const int k = s.distance;
    if (k < 13 && (bins[k] == 0 || bins[k] < v)) {
      bins[k] = v;
    }
  }
  return KeepFromFirstNegative(bins);
}

}  // namespace finger6
