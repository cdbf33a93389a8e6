/*
 * Gives each point up to one neighbour in each angular sector and packs the result into 32-bit
 * descriptors, with angles counted in 80 steps to the turn. FindVuntaSectorNeighbours unpacks
 * records into points and hands them to FindSectorNeighbours, which ranks the other points by
 * sector and distance. BuildRqFNeighborhood then reduces eight descriptors to one-byte codes and a
 * mask. Both steps rely on a descriptor of 0 meaning an empty sector.
 */
#include "rqf/Neighbourhoods.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "rqf/RqFFormat.h"
#include "rqf/VuntaRecords.h"

namespace rqf {

namespace {

constexpr int kEntries = 5;
constexpr int kEmptyDistance = 1000, kUsedDistance = 1001, kNoBest = 900;

struct Candidate {
  int index, distance, rel;
};

int Mod80(int d) { return ((d % 80) + 80) % 80; }

// Distance in single precision, rounded half up; false when 1000 or more
// (such a candidate is never inserted).
bool SectorDistance(const SectorPoint& a, const SectorPoint& b, int& distance) {
  const float dx = float(std::int64_t(b.x) - a.x), dy = float(std::int64_t(b.y) - a.y);
  const float d = std::sqrt(dx * dx + dy * dy) + 0.5f;
  if (!(d < float(kEmptyDistance))) return false;
  distance = int(d);
  return true;
}

}  // namespace

// The result runs from -39 to 40: 40 stays 40, while 41 becomes -39.
int Wrap80(int d) {
  const int m = Mod80(d);
  return m > 40 ? m - 80 : m;
}

// Bearing from i to j, with a ratio in place of the arctangent: dx = 100, dy = 50 gives (50 + 500)
// / 100 = 5. Just before a full turn it returns 80 rather than 0 (dx = 100, dy = -1), and
// coincident points give 81, so callers must reduce the result.
int QuantisedBearing(int xj, int yj, int xi, int yi) {
  const int dx = int(std::int16_t(xj)) - int(std::int16_t(xi)), dy = int(std::int16_t(yj)) - int(std::int16_t(yi));
  const int ax = std::abs(dx), ay = std::abs(dy);
  if (ax == 0 && ay == 0) return 81;
  const int v = ax >= ay ? (ax / 2 + 10 * ay) / ax : 20 - (ay / 2 + 10 * ax) / ay;
  if (dx >= 0) return dy >= 0 ? v : 80 - v;
  return dy < 0 ? 40 + v : 40 - v;
}

void FindSectorNeighbours(std::span<const SectorPoint> points, SectorLayout layout, std::uint32_t* descriptors,
                          std::uint16_t* indices) {
  const int s = layout.sectors;
  // One list of five per sector, nearest first. 79 / layout.width must stay below layout.sectors,
  // or a list would start past the table.
  std::vector<Candidate> table(std::size_t(s) * kEntries);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SectorPoint& me = points[i];
    std::uint32_t* out = descriptors + i * std::size_t(s);
    for (int e = 0; e < s * kEntries; ++e) table[std::size_t(e)] = {e, kEmptyDistance, 0};
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (j == i) continue;
      int d = 0;
      if (!SectorDistance(me, points[j], d)) continue;
      const int b = QuantisedBearing(points[j].x, points[j].y, me.x, me.y);
      const int rel = Mod80(Wrap80(me.t - b) + layout.offset);
      Candidate* list = &table[std::size_t(rel / layout.width) * kEntries];
      // Equal distances go behind those already listed, so the lower j stays ahead; a full list
      // drops its farthest entry.
      int at = 0;
      while (at < kEntries && list[at].distance <= d) ++at;
      if (at == kEntries) continue;
      for (int k = kEntries - 1; k > at; --k) list[k] = list[k - 1];
      list[at] = {int(j), d, rel};
    }
    for (int k = 0; k < s; ++k) out[k] = 0;
    if (indices)
      for (int k = 0; k < s; ++k) indices[i * std::size_t(s) + std::size_t(k)] = 255;
    int keptRel = 0;
    for (int round = 0; round < s; ++round) {
      Candidate best{-1, kNoBest, keptRel};
      for (const Candidate& c : table) {
        // More than 2 nearer wins outright. Within 2 in the same sector the larger rel wins, even
        // if farther: with width 10, distance 52 at rel 17 replaces distance 50 at rel 13.
        if (c.distance < best.distance - 2 ||
            (c.rel / layout.width == best.rel / layout.width && std::abs(c.distance - best.distance) <= 2 &&
             Wrap80(best.rel - c.rel) < 0))
          best = c;
      }
      if (best.distance == kNoBest) break;
      const int sector = best.rel / layout.width, position = best.rel % layout.width;
      // 1001 can neither beat nor tie with the opening 900, so a later round has to pick another
      // sector.
      for (int e = 0; e < kEntries; ++e) table[std::size_t(sector * kEntries + e)].distance = kUsedDistance;
      keptRel = position;
      const int g = Mod80(points[std::size_t(best.index)].t - me.t);
      // The constant bits keep a filled descriptor from being 0, even at distance 0.
      out[sector] = std::uint32_t(position) << 24 | std::uint32_t(g) << 16 | 0x0F00u |
                    std::uint32_t(best.distance < 255 ? best.distance : 255);
      if (indices) indices[i * std::size_t(s) + std::size_t(sector)] = std::uint16_t(best.index);
    }
  }
}

void FindVuntaSectorNeighbours(const std::uint8_t* records, int count, std::uint32_t* descriptors) {
  std::vector<SectorPoint> points(std::size_t(count > 0 ? count : 0));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::uint8_t* r = records + i * kVuntaMinutiaSize;
    // 180 steps of the byte make a full turn: 179 gives 28820 / 360 = 80, which the modulo brings
    // back to 0.
    points[i] = {ReadI32(r), ReadI32(r + 4), ((160 * r[kVuntaDirectionAt] + 180) / 360) % 80};
  }
  FindSectorNeighbours(points, kEightSectors, descriptors, nullptr);
}

void BuildRqFNeighborhood(const std::uint32_t descriptors[8], std::uint8_t codes[8], std::uint8_t& mask, bool probe) {
  mask = 0;
  for (int k = 0; k < 8; ++k) {
    const std::uint32_t d = descriptors[k];
    if (d == 0) {
      codes[k] = probe ? kProbeEmpty : kGalleryEmpty;
      continue;
    }
    mask = std::uint8_t(mask | 1 << k);
    int c = int(d & 255) / 13;
    // Distances from 143 up count as too far, though their mask bit is set; 104 to 142 share class
    // 7 below.
    if (c > 10) {
      codes[k] = probe ? kProbeTooFar : kGalleryTooFar;
      continue;
    }
    if (c > 7) c = 7;
    const int g = int(d >> 16 & 255), p = int(d >> 24 & 255);
    const int gClass = g < 27 ? 0 : g < 54 ? 1 : 2;
    const int pClass = p < 3 ? 0 : p < 7 ? 1 : 2;
    // Position 4, direction difference 30 and distance 40 give 1 << 5 | 1 << 3 | 3 = 43.
    codes[k] = std::uint8_t(pClass << 5 | gClass << 3 | c);
  }
}

}  // namespace rqf
