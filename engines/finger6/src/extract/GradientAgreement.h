// Per-block agreement of level-0 gradients with a block orientation, shared
// by the reliability and refinement stages.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <smmintrin.h>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"

namespace finger6 {

inline std::uint8_t ClampByte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// E1 / E2 sums and the four largest weights (descending) of one block.
struct BlockAgreement {
  std::int64_t e1 = 0, e2 = 0;
  std::array<std::int32_t, 4> largest{};

  void Add(std::int32_t weight, std::int32_t d) {
    AddTerms(weight, ScaledCosine(d, ScaledCosine(d, weight)), SquaredSineWeight(d, SquaredSineWeight(d, weight)));
  }
  // Add with its two terms already computed.
  void AddTerms(std::int32_t weight, std::int32_t cosineTerm, std::int32_t sineTerm) {
    e1 += cosineTerm;
    e2 += sineTerm;
    if (weight <= largest[3]) {
      return;
    }
    int k = 3;
    while (k > 0 && largest[k - 1] < weight) {
      largest[k] = largest[k - 1];
      --k;
    }
    largest[k] = weight;
  }
  // t = q E2 / (E1 + E2), a zero sum counting as 1.
  std::int32_t Spread(std::int32_t q) const {
    const std::int64_t den = e1 + e2;
    return static_cast<std::int32_t>(q * e2 / (den == 0 ? 1 : den));
  }
  std::int32_t Reliability(std::int32_t q) const { return BlockReliability(e1, e2, q, largest[3]); }
};

// AcuteAngleBetween(2 direction, reference) for a reference already in
// 0..359 (made once per block).
inline std::int32_t AcuteToDoubled(std::uint8_t direction, std::int32_t reference) {
  // The acute angle of every difference 0..359 (branches on it mispredict).
  static constexpr std::array<std::uint8_t, 360> kAcute = [] {
    std::array<std::uint8_t, 360> t{};
    for (int d = 0; d < 360; ++d) {
      t[std::size_t(d)] = std::uint8_t(d < 90 ? d : d < 180 ? 180 - d : d < 270 ? d - 180 : 360 - d);
    }
    return t;
  }();
  std::int32_t a = 2 * direction;
  if (a >= 360) a -= 360;
  return kAcute[std::size_t(a > reference ? a - reference : reference - a)];
}

// The 2 x 2 block of level k - 1 pixels under pixel (x, y) of level k where a
// block pass puts it, filled by four stores (a loop over two bytes compiles
// to fill calls that cost more than the stores).
class FineQuads {
 public:
  FineQuads(const Codex& codex, int k) : codex_(codex), k_(k), w_(codex.level(k - 1).width) {}
  int Start(int x, int y) const {
    const auto f = codex_.FineBlockStart(k_, k_ - 1, x, y);
    return f.y * w_ + f.x;
  }
  void Fill(std::uint8_t* b, int start, std::uint8_t v) const {
    b[start] = b[start + 1] = b[start + w_] = b[start + w_ + 1] = v;
  }

 private:
  const Codex& codex_;
  int k_, w_;
};

// Block passes down the pyramid, level top to level lowest + 1 (margin 1):
// block(k, quads, x, y, inside) writes the 2 x 2 level k - 1 pixels of each
// level k pixel itself.
template <class Block>
void PassDownPyramid(Codex& codex, int top, int lowest, Block&& block) {
  for (int k = top; k > lowest; --k) {
    const FineQuads quads(codex, k);
    codex.RunBlockPass(
        1, k, k - 1,
        [&](int x, int y, bool inside) {
          block(k, quads, x, y, inside);
          return false;
        },
        [](int, int, bool) {}, [](int, int, bool) {});
  }
}

// The weight and the two Add terms of every magnitude byte and acute angle
// 0..90 under one set of weights, made once per stage: the block passes add
// several million gradients.
class AgreementTerms {
 public:
  explicit AgreementTerms(const GradientWeights& weights) : terms_(256 * kAngles) {
    for (int m = 0; m < 256; ++m) {
      const std::int32_t w = weights(static_cast<std::uint8_t>(m));
      weight_[std::size_t(m)] = w;
      // Runs of magnitudes share a weight: their terms are the row before.
      if (m > 0 && w == weight_[std::size_t(m - 1)]) {
        std::copy_n(&terms_[std::size_t((m - 1) * kAngles)], kAngles, &terms_[std::size_t(m * kAngles)]);
        continue;
      }
      for (int d = 0; d < kAngles; ++d) {
        terms_[std::size_t(m * kAngles + d)] = {ScaledCosine(d, ScaledCosine(d, w)),
                                                SquaredSineWeight(d, SquaredSineWeight(d, w))};
      }
    }
  }
  // block.Add(weights(magnitude), d). REQUIRES: 0 <= d <= 90.
  void Add(BlockAgreement& block, std::uint8_t magnitude, std::int32_t d) const {
    const auto& t = terms_[std::size_t(magnitude * kAngles + d)];
    block.AddTerms(weight_[magnitude], t[0], t[1]);
  }
  // Adds the gradients (direction / 2, magnitude) of the side x side block
  // of a w x h level from (x0, y0) in row order, leaving out the outermost
  // rows and columns; d against a reference in 0..359. The fast form finds
  // the table rows of eight pixels at once; plain takes one pixel at a time.
  void AddBlock(BlockAgreement& block, const std::uint8_t* dir, const std::uint8_t* mag, int w, int h, int x0, int y0,
                int side, std::int32_t reference, bool plain = false) const {
    const int xs = std::max(x0, 1), xe = std::min(x0 + side, w - 1);
    const int ys = std::max(y0, 1), ye = std::min(y0 + side, h - 1);
    for (int y = ys; y < ye; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w;
      int x = xs;
      if (!plain) {
        for (; x + 8 <= xe; x += 8) AddEight(block, dir + row + x, mag + row + x, reference);
      }
      for (; x < xe; ++x) Add(block, mag[row + x], AcuteToDoubled(dir[row + x], reference));
    }
  }

 private:
  static constexpr int kAngles = 91;
  // Add for eight pixels: the rows magnitude x 91 + AcuteToDoubled(direction,
  // reference) in 16-bit lanes (at most 255 x 91 + 90), then the terms.
  void AddEight(BlockAgreement& block, const std::uint8_t* dir, const std::uint8_t* mag,
                std::int32_t reference) const {
    const __m128i k180 = _mm_set1_epi16(180);
    __m128i a = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dir)));
    a = _mm_add_epi16(a, a);
    a = _mm_sub_epi16(a, _mm_and_si128(_mm_cmpgt_epi16(a, _mm_set1_epi16(359)), _mm_set1_epi16(360)));
    // |a - reference| in 0..359, taken modulo 180, then the nearer of 0 and 180.
    __m128i d = _mm_abs_epi16(_mm_sub_epi16(a, _mm_set1_epi16(static_cast<std::int16_t>(reference))));
    d = _mm_sub_epi16(d, _mm_and_si128(_mm_cmpgt_epi16(d, _mm_set1_epi16(179)), k180));
    d = _mm_min_epi16(d, _mm_sub_epi16(k180, d));
    const __m128i m = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mag)));
    alignas(16) std::uint16_t rows[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(rows), _mm_add_epi16(_mm_mullo_epi16(m, _mm_set1_epi16(kAngles)), d));
    for (int j = 0; j < 8; ++j) {
      const auto& t = terms_[rows[j]];
      block.AddTerms(weight_[mag[j]], t[0], t[1]);
    }
  }
  std::array<std::int32_t, 256> weight_{};
  std::vector<std::array<std::int32_t, 2>> terms_;
};

// The terms of the gradient weights on the magnitude reference p (1..256):
// curve B from the tone's histogram, curve A through points, smoothed.
inline AgreementTerms WeightCurves(ToneCurve& tone, std::int32_t p, const std::array<CurvePoint, 3>& points) {
  tone.CurveFromTable(255);
  tone.tableB = tone.tableA;
  tone.CurveFromPoints(points);
  tone.SmoothCurve(7);
  // p reaches 256 when the top bin holds 3 percent: the table ends at 255.
  return AgreementTerms(GradientWeights{p, tone.tableB[std::min(p, 255)], tone.tableA.data()});
}

// The pair weights of one orientation with the divisor 2 (2 (g0 + .. + g3)
// + 32) of OrientedMean3x3: at most 2 (4 x 32 + 32) = 320, and the rounded
// sum 2 x 32 x 255 x 9 + 320 stays below 2^21, so the division is exact as
// a multiplication (see SmallDivisor).
static_assert(2 * (32 * 255 * 9) + 2 * (4 * 32 + 32) < std::int32_t(SmallDivisor::kDividendLimit));
static_assert(2 * (2 * (4 * 32) + 32) <= SmallDivisor::kMaxDivisor);
struct OrientedWeights {
  std::array<std::int32_t, 4> g{};
  std::int32_t total = 0;
  SmallDivisor byTwiceTotal;

  // OrientedMean3x3 around c in a plane of width w. The weights are 0..32,
  // so every sum is non-negative and fits the multiplication.
  std::int32_t Mean(const std::uint8_t* c, int w) const {
    const std::int32_t sum = 32 * c[0] + g[0] * (c[-1] + c[1]) + g[1] * (c[w + 1] + c[-w - 1]) +
                             g[2] * (c[w] + c[-w]) + g[3] * (c[w - 1] + c[-w + 1]);
    return static_cast<std::int32_t>(byTwiceTotal.Divide(std::uint32_t(2 * sum + total)));
  }
};
// The weights of every orientation byte, made once.
const std::array<OrientedWeights, 256>& OrientedWeightsByByte();

// Doubled-angle components of length r at orientation o, 127 meaning 0.
inline void StoreVector(std::int32_t r, std::int32_t o, std::uint8_t& x, std::uint8_t& y) {
  x = ClampByte(Round13(static_cast<std::int64_t>(r) * Cos8192(2 * o)) / 2 + 127);
  y = ClampByte(Round13(static_cast<std::int64_t>(r) * Sin8192(2 * o)) / 2 + 127);
}

}  // namespace finger6
