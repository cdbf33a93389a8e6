/*
 * Fills, measures and smooths integer lookup tables built from control points, a logarithm or a
 * linear stretch. The percentile methods read a table's entries as bin counts, while the curve
 * methods overwrite those entries with output values. LowPermille and HighPermille therefore have
 * to run while tableA still holds counts; they leave low and high behind for StretchCurve, which
 * then replaces the counts. Every percentile query also overwrites the shared total.
 */
#include "finger6/extract/ToneCurve.h"

#include <algorithm>
#include <cmath>

namespace finger6 {

// Sums one Lagrange term per point, each truncated to an integer before it is added, so fractions
// are lost per term. For (0,0) and (255,255), x = 100 gives 0 + 255 * 100 / 255 = 100. No points
// give 0.
std::int32_t LagrangeValue(std::span<const CurvePoint> points, std::int32_t x) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    double num = 1.0, den = 1.0;
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (j != i) {
        num *= static_cast<double>(x) - points[j].first;
        den *= static_cast<double>(points[i].first) - points[j].first;
      }
    }
    // Two points with the same x make den zero; both their terms are dropped rather than divided
    // by zero.
    if (den != 0.0) {
      sum += static_cast<std::int32_t>(std::trunc(points[i].second * num / den));
    }
  }
  return sum;
}

// n is the last index, not the length. Windows reaching past an end repeat the edge value, so the
// divisor stays 2r + 1. dst must not overlap src, as later windows reread earlier entries.
void BoxSmooth(int r, std::int32_t* dst, const std::int32_t* src, int n) {
  const std::int32_t width = 2 * r + 1;
  for (int i = 0; i <= n; ++i) {
    std::int64_t s = src[i];
    for (int j = 1; j <= r; ++j) {
      s += src[std::min(i + j, n)] + src[std::max(i - j, 0)];
    }
    // Rounds to nearest for either sign: with width 3, 5 gives 2 and -5 gives -2.
    dst[i] = static_cast<std::int32_t>(s >= 1 ? (s + width / 2) / width : (s - width / 2) / width);
  }
}

std::int32_t LogTable(int k) {
  if (k <= 0) {
    return 0;
  }
  return static_cast<std::int32_t>(std::lround(2048.0 * std::log(static_cast<double>(k)) / std::log(255.0)));
}

namespace {

std::int32_t Clamp255(std::int32_t v) { return std::clamp(v, 0, 255); }

std::int64_t TableSum(const std::array<std::int32_t, 256>& t) {
  std::int64_t s = 0;
  for (std::int32_t v : t) {
    s += v;
  }
  return s;
}

// Walks down from bin 255 until the running count reaches p percent of the total. An all-zero
// table has target 0 and yields 255.
std::int32_t UpperPercentileOf(const std::array<std::int32_t, 256>& t, std::int32_t p, std::int64_t& total) {
  total = TableSum(t);
  const std::int64_t target = total * p / 100;
  std::int64_t run = 0;
  for (int b = 255; b >= 1; --b) {
    run += t[b];
    if (run >= target) {
      return b;
    }
  }
  return 0;
}

template <std::size_t N>
void SmoothTable(std::array<std::int32_t, N>& t, int r) {
  std::array<std::int32_t, N> scratch{};
  BoxSmooth(r, scratch.data(), t.data(), static_cast<int>(N) - 1);
  t = scratch;
}

}  // namespace

void ToneCurve::FillCurve(std::int32_t value) { tableA.fill(value); }

void ToneCurve::IdentityCurve() {
  for (int v = 0; v < 256; ++v) {
    tableA[v] = v;
  }
}

void ToneCurve::CurveFromPoints(std::span<const CurvePoint> points) {
  for (int x = 0; x < 256; ++x) {
    tableA[x] = Clamp255(LagrangeValue(points, x));
  }
}

void ToneCurve::SecondCurveFromPoints(std::span<const CurvePoint> points) {
  for (int x = 0; x < 256; ++x) {
    tableB[x] = Clamp255(LagrangeValue(points, x));
  }
}

// Only inputs 0 to 127 are evaluated; the upper half is their point reflection, so 10 -> 20 also
// sets 245 -> 235.
void ToneCurve::SymmetricCurveFromPoints(std::span<const CurvePoint> points) {
  for (int k = 0; k < 128; ++k) {
    const std::int32_t v = Clamp255(LagrangeValue(points, k));
    tableA[k] = v;
    tableA[255 - k] = 255 - v;
  }
}

// Index is the angle plus 90, and negative angles mirror positive ones with the sign flipped.
void ToneCurve::AngleCurveFromPoints(std::span<const CurvePoint> points) {
  for (int k = 0; k <= 90; ++k) {
    const std::int32_t v = std::clamp(LagrangeValue(points, k), 0, 90);
    angleTable[90 + k] = v;
    angleTable[90 - k] = -v;
  }
}

void ToneCurve::CurveFromTable(std::int32_t factor) {
  for (int k = 0; k < 256; ++k) {
    // LogTable(255) is 2048, so the last entry equals factor.
    tableA[k] = LogTable(k) * factor / 2048;
  }
}

void ToneCurve::StretchCurve() {
  for (int v = 0; v < 256; ++v) {
    if (v <= low) {
      tableA[v] = 0;
    } else if (v >= high) {
      tableA[v] = 255;
    } else {
      // Reached only when low < v < high, so the divisor is at least 2. With low 50 and high 200,
      // 125 maps to 127.
      tableA[v] = (v - low) * 255 / (high - low);
    }
  }
}

std::int32_t ToneCurve::UpperPercentile(std::int32_t p) { return UpperPercentileOf(tableA, p, total); }

std::int32_t ToneCurve::UpperPercentileSecond(std::int32_t p) { return UpperPercentileOf(tableB, p, total); }

std::int32_t ToneCurve::LowPermille(std::int32_t p) {
  total = TableSum(tableA);
  const std::int64_t target = total * p / 1000;
  std::int64_t run = 0;
  // Stays 255 if no bin reaches the target, as when p exceeds 1000 on a table of positive counts.
  low = 255;
  for (int b = 0; b < 256; ++b) {
    run += tableA[b];
    if (run >= target) {
      low = b;
      break;
    }
  }
  return low;
}

std::int32_t ToneCurve::HighPermille(std::int32_t p) {
  total = TableSum(tableA);
  const std::int64_t target = total * p / 1000;
  std::int64_t run = 0;
  high = 0;
  for (int b = 255; b >= 0; --b) {
    run += tableA[b];
    if (run >= target) {
      high = b;
      break;
    }
  }
  return high;
}

void ToneCurve::SmoothCurve(int r) { SmoothTable(tableA, r); }
void ToneCurve::SmoothAngleTable(int r) { SmoothTable(angleTable, r); }
void ToneCurve::SmoothSecondCurve(int r) { SmoothTable(tableB, r); }

}  // namespace finger6
