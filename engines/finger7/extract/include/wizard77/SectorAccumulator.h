// Orientation evidence around a centre in eight 45-degree sectors, fed per
// pixel by the integral stages' scan callbacks, and the choice of the best of
// four stored direction candidates.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wizard77/CWork.h"

namespace wizard77 {

// AccumulateSectorAngles' eight terms of one curve for every direction byte
// less orientation byte (-255..255), for loops that add many of them.
class SectorAngleTerms {
 public:
  explicit SectorAngleTerms(const HistogramTables& curve);
  const std::int32_t* At(std::uint8_t d, std::uint8_t o) const {
    return terms_[static_cast<std::size_t>(d - o + 255)].data();
  }

 private:
  std::vector<std::array<std::int32_t, 8>> terms_;
};

// Threads: one thread at a time per accumulator; SectorAngleTerms above is read-only and may be shared.
class SectorAccumulator {
 public:
  // multiplier: 1 or 2 (units of the direction byte D).
  SectorAccumulator(const CWork& tables, std::int32_t multiplier) : tables_(tables), multiplier_(multiplier) {}

  void Clear();
  // Weight of a signed angle difference -180..180 (set by the stage).
  void SetWeight(std::int32_t difference, std::int32_t weight) {
    weights_[difference + 180] = weight;
    residueWeights_.clear();
  }
  std::int32_t Weight(std::int32_t difference) const { return weights_[difference + 180]; }

  // Per pixel: centre direction a, direction byte D, orientation byte O
  // (2-degree units), magnitude M.
  void AccumulateSectorVectors(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m);
  void AccumulateSectorVectorsUnweighted(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m);
  void AccumulateAxisVectors(std::int32_t a, std::uint8_t d, std::uint8_t o, std::uint8_t m);
  // Adds the odd angle curve's value at half the sector's angle distance.
  void AccumulateSectorAngles(const HistogramTables& curve, std::uint8_t d, std::uint8_t o);
  void AccumulateSectorAngles(const SectorAngleTerms& terms, std::uint8_t d, std::uint8_t o);

  std::array<std::int32_t, 8> x{}, y{}, weight{}, angleSum{};
  std::int32_t visits = 0;

 private:
  void Add(std::int32_t k, std::uint8_t o, std::uint8_t m, std::int32_t w, bool countWeight);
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
  std::array<std::int32_t, 361> weights_{};
  std::vector<ResidueWeights> residueWeights_;  // empty until used after the weights change
  bool narrowWeights_ = false;                  // every residue weight at most kNarrowWeight
};

// Walks the ring of sizeClass around pixel (x, y) of level over a direction
// plane (2-degree units), accumulating sector angles against the pixel's own
// value with the terms of the extractor's angle table; returns the least
// sector sum per visited position, or -1 when no position lies inside the
// level. Leaves the default callbacks.
std::int32_t LeastSectorAngleMean(CWork& codex, const SectorAngleTerms& terms, std::uint8_t* plane, std::int32_t level,
                                  std::int32_t x, std::int32_t y, std::int32_t sizeClass);

// Of four candidates (direction, strength) the first with the highest
// positive score round(s * CosSquaredSigned(AngleDiffAxial(d, a))) sets the
// outputs; returns the largest strength.
std::int32_t BestCandidateDirection(std::int32_t a, const std::array<std::uint8_t, 4>& directions,
                                    const std::array<std::uint8_t, 4>& strengths, std::uint8_t& outDirection,
                                    std::uint8_t& outStrength);

}  // namespace wizard77
