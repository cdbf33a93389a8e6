// Integer tools over 256-entry tables: histogram sums and percentiles, box
// smoothing, Lagrange-interpolated curves and grey-level mappings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace wizard77 {

// Interpolation points (x, y).
using CurvePoints = std::span<const std::pair<std::int32_t, std::int32_t>>;

// Sum of trunc(y_i * prod (x - x_k) / (x_i - x_k)); each term in extended
// precision, truncated toward zero before summing.
std::int32_t LagrangeValue(CurvePoints points, std::int32_t x);

// For n in 0..m, the mean of in[n] and its w neighbours each side (indices
// clamped to 0..m), rounded half away from zero. out may equal in.
void BoxSmooth(std::int32_t w, std::int32_t* out, const std::int32_t* in, std::int32_t m);

// First level L from 255 down at which entries L..255 reach percent of the
// table's total.
std::int32_t UpperTailLevel(const std::int32_t* table, std::int32_t percent);

// Re-sorts four values into descending order after the last was replaced.
inline void KeepTopFour(std::int32_t values[4]) {
  for (int i = 3; i > 0 && values[i] > values[i - 1]; --i) std::swap(values[i], values[i - 1]);
}

// The histogram object of the extractor: counts (later a mapping), a second
// table, a 181-entry angle table (index 90 is angle 0) and summary values.
// Threads: the free functions above are pure; one HistogramTables object serves one thread at a time.
class HistogramTables {
 public:
  std::array<std::int32_t, 256> table{};
  std::array<std::int32_t, 256> second{};
  std::array<std::int32_t, 181> angle{};
  std::int64_t total = 0;
  std::int32_t maximum = 0;
  std::int32_t low = 0;
  std::int32_t high = 0;

  void Clear();
  // Adds the count of every level among the pixels to table.
  void CountLevels(const std::uint8_t* pixels, std::size_t count);
  std::int64_t SumTable();
  std::int32_t MaxEntry();
  std::int32_t LowLevel() const;
  std::int32_t HighLevel(std::int32_t permille) const;
  void SmoothTable(std::int32_t w);
  void SmoothAngleTable(std::int32_t w);
  void SmoothSecondTable();
  void BuildCurve(CurvePoints points);
  void BuildSecondCurve(CurvePoints points);
  void BuildSymmetricCurve(CurvePoints points);
  void BuildOddAngleCurve(CurvePoints points);
  void BuildLogCurve();
  void IdentityCurve();
  void StretchCurve();
};

}  // namespace wizard77
