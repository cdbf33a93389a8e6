/*
 * Sums the ring of pixels around a centre into angular sectors, either by walking the ring or from
 * per-pixel products computed once for a plane. RingPairPlane holds those products and describes a
 * ring by offsets and angles, taken from a fixed table inside the image, a kept layout near an
 * edge, or a new walk. EdgeRingLayouts records the edge walks by distance to the borders. The
 * pair-based AccumulateRing passes these terms to the SectorAccumulator and falls back to the
 * walking one when they are declined. Each walk overwrites codex.ring, so a cursor set there
 * earlier is lost.
 */
#include "wizard77/RingSectors.h"

#include <algorithm>

namespace wizard77 {

void LoadAngleWeights(SectorAccumulator& sectors, const HistogramTables& tables) {
  // The curve covers -90 to 90 at indices 0 to 180, so d = -90 reads angle[0] and d = 90 reads
  // angle[180]. Both ends, -180 and 180, get 0, which meets the equality HaveResidueWeights asks
  // for.
  for (std::int32_t d = -180; d <= 180; ++d)
    sectors.SetWeight(d, d >= -90 && d <= 90 ? tables.angle[static_cast<std::size_t>(90 + d)] : 0);
}

void LoadCosineWeights(SectorAccumulator& sectors, const CWork& tables) {
  for (std::int32_t d = -180; d <= 180; ++d) sectors.SetWeight(d, tables.Cos64(d));
}

std::int32_t AccumulateRing(CWork& codex, SectorAccumulator& sectors, RingSum sum, std::int32_t level, std::int32_t x,
                            std::int32_t y, std::int32_t sizeClass, const std::uint8_t* orientation,
                            const std::uint8_t* strength) {
  sectors.Clear();
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * codex.LevelWidth(level) + x;
  const std::uint8_t centre = orientation[offset];
  std::int32_t visits = 0;
  // The ring cursor only reads through these pointers.
  codex.ring = {const_cast<std::uint8_t*>(orientation + offset),
                {const_cast<std::uint8_t*>(strength + offset), nullptr, nullptr, nullptr}, x, y, level};
  // The sums call walk with their own add function; further arguments are accepted and ignored.
  // Offsets are relative to the centre, hence offset + at.
  const auto walk = [&](auto&& add, auto&&...) {
    codex.VisitNeighbourRing(level, 1, sizeClass, [&](std::int32_t angle, std::int32_t, std::ptrdiff_t at) {
      add(angle, orientation[offset + at], strength[offset + at]);
      ++visits;
    });
  };
  if (sum == RingSum::AxisVectors) sectors.SumAxisVectors(centre, walk);
  else sectors.SumSectorVectors(centre, true, walk);
  return visits;
}

RingPairPlane::RingPairPlane(CWork& codex, const SectorAccumulator& sectors, std::int32_t level,
                             const std::uint8_t* orientation, const std::uint8_t* strength)
    : level_(level),
      w_(codex.LevelWidth(level)),
      h_(codex.LevelHeight(level)),
      orientation_(orientation),
      pairs_(kPairWords * static_cast<std::size_t>(codex.LevelPixels(level))) {
  // The size divided by kPairWords gives back the pixel count, so each pixel of the level gets one
  // pair at its own index.
  sectors.FillPairs(orientation, strength, pairs_.size() / kPairWords, pairs_.data());
  for (std::size_t row = 0; row < kRingRows.size(); ++row) {
    // Offsets depend on the level's width, so they are computed per plane: an end at dx = 1, dy =
    // 1 is w_ + 1 pixels on.
    inside_.offsets[row] = static_cast<std::ptrdiff_t>(kRingEnds[row].dy) * w_ + kRingEnds[row].dx;
    inside_.angles[row] = kRingRows[row].angle;
  }
}

// The returned terms only point into this plane, a kept layout or scratch, so these must outlive
// their use. The rows pointer stays null here; AddRingPairs fills it in. If ends is given, ends[k]
// for k from 1 to sizeClass - 1 receives the number of positions belonging to the smaller class k.
RingPairTerms RingPairPlane::Ring(CWork& codex, std::int32_t x, std::int32_t y, std::int32_t sizeClass,
                                  RingPositions& scratch, std::int32_t* ends) const {
  const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(y) * w_ + x;
  const std::int32_t reach = RingReachOf(sizeClass), size = RingSizeOf(sizeClass);
  RingPairTerms terms{pairs_.data() + kPairWords * centre, inside_.offsets.data(), inside_.angles.data(), nullptr, size};
  if (ends != nullptr)
    for (std::int32_t k = 1; k < sizeClass; ++k) ends[k] = RingSizeOf(k);
  // As the walk's own test: no position before a step lies on the edge.
  if (x > reach && y > reach && x + reach < w_ - 1 && y + reach < h_ - 1) return terms;
  // Near an edge part of the ring is missing. A layout kept for this level and class saves the
  // walk; for another class Find returns null and the walk below runs.
  if (const EdgeRingLayouts::Layout* kept = edges_.Find(level_, sizeClass, x, y)) {
    if (ends != nullptr)
      for (std::int32_t k = 1; k < sizeClass; ++k) ends[k] = kept->ends[static_cast<std::size_t>(k)];
    terms.offsets = kept->positions.offsets.data();
    terms.angles = kept->positions.angles.data();
    terms.n = kept->n;
    return terms;
  }
  terms.n = EdgeRingLayouts::Walk(codex, level_, sizeClass, orientation_ + centre, x, y, scratch, ends);
  terms.offsets = scratch.offsets.data();
  terms.angles = scratch.angles.data();
  return terms;
}

// Replaces the layouts kept before, so one size class is served at a time. Ring still answers the
// other classes by walking.
void RingPairPlane::KeepEdgeRings(CWork& codex, std::int32_t sizeClass) {
  edges_ = EdgeRingLayouts(codex, level_, sizeClass, orientation_);
}

EdgeRingLayouts::EdgeRingLayouts(CWork& codex, std::int32_t level, std::int32_t sizeClass, const std::uint8_t* plane)
    : w_(codex.LevelWidth(level)), h_(codex.LevelHeight(level)), bound_(RingReachOf(sizeClass) + 1) {
  // Below 2 bound a coordinate could be near both edges at once.
  if (w_ < 2 * bound_ || h_ < 2 * bound_) return;
  level_ = level;
  sizeClass_ = sizeClass;
  // One key for each of the bound_ coordinates at either edge, plus one shared by all coordinates
  // between them.
  const std::int32_t keys = 2 * bound_ + 1;
  // A coordinate of each key: itself up to the bound, else the far edge's.
  const auto at = [&](std::int32_t key, std::int32_t extent) {
    // Inverse of Key. With bound_ 3 and extent 100, key 4 gives 99 - (6 - 4) = 97, and Key(97) has
    // far = 2 and gives 6 - 2 = 4.
    return key <= bound_ ? key : extent - 1 - (2 * bound_ - key);
  };
  layouts_.resize(static_cast<std::size_t>(keys * keys));
  for (std::int32_t ky = 0; ky < keys; ++ky)
    for (std::int32_t kx = 0; kx < keys; ++kx) {
      Layout& kept = layouts_[static_cast<std::size_t>(ky * keys + kx)];
      const std::int32_t x = at(kx, w_), y = at(ky, h_);
      kept.ends = {};
      kept.n = Walk(codex, level, sizeClass, plane + static_cast<std::ptrdiff_t>(y) * w_ + x, x, y, kept.positions,
                    kept.ends.data());
    }
}

const EdgeRingLayouts::Layout* EdgeRingLayouts::Find(std::int32_t level, std::int32_t sizeClass, std::int32_t x,
                                                     std::int32_t y) const {
  if (level != level_ || sizeClass != sizeClass_) return nullptr;
  // The index must be formed as in the constructor: the row key times the number of keys, plus the
  // column key.
  return &layouts_[static_cast<std::size_t>(Key(y, h_) * (2 * bound_ + 1) + Key(x, w_))];
}

// Records the offset and angle of each visited position and returns their number. A smaller class
// is a prefix of the same walk, so its end is just the count reached when the walk passes its last
// row.
std::int32_t EdgeRingLayouts::Walk(CWork& codex, std::int32_t level, std::int32_t sizeClass,
                                   const std::uint8_t* centre, std::int32_t x, std::int32_t y,
                                   RingPositions& positions, std::int32_t* ends) {
  std::int32_t n = 0, next = 1;  // the next class whose end is still open
  const auto close = [&](std::int32_t row) {
    for (; next < sizeClass && row >= RingSizeOf(next); ++next)
      if (ends != nullptr) ends[next] = n;
  };
  codex.ring = {const_cast<std::uint8_t*>(centre), {}, x, y, level};
  codex.VisitNeighbourRing(level, 1, sizeClass, [&](std::int32_t angle, std::int32_t row, std::ptrdiff_t at) {
    // Closing comes before the position is stored, because the row that equals RingSizeOf(next)
    // already belongs to the larger class.
    close(row);
    positions.offsets[static_cast<std::size_t>(n)] = at;
    positions.angles[static_cast<std::size_t>(n++)] = angle;
  });
  // The last rows may lie outside the image and bring no callback, so classes still open are
  // closed here with the final count.
  close(RingSizeOf(sizeClass));
  return n;
}

std::int32_t EdgeRingLayouts::Key(std::int32_t coordinate, std::int32_t extent) const {
  if (coordinate < bound_) return coordinate;
  const std::int32_t far = extent - 1 - coordinate;
  // Far-edge coordinates count down from 2 * bound_ at the last pixel; everything between the
  // edges shares the key bound_.
  return far < bound_ ? 2 * bound_ - far : bound_;
}

// The plane must have been built for this level and these same orientation and strength planes, as
// the centre is read through the arguments but the neighbours through the pairs.
std::int32_t AccumulateRing(CWork& codex, SectorAccumulator& sectors, RingSum sum, const RingPairPlane& pairs,
                            std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t sizeClass,
                            const std::uint8_t* orientation, const std::uint8_t* strength) {
  RingPositions scratch;
  const RingPairTerms terms = pairs.Ring(codex, x, y, sizeClass, scratch, nullptr);
  const std::uint8_t centre = orientation[static_cast<std::ptrdiff_t>(y) * codex.LevelWidth(level) + x];
  sectors.Clear();
  const bool added = sum == RingSum::AxisVectors ? sectors.AddAxisRingPairs(centre, terms, 0, terms.n)
                                                 : sectors.AddRingPairs(centre, terms, 0, terms.n);
  // A declined call has added nothing yet, so the walking version can start afresh and return its
  // own count.
  return added ? terms.n : AccumulateRing(codex, sectors, sum, level, x, y, sizeClass, orientation, strength);
}

}  // namespace wizard77
