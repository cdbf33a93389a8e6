#include "wizard77/ReliableRegion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "finger7/AngleRoot.h"
#include "platform/common/VectorLanes.h"
#include "wizard77/Angles.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/RingSectors.h"
#include "wizard77/StrengthPeaks.h"
#include "wizard77/TruncatedQuotients.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kRegionLevel = 3;
constexpr std::int32_t kRegionLowStrength = 6;
constexpr std::int32_t kRegionThresholdPercent = 54;
constexpr std::uint8_t kRegionBits = kFlagReliable | kFlagGapFilled;

std::uint8_t* RegionPlane(Codex& codex, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(kRegionLevel, key);
  if (plane == nullptr) codex.Fail(kMissingPlane, "reliable region needs plane " + std::to_string(key) + " at level 3");
  return plane;
}

// The region coherence of one block from its ring's sector sums:
// min(strength, coherence) and its cost.
std::pair<std::int32_t, std::int32_t> RegionCoherence(const SectorAccumulator& sectors, std::uint8_t o,
                                                      std::int32_t s) {
  std::int32_t v[8];
  SectorOrientations(sectors.x.data(), sectors.y.data(), v, o);
  std::int64_t magnitudes = 0;
  for (int k = 0; k < 8; ++k) {
    if (sectors.weight[k] == 0) continue;
    const QuotientPair means = TruncatedQuotients(sectors.x[k], sectors.y[k], sectors.weight[k]);
    const std::int64_t mx = means.first, my = means.second;
    magnitudes += finger7::IntSqrt(static_cast<std::int32_t>(std::min<std::int64_t>(mx * mx + my * my, INT32_MAX)));
  }
  std::int32_t bend = 0, spread = 0;
  for (int k = 0; k < 4; ++k) bend = std::max(bend, std::abs(AngleDiffAxial(o, v[k]) + AngleDiffAxial(o, v[k + 4])));
  for (int k = 0; k < 8; ++k) spread = std::max(spread, AxialAngleDistance(o, v[k]));
  const std::int32_t cost = 3 * spread + 8 * bend;
  const std::int32_t angle = std::min(90, cost * 90 / kCostLimit);
  const std::int32_t coherence = Round8192(std::int64_t{finger7::CosSquaredSigned(angle)} * magnitudes) / 8;
  return {std::min(s, coherence), cost};
}

// SumRing's walk with a cache from the ring's positions in walking order
// (terms, ends[k] of them in the ring of class k): the segments of the
// smaller classes added and kept one after the other; false when the
// weights are not narrow.
bool SumRingSegments(SectorAccumulator& sectors, RingSumCache& cache, const RingPairTerms& terms,
                     const std::array<std::int32_t, kRegionRingClasses + 1>& ends, std::size_t block, std::int32_t t,
                     std::uint8_t centre) {
  sectors.Clear();
  std::int32_t begin = 0;
  for (std::int32_t kept = 1; kept < t; ++kept) {
    if (!sectors.AddRingPairs(centre, terms, begin, ends[static_cast<std::size_t>(kept)])) return false;
    begin = ends[static_cast<std::size_t>(kept)];
    RingSumCache::Sums& sums = cache.Kept(kept, block);
    sums.x = sectors.x;
    sums.y = sectors.y;
    sums.weight = sectors.weight;
  }
  return sectors.AddRingPairs(centre, terms, begin, ends[static_cast<std::size_t>(t)]);
}

// SumRingSegments for the ring of class t around the block.
bool SumRingPairs(Codex& codex, SectorAccumulator& sectors, RingSumCache& cache, const RingPairPlane& pairs,
                  std::size_t block, std::int32_t x, std::int32_t y, std::int32_t t, std::uint8_t centre) {
  RingPositions scratch;
  std::array<std::int32_t, kRegionRingClasses + 1> ends{};
  const RingPairTerms terms = pairs.Ring(codex, x, y, t, scratch, ends.data());
  ends[static_cast<std::size_t>(t)] = terms.n;
  return SumRingSegments(sectors, cache, terms, ends, block, t, centre);
}

// Sums the ring of class t around the block into sectors. With a cache, the
// first pass walks the whole ring of class t once and keeps the sums of the
// smaller classes, whose rings are the first positions of the same walk;
// later passes of smaller classes read them back.
void SumRing(Codex& codex, SectorAccumulator& sectors, RingSumCache* cache, const RingPairPlane* pairs, std::int32_t x,
             std::int32_t y, std::int32_t t, const std::uint8_t* orientation, const std::uint8_t* strength) {
  if (cache == nullptr) {
    AccumulateRing(codex, sectors, RingSum::SectorVectors, kRegionLevel, x, y, t, orientation, strength);
    return;
  }
  const std::size_t block = static_cast<std::size_t>(y) * static_cast<std::size_t>(codex.LevelWidth(kRegionLevel)) +
                            static_cast<std::size_t>(x);
  if (t < cache->walkedClass) {
    const RingSumCache::Sums& kept = cache->Kept(t, block);
    sectors.x = kept.x;
    sectors.y = kept.y;
    sectors.weight = kept.weight;
    return;
  }
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * codex.LevelWidth(kRegionLevel) + x;
  const std::uint8_t centre = orientation[offset];
  if (pairs != nullptr && SumRingPairs(codex, sectors, *cache, *pairs, block, x, y, t, centre)) return;
  sectors.Clear();
  std::int32_t kept = 1;  // next smaller class whose sums are still to keep
  const auto keepRow = [&] { return kept < t ? RingSizeOf(kept) : INT32_MAX; };
  std::int32_t nextKeep = keepRow();  // the row at which they are complete
  codex.ring = {const_cast<std::uint8_t*>(orientation + offset),
                {const_cast<std::uint8_t*>(strength + offset), nullptr, nullptr, nullptr}, x, y, kRegionLevel};
  sectors.SumSectorVectors(centre, true, [&](auto&& add, auto&& flush) {
    const auto keep = [&](std::int32_t row) {
      for (; row >= nextKeep; ++kept, nextKeep = keepRow()) {
        flush();
        RingSumCache::Sums& sums = cache->Kept(kept, block);
        sums.x = sectors.x;
        sums.y = sectors.y;
        sums.weight = sectors.weight;
      }
    };
    codex.VisitNeighbourRing(kRegionLevel, 1, t, [&](std::int32_t angle, std::int32_t row, std::ptrdiff_t at) {
      keep(row);
      add(angle, orientation[offset + at], strength[offset + at]);
    });
    keep(RingSizeOf(t));
  });
}

}  // namespace

std::int32_t RateBlockCoherence(Codex& codex, RegionCosts& costs, std::int32_t t, RingSumCache* cache) {
  const std::uint8_t* orientation = RegionPlane(codex, kPlaneWorkingOrientation);
  const std::uint8_t* strength = RegionPlane(codex, kPlaneCleanStrength);
  const std::uint8_t* flags = RegionPlane(codex, kPlaneBlockFlags);
  std::uint8_t* quality = RegionPlane(codex, kPlaneRegionQuality);
  SectorAccumulator sectors(codex, 1);
  LoadCosineWeights(sectors, codex);
  std::vector<std::int16_t>& cost = costs[static_cast<std::size_t>(t - 1)];
  const std::int32_t w = codex.LevelWidth(kRegionLevel), h = codex.LevelHeight(kRegionLevel);
  std::int32_t largest = 0;
  // The pairs are taken once, for the pass that walks the rings.
  std::optional<RingPairPlane> pairs;
  if (cache != nullptr && t >= cache->walkedClass) {
    pairs.emplace(codex, sectors, kRegionLevel, orientation, strength);
    pairs->KeepEdgeRings(codex, t);
  }
  const RingPairPlane* interior = pairs ? &*pairs : nullptr;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (flags[i] & kRegionBits) continue;
      const std::int32_t s = strength[i];
      std::int32_t q = s, c = kNoCoherenceCost;
      if (s > kRegionLowStrength) {
        SumRing(codex, sectors, cache, interior, x, y, t, orientation, strength);
        const auto rated = RegionCoherence(sectors, orientation[i], s);
        q = rated.first;
        c = rated.second;
      }
      quality[i] = static_cast<std::uint8_t>(std::clamp(q, 0, 255));
      cost[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(c);
      largest = std::max<std::int32_t>(largest, quality[i]);
    }
  if (cache != nullptr) cache->walkedClass = std::max(cache->walkedClass, t);
  return largest;
}

void GrowReliableRegion(Codex& codex, RegionCosts& costs) {
  std::uint8_t* flags = RegionPlane(codex, kPlaneBlockFlags);
  std::uint8_t* order = RegionPlane(codex, kPlaneRegionOrder);
  const std::uint8_t* quality = RegionPlane(codex, kPlaneRegionQuality);
  const std::int32_t w = codex.LevelWidth(kRegionLevel), h = codex.LevelHeight(kRegionLevel);
  const auto marked = [&](std::int32_t x, std::int32_t y) {
    for (std::int32_t dy = -1; dy <= 1; ++dy)
      for (std::int32_t dx = -1; dx <= 1; ++dx)
        if (flags[(y + dy) * w + x + dx] & kFlagReliable) return true;
    return false;
  };
  RingSumCache cache(static_cast<std::size_t>(codex.LevelPixels(kRegionLevel)));
  for (std::int32_t t = kRegionRingClasses; t >= 1; --t) {
    const std::int32_t threshold = RateBlockCoherence(codex, costs, t, &cache) * kRegionThresholdPercent / 100;
    for (bool again = true; again;) {
      again = false;
      for (std::int32_t y = 1; y < h - 1; ++y)
        for (std::int32_t x = 1; x < w - 1; ++x) {
          const std::int32_t i = y * w + x;
          if ((flags[i] & kRegionBits) || quality[i] < threshold) continue;
          if (t < kRegionRingClasses) {
            if (!marked(x, y)) continue;
            again = true;
          }
          flags[i] |= kFlagReliable;
          order[i] = 0;
        }
    }
  }
}

namespace {

// The octants about a block's orientation in which its ring has positions
// of order below a pass number.
class RingOctants {
 public:
  RingOctants(std::int32_t w, std::int32_t h) : w_(w), h_(h) {
    for (std::size_t row = 0; row < kRingRows.size(); ++row) {
      const std::size_t dy = static_cast<std::size_t>(kRingEnds[row].dy + kReach);
      const std::size_t dx = static_cast<std::size_t>(kRingEnds[row].dx + kReach);
      for (std::size_t o = 0; o < cells_.size(); ++o)
        cells_[o][dy][dx] = static_cast<std::uint8_t>(1u << AngleOctant(kRingRows[row].angle - static_cast<std::int32_t>(o)));
      for (std::int32_t m = 1; m <= kRegionRingClasses; ++m)
        if (static_cast<std::int32_t>(row) < RingSizeOf(m)) inRing_[static_cast<std::size_t>(m)][dy][dx] = 0xFF;
    }
  }
  // Bit k: a position of the ring of class m around block i at (x, y) with
  // order below r lies in octant k about orientation byte o.
  std::uint32_t Below(Codex& codex, std::uint8_t* order, std::int32_t i, std::int32_t x, std::int32_t y,
                      std::int32_t m, std::int32_t r, std::uint8_t o) const {
    std::uint8_t* centre = order + i;
    const std::int32_t reach = RingReachOf(m);
    // The ring's positions (no two alike, the centre not among them) by the
    // rows of its disc, 16 bytes from 5 left of the centre's column; the
    // walk where it could meet the edge or the rows could leave the plane.
    if (w_ >= 16 && x > reach && y > reach && x + reach < w_ - 1 && y + reach < h_ - 1) {
      using namespace platform::lanes;
      const ByteLanes limit = splatBytes(static_cast<std::uint8_t>(r - 1));
      ByteLanes octants{};
      for (std::int32_t dy = -reach; dy <= reach; ++dy) {
        const std::size_t row = static_cast<std::size_t>(dy + kReach);
        const ByteLanes below = bytesAtMost(loadBytes(centre + dy * w_ - kReach), limit);
        octants |= below & loadBytes(cells_[o][row].data()) & loadBytes(inRing_[static_cast<std::size_t>(m)][row].data());
      }
      return orOfBytes(octants);
    }
    std::uint32_t octants = 0;
    codex.ring = {centre, {}, x, y, kRegionLevel};
    codex.VisitNeighbourRing(kRegionLevel, 1, m, [&](std::int32_t, std::int32_t row, std::ptrdiff_t at) {
      const RingEnd& end = kRingEnds[static_cast<std::size_t>(row)];
      if (centre[at] < r) octants |= cells_[o][static_cast<std::size_t>(end.dy + kReach)][static_cast<std::size_t>(end.dx + kReach)];
    });
    return octants;
  }

 private:
  static constexpr std::int32_t kReach = 5;  // of the largest ring
  using DiscRows = std::array<std::array<std::uint8_t, 16>, 2 * kReach + 1>;

  std::int32_t w_, h_;
  std::array<DiscRows, 256> cells_{};  // per orientation byte: the octant bit of each ring position
  std::array<DiscRows, kRegionRingClasses + 1> inRing_{};  // per class: 0xFF on its positions
};

}  // namespace

void CloseRegionGaps(Codex& codex, const RegionCosts& costs) {
  std::uint8_t* flags = RegionPlane(codex, kPlaneBlockFlags);
  std::uint8_t* order = RegionPlane(codex, kPlaneRegionOrder);
  std::uint8_t* orientation = RegionPlane(codex, kPlaneWorkingOrientation);
  const std::int32_t w = codex.LevelWidth(kRegionLevel), h = codex.LevelHeight(kRegionLevel);
  const auto octants = std::make_unique<RingOctants>(w, h);
  for (std::int32_t r = 1; r <= 2 * kRegionRingClasses - 1; ++r) {
    const std::int32_t m = GapRingClass(r);
    const std::vector<std::int16_t>& cost = costs[static_cast<std::size_t>(m - 1)];
    for (std::int32_t y = 1; y < h - 1; ++y)
      for (std::int32_t x = 1; x < w - 1; ++x) {
        const std::int32_t i = y * w + x;
        if ((flags[i] & kRegionBits) || cost[static_cast<std::size_t>(i)] >= kCostLimit) continue;
        const std::uint32_t below = octants->Below(codex, order, i, x, y, m, r, orientation[i]);
        if ((below & (below >> 4) & 0xFu) != 0) {
          flags[i] |= kFlagGapFilled;
          order[i] = static_cast<std::uint8_t>(r);
        }
      }
  }
}

void MarkReliableBlocks(Codex& codex) {
  if (codex.FindWorkBuffer(kRegionLevel, kPlaneCleanStrength) == nullptr) SuppressStrengthPeaks(codex);
  codex.BeginStage(kStageReliableRegion);
  RegionPlane(codex, kPlaneWorkingOrientation);
  const std::size_t blocks = static_cast<std::size_t>(codex.LevelPixels(kRegionLevel));
  std::uint8_t* flags = codex.AcquireWorkBuffer(kRegionLevel, kPlaneBlockFlags);
  std::uint8_t* order = codex.AcquireWorkBuffer(kRegionLevel, kPlaneRegionOrder);
  codex.AcquireWorkBuffer(kRegionLevel, kPlaneRegionQuality);
  std::fill(flags, flags + blocks, std::uint8_t{0});
  std::fill(order, order + blocks, kOutsideRegion);
  RegionCosts costs;
  for (auto& plane : costs) plane.assign(blocks, kNoCoherenceCost);
  GrowReliableRegion(codex, costs);
  CloseRegionGaps(codex, costs);
  codex.ReleaseWorkBuffer(kRegionLevel, kPlaneRegionOrder);
  codex.ReleaseWorkBuffer(kRegionLevel, kPlaneRegionQuality);
}

}  // namespace wizard77
