/*
 * Walks straight lines from the codex's ring cursor and runs a small action at each step: a
 * caller's callback, collecting positions, or relabelling pixels. Lines are given by angle and
 * length or by a target pixel, and both forms end in WalkWith with a pixel offset. The probe
 * methods inspect the label under the cursor and report through hit and hitPoint. Callers must
 * therefore place the cursor before starting a line.
 */
#include "wizard77/LineTracer.h"

#include <cstdlib>
#include <string>

#include "wizard77/Angles.h"

namespace wizard77 {
namespace {

// Relabel actions by the mask of neighbours with labels below 8: 1 marks the
// pixel, 2 also erases neighbour (value >> 4); 0 does nothing.
struct RelabelTable {
  std::uint8_t action[256]{};
  std::uint8_t erased[256]{};
  RelabelTable() {
    for (int m : {0, 1, 2, 4, 8, 9, 10, 16, 17, 18, 32, 33, 34, 36, 40, 64, 66, 68, 72, 128, 130, 132, 136, 144, 160})
      action[m] = 1;
    const int groups[4][8] = {{3, 11, 19, 35, 129, 137, 145, 161},
                              {6, 12, 38, 44, 70, 76, 134, 140},
                              {24, 25, 26, 48, 49, 50, 152, 176},
                              {96, 98, 100, 104, 192, 194, 196, 200}};
    for (int g = 0; g < 4; ++g)
      for (int m : groups[g]) {
        // The neighbour to erase is 0, 2, 4 or 6 and its bit is set in each mask of its group.
        // Mask 3, neighbours 0 and 1, erases neighbour 0.
        action[m] = 2;
        erased[m] = static_cast<std::uint8_t>(2 * g);
      }
  }
};

const RelabelTable& Relabels() {
  // Built once on first use; the language makes this initialisation thread-safe.
  static const RelabelTable table;
  return table;
}

}  // namespace

void LineTracer::CheckLevel(std::int32_t level) {
  if (level < 0 || level >= kLevels) codex_.Fail(kStageFault, "line on level " + std::to_string(level));
}

std::pair<std::int32_t, std::int32_t> LineTracer::LineEnd(std::int32_t angle, std::int32_t length) {
  // The length indexes the radial tables, so it is checked before the lookup.
  if (length < 0 || length >= kRadii) codex_.Fail(kStageFault, "line length " + std::to_string(length) + " outside 0..254");
  const std::int32_t a = NormaliseAngle360(angle);
  return {codex_.RadialX(length, a), codex_.RadialY(length, a)};
}

std::int32_t LineTracer::TraceLine(std::int32_t angle, std::int32_t length, std::int32_t level,
                                   const StepCallback& callback) {
  const auto [dx, dy] = LineEnd(angle, length);
  // An empty callback acts as one that returns 0 at each step.
  auto call = [&](std::int32_t counter) { return callback ? callback(counter) : 0; };
  return WalkWith(dx, dy, level, true, call);
}

std::int32_t LineTracer::CollectLine(std::int32_t angle, std::int32_t length, std::int32_t level,
                                     std::vector<LinePosition>& out) {
  const auto [dx, dy] = LineEnd(angle, length);
  out.clear();
  auto collect = [&](std::int32_t) {
    out.push_back({codex_.ring.x, codex_.ring.y, codex_.ring.pointer});
    return 0;
  };
  const std::int32_t steps = WalkWith(dx, dy, level, false, collect);
  // A blank entry closes the list, so the list is longer than the positions collected, and
  // CollectLinePointers copies the pointer of that entry too.
  out.push_back({});
  return steps;
}

void LineTracer::CollectLinePointers(std::int32_t angle, std::vector<std::uint8_t*>& out) {
  std::vector<LinePosition> positions;
  CollectLine(angle, 8, 0, positions);
  out.clear();
  for (const LinePosition& p : positions) out.push_back(p.pointer);
}

std::int32_t LineTracer::RelabelLine(std::int32_t targetX, std::int32_t targetY) {
  // The start pixel is handled before the walk. If it is labelled 255, no line is drawn and the
  // result is 0.
  if (RelabelPixel(0) != 0) return 0;
  auto relabel = [this](std::int32_t step) { return RelabelPixel(step); };
  return WalkWith(targetX - codex_.ring.x, targetY - codex_.ring.y, 0, true, relabel);
}

// Ends with a hit on label 7, passes over 20 to 23 and 128, and ends without a hit on anything
// else. The probes set hit but do not clear it.
std::int32_t LineTracer::ProbeHit(std::int32_t) {
  const std::uint8_t label = *codex_.ring.pointer;
  if (label == 7) {
    hitPoint = codex_.ring;
    hit = true;
    return 1;
  }
  return (label >= 20 && label <= 23) || label == 128 ? 0 : 1;
}

std::int32_t LineTracer::ProbeEnding(std::int32_t) {
  const std::uint8_t label = *codex_.ring.pointer;
  if (label == 1) {
    hitPoint = codex_.ring;
    hit = true;
    return 1;
  }
  return label == 128 ? 0 : 1;
}

// Records the hit alone; hitPoint keeps its earlier value.
std::int32_t LineTracer::ProbeOutside(std::int32_t) {
  if (*codex_.ring.pointer != 255) return 0;
  hit = true;
  return 1;
}

// Marks the pixel under the cursor as line, depending on which neighbours already are. A pixel
// marked 7 counts as line for the next pixels, while one erased to 128 does not.
std::int32_t LineTracer::RelabelPixel(std::int32_t) {
  PixelCursor& cursor = codex_.ring;
  std::uint8_t* p = cursor.pointer;
  if (*p == 255) return 1;
  const std::int32_t width = codex_.LevelWidth(0), height = codex_.LevelHeight(0);
  std::int32_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    const NeighbourStep& step = codex_.Step(0, k);
    const std::int32_t nx = cursor.x + step.dx, ny = cursor.y + step.dy;
    if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;  // outside counts as no line
    if (p[step.offset] < 8) mask |= 1 << k;
  }
  const RelabelTable& table = Relabels();
  if (table.action[mask] >= 1) *p = 7;
  // The erased neighbour lies inside the image, because its mask bit is set only after the bounds
  // test above.
  if (table.action[mask] == 2) p[codex_.Step(0, table.erased[mask]).offset] = 128;
  return 0;
}

}  // namespace wizard77
