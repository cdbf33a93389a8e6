// Ring walks of the block stages that feed a SectorAccumulator: the ring
// position's angle code, the centre block's orientation byte and the
// orientation and strength bytes at each position.
// Threads: one call at a time per Codex and SectorAccumulator (the walk moves the Codex's ring cursor).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wizard77/SectorAccumulator.h"

namespace wizard77 {

enum class RingSum { SectorVectors, AxisVectors };

// Weights for -90..90 from the 181-entry angle table, 0 beyond.
void LoadAngleWeights(SectorAccumulator& sectors, const HistogramTables& tables);
// Weights for -180..180 from the 361-entry cosine table of the extractor.
void LoadCosineWeights(SectorAccumulator& sectors, const CWork& tables);

// Clears sectors and walks the ring of sizeClass around (x, y) of level,
// accumulating orientation (plane value, 0..179) weighted by strength
// against the centre's orientation byte; returns the positions visited.
std::int32_t AccumulateRing(CWork& codex, SectorAccumulator& sectors, RingSum sum, std::int32_t level, std::int32_t x,
                            std::int32_t y, std::int32_t sizeClass, const std::uint8_t* orientation,
                            const std::uint8_t* strength);

// The positions of one ring walk for the pair kernels: their offsets and
// angle codes in walking order.
struct RingPositions {
  std::array<std::ptrdiff_t, 96> offsets;
  std::array<std::int32_t, 96> angles;
};

// The rings of one size class around the blocks of one level, each layout
// walked once: which positions the level's edges leave a ring depends only
// on how near each edge its centre lies. Holds none on a level too small
// for one edge per side.
// Threads: read-only once built.
class EdgeRingLayouts {
 public:
  struct Layout {
    RingPositions positions;
    std::int32_t n;                     // positions inside the level
    std::array<std::int32_t, 5> ends;  // for k < the class: those in the ring of class k
  };
  EdgeRingLayouts() = default;
  // Walks the layouts, moving the codex's ring cursor over plane (a plane of
  // the level).
  EdgeRingLayouts(CWork& codex, std::int32_t level, std::int32_t sizeClass, const std::uint8_t* plane);
  // The layout of the ring of sizeClass around (x, y) of level, or null when
  // none of that class and level is held.
  const Layout* Find(std::int32_t level, std::int32_t sizeClass, std::int32_t x, std::int32_t y) const;
  // One walk around (x, y), centre its byte of a plane: its positions inside
  // the level and ends[k] for 1 <= k < sizeClass as in Layout (ends may be
  // null); returns their number.
  static std::int32_t Walk(CWork& codex, std::int32_t level, std::int32_t sizeClass, const std::uint8_t* centre,
                           std::int32_t x, std::int32_t y, RingPositions& positions, std::int32_t* ends);

 private:
  // Layout of a coordinate along an extent: its distance from the near edge
  // below the bound, the bound away from both edges, past it from the far
  // edge (2 bound - distance).
  std::int32_t Key(std::int32_t coordinate, std::int32_t extent) const;
  std::int32_t level_ = -1, sizeClass_ = -1, w_ = 0, h_ = 0;
  std::int32_t bound_ = 0;        // the class's reach + 1
  std::vector<Layout> layouts_;  // by row key, then column key
};

// The (c, s) pairs of a level's orientation and strength planes
// (SectorAccumulator::FillPairs), taken once for many ring sums over them.
// Threads: read-only once built; the codex passed in is used as above.
class RingPairPlane {
 public:
  RingPairPlane(CWork& codex, const SectorAccumulator& sectors, std::int32_t level, const std::uint8_t* orientation,
                const std::uint8_t* strength);
  // The ring of sizeClass around (x, y) as AccumulateRing walks it: terms.n
  // positions, of which ends[k] lie in the ring of class k for 1 <= k <
  // sizeClass (ends may be null). A ring cut by the level's edge is walked
  // into scratch, moving the codex's ring cursor, unless KeepEdgeRings kept
  // the layouts of its class.
  RingPairTerms Ring(CWork& codex, std::int32_t x, std::int32_t y, std::int32_t sizeClass, RingPositions& scratch,
                     std::int32_t* ends) const;
  // Part of building: walks once every layout a ring of sizeClass takes
  // where the level's edges cut it, so that Ring reads those rings from the
  // layouts, cursor left alone, in place of walking them (a layout depends
  // only on how near each edge the centre lies). Keeps none on a level too
  // small for one edge per side.
  void KeepEdgeRings(CWork& codex, std::int32_t sizeClass);

 private:
  std::int32_t level_, w_, h_;
  const std::uint8_t* orientation_;
  std::vector<std::int32_t> pairs_;
  RingPositions inside_{};  // every ring row, for rings that meet no edge

  EdgeRingLayouts edges_;  // of the class KeepEdgeRings was given
};

// AccumulateRing over the planes `pairs` was built from (unchanged since),
// from their pairs when the weights are narrow.
std::int32_t AccumulateRing(CWork& codex, SectorAccumulator& sectors, RingSum sum, const RingPairPlane& pairs,
                            std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t sizeClass,
                            const std::uint8_t* orientation, const std::uint8_t* strength);

}  // namespace wizard77
