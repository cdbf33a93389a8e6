#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include <smmintrin.h>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/LineWalks.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/Walks.h"
#include "platform/common/VectorLanes.h"
#include "PeriodBins.h"
#include "PeriodGradients.h"
#include "RidgeLines.h"

namespace finger6 {
namespace {

constexpr int kCandidateBits = 0x0B;
constexpr int kResponsePlane = WorkKey::PeriodResponse;
// Shortest period spread to a line-P distance 0..7.
constexpr std::array<int, 8> kShortestSpread{99, 3, 3, 4, 6, 8, 10, 12};

// round(|s|), from a table for the short steps of the lines here.
int StepDistance(const LineStep& s) {
  constexpr int kSide = 17;
  static const std::array<std::uint8_t, kSide * kSide> table = [] {
    std::array<std::uint8_t, kSide * kSide> t{};
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) t[std::size_t(y * kSide + x)] = std::uint8_t(std::lround(std::hypot(x, y)));
    return t;
  }();
  const int ax = std::abs(s.dx), ay = std::abs(s.dy);
  if (ax < kSide && ay < kSide) return table[std::size_t(ay * kSide + ax)];
  return static_cast<int>(std::lround(std::hypot(s.dx, s.dy)));
}

// Cosine (x 8192) of the angle between two pixel directions 0..255 apart
// (doubled and folded into 0..180), by their difference. Made at load time
// (the trig tables are made on first use): the bins look it up per block.
const std::array<std::int16_t, 256> kAcrossCosines = [] {
  std::array<std::int16_t, 256> t{};
  for (int diff = 0; diff < 256; ++diff) {
    const int d = 2 * diff;
    t[std::size_t(diff)] = static_cast<std::int16_t>(Cos8192(d > 180 ? 360 - d : d));
  }
  return t;
}();
const std::array<std::int16_t, 256>& AcrossCosines() { return kAcrossCosines; }

// table[index j] in 16-bit lane j, for the eight indices in 16-bit lanes.
template <class T>
__m128i LookUp8(const T* table, __m128i index) {
  alignas(16) std::array<std::uint16_t, 8> at;
  _mm_store_si128(reinterpret_cast<__m128i*>(at.data()), index);
  __m128i v = _mm_cvtsi32_si128(std::uint16_t(table[at[0]]));
  v = _mm_insert_epi16(v, table[at[1]], 1);
  v = _mm_insert_epi16(v, table[at[2]], 2);
  v = _mm_insert_epi16(v, table[at[3]], 3);
  v = _mm_insert_epi16(v, table[at[4]], 4);
  v = _mm_insert_epi16(v, table[at[5]], 5);
  v = _mm_insert_epi16(v, table[at[6]], 6);
  return _mm_insert_epi16(v, table[at[7]], 7);
}

}  // namespace

void BinSteps::Set(const std::vector<LineStep>& q, int width) {
  steps.clear();
  binned.clear();
  reach = farthest = 0;
  for (const LineStep& s : q) {
    steps.push_back({s.dx, s.dy, s.dy * width + s.dx, StepDistance(s)});
    if (steps.back().distance < 13) binned.push_back(steps.back());
    reach = std::max({reach, std::abs(s.dx), std::abs(s.dy)});
    farthest = std::max(farthest, std::abs(steps.back().offset));
  }
}

namespace {

// Zeroes the bins before the first negative one; false when none is negative.
bool KeepFromFirstNegative(PeriodBinSet& bins) {
  const auto firstNegative = std::find_if(bins.begin(), bins.end(), [](std::int32_t b) { return b < 0; });
  if (firstNegative == bins.end()) {
    return false;
  }
  std::fill(bins.begin(), firstNegative, 0);
  return true;
}

}  // namespace

bool PixelBins(const Level& g, const std::uint8_t* dir, const std::uint8_t* weight, int x, int y,
               const BinSteps& q, PeriodBinSet& bins) {
  bins.fill(0);
  const std::array<std::int16_t, 256>& cosines = AcrossCosines();
  const int i = y * g.width + x;
  const std::int32_t w0 = weight[i];
  const int di = dir[i];
  // Away from the edges every step stays inside.
  const bool clear = x >= q.reach && y >= q.reach && x + q.reach < g.width && y + q.reach < g.height;
  for (const BinStep& s : q.steps) {
    if (!clear && (!InLevel(g, x - s.dx, y - s.dy) || !InLevel(g, x + s.dx, y + s.dy))) {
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

std::int32_t BinEnergy(const PeriodBinSet& bins) {
  std::int32_t energy = 0;
  for (std::int32_t b : bins) {
    energy += b * b;
  }
  return energy;
}

void PairDirectionsAndWeights(const std::uint8_t* dir, const std::uint8_t* weight, int n, std::uint16_t* both) {
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dir + j));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(both + j), _mm_unpacklo_epi8(d, w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(both + j + 8), _mm_unpackhi_epi8(d, w));
  }
  for (; j < n; ++j) {
    both[j] = static_cast<std::uint16_t>(dir[j] | weight[j] << 8);
  }
}

namespace {

// The four lanes' bins b (16 bits) into out: zero before the first
// negative bin where there is one, then the sums of squares; bins to 32 bits.
void StoreLaneBins(__m128i (&b)[13], BlockBinSets& out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i seen = zero, energy = zero;
  __m128i kept[13];
  for (int k = 0; k < 13; ++k) {
    seen = _mm_or_si128(seen, _mm_cmpgt_epi16(zero, b[k]));
    kept[k] = _mm_and_si128(b[k], seen);
  }
  for (int k = 0; k < 13; ++k) {
    b[k] = _mm_blendv_epi8(b[k], kept[k], seen);
  }
  // Squares of neighbouring bins summed in pairs (|bin| <= 255).
  for (int k = 0; k < 13; k += 2) {
    const __m128i two = _mm_unpacklo_epi16(b[k], k + 1 < 13 ? b[k + 1] : zero);
    energy = _mm_add_epi32(energy, _mm_madd_epi16(two, two));
  }
  for (int k = 0; k < 13; ++k) {
    b[k] = _mm_cvtepi16_epi32(b[k]);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.energy.data()), energy);
  const int keptMask = _mm_movemask_epi8(seen);
  for (int lane = 0; lane < 4; ++lane) {
    out.kept[lane] = (keptMask >> (2 * lane) & 1) != 0;
  }
  // Bins by lane: three 4 x 4 transposes and the last bin.
  for (int k = 0; k < 12; k += 4) {
    const __m128i t0 = _mm_unpacklo_epi32(b[k], b[k + 1]), t1 = _mm_unpacklo_epi32(b[k + 2], b[k + 3]);
    const __m128i t2 = _mm_unpackhi_epi32(b[k], b[k + 1]), t3 = _mm_unpackhi_epi32(b[k + 2], b[k + 3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.bins[0].data() + k), _mm_unpacklo_epi64(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.bins[1].data() + k), _mm_unpackhi_epi64(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.bins[2].data() + k), _mm_unpacklo_epi64(t2, t3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.bins[3].data() + k), _mm_unpackhi_epi64(t2, t3));
  }
  out.bins[0][12] = _mm_cvtsi128_si32(b[12]);
  out.bins[1][12] = _mm_extract_epi32(b[12], 1);
  out.bins[2][12] = _mm_extract_epi32(b[12], 2);
  out.bins[3][12] = _mm_extract_epi32(b[12], 3);
}

// The packed direction (low byte) and weight (high byte) plane read eight
// 16-bit lanes at a time: a 2 x 2 block's pixels in row order at one
// index, then at another.
struct BlockLoads {
  const std::uint16_t* both;
  int width;

  static std::int32_t Pair32(const std::uint16_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  void Eight(int l, int r, __m128i& d, __m128i& wt) const {
    const __m128i lowByte = _mm_set1_epi16(0xFF);
    __m128i v = _mm_cvtsi32_si128(Pair32(both + l));
    v = _mm_insert_epi32(v, Pair32(both + l + width), 1);
    v = _mm_insert_epi32(v, Pair32(both + r), 2);
    v = _mm_insert_epi32(v, Pair32(both + r + width), 3);
    d = _mm_and_si128(v, lowByte);
    wt = _mm_srli_epi16(v, 8);
  }
};

// The 13 bins of a block's four pixels, one 16-bit lane a pixel, filled a
// step at a time.
struct LaneBins {
  const BlockLoads loads;
  const int i;  // the block's first pixel
  const std::int16_t* cosines = AcrossCosines().data();
  __m128i d0, w0;
  __m128i b[13];

  LaneBins(const BlockLoads& l, int at) : loads(l), i(at) {
    loads.Eight(i, i, d0, w0);
    std::fill(std::begin(b), std::end(b), _mm_setzero_si128());
  }

  // One step into bin s.distance, lanes outside alive left out when atEdge.
  template <class AtEdge>
  void Step(const BinStep& s, __m128i alive, AtEdge atEdge) {
    const __m128i zero = _mm_setzero_si128();
    const int k = s.distance;
    __m128i dj, wj;
    loads.Eight(i - s.offset, i + s.offset, dj, wj);
    // Round13(min(w0, w) cos(d0 - d)): the rounded product of magnitudes,
    // with the cosine's sign.
    const __m128i c = LookUp8(cosines, _mm_abs_epi16(_mm_sub_epi16(d0, dj)));
    const __m128i rounded = _mm_mulhrs_epi16(_mm_slli_epi16(_mm_min_epu16(w0, wj), 2), _mm_abs_epi16(c));
    const __m128i across = _mm_sign_epi16(rounded, c);
    const __m128i v = _mm_min_epi16(across, _mm_unpackhi_epi64(across, across));
    const __m128i noWeight = _mm_cmpeq_epi16(wj, zero);
    const __m128i skip = _mm_or_si128(noWeight, _mm_unpackhi_epi64(noWeight, noWeight));
    const __m128i better = _mm_or_si128(_mm_cmpeq_epi16(b[k], zero), _mm_cmpgt_epi16(v, b[k]));
    const __m128i take = atEdge ? _mm_and_si128(_mm_andnot_si128(skip, alive), better) : _mm_andnot_si128(skip, better);
    b[k] = _mm_blendv_epi8(b[k], v, take);
  }
};

// alive without the lanes whose pixel (xs, ys) a step (dx, dy) takes out
// of a w x h level.
__m128i StillInside(__m128i alive, __m128i xs, __m128i ys, const BinStep& s, int w, int h) {
  const int ax = std::abs(s.dx), ay = std::abs(s.dy);
  const __m128i inX = _mm_and_si128(_mm_cmpgt_epi16(xs, _mm_set1_epi16(std::int16_t(ax - 1))),
                                    _mm_cmpgt_epi16(_mm_set1_epi16(std::int16_t(w - ax)), xs));
  const __m128i inY = _mm_and_si128(_mm_cmpgt_epi16(ys, _mm_set1_epi16(std::int16_t(ay - 1))),
                                    _mm_cmpgt_epi16(_mm_set1_epi16(std::int16_t(h - ay)), ys));
  return _mm_and_si128(alive, _mm_and_si128(inX, inY));
}

}  // namespace

void BlockBins(const Level& g, const std::uint8_t* dir, const std::uint8_t* weight, const std::uint16_t* both, int x,
               int y, const BinSteps& q, BlockBinSets& out) {
  const int w = g.width, i = y * w + x;
  // The loads below read 2 x 2 pixels at i -+ offset; near the first and
  // last rows they could leave the image.
  const bool loadable = i - q.farthest >= 0 && i + q.farthest + w + 1 < g.pixels && w < 32768 && g.height < 32768;
  if (!loadable) {
    for (int lane = 0; lane < 4; ++lane) {
      out.kept[lane] = PixelBins(g, dir, weight, x + (lane & 1), y + (lane >> 1), q, out.bins[lane]);
      out.energy[lane] = BinEnergy(out.bins[lane]);
    }
    return;
  }
  const BlockLoads loads{both, w};
  LaneBins bins(loads, i);
  const bool clear = x >= q.reach && y >= q.reach && x + 1 + q.reach < w && y + 1 + q.reach < g.height;
  if (clear) {
    // Away from the edges every lane stays alive.
    const __m128i all = _mm_cmpeq_epi16(_mm_setzero_si128(), _mm_setzero_si128());
    for (const BinStep& s : q.binned) {
      bins.Step(s, all, std::false_type{});
    }
  } else {
    // Pixel coordinates and what ends a pixel's walk at the edges: a step
    // leaving the level.
    const __m128i xs =
        _mm_setr_epi16(std::int16_t(x), std::int16_t(x + 1), std::int16_t(x), std::int16_t(x + 1), 0, 0, 0, 0);
    const __m128i ys =
        _mm_setr_epi16(std::int16_t(y), std::int16_t(y), std::int16_t(y + 1), std::int16_t(y + 1), 0, 0, 0, 0);
    __m128i alive = _mm_cmpeq_epi16(_mm_setzero_si128(), _mm_setzero_si128());
    for (const BinStep& s : q.steps) {
      alive = StillInside(alive, xs, ys, s, w, g.height);
      if (s.distance < 13) {
        bins.Step(s, alive, std::true_type{});
      }
    }
  }
  StoreLaneBins(bins.b, out);
}

namespace {

// Rounded roots below this come from the float root; larger ones from the
// engine's table.
constexpr std::int32_t kFloatRootLimit = 65025;

__m128i SquaredLengths(__m128i hv) { return _mm_madd_epi16(hv, hv); }

// round(sqrt(a)) with halves upward, for 0 <= a < kFloatRootLimit: the float
// root of an integer below 2^24 truncates to floor(sqrt(a)).
__m128i FloatRoots(__m128i a) {
  const __m128i n = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(a)));
  const __m128i upper = _mm_add_epi32(_mm_mullo_epi32(n, n), n);
  return _mm_sub_epi32(n, _mm_cmpgt_epi32(a, upper));
}

}  // namespace

void GradientMagnitudes(const std::int16_t* h, const std::int16_t* v, int n, std::int16_t* m) {
  int j = 0;
  const __m128i limit = _mm_set1_epi32(kFloatRootLimit - 1);
  for (; j + 8 <= n; j += 8) {
    const __m128i hs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j));
    const __m128i low = SquaredLengths(_mm_unpacklo_epi16(hs, vs)), high = SquaredLengths(_mm_unpackhi_epi16(hs, vs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m + j), _mm_packs_epi32(FloatRoots(low), FloatRoots(high)));
    const int wide = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(low, limit))) |
                     _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(high, limit))) << 4;
    for (int bits = wide; bits != 0; bits &= bits - 1) {
      const int k = j + std::countr_zero(static_cast<unsigned>(bits));
      m[k] = static_cast<std::int16_t>(IntegerSqrt(h[k] * h[k] + v[k] * v[k]));
    }
  }
  for (; j < n; ++j) {
    m[j] = static_cast<std::int16_t>(IntegerSqrt(h[j] * h[j] + v[j] * v[j]));
  }
}

void HalfDirections(const std::int16_t* h, const std::int16_t* v, int n, std::uint8_t* dir) {
  const std::uint8_t* tangentAngle = finger7::detail::kTangentAngle.data();
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128i hs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j));
    const __m128i a = _mm_abs_epi16(hs), b = _mm_abs_epi16(vs);
    const __m128i big = _mm_max_epi16(a, b), small = _mm_min_epi16(a, b);
    // Tangent index (big + 128 small) / big: exact in float, as the
    // quotient's distance from an integer (at least 1 / big) is far above
    // its rounding error.
    const __m128i divisor = _mm_max_epi16(big, one);
    auto quotient = [&](__m128i num, __m128i den) {
      return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(num), _mm_cvtepi32_ps(den)));
    };
    const __m128i wideLow = _mm_add_epi32(_mm_cvtepu16_epi32(big), _mm_slli_epi32(_mm_cvtepu16_epi32(small), 7));
    const __m128i wideHigh = _mm_add_epi32(_mm_cvtepu16_epi32(_mm_srli_si128(big, 8)),
                                           _mm_slli_epi32(_mm_cvtepu16_epi32(_mm_srli_si128(small, 8)), 7));
    const __m128i index = _mm_packus_epi32(quotient(wideLow, _mm_cvtepu16_epi32(divisor)),
                                           quotient(wideHigh, _mm_cvtepu16_epi32(_mm_srli_si128(divisor, 8))));
    // On an axis (or at 0) the angle is the octant's base alone.
    const __m128i t = _mm_andnot_si128(_mm_cmpeq_epi16(small, zero), LookUp8(tangentAngle, index));
    // Octant by steepness and signs: base 0, 360, 180, 180 when flat, 90 or
    // 270 when steep; t added when the three bits have even parity.
    const __m128i steep = _mm_cmpgt_epi16(b, a);
    const __m128i xNeg = _mm_cmpgt_epi16(zero, hs), yNeg = _mm_cmpgt_epi16(zero, vs);
    const __m128i flatBase = _mm_blendv_epi8(_mm_and_si128(yNeg, _mm_set1_epi16(360)), _mm_set1_epi16(180), xNeg);
    const __m128i steepBase = _mm_blendv_epi8(_mm_set1_epi16(90), _mm_set1_epi16(270), yNeg);
    const __m128i base = _mm_blendv_epi8(flatBase, steepBase, steep);
    const __m128i odd = _mm_xor_si128(_mm_xor_si128(steep, xNeg), yNeg);
    const __m128i angle = _mm_add_epi16(base, _mm_sub_epi16(_mm_xor_si128(t, odd), odd));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dir + j), _mm_packus_epi16(_mm_srli_epi16(angle, 1), zero));
  }
  for (; j < n; ++j) {
    dir[j] = static_cast<std::uint8_t>(VectorDirection(h[j], v[j]) / 2);
  }
}

namespace {

// A step of line P with its offset in the spread level and the first plane
// it raises (from the shortest period it spreads to).
struct SpreadStep {
  int dx, dy, offset, first;
};

// Lines Q and P across the ridges at one angle: Q with its offsets and
// distances, P up to its first step at distance 0 or past 7.
struct AcrossLines {
  BinSteps q;
  std::vector<SpreadStep> p;
  int pReach = 0;
  bool made = false;

  void Make(std::int32_t angle, int width, int spreadWidth) {
    q.Set(RecordLine(angle, 12), width);
    for (const LineStep& s : RecordLine(angle, 8)) {
      const int k = StepDistance(s);
      if (k == 0 || k > 7) break;
      const int shortest = kShortestSpread[std::size_t(k)];
      p.push_back({s.dx, s.dy, s.dy * spreadWidth + s.dx, std::max(0, shortest - 3)});
      pReach = std::max({pReach, std::abs(s.dx), std::abs(s.dy)});
    }
    made = true;
  }
};

// All ones in bytes first..15.
__m128i FromPlane(int first) {
  static constexpr std::array<std::uint8_t, 32> kOnes = [] {
    std::array<std::uint8_t, 32> t{};
    for (std::size_t i = 16; i < 32; ++i) t[i] = 0xFF;
    return t;
  }();
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnes.data() + 16 - first));
}

// Bytes 0..9 of sixteen 16-byte pixels to places at..at + 15 of ten planes.
void PartSixteen(const std::uint8_t* pixels, const std::array<std::uint8_t*, 10>& planes, int at) {
  __m128i rows[16];
  for (std::size_t j = 0; j < 16; ++j) rows[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * j));
  platform::lanes::transposeSixteenBytes(rows);
  for (std::size_t k = 0; k < planes.size(); ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[k] + at), rows[k]);
}

// What the stage reads at the lowest level, and whether that level halves level 0.
struct StageInputs {
  int lowest;
  const std::uint8_t *image, *orientation, *side, *curvature, *type;
  bool pairs;
};

// Smoothing along the curved ridges away from candidates; 2 x 2 blocks at
// once.
void SmoothAlongRidges(Codex& codex, const StageInputs& in, std::uint8_t* smooth) {
  const int lowest = in.lowest;
  const Level& g0 = codex.level(0);
  const int w0 = g0.width, wl = codex.level(lowest).width;
  const std::uint8_t *image = in.image, *orientation = in.orientation, *side = in.side, *curvature = in.curvature,
                     *type = in.type;
  const bool pairs = in.pairs;
  const std::vector<LineStep>* lineA = &NoLine();
  const std::vector<LineStep>* lineB = &NoLine();
  bool along = false;
  RankMeanPairs rankMeans(image, g0, smooth);
  codex.RunBlockPass(
      3, lowest, 0,
      [&](int x, int y, bool inside) {
        const int i = y * wl + x;
        along = inside && (type[i] & kCandidateBits) == 0;
        if (along) {
          const std::int32_t b = (curvature[i] * 4 / 10) / 2;
          const std::int32_t s = side[i] == 0 ? orientation[i] - 90 : orientation[i] + 90;
          lineA = &RecordLine(s - b + 90, 8);
          lineB = &RecordLine(s + b - 90, 8);
          if (pairs) {
            const auto [fx, fy] = codex.FineBlockStart(lowest, 0, x, y);
            rankMeans.Add(fx, fy, *lineA, *lineB);
            return false;
          }
        } else if (pairs) {
          const auto [fx, fy] = codex.FineBlockStart(lowest, 0, x, y);
          const int at = fy * w0 + fx;
          std::memcpy(smooth + at, image + at, 2);
          std::memcpy(smooth + at + w0, image + at + w0, 2);
          return false;
        }
        return true;
      },
      [&](int fx, int fy, bool) {
        smooth[fy * w0 + fx] = along ? RankMean7(image, g0, fx, fy, *lineA, *lineB) : image[fy * w0 + fx];
      },
      [](int, int, bool) {});
  rankMeans.Flush();
}

// Gradients of the smoothed image into the 16-bit planes (0 on the edges),
// the middle of the image in the histogram.
void SmoothedGradients(Codex& codex, const std::uint8_t* smooth) {
  ToneCurve& tone = codex.tone;
  const Level& g0 = codex.level(0);
  const int w0 = g0.width, h0 = g0.height;
  std::int16_t* hPlane = codex.Plane(1);
  std::int16_t* vPlane = codex.Plane(3);
  std::int16_t* mPlane = codex.Plane(4);
  std::fill_n(hPlane, g0.pixels, 0);
  std::fill_n(vPlane, g0.pixels, 0);
  std::fill_n(mPlane, g0.pixels, 0);
  for (int y = 1; y + 1 < h0; ++y) {
    const int row = y * w0;
    int x = 1;
    // Eight pixels at once while the loads stay on the row.
    auto eight = [&](int at) { return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(smooth + at))); };
    for (; x + 9 <= w0; x += 8) {
      const int i = row + x;
      const __m128i tl = eight(i - w0 - 1), t = eight(i - w0), tr = eight(i - w0 + 1), l = eight(i - 1),
                    r = eight(i + 1), bl = eight(i + w0 - 1), b = eight(i + w0), br = eight(i + w0 + 1);
      const __m128i h = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(r, l), 1), _mm_add_epi16(tr, br)),
                                      _mm_add_epi16(tl, bl));
      const __m128i v = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(b, t), 1), _mm_add_epi16(bl, br)),
                                      _mm_add_epi16(tl, tr));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(hPlane + i), h);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(vPlane + i), v);
    }
    for (; x + 1 < w0; ++x) {
      const std::uint8_t* p = smooth + row + x;
      const int tl = p[-w0 - 1], t = p[-w0], tr = p[-w0 + 1], l = p[-1], r = p[1], bl = p[w0 - 1], b = p[w0],
                br = p[w0 + 1];
      hPlane[row + x] = static_cast<std::int16_t>(2 * (r - l) + (tr + br) - (tl + bl));
      vPlane[row + x] = static_cast<std::int16_t>(2 * (b - t) + (bl + br) - (tl + tr));
    }
    GradientMagnitudes(hPlane + row + 1, vPlane + row + 1, w0 - 2, mPlane + row + 1);
    // The histogram takes the odd pixels away from the edges.
    if ((y & 1) != 0 && y >= 7 && y < h0 - 6) {
      for (x = 7; x < w0 - 6; x += 2) {
        const int bin = mPlane[row + x] >> 2;
        if (bin != 0 && bin <= 255) {
          ++tone.tableA[bin];
        }
      }
    }
  }
}

// Gradients of the smoothed image, the middle of the image in the
// histogram; their directions / 2 and weights.
void WeighGradients(Codex& codex, const std::uint8_t* smooth, std::uint8_t* dir, std::uint8_t* weight) {
  ToneCurve& tone = codex.tone;
  const Level& g0 = codex.level(0);
  const int w0 = g0.width, h0 = g0.height;
  SmoothedGradients(codex, smooth);
  const std::int16_t* hPlane = codex.Plane(1);
  const std::int16_t* vPlane = codex.Plane(3);
  const std::int16_t* mPlane = codex.Plane(4);
  const std::int32_t p = tone.UpperPercentile(2) + 2;
  tone.CurveFromTable(255);
  tone.tableB = tone.tableA;
  static constexpr std::array<CurvePoint, 3> kPoints{{{4, 0}, {60, 68}, {255, 255}}};
  tone.CurveFromPoints(kPoints);
  tone.SmoothCurve(4);
  // p reaches 257 when the top bins hold 2 percent: the table ends at 255.
  const std::int32_t scaleB = tone.tableB[std::min(p, 255)];
  // p is 2..257, and 64 m stays below 2^21: m, a root of at most 2 x 1020^2,
  // is below 1500.
  const SmallDivisor byP(p);
  auto weightOf = [&](std::int32_t m) {
    const std::int32_t u = std::min<std::int32_t>(255, byP.Divide(std::uint32_t(m * 64)));
    return static_cast<std::uint8_t>(tone.tableA[u] * scaleB / 255);
  };
  // The weight of each magnitude, once.
  std::array<std::uint8_t, 1500> weightByMagnitude;
  for (std::size_t m = 0; m < weightByMagnitude.size(); ++m) {
    weightByMagnitude[m] = weightOf(std::int32_t(m));
  }
  // 0 on the edges.
  for (int y = 0; y < h0; ++y) {
    const int row = y * w0;
    if (y == 0 || y == h0 - 1) {
      std::fill_n(dir + row, w0, 0);
      std::fill_n(weight + row, w0, 0);
      continue;
    }
    dir[row] = weight[row] = 0;
    dir[row + w0 - 1] = weight[row + w0 - 1] = 0;
    HalfDirections(hPlane + row + 1, vPlane + row + 1, w0 - 2, dir + row + 1);
    for (int x = 1; x + 1 < w0; ++x) {
      const std::size_t m = std::size_t(mPlane[row + x]);
      weight[row + x] = m < weightByMagnitude.size() ? weightByMagnitude[m] : weightOf(std::int32_t(m));
    }
  }
}

// Responses across the ridges, spread along the perpendicular line. The
// ten planes are raised side by side, 16 bytes to a pixel, and parted at
// the end. The strongest pixel of a block so far gives its sums (made at
// the spread: the gaps filled once, for the last strongest).
class ResponseSpread {
 public:
  explicit ResponseSpread(const Level& gl) : gl_(gl), raised_(std::size_t(gl.pixels) * 16) {}

  void StartBlock(const AcrossLines* lines) {
    best_ = 0;
    chosen_ = false;
    sums_.fill(0);
    lines_ = lines;
  }
  void Consider(const PeriodBinSet& pixel, std::int32_t energy) {
    if (energy < best_) {
      return;
    }
    best_ = energy;
    strongest_ = pixel;
    chosen_ = true;
  }
  void Spread(int x, int y);
  std::vector<std::uint8_t> TakeRaised() { return std::move(raised_); }

 private:
  // Raises the planes of the pixel at `at` to the bytes of `by`.
  void Raise(int at, __m128i by) {
    auto* p = reinterpret_cast<__m128i*>(raised_.data() + std::size_t(at) * 16);
    _mm_storeu_si128(p, _mm_max_epu8(_mm_loadu_si128(p), by));
  }

  const Level& gl_;
  std::vector<std::uint8_t> raised_;
  const AcrossLines* lines_ = nullptr;
  // Ten sums and two zeros, for whole 16-byte loads.
  std::array<std::int32_t, 12> sums_{};
  std::int32_t best_ = 0;
  PeriodBinSet strongest_{};
  bool chosen_ = false;
};

void ResponseSpread::Spread(int x, int y) {
  if (chosen_) {
    for (int k = 2; k <= 11; ++k) {
      strongest_[k] = strongest_[k] == 0 ? std::min(strongest_[k - 1], strongest_[k + 1]) : strongest_[k];
    }
    std::copy(strongest_.begin() + 3, strongest_.end(), sums_.begin());
  }
  // Sums stay within -255..255: clamped to bytes, then 0 and 1 dropped.
  // Byte k: the block's raise of plane k, 0 where the sum is at most 1
  // (raising by 0 keeps a plane's value).
  auto four = [&](std::size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums_.data() + k)); };
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(four(0), four(4)), _mm_packs_epi32(four(8), _mm_setzero_si128()));
  const __m128i raise16 = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(1)), bytes), bytes);
  const int i = y * gl_.width + x;
  Raise(i, raise16);
  const int reach = lines_->pReach;
  const bool clear = x >= reach && y >= reach && x + reach < gl_.width && y + reach < gl_.height;
  // Both sides by the block's raise of the planes from the step's first on.
  auto raiseSides = [&](const SpreadStep& s) {
    const __m128i by = _mm_and_si128(raise16, FromPlane(s.first));
    Raise(i - s.offset, by);
    Raise(i + s.offset, by);
  };
  if (clear) {
    for (const SpreadStep& s : lines_->p) raiseSides(s);
    return;
  }
  for (const SpreadStep& s : lines_->p) {
    if (!InLevel(gl_, x - s.dx, y - s.dy) || !InLevel(gl_, x + s.dx, y + s.dy)) {
      break;
    }
    raiseSides(s);
  }
}

// Responses across the ridges, the ten planes side by side, 16 bytes to a
// pixel of the lowest level.
std::vector<std::uint8_t> RaiseResponses(Codex& codex, const StageInputs& in, const std::uint8_t* dir,
                                         const std::uint8_t* weight) {
  const int lowest = in.lowest;
  const Level& g0 = codex.level(0);
  const Level& gl = codex.level(lowest);
  const int w0 = g0.width, wl = gl.width;
  const std::uint8_t *orientation = in.orientation, *type = in.type;
  const bool pairs = in.pairs;
  std::vector<std::uint16_t> dirWeight(std::size_t(g0.pixels));
  PairDirectionsAndWeights(dir, weight, g0.pixels, dirWeight.data());

  ResponseSpread spread(gl);
  // The lines of each angle, made once per run.
  std::vector<AcrossLines> byAngle(360);
  const AcrossLines* lines = nullptr;
  PeriodBinSet bins{};
  BlockBinSets blockBins{};
  codex.RunBlockPass(
      2, lowest, 0,
      [&](int x, int y, bool inside) {
        const int i = y * wl + x;
        if (!inside || (type[i] & kCandidateBits) != 0) {
          return false;
        }
        const std::int32_t angle = NormaliseAngle(orientation[i] + 90);
        AcrossLines& at = byAngle[std::size_t(angle)];
        if (!at.made) at.Make(angle, w0, wl);
        lines = &at;
        spread.StartBlock(lines);
        if (!pairs) {
          return true;
        }
        const auto [fx, fy] = codex.FineBlockStart(lowest, 0, x, y);
        const std::uint8_t* wb = weight + fy * w0 + fx;
        if ((wb[0] | wb[1] | wb[w0] | wb[w0 + 1]) != 0) {
          BlockBins(g0, dir, weight, dirWeight.data(), fx, fy, lines->q, blockBins);
          for (std::size_t lane = 0; lane < 4; ++lane) {
            if (wb[(lane >> 1) * std::size_t(w0) + (lane & 1)] != 0 && blockBins.kept[lane]) {
              spread.Consider(blockBins.bins[lane], blockBins.energy[lane]);
            }
          }
        }
        spread.Spread(x, y);
        return false;
      },
      [&](int fx, int fy, bool) {
        if (weight[fy * w0 + fx] != 0 && PixelBins(g0, dir, weight, fx, fy, lines->q, bins)) {
          spread.Consider(bins, BinEnergy(bins));
        }
      },
      [&](int x, int y, bool) { spread.Spread(x, y); });
  return spread.TakeRaised();
}

// Means of 2 x 2 up to level 3: side by side while each level halves the
// one below, plane by plane after that.
// The ten planes of level lv parted from their side-by-side bytes.
void PartPlanes(Codex& codex, const std::vector<std::uint8_t>& sideBySide, int lv) {
  const int n = codex.level(lv).pixels;
  std::array<std::uint8_t*, 10> planes{};
  for (int k = 0; k < 10; ++k) {
    planes[std::size_t(k)] = codex.AcquireWorkBuffer(lv, kResponsePlane + k);
  }
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    PartSixteen(sideBySide.data() + std::size_t(i) * 16, planes, i);
  }
  for (; i < n; ++i) {
    for (std::size_t k = 0; k < 10; ++k) {
      planes[k][i] = sideBySide[std::size_t(i) * 16 + k];
    }
  }
}

// The rounded means of the 2 x 2 fine pixels of each level-lv block, the
// planes side by side.
std::vector<std::uint8_t> SideBySideMeans(Codex& codex, const std::vector<std::uint8_t>& raised, int lv) {
  const Level& c = codex.level(lv);
  const int wf = codex.level(lv - 1).width;
  std::vector<std::uint8_t> means(std::size_t(c.pixels) * 16);
  const __m128i two = _mm_set1_epi16(2);
  auto widened = [](const std::uint8_t* at, __m128i& low, __m128i& high) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    low = _mm_add_epi16(low, _mm_cvtepu8_epi16(v));
    high = _mm_add_epi16(high, _mm_cvtepu8_epi16(_mm_srli_si128(v, 8)));
  };
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const auto [fx, fy] = codex.FineBlockStart(lv, lv - 1, x, y);
      const std::uint8_t* top = raised.data() + std::size_t(fy * wf + fx) * 16;
      const std::uint8_t* bottom = top + std::size_t(wf) * 16;
      __m128i low = two, high = two;
      widened(top, low, high);
      widened(top + 16, low, high);
      widened(bottom, low, high);
      widened(bottom + 16, low, high);
      const __m128i mean = _mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(means.data() + std::size_t(y * c.width + x) * 16), mean);
    }
  }
  return means;
}

void StoreResponsePlanes(Codex& codex, int lowest, std::vector<std::uint8_t> raised) {
  PartPlanes(codex, raised, lowest);
  int lv = lowest + 1;
  for (; lv <= 3 && codex.level(lv).scale == 2 * codex.level(lv - 1).scale; ++lv) {
    std::vector<std::uint8_t> means = SideBySideMeans(codex, raised, lv);
    PartPlanes(codex, means, lv);
    raised = std::move(means);
  }
  for (; lv <= 3; ++lv) {
    const Level& c = codex.level(lv);
    const Level& f = codex.level(lv - 1);
    for (int k = 0; k < 10; ++k) {
      const std::uint8_t* fine = codex.FindWorkBuffer(lv - 1, kResponsePlane + k);
      std::uint8_t* coarse = codex.AcquireWorkBuffer(lv, kResponsePlane + k);
      int sum = 0;
      codex.RunBlockPass(
          0, lv, lv - 1,
          [&](int, int, bool) {
            sum = 0;
            return true;
          },
          [&](int fx, int fy, bool) { sum += fine[fy * f.width + fx]; },
          [&](int x, int y, bool) { coarse[y * c.width + x] = static_cast<std::uint8_t>((sum + 2) / 4); });
    }
  }
}

}  // namespace

void RunPeriodResponseStage(Codex& codex, int lowest) {
  if (codex.FindWorkBuffer(3, WorkKey::Curvature) == nullptr) {
    RunCurvatureStage(codex, 1);
  }
  lowest = std::clamp(lowest, 1, 3);
  codex.RequireWorkBuffers(lowest,
                           {WorkKey::RidgeOrientation, WorkKey::CurvatureSide, WorkKey::Curvature, WorkKey::CandidateType});
  codex.RequireWorkBuffers(0, {WorkKey::WorkImageCopy});
  codex.BeginStage(StageStamp::PeriodResponses);
  codex.tone.FillCurve(0);
  const StageInputs in{lowest,
                       codex.FindWorkBuffer(0, WorkKey::WorkImageCopy),
                       codex.FindWorkBuffer(lowest, WorkKey::RidgeOrientation),
                       codex.FindWorkBuffer(lowest, WorkKey::CurvatureSide),
                       codex.FindWorkBuffer(lowest, WorkKey::Curvature),
                       codex.FindWorkBuffer(lowest, WorkKey::CandidateType),
                       codex.level(lowest).scale == 2 * codex.level(0).scale};
  std::uint8_t* smooth = codex.AcquireWorkBuffer(0, WorkKey::ScratchA);
  std::uint8_t* dir = codex.AcquireWorkBuffer(0, WorkKey::ScratchB);
  std::uint8_t* weight = codex.AcquireWorkBuffer(0, WorkKey::ScratchC);
  SmoothAlongRidges(codex, in, smooth);
  WeighGradients(codex, smooth, dir, weight);
  StoreResponsePlanes(codex, lowest, RaiseResponses(codex, in, dir, weight));
  for (int key : {WorkKey::ScratchA, WorkKey::ScratchB, WorkKey::ScratchC}) {
    codex.ReleaseWorkBuffer(0, key);
  }
}

}  // namespace finger6
