/*
 * Counts the ridges between two points by walking the level 0 label plane from one to the other,
 * and packs the counts of both directions into a short code. CountRidgesBetween keeps the walk's
 * position in codex.ring, which a new walk overwrites, and yields -1 when it gets no count.
 * RidgeCountCode reconciles the two directions, and BuildRidgeCountSection writes the codes in
 * pair order and stores the bytes in the codex.
 */
#include "wizard77/RidgeCounts.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "finger7/AngleRoot.h"
#include "finger7/BitStream.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/PatternClass.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/SteeredWalker.h"

namespace wizard77 {

namespace {

constexpr std::uint8_t kOutsideLabel = 255;

struct Heading {
  std::int32_t direction, distance;
};

Heading HeadingTo(const PixelCursor& cursor, std::int32_t targetX, std::int32_t targetY) {
  const std::int64_t dx = targetX - cursor.x, dy = targetY - cursor.y;
  // The squares are summed in 64 bits and capped, so a distant target cannot overflow the 32-bit
  // argument of the root.
  const auto squared = static_cast<std::int32_t>(std::min<std::int64_t>(dx * dx + dy * dy, INT32_MAX));
  return {AngleOctant(finger7::AngleOfVector(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy))),
          finger7::IntSqrt(squared)};
}

}  // namespace

std::int32_t CountRidgesBetween(Codex& codex, std::int32_t x, std::int32_t y, std::int32_t targetX,
                                std::int32_t targetY) {
  std::uint8_t* labels = codex.FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  if (labels == nullptr) codex.Fail(kMissingPlane, "ridge counts need plane 4 at level 0");
  const std::int32_t w = codex.LevelWidth(0), h = codex.LevelHeight(0);
  auto inside = [&](std::int32_t px, std::int32_t py) { return px >= 0 && py >= 0 && px < w && py < h; };
  if (!inside(x, y) || !inside(targetX, targetY)) return -1;
  codex.ring = PixelCursor{labels + y * w + x, {}, x, y, 0};
  if (*codex.ring.pointer == kOutsideLabel) return -1;
  SteeredWalker walker(codex);
  Heading heading = HeadingTo(codex.ring, targetX, targetY);
  // Every steered step brings the walk at least 0.38 px nearer.
  const std::int64_t stepLimit = 3 * std::int64_t{heading.distance} + 8;
  // The state comes from the start label, so a ridge already underfoot is not counted as entered.
  bool onRidge = *codex.ring.pointer < 8;
  std::int32_t crossings = 0;
  for (std::int64_t steps = 0; steps <= stepLimit; ++steps) {
    const std::uint8_t label = *codex.ring.pointer;
    if (label == kOutsideLabel) return -1;
    // Only the change from off a ridge to on it counts, so a ridge several pixels wide counts
    // once.
    if (label < 8) {
      if (!onRidge) ++crossings;
      onRidge = true;
    } else {
      onRidge = false;
    }
    // A walk that starts and ends on one line crossed none.
    if (heading.distance == 0) return onRidge ? std::max(0, crossings - 1) : crossings;
    walker.SetProbes(heading.direction);
    // The target is now a neighbour, diagonals included, so the step goes straight to it;
    // following the minimum could lead past it.
    if (heading.distance == 1) walker.StepDirection(heading.direction);
    else if (walker.StepTowardMinimum(heading.direction) == 0) return -1;
    heading = HeadingTo(codex.ring, targetX, targetY);
  }
  return -1;
}

std::int32_t RidgeCountCode(std::int32_t f, std::int32_t m) {
  if (f < 0 && m < 0) return -1;
  if (f < 0 || m < 0) {
    const std::int32_t one = std::max(f, m);
    // Counts above 31 do not fit the code's five count bits.
    return one > kLargestRidgeCount ? -1 : 4 * one + 3;
  }
  // Counts 3 and 6 give o = 4 and spread 1, hence code 17. Counts 2 and 9 still pass with spread
  // 3, but 2 and 10 give spread 4 and no code.
  const std::int32_t o = (f + m) / 2;
  const std::int32_t spread = std::min(std::abs(f - o), std::abs(m - o));
  if (o > kLargestRidgeCount || spread > 3) return -1;
  // The low two bits are thus 1 to 3, which leaves two zero bits free to mean a pair without a
  // count.
  return 4 * o + std::max(spread, 1);
}

std::int32_t BuildRidgeCountSection(Codex& codex) {
  finger7::BitWriter writer;
  const auto& list = codex.integrals;
  for (std::size_t a = 0; a < list.size(); ++a)
    for (std::size_t b = a + 1; b < list.size(); ++b) {
      // A skipped pair writes no bits at all, so a reader has to skip the same pairs to stay in
      // step.
      if (list[a].b[kKindByte] == kReferenceKind || list[b].b[kKindByte] == kReferenceKind) continue;
      const std::int32_t f = CountRidgesBetween(codex, list[b].x, list[b].y, list[a].x, list[a].y);
      const std::int32_t m = CountRidgesBetween(codex, list[a].x, list[a].y, list[b].x, list[b].y);
      const std::int32_t code = RidgeCountCode(f, m);
      if (code < 0) writer.PutBits(0, 2);
      else writer.PutBits(static_cast<std::uint32_t>(code), 7);
    }
  const auto length = static_cast<std::int32_t>(writer.ByteCount());
  writer.Bytes().resize(static_cast<std::size_t>(length));
  codex.sections[kRidgeCountSection] = writer.Bytes();
  codex.sectionLengths[kRidgeCountSection] = length;
  return length;
}

}  // namespace wizard77
