// Seeded synthetic minutia sets for the matcher tests: random minutiae kept
// apart, a second impression of them (rotated, shifted, some dropped, some
// added) and the set records built from them as the extractor's sets are.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "finger7/MinutiaSet.h"

namespace finger7::testing {

// Positions are doubles but hold whole numbers: RandomMinutia draws integers and OtherImpression
// rounds, so the cast to 16 bits in ToSet loses nothing.
struct Minutia {
  double x, y;
  int direction;  // code 0..79
  bool ending;
  int quality;
};

// The 80 codes of 4.5 degrees make a full turn; code 20 is 90 degrees.
inline double CodeRadians(double code) { return code * 4.5 * std::acos(-1.0) / 180; }

// A distance of exactly gap is allowed, and an empty set accepts any point.
inline bool FarFromAll(const std::vector<Minutia>& set, double x, double y, double gap) {
  for (const Minutia& m : set)
    if (std::hypot(m.x - x, m.y - y) < gap) return false;
  return true;
}

// Braces evaluate their items left to right, so the draws come in a fixed order and a seed repeats
// the same minutia.
inline Minutia RandomMinutia(std::mt19937& rng) {
  std::uniform_int_distribution<int> pos(40, 460), dir(0, 79), quality(30, 80), coin(0, 1);
  return {double(pos(rng)), double(pos(rng)), dir(rng), coin(rng) == 1, quality(rng)};
}

// Draws again until count points lie 14 pixels apart, so a count too large for the 40 to 460
// square would not end.
inline std::vector<Minutia> RandomMinutiae(std::mt19937& rng, int count) {
  std::vector<Minutia> out;
  while (int(out.size()) < count) {
    const Minutia m = RandomMinutia(rng);
    if (FarFromAll(out, m.x, m.y, 14)) out.push_back(m);
  }
  return out;
}

// Rotated by `codes` about (250, 250), shifted, a tenth dropped and a tenth added.
inline std::vector<Minutia> OtherImpression(const std::vector<Minutia>& in, std::mt19937& rng, int codes, int dx,
                                            int dy) {
  const double c = std::cos(CodeRadians(codes)), s = std::sin(CodeRadians(codes));
  std::vector<Minutia> out;
  std::vector<std::size_t> order(in.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), rng);
  // Integer division: 45 minutiae lose 4, and fewer than 10 lose none.
  const std::size_t drop = in.size() / 10;
  for (std::size_t k = drop; k < order.size(); ++k) {
    const Minutia& m = in[order[k]];
    const double x = m.x - 250, y = m.y - 250;
    out.push_back({std::round(250 + c * x - s * y + dx), std::round(250 + s * x + c * y + dy),
                   ((m.direction + codes) % 80 + 80) % 80, m.ending, m.quality});
  }
  // Undoes the shuffle by ordering on y, then x. The minutiae added below stay at the end, outside
  // this order.
  std::sort(out.begin(), out.end(), [](const Minutia& a, const Minutia& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
  // Counts accepted points only. Each goes through the same turn and shift as the kept ones, so it
  // lands in the moved print's area.
  for (std::size_t added = 0; added < in.size() / 10;) {
    Minutia m = RandomMinutia(rng);
    const double x = m.x - 250, y = m.y - 250;
    m.x = std::round(250 + c * x - s * y + dx), m.y = std::round(250 + s * x + c * y + dy);
    if (FarFromAll(out, m.x, m.y, 14)) out.push_back(m), ++added;
  }
  return out;
}

inline MinutiaSet ToSet(const std::vector<Minutia>& minutiae) {
  MinutiaSet set;
  for (const Minutia& m : minutiae) {
    SetEntry e;
    e.x = std::int16_t(m.x);
    e.y = std::int16_t(m.y);
    e.type = m.ending ? kRidgeEndingType : kBifurcationType;
    e.quality = std::uint8_t(m.quality);
    set.entries.push_back(e);
  }
  const auto [cx, cy] = EstimateCentre(set.entries);
  set.centreX = cx, set.centreY = cy;
  // Needs a second pass, because the centre depends on all entries; entry k is still minutia k.
  for (std::size_t k = 0; k < minutiae.size(); ++k) PlaceRelativeToCentre(set.entries[k], cx, cy, 0, minutiae[k].direction);
  BuildSectorNeighbours(set);
  return set;
}

inline std::vector<std::uint8_t> Record(const std::vector<Minutia>& minutiae) { return WriteMinutiaSet(ToSet(minutiae)); }

}  // namespace finger7::testing
