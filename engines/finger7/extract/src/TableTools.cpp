/*
 * Counts pixel levels, finds the levels that cut off a share of a histogram's tail, and builds
 * tone and angle curves through given points. Counting, smoothing and most curve builders write
 * the same main table, so a curve replaces the counts. LowLevel and HighLevel work from total,
 * which SumTable brings up to date, and StretchCurve from low and high as they stand.
 */
#include "wizard77/TableTools.h"

#include <algorithm>
#include <cmath>

namespace wizard77 {
namespace {

// Halves round away from zero: 5 by 2 gives 3 and -5 by 2 gives -3. The divisor must be positive.
std::int32_t DivideRounded(std::int64_t sum, std::int64_t divisor) {
  return static_cast<std::int32_t>(sum >= 0 ? (sum + divisor / 2) / divisor : (sum - divisor / 2) / divisor);
}

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// The points need distinct x values, or a denominator is zero. Each term is truncated before it is
// added, so through (0, 10) and (3, 10) the value at x = 1 is 6 + 3 = 9.
std::int32_t LagrangeValue(CurvePoints points, std::int32_t x) {
  // Products of small integers are exact in long double; one division per term.
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    long double numerator = points[i].second;
    long double denominator = 1;
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (k == i) continue;
      numerator *= static_cast<long double>(x - points[k].first);
      denominator *= static_cast<long double>(points[i].first - points[k].first);
    }
    sum += static_cast<std::int64_t>(std::trunc(numerator / denominator));
  }
  return static_cast<std::int32_t>(sum);
}

void BoxSmooth(std::int32_t w, std::int32_t* out, const std::int32_t* in, std::int32_t m) {
  // The copy lets out and in be the same table, as the Smooth methods pass them; its size limits m
  // to 255.
  std::array<std::int32_t, 256> copy{};
  std::copy(in, in + m + 1, copy.begin());
  for (std::int32_t n = 0; n <= m; ++n) {
    std::int64_t sum = copy[n];
    // Past either end the end value repeats, so the divisor stays 2w + 1 across the table.
    for (std::int32_t k = 1; k <= w; ++k) sum += copy[std::min(n + k, m)] + copy[std::max(n - k, 0)];
    out[n] = DivideRounded(sum, 2 * w + 1);
  }
}

std::int32_t UpperTailLevel(const std::int32_t* table, std::int32_t percent) {
  std::int64_t total = 0;
  for (std::int32_t level = 0; level < 256; ++level) total += table[level];
  // An empty table gives target 0 and so level 255. With 50 counts and 5 percent the target is 2.
  const std::int64_t target = total * percent / 100;
  std::int64_t running = 0;
  for (std::int32_t level = 255; level >= 0; --level) {
    running += table[level];
    if (running >= target) return level;
  }
  return 0;
}

void HistogramTables::Clear() {
  table.fill(0);
  second.fill(0);
  angle.fill(0);
  total = 0;
  maximum = low = high = 0;
}

// Adds to the counts already in table and leaves total alone, so a fresh count needs Clear before
// it and SumTable after it.
void HistogramTables::CountLevels(const std::uint8_t* pixels, std::size_t count) {
  // Four tables take turns, so runs of one level (a background) do not wait
  // on the increment just stored.
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4)
    for (std::size_t k = 0; k < 4; ++k) ++counts[k][pixels[i + k]];
  for (; i < count; ++i) ++counts[0][pixels[i]];
  for (std::size_t level = 0; level < 256; ++level)
    table[level] = static_cast<std::int32_t>(static_cast<std::uint32_t>(table[level]) + counts[0][level] +
                                             counts[1][level] + counts[2][level] + counts[3][level]);
}

std::int64_t HistogramTables::SumTable() {
  total = 0;
  for (std::int32_t v : table) total += v;
  return total;
}

std::int32_t HistogramTables::MaxEntry() {
  maximum = -1;
  for (std::int32_t v : table) maximum = std::max(maximum, v);
  return maximum;
}

std::int32_t HistogramTables::LowLevel() const {
  // total must be current. Below 167 counts the share truncates to 0 and level 0 comes back at
  // once.
  std::int64_t remainder = total * 6 / 1000;
  for (std::int32_t level = 0; level < 254; ++level) {
    remainder -= table[level];
    if (remainder <= 0) return level;
  }
  return 254;
}

std::int32_t HistogramTables::HighLevel(std::int32_t permille) const {
  std::int64_t remainder = total * permille / 1000;
  for (std::int32_t level = 255; level > 0; --level) {
    remainder -= table[level];
    if (remainder <= 0) return level;
  }
  return 0;
}

void HistogramTables::SmoothTable(std::int32_t w) { BoxSmooth(w, table.data(), table.data(), 255); }
void HistogramTables::SmoothAngleTable(std::int32_t w) { BoxSmooth(w, angle.data(), angle.data(), 180); }
void HistogramTables::SmoothSecondTable() { BoxSmooth(9, second.data(), second.data(), 255); }

void HistogramTables::BuildCurve(CurvePoints points) {
  for (std::int32_t i = 0; i < 256; ++i) table[i] = Clamp(LagrangeValue(points, i), 0, 255);
}

void HistogramTables::BuildSecondCurve(CurvePoints points) {
  for (std::int32_t i = 0; i < 256; ++i) second[i] = Clamp(LagrangeValue(points, i), 0, 255);
}

void HistogramTables::BuildSymmetricCurve(CurvePoints points) {
  for (std::int32_t i = 0; i < 128; ++i) {
    const std::int32_t a = Clamp(LagrangeValue(points, i), 0, 255);
    table[i] = a;
    table[255 - i] = 255 - a;
  }
}

void HistogramTables::BuildOddAngleCurve(CurvePoints points) {
  // angle is indexed by angle + 90, so index 90 stands for 0 and the lower half mirrors the upper
  // with its sign turned.
  for (std::int32_t i = 0; i <= 90; ++i) {
    const std::int32_t a = Clamp(LagrangeValue(points, i), 0, 90);
    angle[90 + i] = a;
    angle[90 - i] = -a;
  }
}

void HistogramTables::BuildLogCurve() {
  // The same 256 values on every call: computed once per process.
  static const std::array<std::int32_t, 256> curve = [] {
    std::array<std::int32_t, 256> out{};
    for (std::int32_t k = 1; k < 256; ++k) {
      // Entry 0 stays 0, since log(0) has no finite value. k = 16 scales to 1025, and 1025 * 255 /
      // 2048 gives 127.
      const auto scaled = std::lround(2048.0 * std::log(static_cast<double>(k)) / std::log(255.0));
      out[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(scaled * 255 / 2048);
    }
    return out;
  }();
  table = curve;
}

void HistogramTables::IdentityCurve() {
  for (std::int32_t i = 0; i < 256; ++i) table[i] = i;
}

void HistogramTables::StretchCurve() {
  for (std::int32_t i = 0; i < 256; ++i) {
    if (i <= low) table[i] = 0;
    else if (i >= high) table[i] = 255;
    else table[i] = (i - low) * 255 / (high - low);
  }
}

}  // namespace wizard77
