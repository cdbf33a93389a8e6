// Grey-level histograms and curves of the extraction stages: percentiles,
// box smoothing and curves from Lagrange points, a log table, a stretch or
// the identity. Plain integers; one record per Codex.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace finger6 {

using CurvePoint = std::pair<std::int32_t, std::int32_t>;

// Sum of trunc(y_i prod (x - x_j) / prod (x_i - x_j)), each term in double.
std::int32_t LagrangeValue(std::span<const CurvePoint> points, std::int32_t x);
// dst[i] for i = 0..n: rounded mean of src over i - r..i + r, indices held
// to 0..n. dst may equal src only through a copy (the callers use scratch).
void BoxSmooth(int r, std::int32_t* dst, const std::int32_t* src, int n);
// Nearest integer to 2048 ln k / ln 255 (0 for k = 0).
std::int32_t LogTable(int k);

struct ToneCurve {
  std::int64_t total = 0;
  std::int32_t low = 0, high = 0;
  std::array<std::int32_t, 181> angleTable{};
  std::array<std::int32_t, 256> tableA{}, tableB{};

  void FillCurve(std::int32_t value);
  void IdentityCurve();
  void CurveFromPoints(std::span<const CurvePoint> points);
  void SecondCurveFromPoints(std::span<const CurvePoint> points);
  void SymmetricCurveFromPoints(std::span<const CurvePoint> points);
  void AngleCurveFromPoints(std::span<const CurvePoint> points);
  void CurveFromTable(std::int32_t factor);
  void StretchCurve();
  std::int32_t UpperPercentile(std::int32_t p);
  std::int32_t UpperPercentileSecond(std::int32_t p);
  std::int32_t LowPermille(std::int32_t p);
  std::int32_t HighPermille(std::int32_t p);
  void SmoothCurve(int r);
  void SmoothAngleTable(int r);
  void SmoothSecondCurve(int r);
};

}  // namespace finger6
