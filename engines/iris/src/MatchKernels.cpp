#include "MatchKernels.h"

#include <algorithm>

#include "BitCount.h"
#include "IrisProbe.h"
#include "NormalisedDistance.h"

namespace orlec {

namespace {

constexpr float kDegreesPerUnit = 360.0f / 128.0f;
constexpr int kSectors = 8;
constexpr int kWordsPerSector = 4;  // 64-bit words: 32 code units

int32_t ClampRadius(int32_t radiusA) { return std::clamp(radiusA, 0, 10); }

// The slot or position of the search window's edge, in 64-bit arithmetic so
// that any centre is safe.
int32_t WindowEdge(int32_t centreA, int32_t offsetA, int32_t lowA, int32_t highA) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t(centreA) + offsetA + kCentreSlot, lowA, highA));
}

// a/b < c/d for non-negative counts with b, d > 0 (exact).
bool RatioBelow(const BitCounts& aA, const BitCounts& bA) {
  return int64_t(aA.differing) * bA.compared < int64_t(bA.differing) * aA.compared;
}

constexpr BitCounts kRatioOne{1, 1};

// ---- exhaustive kernel ----

struct SectorCounts {
  BitCounts sector[kSectors];
};

SectorCounts CountSectors(const uint8_t* probeHalfA, const uint8_t* galleryA) {
  SectorCounts counts;
  for (int s = 0; s < kSectors; ++s) {
#pragma GCC unroll 4
    for (int w = 0; w < kWordsPerSector; ++w) AddWord(probeHalfA, galleryA, s * kWordsPerSector + w, counts.sector[s]);
  }
  return counts;
}

}  // namespace

KernelOutput MatchIriscodeExhaustive(const uint8_t* plainProbeA, const uint8_t* plainGalleryA, int32_t centreA,
                                     int32_t radiusA) {
  KernelOutput out;
  const int32_t radius = ClampRadius(radiusA);
  const int32_t start = WindowEdge(centreA, -radius, 1, 19);
  const int32_t end = WindowEdge(centreA, radius, 1, 19);
  if (start > end) return out;

  // Sector counts of half h of slot s, for the slots that the positions reach;
  // neighbouring positions share three of their five candidates.
  SectorCounts counts[kProbeSlots][2];
  for (int slot = start - 1; slot <= end + 1; ++slot) {
    for (int half = 0; half < 2; ++half) counts[slot][half] = CountSectors(ProbeHalf(plainProbeA, slot, half), plainGalleryA);
  }

  BitCounts best = kRatioOne;
  int bestPosition = -1;
  int bestLabelSum = 0;
  for (int position = start; position <= end; ++position) {
    struct Candidate {
      const SectorCounts* counts;
      int label;
    };
    const Candidate candidates[5] = {{&counts[position + 1][0], -2},
                                     {&counts[position][1], -1},
                                     {&counts[position][0], 0},
                                     {&counts[position - 1][1], 1},
                                     {&counts[position - 1][0], 2}};
    BitCounts total;
    int labelSum = 0;
    for (int s = 0; s < kSectors; ++s) {
      BitCounts kept = kRatioOne;
      int keptLabel = 0;
      bool any = false;
      for (const Candidate& candidate : candidates) {
        if (RatioBelow(candidate.counts->sector[s], kept)) {
          kept = candidate.counts->sector[s];
          keptLabel = candidate.label;
          any = true;
        }
      }
      if (!any) continue;
      total.compared += kept.compared;
      total.differing += kept.differing;
      labelSum += keptLabel;
    }
    if (RatioBelow(total, best)) {
      best = total;
      bestPosition = position;
      bestLabelSum = labelSum;
    }
  }
  if (bestPosition < 0 || best.compared == 0) return out;
  out.compared = best.compared;
  out.differing = best.differing;
  // Label m lies m / 2 units from the position toward the lower slot; report
  // the sectors' mean, in the fast kernels' convention (slot - 10).
  out.rotation = (float(bestPosition - kCentreSlot) - float(bestLabelSum) / 16.0f) * kDegreesPerUnit;
  out.score = NormalisedDistance(DistanceForm::exhaustive, best.compared, best.differing, 2.0 * radius);
  return out;
}

// ---- fast kernels ----

namespace {

// Adds 64-bit words [From, To) of two matcher-order halves, written out.
template <int From, int To>
inline void AddWords(const uint8_t* probeA, const uint8_t* galleryA, BitCounts& countsA) {
  if constexpr (From < To) {
    AddWord(probeA, galleryA, From, countsA);
    AddWords<From + 1, To>(probeA, galleryA, countsA);
  }
}

// d x 128 < n x T (a slot with n = 0 always fails).
inline bool PassesCheckpoint(const BitCounts& countsA, int32_t thresholdA) {
  return countsA.differing * 128 < countsA.compared * thresholdA;
}

// The screening counts of words 0-23 (32-bit) of one slot; false when the
// slot is dropped at one of the mode's checkpoints.
template <int Mode>
inline bool ScreenSlot(const uint8_t* probeA, const uint8_t* galleryA, BitCounts& countsA) {
  if constexpr (Mode == 8) {
    AddWords<0, 1>(probeA, galleryA, countsA);
    if (!PassesCheckpoint(countsA, 52)) return false;
    AddWords<1, 2>(probeA, galleryA, countsA);
  } else {
    AddWords<0, 2>(probeA, galleryA, countsA);
  }
  if constexpr (Mode != 2) {
    if (!PassesCheckpoint(countsA, 48)) return false;
  }
  AddWords<2, 6>(probeA, galleryA, countsA);
  if constexpr (Mode != 2) {
    if (!PassesCheckpoint(countsA, 48)) return false;
  }
  AddWords<6, 12>(probeA, galleryA, countsA);
  return PassesCheckpoint(countsA, 48);
}

// (d' + 1) x n < (d + 1) x n': the new counts are the better ones.
inline bool Improves(const BitCounts& newA, const BitCounts& oldA) {
  return (newA.differing + 1) * oldA.compared < (oldA.differing + 1) * newA.compared;
}

template <int Mode>
KernelOutput MatchFast(const uint8_t* probeA, const uint8_t* galleryA, int32_t centreA, int32_t radiusA) {
  KernelOutput out;
  const int32_t radius = ClampRadius(radiusA);
  const int32_t first = WindowEdge(centreA, -radius, 0, 20);
  const int32_t last = WindowEdge(centreA, radius, 0, 20);
  int bestSlot = kCentreSlot;
  BitCounts best;
  for (int slot = first; slot <= last; ++slot) {
    BitCounts counts;
    if (!ScreenSlot<Mode>(ProbeHalf(probeA, slot, 0), galleryA, counts)) continue;
    if (Improves(counts, best)) {
      best = counts;
      bestSlot = slot;
    }
  }
  if (best.compared == 0) return out;

  BitCounts blockA, blockB;
  const uint8_t* centre = ProbeHalf(probeA, bestSlot, 0);
  AddWords<12, 22>(centre, galleryA, blockA);
  AddWords<22, 32>(centre, galleryA, blockB);
  for (int neighbour : {bestSlot - 1, bestSlot + 1}) {
    if (neighbour < 0 || neighbour >= kProbeSlots) continue;
    const uint8_t* half = ProbeHalf(probeA, neighbour, 0);
    BitCounts otherA, otherB;
    AddWords<12, 22>(half, galleryA, otherA);
    AddWords<22, 32>(half, galleryA, otherB);
    if (Improves(otherA, blockA)) blockA = otherA;
    if (Improves(otherB, blockB)) blockB = otherB;
  }
  out.compared = best.compared + blockA.compared + blockB.compared;
  out.differing = best.differing + blockA.differing + blockB.differing;
  out.score = NormalisedDistance(DistanceForm::fast, out.compared, out.differing, 2.0 * radius);
  out.rotation = float(bestSlot - kCentreSlot) * kDegreesPerUnit;
  return out;
}

}  // namespace

KernelOutput MatchIriscodeFast(int32_t modeA, const uint8_t* rearrangedProbeA, const uint8_t* rearrangedGalleryA,
                               int32_t centreA, int32_t radiusA) {
  switch (modeA) {
    case 8:
      return MatchFast<8>(rearrangedProbeA, rearrangedGalleryA, centreA, radiusA);
    case 4:
      return MatchFast<4>(rearrangedProbeA, rearrangedGalleryA, centreA, radiusA);
    default:
      return MatchFast<2>(rearrangedProbeA, rearrangedGalleryA, centreA, radiusA);
  }
}

}  // namespace orlec
