/*
 * Adds up what the pixels of a ring contribute to eight sectors 45 degrees apart: weighted
 * orientation vectors, weights and angle terms. HaveResidueWeights turns the weights by angle into
 * rows for all eight sectors, which both the single-pixel path and the ring kernels read.
 * FillPairs prepares per-pixel products for AddRingPairs and AddAxisRingPairs, which decline when
 * the weights do not suit 32-bit arithmetic. The kernels must round exactly alike, since callers
 * may take either path. LeastSectorAngleMean and BestCandidateDirection reduce such terms to a
 * single answer without touching an accumulator.
 */
#include "wizard77/SectorAccumulator.h"

#include "wizard77/RingSectors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/Lanes.h"

namespace wizard77 {

namespace {

// The eight angle terms of direction less orientation 2 (d - o) degrees.
// AngleDistance(2 d + 45 k, 2 o) depends only on the difference modulo 360:
// reduced once, then stepped by 45 degrees. Sector k + 4 lies 180 degrees
// on: its distance is 180 less sector k's.
void SectorAngleTermsOf(const HistogramTables& curve, std::int32_t byteDifference, std::int32_t* terms) {
  // Orientation bytes count steps of 2 degrees, so the difference is doubled. A difference of 10
  // gives 20 degrees: sector 0 reads angle[100] and sector 4, at distance 160, reads angle[170].
  std::int32_t difference = NormaliseAngle360(2 * byteDifference);
  for (std::int32_t k = 0; k < 4; ++k, difference = difference >= 315 ? difference - 315 : difference + 45) {
    const std::int32_t distance = difference >= 180 ? 360 - difference : difference;
    terms[k] = curve.angle[static_cast<std::size_t>(90 + distance / 2)];
    terms[k + 4] = curve.angle[static_cast<std::size_t>(90 + (180 - distance) / 2)];
  }
}

}  // namespace

// Tabulates the terms for each difference of two bytes, -255 to 255, stored at difference + 255.
SectorAngleTerms::SectorAngleTerms(const HistogramTables& curve) : terms_(511) {
  std::int32_t largest = 0;
  for (std::int32_t difference = -255; difference <= 255; ++difference) {
    std::int32_t* terms = terms_[static_cast<std::size_t>(difference + 255)].data();
    SectorAngleTermsOf(curve, difference, terms);
    for (std::int32_t k = 0; k < 8; ++k) largest = std::max(largest, terms[k] < 0 ? -terms[k] : terms[k]);
  }
  // The 16-bit copy is made only if kMostTerms terms of the largest magnitude still sum within
  // INT16_MAX; otherwise shortTerms_ stays empty and the 32-bit terms serve.
  if (largest > INT16_MAX / kMostTerms) return;
  shortTerms_.resize(terms_.size());
  for (std::size_t i = 0; i < terms_.size(); ++i)
    for (std::size_t k = 0; k < 8; ++k) shortTerms_[i][k] = static_cast<std::int16_t>(terms_[i][k]);
}

// Resets the sums only; the weight tables stay. The adding methods build on what is there, so a
// new ring needs this call first.
void SectorAccumulator::Clear() {
  x.fill(0);
  y.fill(0);
  weight.fill(0);
  angleSum.fill(0);
  visits = 0;
}

void SectorAccumulator::AccumulateSectorVectors(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m) {
  AddToSectors(a, d, o, m, true);
}

void SectorAccumulator::AccumulateSectorVectorsUnweighted(std::int32_t a, std::uint8_t d, std::uint8_t o,
                                                          std::uint8_t m) {
  AddToSectors(a, d, o, m, false);
}

// Builds the weight rows on first use and reports whether they can be used. The tables are kept,
// so later calls return at once.
bool SectorAccumulator::HaveResidueWeights() {
  if (!residueWeights_.empty()) return true;
  // Residue 180 stands for both -180 and 180, so one row cannot serve if their weights differ.
  if (Weight(-180) != Weight(180)) return false;
  // Two periods of 360, so that a sector plus 360 less an angle of 0 to 359 can index the table
  // without a reduction.
  residueWeights_.resize(720);
  bool narrow = true;
  for (std::int32_t residue = 0; residue < 360; ++residue) {
    ResidueWeights& entry = residueWeights_[static_cast<std::size_t>(residue)];
    for (std::int32_t k = 0; k < 8; ++k) {
      // The signed difference is found again from the residue: 350 with k = 1 gives 35, while 200
      // with k = 0 gives 200 and then -160.
      const std::int32_t difference = (residue + 45 * k) % 360;
      // A weight below 0 counts as 0. The kernels depend on this, as their rounding takes the sign
      // from the vector alone.
      const std::int32_t w = std::max(Weight(difference > 180 ? difference - 360 : difference), 0);
      entry.weight[static_cast<std::size_t>(k)] = w;
      // One bit per sector with a positive weight, for the loop in AddToSectors that skips the
      // others.
      if (w > 0) entry.positive |= 1u << k;
      if (w > kNarrowWeight) narrow = false;
    }
  }
  std::copy_n(residueWeights_.begin(), 360, residueWeights_.begin() + 360);
  axisWeights_.resize(720);
  for (std::size_t residue = 0; residue < 720; ++residue) {
    const std::int32_t u = residueWeights_[residue].weight[0], v = residueWeights_[residue].weight[4];
    // Sector 0 and the opposite sector 4, each weight doubled up to meet a cosine and a sine in
    // neighbouring lanes.
    axisWeights_[residue] = Lanes{u, u, v, v};
  }
  narrowWeights_ = narrow;
  return true;
}

// Add for the eight sectors with the orientation's cosine and sine read once.
void SectorAccumulator::AddToSectors(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m,
                                     bool countWeight) {
  const int index = CoarseIndex(o);
  const std::int64_t c = std::int64_t{tables_.CoarseCos(index)} * m;
  const std::int64_t s = std::int64_t{tables_.CoarseSin(index)} * m;
  // AngleDiffSigned(d * multiplier + 45 k, a) with both angles reduced once.
  const std::int32_t reducedA = NormaliseAngle360(a);
  std::int32_t sector = NormaliseAngle360(d * multiplier_);
  if (!residueWeights_.empty() || HaveResidueWeights()) {
    // Only the sectors with a positive weight: the others add nothing.
    const std::int32_t residue = sector - reducedA;
    // Both angles are reduced, so their difference lies between -359 and 359 and one addition of
    // 360 is enough.
    const ResidueWeights& entry = residueWeights_[static_cast<std::size_t>(residue < 0 ? residue + 360 : residue)];
    if (narrowWeights_) {
      // All eight sectors at once in 32-bit lanes (a weight of 0 adds 0).
      const std::int32_t c32 = static_cast<std::int32_t>(c), s32 = static_cast<std::int32_t>(s);
      for (std::size_t half = 0; half < 8; half += 4) {
        const Lanes w = LoadLanes(entry.weight.data() + half);
        StoreLanes(x.data() + half, LoadLanes(x.data() + half) + Round8192Lanes(c32 * w));
        StoreLanes(y.data() + half, LoadLanes(y.data() + half) + Round8192Lanes(s32 * w));
        if (countWeight) StoreLanes(weight.data() + half, LoadLanes(weight.data() + half) + w);
      }
      return;
    }
    // Clears the lowest set bit each time, so just the sectors with a positive weight are visited.
    // The products stay in 64 bits here because the weights are too large for the narrow path.
    for (std::uint32_t rest = entry.positive; rest != 0; rest &= rest - 1) {
      const int k = std::countr_zero(rest);
      const std::int32_t w = entry.weight[static_cast<std::size_t>(k)];
      x[k] += Round8192(c * w);
      y[k] += Round8192(s * w);
      if (countWeight) weight[k] += w;
    }
    return;
  }
  for (std::int32_t k = 0; k < 8; ++k, sector = sector >= 315 ? sector - 315 : sector + 45) {
    std::int32_t difference = sector - reducedA;
    // Exactly 180 becomes -180 and -180 becomes 180. The distinction matters, because this loop
    // runs only when the weights of those two angles differ.
    if (difference >= 180 || difference <= -180) difference += difference < 0 ? 360 : -360;
    // A weight <= 0 adds nothing: taken as 0 so that the loop has no branch.
    const std::int32_t w = std::max(Weight(difference), 0);
    x[k] += Round8192(c * w);
    y[k] += Round8192(s * w);
    if (countWeight) weight[k] += w;
  }
}

void SectorAccumulator::AccumulateSectorAngles(const HistogramTables& curve, std::uint8_t d, std::uint8_t o) {
  std::array<std::int32_t, 8> terms;
  // The plain difference of the bytes may be negative; the reduction modulo 360 takes care of
  // that.
  SectorAngleTermsOf(curve, d - o, terms.data());
  for (std::size_t k = 0; k < 8; ++k) angleSum[k] += terms[k];
  ++visits;
}

// Adds the same terms as the overload above, read from the table. Both count the visit, so the
// sums can be divided by it later.
void SectorAccumulator::AccumulateSectorAngles(const SectorAngleTerms& terms, std::uint8_t d, std::uint8_t o) {
  const std::int32_t* t = terms.At(d, o);
  for (std::size_t half = 0; half < 8; half += 4)
    StoreLanes(angleSum.data() + half, LoadLanes(angleSum.data() + half) + LoadLanes(t + half));
  ++visits;
}

namespace {

// The eight sector sums of the portable kernels, four lanes at a time: x
// and y from their start, the weights added to weight at the end.
struct PortableSectorSums {
  PortableSectorSums(const std::int32_t* x, const std::int32_t* y)
      : x0(LoadLanes(x)), x1(LoadLanes(x + 4)), y0(LoadLanes(y)), y1(LoadLanes(y + 4)) {}
  // Round8192(c w) and Round8192(s w) per sector, and w, for the weights row.
  void Add(std::int32_t c, std::int32_t s, const std::int32_t* row) {
    const Lanes low = LoadLanes(row), high = LoadLanes(row + 4);
    const Lanes cs = Lanes{} + c, ss = Lanes{} + s;
    // The rounding helper expects weights of 0 or more, which the residue rows hold, and products
    // that fit 32 bits, which the narrow flag stands for.
    x0 += Round8192ByNonNegative(cs, low);
    x1 += Round8192ByNonNegative(cs, high);
    y0 += Round8192ByNonNegative(ss, low);
    y1 += Round8192ByNonNegative(ss, high);
    w0 += low;
    w1 += high;
  }
  // The x and y lanes began with the caller's values and are written back whole, while the weights
  // began at 0 and are added. A null weight leaves the weights uncounted.
  void Store(std::int32_t* x, std::int32_t* y, std::int32_t* weight) const {
    StoreLanes(x, x0);
    StoreLanes(x + 4, x1);
    StoreLanes(y, y0);
    StoreLanes(y + 4, y1);
    if (weight == nullptr) return;
    StoreLanes(weight, LoadLanes(weight) + w0);
    StoreLanes(weight + 4, LoadLanes(weight + 4) + w1);
  }
  Lanes x0, x1, y0, y1, w0{}, w1{};
};

}  // namespace

void AddNarrowSectorTerms(const NarrowSectorTerms& terms, std::int32_t* x, std::int32_t* y, std::int32_t* weight) {
  PortableSectorSums sums(x, y);
  for (std::int32_t i = 0; i < terms.n; ++i) sums.Add(terms.c[i], terms.s[i], terms.weights[i]);
  sums.Store(x, y, weight);
}

namespace {

// Round8192 of c w lane by lane for w >= 0, with c's sign.
__attribute__((target("avx2"))) inline __m256i RoundedByNonNegative(__m256i c, __m256i w) {
  // Half of 8192 is added to the magnitude before the shift, so halves round away from zero. For c
  // = -3 and w = 4096, 12288 + 4096 = 16384 shifts to 2, and the sign makes it -2.
  const __m256i magnitude = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(c), w), _mm256_set1_epi32(4096));
  return _mm256_sign_epi32(_mm256_srai_epi32(magnitude, 13), c);
}

}  // namespace

// AddNarrowSectorTerms with the eight sectors in one register: the same
// products, rounding and sign lane by lane.
__attribute__((target("avx2"))) void AddNarrowSectorTermsAvx2(const NarrowSectorTerms& terms, std::int32_t* x,
                                                              std::int32_t* y, std::int32_t* weight) {
  __m256i sx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
  __m256i sy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  __m256i sw = _mm256_setzero_si256();
  for (std::int32_t i = 0; i < terms.n; ++i) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms.weights[i]));
    sx = _mm256_add_epi32(sx, RoundedByNonNegative(_mm256_set1_epi32(terms.c[i]), w));
    sy = _mm256_add_epi32(sy, RoundedByNonNegative(_mm256_set1_epi32(terms.s[i]), w));
    sw = _mm256_add_epi32(sw, w);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(x), sx);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), sy);
  // Tested before the load, as the caller may pass null when no weights are wanted.
  if (weight == nullptr) return;
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(weight), _mm256_add_epi32(before, sw));
}

void AddRingPairTerms(const RingPairTerms& terms, std::int32_t* x, std::int32_t* y, std::int32_t* weight) {
  PortableSectorSums sums(x, y);
  for (std::int32_t i = 0; i < terms.n; ++i) {
    const std::int32_t* pair = terms.centre + kPairWords * terms.offsets[i];
    // A row is nine words long, eight weights and the bit mask, so stepping back nine words per
    // degree gives the row for the centre's direction less the ring angle.
    sums.Add(pair[0], pair[1], terms.rows - 9 * terms.angles[i]);
  }
  sums.Store(x, y, weight);
}

// AddRingPairTerms with the eight sectors in one register, each product
// rounded by its pair's bias: for w >= 0, c w has c's sign or is 0, and
// Round8192 of a negative v is (v + 4095) >> 13.
__attribute__((target("avx2"))) void AddRingPairTermsAvx2(const RingPairTerms& terms, std::int32_t* x,
                                                          std::int32_t* y, std::int32_t* weight) {
  __m256i sx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
  __m256i sy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  __m256i sw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight));
  for (std::int32_t i = 0; i < terms.n; ++i) {
    const std::int32_t* pair = terms.centre + kPairWords * terms.offsets[i];
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms.rows - 9 * terms.angles[i]));
    // The bias depends on the sign: -12288 + 4095 = -8193 shifts to -2, the half rounded away from
    // zero, where 4096 would give -1.
    const __m256i cx = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(pair[0]), w), _mm256_set1_epi32(pair[2]));
    const __m256i cy = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(pair[1]), w), _mm256_set1_epi32(pair[3]));
    sx = _mm256_add_epi32(sx, _mm256_srai_epi32(cx, 13));
    sy = _mm256_add_epi32(sy, _mm256_srai_epi32(cy, 13));
    sw = _mm256_add_epi32(sw, w);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(x), sx);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), sy);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(weight), sw);
}

// Writes four words for each of n pixels: cosine and sine of the orientation times the strength,
// then the rounding bias of each. The biases are read by the AVX2 kernel; the portable one works
// from the sign itself.
void SectorAccumulator::FillPairs(const std::uint8_t* orientation, const std::uint8_t* strength, std::size_t n,
                                  std::int32_t* pairs) const {
  for (std::size_t i = 0; i < n; ++i) {
    const Lanes& coarse = coarse_[orientation[i]];
    const std::int32_t c = coarse[0] * strength[i], s = coarse[1] * strength[i];
    std::int32_t* pair = pairs + kPairWords * i;
    pair[0] = c;
    pair[1] = s;
    pair[2] = c < 0 ? 4095 : 4096;
    pair[3] = s < 0 ? 4095 : 4096;
  }
}

bool SectorAccumulator::AddRingPairs(std::uint8_t d, RingPairTerms terms, std::int32_t begin, std::int32_t end) {
  // Returns before anything is added, so the caller can safely switch to another path on the same
  // sums.
  if ((residueWeights_.empty() && !HaveResidueWeights()) || !narrowWeights_) return false;
  static_assert(sizeof(ResidueWeights) == 9 * sizeof(std::int32_t), "rows step by nine words");
  const RingPairKernel add = kernels_.ringPairTerms;
  const std::int32_t sector = NormaliseAngle360(d * multiplier_);
  // Starts in the second period. Sector 10 with ring angle 350 reaches row 370 - 350 = 20, which
  // is the residue of 10 - 350.
  terms.rows = residueWeights_[static_cast<std::size_t>(sector + 360)].weight.data();
  // The terms are a copy, so narrowing them to the positions from begin up to end leaves the
  // caller's unchanged. A ring can thus be added class by class.
  terms.offsets += begin;
  terms.angles += begin;
  terms.n = end - begin;
  add(terms, x.data(), y.data(), weight.data());
  return true;
}

// The same sums as AddRingPairs, but for sectors 0 and 4 alone; the other six keep their values.
bool SectorAccumulator::AddAxisRingPairs(std::uint8_t d, const RingPairTerms& terms, std::int32_t begin,
                                         std::int32_t end) {
  if ((residueWeights_.empty() && !HaveResidueWeights()) || !narrowWeights_) return false;
  const std::int32_t sector = NormaliseAngle360(d * multiplier_);
  const Lanes* rows = axisWeights_.data() + sector + 360;
  Lanes sums{}, weights{};
  for (std::int32_t i = begin; i < end; ++i) {
    std::int64_t pair;
    // Copies the cosine and sine products together as one 64-bit value. Broadcast, they fill the
    // lanes as c, s, c, s against the weights u, u, v, v.
    std::memcpy(&pair, terms.centre + kPairWords * terms.offsets[i], sizeof pair);
    const Lanes w = rows[-terms.angles[i]];
    sums += Round8192ByNonNegative(reinterpret_cast<Lanes>(_mm_set1_epi64x(pair)), w);
    weights += w;
  }
  x[0] += sums[0], y[0] += sums[1], x[4] += sums[2], y[4] += sums[3];
  // Lanes 1 and 3 repeat the weights of lanes 0 and 2, so one of each pair is taken.
  weight[0] += weights[0], weight[4] += weights[2];
  return true;
}

namespace {

// The least of eight 16-bit sector sums per visit, -1 with no visit.
std::int32_t LeastShortSumMean(__m128i sums, std::int32_t visits) {
  // Guards the division; an empty ring is reported as -1.
  if (visits == 0) return -1;
  // Each step compares the register with itself shifted by half the remaining width, 8, 4, then 2
  // bytes, until the lowest lane holds the least of the eight.
  sums = _mm_min_epi16(sums, _mm_srli_si128(sums, 8));
  sums = _mm_min_epi16(sums, _mm_srli_si128(sums, 4));
  sums = _mm_min_epi16(sums, _mm_srli_si128(sums, 2));
  // The cast keeps the low 16 bits with their sign before the integer division, which truncates
  // toward zero.
  return static_cast<std::int16_t>(_mm_cvtsi128_si32(sums)) / visits;
}

}  // namespace

// Finds the sector whose angle terms have the smallest mean over the ring. All sectors share the
// same visit count, so the least sum is also the least mean.
std::int32_t LeastSectorAngleMean(CWork& codex, const SectorAngleTerms& terms, std::uint8_t* plane, std::int32_t level,
                                  std::int32_t x, std::int32_t y, std::int32_t sizeClass) {
  // AccumulateSectorAngles' sums kept in registers over the walk.
  std::uint8_t* centre = plane + static_cast<std::ptrdiff_t>(y) * codex.LevelWidth(level) + x;
  const std::uint8_t d = *centre;
  std::int32_t visits = 0;
  codex.ring = {centre, {}, x, y, level};
  if (terms.ShortAt(0, 0) != nullptr) {
    // Eight 16-bit sums in one register: no sum of the ring's terms leaves
    // 16 bits.
    const std::int16_t* row = terms.ShortAt(d, 0);  // the terms of o lie 8 o entries before
    __m128i sums = _mm_setzero_si128();
    codex.VisitNeighbourRing(level, 1, sizeClass, [&](std::int32_t, std::int32_t, std::ptrdiff_t at) {
      // The table is ordered by d - o and has eight entries per difference, so a larger neighbour
      // value lies earlier.
      sums = _mm_add_epi16(sums, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row - 8 * centre[at])));
      ++visits;
    });
    return LeastShortSumMean(sums, visits);
  }
  // Taken when the 16-bit table is not available: the same sums in two registers of four 32-bit
  // lanes.
  Lanes low{}, high{};
  codex.VisitNeighbourRing(level, 1, sizeClass, [&](std::int32_t, std::int32_t, std::ptrdiff_t at) {
    const std::int32_t* t = terms.At(d, centre[at]);
    low += LoadLanes(t);
    high += LoadLanes(t + 4);
    ++visits;
  });
  if (visits == 0) return -1;
  const Lanes least = MinLanes(low, high);
  return std::min({least[0], least[1], least[2], least[3]}) / visits;
}

std::int32_t LeastSectorAngleMean(CWork& codex, const SectorAngleTerms& terms, std::uint8_t* plane, std::int32_t level,
                                  std::int32_t x, std::int32_t y, std::int32_t sizeClass,
                                  const EdgeRingLayouts& layouts) {
  const EdgeRingLayouts::Layout* kept = layouts.Find(level, sizeClass, x, y);
  // The kept offsets replace the walk only for their own level and class and with 16-bit terms; in
  // other cases the walking overload gives the answer.
  if (kept == nullptr || terms.ShortAt(0, 0) == nullptr)
    return LeastSectorAngleMean(codex, terms, plane, level, x, y, sizeClass);
  const std::uint8_t* centre = plane + static_cast<std::ptrdiff_t>(y) * codex.LevelWidth(level) + x;
  const std::int16_t* row = terms.ShortAt(*centre, 0);  // the terms of o lie 8 o entries before
  __m128i sums = _mm_setzero_si128();
  for (std::int32_t i = 0; i < kept->n; ++i) {
    const std::ptrdiff_t at = kept->positions.offsets[static_cast<std::size_t>(i)];
    sums = _mm_add_epi16(sums, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row - 8 * centre[at])));
  }
  return LeastShortSumMean(sums, kept->n);
}

// Scores each candidate by its strength times the squared cosine of its axial distance from a.
// Returns the largest strength among the four, which need not belong to the chosen candidate.
std::int32_t BestCandidateDirection(std::int32_t a, const std::array<std::uint8_t, 4>& directions,
                                    const std::array<std::uint8_t, 4>& strengths, std::uint8_t& outDirection,
                                    std::uint8_t& outStrength) {
  // CosSquaredSigned is even and AngleDiffAxial's magnitude is the axial
  // distance: the score reads the table at the distance, by the difference
  // alone while it is within the difference table.
  static const std::array<std::int32_t, 91> kCosSquared = [] {
    std::array<std::int32_t, 91> table{};
    for (std::int32_t d = 0; d <= 90; ++d) table[static_cast<std::size_t>(d)] = finger7::CosSquaredSigned(d);
    return table;
  }();
  // True just when directions[i] - a stays within kAxialSpan either way for any byte, 0 to 255, so
  // the short lookup cannot leave its table.
  const bool near = a >= 255 - detail::kAxialSpan && a <= detail::kAxialSpan;
  std::int32_t best = 0, largest = 0;
  for (int i = 0; i < 4; ++i) {
    const std::int32_t distance = near ? AxialDistanceOf(directions[i] - a) : AxialAngleDistance(directions[i], a);
    const std::int32_t score =
        Round8192(std::int64_t{strengths[i]} * kCosSquared[static_cast<std::size_t>(distance)]);
    // Strictly greater, from a start of 0: the first of equal scores wins, and the outputs keep
    // their former values if no score is positive.
    if (score > best) {
      best = score;
      outDirection = directions[i];
      outStrength = strengths[i];
    }
    largest = std::max<std::int32_t>(largest, strengths[i]);
  }
  return largest;
}

}  // namespace wizard77
