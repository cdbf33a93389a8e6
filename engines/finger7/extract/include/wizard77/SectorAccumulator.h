// Orientation evidence around a centre in eight 45-degree sectors, fed per
// pixel by the integral stages' scan callbacks, and the choice of the best of
// four stored direction candidates.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wizard77/Angles.h"
#include "wizard77/CWork.h"
#include "wizard77/Kernels.h"
#include "wizard77/Lanes.h"

namespace wizard77 {

class EdgeRingLayouts;

// AccumulateSectorAngles' eight terms of one curve for every direction byte
// less orientation byte (-255..255), for loops that add many of them.
class SectorAngleTerms {
 public:
  explicit SectorAngleTerms(const HistogramTables& curve);
  const std::int32_t* At(std::uint8_t d, std::uint8_t o) const {
    return terms_[static_cast<std::size_t>(d - o + 255)].data();
  }
  // The same terms in 16 bits when the sums of any 96 of them stay within
  // 16 bits, else null.
  const std::int16_t* ShortAt(std::uint8_t d, std::uint8_t o) const {
    return shortTerms_.empty() ? nullptr : shortTerms_[static_cast<std::size_t>(d - o + 255)].data();
  }
  static constexpr std::int32_t kMostTerms = 96;  // the largest ring

 private:
  std::vector<std::array<std::int32_t, 8>> terms_;
  std::vector<std::array<std::int16_t, 8>> shortTerms_;
};

// Terms of ring positions for the eight sector sums with narrow weights
// (every weight 0..1027): per position its cosine and sine times magnitude
// and its eight sector weights. Adding them puts Round8192(c w) and
// Round8192(s w) on x and y and w on weight, sector by sector; weight may be
// null.
struct NarrowSectorTerms {
  const std::int32_t* c = nullptr;
  const std::int32_t* s = nullptr;
  const std::int32_t* const* weights = nullptr;
  std::int32_t n = 0;
};
// The four-lane kernel and the AVX2 one (the same sums); the kernel table
// (Kernels.h) chooses one.
void AddNarrowSectorTerms(const NarrowSectorTerms& terms, std::int32_t* x, std::int32_t* y, std::int32_t* weight);
void AddNarrowSectorTermsAvx2(const NarrowSectorTerms& terms, std::int32_t* x, std::int32_t* y, std::int32_t* weight);

// A ring walked inside its level over a plane of (c, s) pairs per pixel, c
// and s the coarse cosine and sine of the pixel's orientation byte times its
// strength, each followed by its rounding bias (4095 below 0, else 4096;
// SectorAccumulator::FillPairs): position i's pair at
// centre + kPairWords * offsets[i], its angle code angles[i] (0..359). For the
// kernels, rows is the residue weights' row of angle 0 with rows - 9 a its
// row of angle a; they add, sector by sector, Round8192(c w) and
// Round8192(s w) on x and y and w on weight over positions [0, n).
inline constexpr std::ptrdiff_t kPairWords = 4;  // c, s and their biases
struct RingPairTerms {
  const std::int32_t* centre = nullptr;
  const std::ptrdiff_t* offsets = nullptr;
  const std::int32_t* angles = nullptr;
  const std::int32_t* rows = nullptr;
  std::int32_t n = 0;
};
// The four-lane kernel and the AVX2 one (the same sums); the kernel table
// (Kernels.h) chooses one.
void AddRingPairTerms(const RingPairTerms& terms, std::int32_t* x, std::int32_t* y, std::int32_t* weight);
void AddRingPairTermsAvx2(const RingPairTerms& terms, std::int32_t* x, std::int32_t* y, std::int32_t* weight);

// An orientation byte's index into the coarse cosine and sine tables:
// bytes above 179 wrap.
inline int CoarseIndex(std::uint8_t o) { return o >= 180 ? o - 180 : o; }

// Threads: one thread at a time per accumulator; SectorAngleTerms above is read-only and may be shared.
class SectorAccumulator {
 public:
  // multiplier: 1 or 2 (units of the direction byte D).
  SectorAccumulator(const CWork& tables, std::int32_t multiplier) : tables_(tables), multiplier_(multiplier) {
    for (int o = 0; o < 256; ++o) {
      const std::int32_t c = tables.CoarseCos(CoarseIndex(static_cast<std::uint8_t>(o)));
      const std::int32_t s = tables.CoarseSin(CoarseIndex(static_cast<std::uint8_t>(o)));
      coarse_[static_cast<std::size_t>(o)] = Lanes{c, s, c, s};
    }
  }

  void Clear();
  // Weight of a signed angle difference -180..180 (set by the stage).
  void SetWeight(std::int32_t difference, std::int32_t weight) {
    weights_[difference + 180] = weight;
    residueWeights_.clear();
    axisWeights_.clear();
  }
  std::int32_t Weight(std::int32_t difference) const { return weights_[difference + 180]; }

  // Per pixel: centre direction a, direction byte D, orientation byte O
  // (2-degree units), magnitude M.
  void AccumulateSectorVectors(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m);
  void AccumulateSectorVectorsUnweighted(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m);
  void AccumulateAxisVectors(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m) {
    const int index = CoarseIndex(o);  // orientation bytes above 179 wrap instead of reading past the table
    const std::int64_t c = std::int64_t{tables_.CoarseCos(index)} * m, s = std::int64_t{tables_.CoarseSin(index)} * m;
    const std::int32_t b = d * multiplier_;
    AddAxis(0, c, s, Weight(AngleDiffSigned(b, a)));
    AddAxis(4, c, s, Weight(AngleDiffSigned(b + 180, a)));
  }
  // The sums AccumulateSectorVectors (countWeight) or its unweighted form
  // adds for every position walk passes to its visitor, visit(a, o, m), all
  // around one centre of direction byte d: the centre's sector and the
  // residue weights are taken once and the sums kept in registers. walk
  // gets the visitor and a flush() that brings x, y and weight up to date
  // within the walk.
  template <typename Walk>
  void SumSectorVectors(std::uint8_t d, bool countWeight, Walk&& walk);
  // The (c, s) pairs of n pixels (kPairWords each): the coarse cosine and
  // sine of each orientation byte times its strength, as the ring sums take
  // them, and their biases.
  void FillPairs(const std::uint8_t* orientation, const std::uint8_t* strength, std::size_t n,
                 std::int32_t* pairs) const;
  // Adds positions [begin, end) of a ring (centre, offsets and angles of
  // terms; its rows and n are set here) as SumSectorVectors(d, true, ...)
  // adds them; false, adding nothing, unless every weight is narrow.
  bool AddRingPairs(std::uint8_t d, RingPairTerms terms, std::int32_t begin, std::int32_t end);
  // The same for the sums SumAxisVectors adds (sectors 0 and 4 only).
  bool AddAxisRingPairs(std::uint8_t d, const RingPairTerms& terms, std::int32_t begin, std::int32_t end);
  // The sums AccumulateAxisVectors adds for every position walk passes to
  // its visitor, around one centre of direction byte d.
  template <typename Walk>
  void SumAxisVectors(std::uint8_t d, Walk&& walk);
  // Adds the odd angle curve's value at half the sector's angle distance.
  void AccumulateSectorAngles(const HistogramTables& curve, std::uint8_t d, std::uint8_t o);
  void AccumulateSectorAngles(const SectorAngleTerms& terms, std::uint8_t d, std::uint8_t o);

  std::array<std::int32_t, 8> x{}, y{}, weight{}, angleSum{};
  std::int32_t visits = 0;

 private:
  void AddAxis(std::int32_t k, std::int64_t c, std::int64_t s, std::int32_t w) {
    if (w <= 0) return;
    x[k] += Round8192(c * w);
    y[k] += Round8192(s * w);
    weight[k] += w;
  }
  void AddToSectors(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m, bool countWeight);

  // The eight sector weights (those at or below zero as zero) and the mask
  // of the positive ones, for one residue 0..359 of the first sector's
  // direction less the position's angle.
  struct ResidueWeights {
    std::array<std::int32_t, 8> weight{};
    std::uint32_t positive = 0;
  };
  // Weights up to this keep c * w (|c| <= 8192 * 255) within 32 bits.
  static constexpr std::int32_t kNarrowWeight = 1027;
  // Builds residueWeights_ when the weights of -180 and 180 agree (then a
  // sector's weight depends only on the residue); false otherwise.
  bool HaveResidueWeights();

  const CWork& tables_;
  std::int32_t multiplier_;
  const KernelTable& kernels_ = ActiveKernels();  // the table active when the accumulator was made
  std::array<std::int32_t, 361> weights_{};
  // By residue 0..359 and again for 360..719 (residue + 360), so that
  // sector - angle + 360 indexes it directly; empty until used after the
  // weights change.
  std::vector<ResidueWeights> residueWeights_;
  // The same residues' weights of sectors 0 and 4, each twice: {w0, w0, w4, w4}.
  std::vector<Lanes> axisWeights_;
  std::array<Lanes, 256> coarse_{};  // per orientation byte: its coarse cosine and sine, twice
  bool narrowWeights_ = false;                  // every residue weight at most kNarrowWeight
};

template <typename Walk>
void SectorAccumulator::SumSectorVectors(std::uint8_t d, bool countWeight, Walk&& walk) {
  if ((residueWeights_.empty() && !HaveResidueWeights()) || !narrowWeights_) {
    walk([&](std::int32_t a, std::uint8_t o, std::uint8_t m) { AddToSectors(a, d, o, m, countWeight); }, [] {});
    return;
  }
  // AddToSectors' narrow form: every weight at most kNarrowWeight, none
  // below 0. The positions' terms are gathered and added a batch at a time.
  const std::int32_t sector = NormaliseAngle360(d * multiplier_);
  constexpr std::int32_t kBatch = 32;
  std::array<std::int32_t, kBatch> cs, ss;
  std::array<const std::int32_t*, kBatch> rows;
  std::int32_t n = 0;
  const NarrowSectorKernel add = kernels_.narrowSectorTerms;
  const auto flush = [&] {
    add({cs.data(), ss.data(), rows.data(), n}, x.data(), y.data(), countWeight ? weight.data() : nullptr);
    n = 0;
  };
  walk(
      [&](std::int32_t a, std::uint8_t o, std::uint8_t m) {
        const Lanes& coarse = coarse_[o];
        cs[static_cast<std::size_t>(n)] = coarse[0] * m;
        ss[static_cast<std::size_t>(n)] = coarse[1] * m;
        const std::int32_t residue = sector + 360 - (static_cast<std::uint32_t>(a) < 360 ? a : NormaliseAngle360(a));
        rows[static_cast<std::size_t>(n)] = residueWeights_[static_cast<std::size_t>(residue)].weight.data();
        if (++n == kBatch) flush();
      },
      flush);
  flush();
}

template <typename Walk>
void SectorAccumulator::SumAxisVectors(std::uint8_t d, Walk&& walk) {
  if (residueWeights_.empty() && !HaveResidueWeights()) {
    walk([&](std::int32_t a, std::uint8_t o, std::uint8_t m) { AccumulateAxisVectors(a, d, o, m); });
    return;
  }
  // Sectors 0 and 4 of the residue weights are the weights of the axis'
  // two ends.
  const std::int32_t sector = NormaliseAngle360(d * multiplier_);
  std::int32_t x0 = x[0], x4 = x[4], y0 = y[0], y4 = y[4], w0 = weight[0], w4 = weight[4];
  if (narrowWeights_) {
    // The four products in lanes (x and y of either end; a weight of 0
    // adds 0), the weights likewise.
    Lanes sums{x0, y0, x4, y4}, weights{};
    walk([&](std::int32_t a, std::uint8_t o, std::uint8_t m) {
      const std::int32_t residue = sector + 360 - (static_cast<std::uint32_t>(a) < 360 ? a : NormaliseAngle360(a));
      const Lanes w = axisWeights_[static_cast<std::size_t>(residue)];
      sums += Round8192ByNonNegative(coarse_[o] * static_cast<std::int32_t>(m), w);
      weights += w;
    });
    x[0] = sums[0], y[0] = sums[1], x[4] = sums[2], y[4] = sums[3];
    weight[0] = w0 + weights[0], weight[4] = w4 + weights[2];
    return;
  }
  walk([&](std::int32_t a, std::uint8_t o, std::uint8_t m) {
    const int index = o % 180;
    const std::int64_t c = std::int64_t{tables_.CoarseCos(index)} * m, s = std::int64_t{tables_.CoarseSin(index)} * m;
    const std::int32_t residue = sector - NormaliseAngle360(a);
    const ResidueWeights& entry = residueWeights_[static_cast<std::size_t>(residue < 0 ? residue + 360 : residue)];
    if (const std::int32_t u = entry.weight[0]; u > 0) x0 += Round8192(c * u), y0 += Round8192(s * u), w0 += u;
    if (const std::int32_t v = entry.weight[4]; v > 0) x4 += Round8192(c * v), y4 += Round8192(s * v), w4 += v;
  });
  x[0] = x0, x[4] = x4, y[0] = y0, y[4] = y4, weight[0] = w0, weight[4] = w4;
}

// Walks the ring of sizeClass around pixel (x, y) of level over a direction
// plane (2-degree units), accumulating sector angles against the pixel's own
// value with the terms of the extractor's angle table; returns the least
// sector sum per visited position, or -1 when no position lies inside the
// level. Leaves the default callbacks.
std::int32_t LeastSectorAngleMean(CWork& codex, const SectorAngleTerms& terms, std::uint8_t* plane, std::int32_t level,
                                  std::int32_t x, std::int32_t y, std::int32_t sizeClass);
// The same mean over the ring's positions as kept in layouts (RingSectors.h)
// when they hold its class and level and the terms fit 16 bits; the cursor
// is then left alone.
std::int32_t LeastSectorAngleMean(CWork& codex, const SectorAngleTerms& terms, std::uint8_t* plane, std::int32_t level,
                                  std::int32_t x, std::int32_t y, std::int32_t sizeClass,
                                  const EdgeRingLayouts& layouts);

// Of four candidates (direction, strength) the first with the highest
// positive score round(s * CosSquaredSigned(AngleDiffAxial(d, a))) sets the
// outputs; returns the largest strength.
std::int32_t BestCandidateDirection(std::int32_t a, const std::array<std::uint8_t, 4>& directions,
                                    const std::array<std::uint8_t, 4>& strengths, std::uint8_t& outDirection,
                                    std::uint8_t& outStrength);

}  // namespace wizard77
