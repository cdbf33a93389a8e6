/*
 * Computes four directional gradients for each inner pixel and writes them as bytes centred on
 * 127. A first pass stores the raw responses and gathers a histogram of their strength; the
 * histogram gives a divisor that adapts to the image's contrast, and a second pass divides by it
 * and applies a smoothed tone curve. The tone tables are rewritten on the way, so the order of
 * those steps matters.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Stages.h"

namespace finger6 {

void RunGradientStage(Codex& codex) {
  const std::uint8_t* input = codex.WorkBuffer(0, 0);
  if (input == nullptr) {
    codex.Fail(-5);
  }
  codex.BeginStage(2);
  const Level& g = codex.level(0);
  const int w = g.width, h = g.height;
  const std::size_t n = static_cast<std::size_t>(g.pixels);
  std::uint8_t* copy = codex.AcquireWorkBuffer(1, 0);
  std::memcpy(copy, input, n);
  ToneCurve& tone = codex.tone;
  tone.FillCurve(0);
  std::array<std::int16_t*, 4> planes{codex.Plane(0), codex.Plane(1), codex.Plane(2), codex.Plane(3)};
  for (std::int16_t* plane : planes) {
    std::memset(plane, 0, n * sizeof(std::int16_t));
  }
  std::memset(codex.Plane(4), 0, n * sizeof(std::int16_t));
  // The one-pixel border has no full 3 x 3 neighbourhood; its outputs keep the neutral 127.
  for (int y = 1; y + 1 < h; ++y) {
    for (int x = 1; x + 1 < w; ++x) {
      const std::uint8_t* p = copy + static_cast<std::size_t>(y) * w + x;
      const int tl = p[-w - 1], t = p[-w], tr = p[-w + 1], l = p[-1], r = p[1], bl = p[w - 1], b = p[w],
                br = p[w + 1];
      // The weights in each response add up to at most 4 on either side, so the range is
      // -1020..1020, and a quarter of it fits the 256-entry histogram.
      const std::array<int, 4> v{2 * (l - r) + (tl + bl) - (tr + br), 2 * (tl - br) + (t - b) + (l - r),
                                 2 * (b - t) + (bl + br) - (tl + tr), 2 * (bl - tr) + (b - t) + (l - r)};
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      for (int k = 0; k < 4; ++k) {
        planes[k][i] = static_cast<std::int16_t>(v[k]);
        // Sampling odd rows and columns counts about a quarter of the pixels.
        if ((x & 1) != 0 && (y & 1) != 0) {
          ++tone.tableA[std::abs(v[k] >> 2)];
        }
      }
    }
  }
  std::int32_t s = tone.HighPermille(7);
  if (s == 0) {
    s = 1;  // nearly every response below 4: no division by zero
  }
  static constexpr std::array<CurvePoint, 3> kPoints{{{0, 0}, {32, 16}, {127, 127}}};
  tone.SymmetricCurveFromPoints(kPoints);
  tone.SmoothCurve(4);
  std::array<std::int32_t, 256> curve{};
  for (int i = 0; i < 256; ++i) {
    curve[i] = tone.tableA[i] - 127;
  }
  // The centred curve was saved above because tableA is reused here; the new table moves to tableB
  // and tableA then takes the saved curve.
  tone.CurveFromTable(255);
  tone.tableB = tone.tableA;
  tone.tableA = curve;
  const std::int32_t scale = tone.tableB[s];
  // q = (32 r +- s / 2) / s rounded half away from zero; |32 r| + s / 2 stays
  // below 2^21 for 16-bit r, so the division can be a multiplication.
  const SmallDivisor byS(s);
  auto quotient = [&](std::int32_t r) {
    // With s = 20 and r = -50: (1600 + 10) / 20 = 80, and the sign is put back to give -80.
    const auto q = std::int32_t(byS.Divide(std::uint32_t(32 * std::abs(r) + s / 2)));
    return r > 0 ? q : -q;
  };
  static_assert(32 * 32768 + SmallDivisor::kMaxDivisor / 2 < SmallDivisor::kDividendLimit);
  static constexpr std::array<int, 4> kKeys{11, 12, 9, 10};
  for (int k = 0; k < 4; ++k) {
    std::uint8_t* out = codex.AcquireWorkBuffer(kKeys[k], 0);
    std::memset(out, 127, n);
    for (int y = 1; y + 1 < h; ++y) {
      for (int x = 1; x + 1 < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        const std::int32_t r = planes[k][i];
        const std::int32_t q = quotient(r);
        const std::int32_t t = std::clamp(q + 127, 0, 255);
        // With scale 128 and a curve value of -50, -6400 >> 8 = -25 and the byte is 102.
        out[i] = static_cast<std::uint8_t>(((scale * curve[t]) >> 8) + 127);
      }
    }
  }
}

}  // namespace finger6
