#include "Bending.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Walks.h"
#include "RingVectors.h"

namespace finger6 {
namespace {

struct HalfMean {
  std::int64_t x = 0, y = 0;
  // e is an orientation byte, taken modulo 180.
  void Add(std::int32_t weight, std::int32_t e, std::int32_t s) {
    if (weight > 0) {
      x += Round13(static_cast<std::int64_t>(Cos2Deg(e % 180)) * s * weight);
      y += Round13(static_cast<std::int64_t>(Sin2Deg(e % 180)) * s * weight);
    }
  }
  std::int32_t Orientation(std::int32_t own) const {
    if (x == 0 && y == 0) {
      return own;
    }
    return VectorDirection(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) / 2;
  }
};

}  // namespace

std::int32_t BendDeviation(std::int32_t a, std::int32_t b) {
  const std::int32_t d = NormaliseAngle(a) - NormaliseAngle(b);
  if (std::abs(d) < 90) {
    return d;
  }
  if (std::abs(d) >= 270) {
    return d > 0 ? d - 360 : d + 360;
  }
  return d > 0 ? d - 180 : d + 180;
}

std::int32_t Wrap180(std::int32_t a) {
  a = NormaliseAngle(a);
  return a > 180 ? a - 360 : a;
}

namespace {

HalfMeans PlainHalfMeans(const Codex& codex, int level, int sizeClass, int x, int y, const std::uint8_t* orientation,
                         const std::uint8_t* strength) {
  const int w = codex.level(level).width;
  const std::int32_t o = orientation[y * w + x];
  HalfMean ahead, behind;
  codex.WalkNeighbourRing(level, sizeClass, x, y, [&](int, int a, int px, int py) {
    const int j = py * w + px;
    ahead.Add(Cos64(Wrap180(o - a)), orientation[j], strength[j]);
    behind.Add(Cos64(Wrap180(o + 180 - a)), orientation[j], strength[j]);
  });
  return {ahead.Orientation(o), behind.Orientation(o)};
}

// {ahead, ahead, behind, behind} weights (non-positive ones 0) of a position
// at angle a from a pixel of orientation o, by o - a + 360 (o a byte, a a
// ring angle 0..359).
const std::array<std::array<std::int32_t, 4>, 720>& HalfWeights() {
  static const std::array<std::array<std::int32_t, 4>, 720> table = [] {
    std::array<std::array<std::int32_t, 4>, 720> t{};
    for (int i = 0; i < 720; ++i) {
      const std::int32_t ahead = std::max(0, Cos64(Wrap180(i - 360)));
      const std::int32_t behind = std::max(0, Cos64(Wrap180(i - 180)));
      t[std::size_t(i)] = {ahead, ahead, behind, behind};
    }
    return t;
  }();
  return table;
}

}  // namespace

HalfMeans RingHalfMeans(const Codex& codex, int level, int sizeClass, int x, int y, const std::uint8_t* orientation,
                        const std::uint8_t* strength, bool plain) {
  if (plain) {
    return PlainHalfMeans(codex, level, sizeClass, x, y, orientation, strength);
  }
  const int w = codex.level(level).width;
  const std::int32_t o = orientation[y * w + x];
  const auto& vectors = OrientationVectors();
  const auto& weights = HalfWeights();
  // |8192 x 255 x 64| < 2^31: each product fits in 32 bits, and so do the
  // sums of at most 96 rounded terms.
  __m128i sums = _mm_setzero_si128();
  codex.WalkNeighbourRing(level, sizeClass, x, y, [&](int, int a, int px, int py) {
    const int j = py * w + px;
    const __m128i v = _mm_mullo_epi32(lanes::loadLanes(vectors[orientation[j]].data()), _mm_set1_epi32(strength[j]));
    sums = _mm_add_epi32(sums, lanes::round8192(_mm_mullo_epi32(v, lanes::loadLanes(weights[std::size_t(o - a + 360)].data()))));
  });
  std::array<std::int32_t, 4> s{};
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s.data()), sums);
  HalfMean ahead{s[0], s[1]}, behind{s[2], s[3]};
  return {ahead.Orientation(o), behind.Orientation(o)};
}

std::uint8_t BendingDirection(std::int32_t o, std::int32_t o1, std::int32_t o2) {
  const bool towardMinus = BendDeviation(o1, o) - BendDeviation(o2, o) < 1;
  return static_cast<std::uint8_t>(NormaliseAngle(towardMinus ? o - 90 : o + 90) / 2);
}

BendWeights::BendWeights(const std::array<std::int32_t, 91>& weight) : weight_(weight) {
  // Both doubled bends are taken modulo 360, so the angle g of rotation k is
  // the circular distance of 2 (b - v) + 45 k.
  for (int d = -255; d <= 255; ++d) {
    for (int k = 0; k < 8; ++k) {
      const std::int32_t t = NormaliseAngle(2 * d + 45 * k);
      rows_[std::size_t(d + 255)][std::size_t(k)] = weight[std::size_t((t > 180 ? 360 - t : t) / 2)];
    }
  }
  constexpr std::int64_t kLimit = 0x7FFFFFFF / 96;
  for (const std::int32_t w : weight) {
    small_ = small_ && w <= kLimit && w >= -kLimit;
  }
}

namespace {

std::int32_t PlainBendAgreement(const Codex& codex, int level, int sizeClass, int x, int y, const std::uint8_t* bend,
                                const std::array<std::int32_t, 91>& weight) {
  const int w = codex.level(level).width;
  const std::int32_t b = bend[y * w + x];
  std::array<std::int64_t, 8> sums{};
  std::int64_t n = 0;
  std::array<std::int32_t, 8> sectors{};
  for (int k = 0; k < 8; ++k) sectors[std::size_t(k)] = NormaliseAngle(2 * b + 45 * k);
  codex.WalkNeighbourRing(level, sizeClass, x, y, [&](int, int, int px, int py) {
    const std::int32_t v2 = (2 * bend[py * w + px]) % 360;
    for (int k = 0; k < 8; ++k) {
      std::int32_t g = std::abs(sectors[std::size_t(k)] - v2);
      if (g >= 180) {
        g = 360 - g;
      }
      sums[k] += weight[g / 2];
    }
    ++n;
  });
  // A level one pixel wide visits nothing.
  return n == 0 ? 0 : static_cast<std::int32_t>(*std::min_element(sums.begin(), sums.end()) / n);
}

}  // namespace

std::int32_t BendAgreement(const Codex& codex, int level, int sizeClass, int x, int y, const std::uint8_t* bend,
                           const BendWeights& weights, bool plain) {
  if (plain || !weights.Small()) {
    return PlainBendAgreement(codex, level, sizeClass, x, y, bend, weights.weight());
  }
  const int w = codex.level(level).width;
  const int b = bend[y * w + x];
  __m128i lo = _mm_setzero_si128(), hi = lo;
  std::int32_t n = 0;
  codex.WalkNeighbourRing(level, sizeClass, x, y, [&](int, int, int px, int py) {
    const std::array<std::int32_t, 8>& row = weights.Row(b - bend[py * w + px]);
    lo = _mm_add_epi32(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data())));
    hi = _mm_add_epi32(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data() + 4)));
    ++n;
  });
  if (n == 0) {
    return 0;
  }
  const __m128i least = _mm_min_epi32(lo, hi);
  const __m128i pairs = _mm_min_epi32(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
  const std::int32_t smallest = _mm_cvtsi128_si32(_mm_min_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1))));
  return smallest / n;
}

}  // namespace finger6
