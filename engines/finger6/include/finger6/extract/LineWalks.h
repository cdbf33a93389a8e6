// Straight walks of a cursor over one level: a Bresenham line of a given
// angle and length with a per-step test, the label searches built on it and
// the skeleton line that marks its pixels.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "finger6/extract/Codex.h"
#include "finger6/extract/Walks.h"

namespace finger6 {

// Ends of a line of radius r (0..254) at a whole-degree angle: 13-bit
// rounded r cos a and r sin a.
void RadiusOffsets(int r, std::int32_t angle, int& dx, int& dy);

// Bresenham walk of max(|dx|, |dy|) steps from the cursor, which moves with
// it: a step leaving the level ends the walk untested; otherwise test(step)
// (0, 1, ...) non-zero ends it. Returns the step index reached.
template <class Test>
int BresenhamWalk(const Level& g, Cursor& c, int dx, int dy, Test&& test) {
  const int ax = std::abs(dx), ay = std::abs(dy);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = ax >= ay;
  const int major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
  int err = major / 2;
  int step = 0;
  for (; step < major; ++step) {
    if (xMajor) c.x += sx; else c.y += sy;
    err -= minor;
    if (err < 0) {
      if (xMajor) c.y += sy; else c.x += sx;
      err += major;
    }
    if (c.x < 0 || c.y < 0 || c.x >= g.width || c.y >= g.height) {
      break;
    }
    if (test(step) != 0) {
      break;
    }
  }
  return step;
}

template <class Test>
int LineWalk(const Codex& codex, int level, Cursor& c, std::int32_t angle, int length, Test&& test) {
  int dx = 0, dy = 0;
  RadiusOffsets(length, angle, dx, dy);
  return BresenhamWalk(codex.level(level), c, dx, dy, test);
}

// Searches along a line of a level's byte image; true when found, with the
// cursor where it was found in `found`.
// Label 7 through 20..23 and 128; label 1 through 128; LineTest: a 255.
bool LineToLabel7(const Codex& codex, int level, const std::uint8_t* image, Cursor c, std::int32_t angle,
                  int length, Cursor& found);
bool LineToLabel1(const Codex& codex, int level, const std::uint8_t* image, Cursor c, std::int32_t angle,
                  int length, Cursor& found);
bool LineTest(const Codex& codex, int level, const std::uint8_t* image, Cursor c, std::int32_t angle, int length);

// Marks the level-0 line from c to (x, y) in a skeleton image: a pixel of 255
// ends it; elsewhere the mask of the neighbours below 8 may set the pixel to
// 7 and one axial neighbour to 128.
void DrawSkeletonLine(const Codex& codex, std::uint8_t* image, Cursor c, int x, int y);
// The line-marking table: 0, 1, 2, 34, 66 or 98 for a neighbour mask.
int LineMarkEntry(int mask);

}  // namespace finger6
