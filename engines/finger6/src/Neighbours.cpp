/*
 * Derives the geometry of a record's minutiae: a centre as a trimmed mean, each minutia's
 * direction, angle and radius about a centre the caller gives, and one near neighbour per sector
 * around each minutia. Directions count 80 steps to a full turn, and sums and differences are
 * brought back into one turn. RebuildNeighbours sorts the other minutiae into sector lists by
 * relative position, then empties those lists sector by sector, near candidates first.
 */
#include "finger6/Neighbours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "finger6/Directions.h"

namespace finger6 {
namespace {

// Rounds down below zero too, where plain division rounds towards zero: -7 by 2 gives -4. b must
// be positive.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Place {
  int index = -1;
  int distance = 1000;  // empty
  int position = 0;     // relative position 0..79
};

constexpr int kPlacesPerSector = 5;
constexpr int kInitialBest = 900;
constexpr int kTaken = 1001;

// The 5 nearest candidates of each sector, ascending distance; an equal
// distance keeps the earlier index first.
void Insert(std::array<Place, kPlacesPerSector>& list, const Place& p) {
  for (std::size_t at = 0; at < list.size(); ++at) {
    // An empty place counts as distance 1000, so a candidate that far away never enters; in a full
    // list the last place drops out.
    if (list[at].distance > p.distance) {
      std::move_backward(list.begin() + std::ptrdiff_t(at), list.end() - 1, list.end());
      list[at] = p;
      return;
    }
  }
}

int RoundedDistance(int dx, int dy) {
  return int(std::floor(std::sqrt(double(dx) * dx + double(dy) * dy) + 0.5));
}

}  // namespace

std::pair<int, int> MinutiaeCentre(std::span<const RecordMinutia> minutiae) {
  if (minutiae.empty()) return {255, 254};
  int minX = minutiae[0].x, maxX = minX, minY = minutiae[0].y, maxY = minY;
  for (const RecordMinutia& m : minutiae) {
    minX = std::min<int>(minX, m.x), maxX = std::max<int>(maxX, m.x);
    minY = std::min<int>(minY, m.y), maxY = std::max<int>(maxY, m.y);
  }
  // Cuts about 5 % off each side: an extent of 190 loses 10 at both ends. A lone minutia gives 0
  // and stays, but two at opposite ends are both cut, hence the check for n of 0.
  const int shrinkX = (maxX - minX + 10) * 5 / 100, shrinkY = (maxY - minY + 10) * 5 / 100;
  minX += shrinkX, maxX -= shrinkX, minY += shrinkY, maxY -= shrinkY;
  std::int64_t sumX = 0, sumY = 0, n = 0;
  for (const RecordMinutia& m : minutiae) {
    if (m.x < minX || m.x > maxX || m.y < minY || m.y > maxY) continue;
    sumX += m.x, sumY += m.y, ++n;
  }
  if (n == 0) return {255, 254};
  return {int(FloorDiv(sumX + n / 2, n)), int(FloorDiv(sumY + n / 2, n))};
}

void SplitDirection(int centreX, int centreY, int offset, int direction, RecordMinutia& m) {
  const int a = Direction80(centreX, centreY, m.x, m.y);
  int d = direction - a;
  // Brings the difference into -39..40 for directions within 0..79: 75 against 5 gives 70, stored
  // as -10.
  if (d >= 41) d -= 80;
  if (d < -39) d += 80;
  int pa = a + offset;
  if (pa > 79) pa -= 80;
  if (pa < 0) pa += 80;
  m.direction = std::int8_t(d);
  m.angle = std::uint8_t(pa);
  const float dx = float(m.x - centreX), dy = float(m.y - centreY);
  m.radius = std::uint16_t(int(std::sqrt(dx * dx + dy * dy) + 0.5f) / 2);
}

void RebuildNeighbours(MinutiaRecord& record, bool keepWords) {
  auto& ms = record.minutiae;
  const std::size_t n = std::min<std::size_t>(ms.size(), kMaxRecordMinutiae);
  std::vector<int> dir(n);
  for (std::size_t i = 0; i < n; ++i) dir[i] = MinutiaDirection(ms[i], record.offset);
  int lastPosition = 0;  // of the most recently chosen neighbour in this record
  for (std::size_t i = 0; i < n; ++i) {
    RecordMinutia& a = ms[i];
    if (!keepWords) a.words.fill(0);
    a.neighbours.fill(kNoNeighbour);
    std::array<std::array<Place, kPlacesPerSector>, kSectors> lists{};
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const RecordMinutia& b = ms[j];
      // The shift by 5 centres sector 0 on the minutia's own direction: a relative position of -4
      // becomes 1 and stays in sector 0.
      const int r = Mod80(Wrap80(dir[i] - Direction80(a.x, a.y, b.x, b.y)) + 5);
      Insert(lists[std::size_t(r / 10)], Place{int(j), RoundedDistance(b.x - a.x, b.y - a.y), r});
    }
    for (int round = 0; round < kSectors; ++round) {
      Place best{-1, kInitialBest, lastPosition % 10};
      const Place* chosen = nullptr;
      for (const auto& list : lists) {
        for (const Place& p : list) {
          // To win on distance a candidate must be at least 3 nearer; within 2 and in the same
          // sector, the higher position wins.
          const bool nearer = p.distance < best.distance - 2;
          const bool further = p.position / 10 == best.position / 10 && std::abs(p.distance - best.distance) <= 2 &&
                               Wrap80(best.position - p.position) < 0;
          if (nearer || further) best = p, chosen = &p;
        }
      }
      if (!chosen) break;
      const int s = best.position / 10;
      // Allows one neighbour per sector: 1001 lies so far beyond the starting 900 that later
      // rounds pass the whole list over.
      for (Place& p : lists[std::size_t(s)]) p.distance = kTaken;
      lastPosition = best.position;
      a.neighbours[std::size_t(s)] = std::uint8_t(best.index);
      if (!keepWords)
        a.words[std::size_t(s)] = NeighbourWord(std::min(best.distance, 255), 15,
                                                Mod80(Wrap80(dir[std::size_t(best.index)] - dir[i])), best.position - 10 * s);
    }
  }
}

}  // namespace finger6
