// Walks of a trace cursor over one level's byte image that follow bright
// ridges or dark valleys, and the two-cursor responses built on them; the
// eight-sector orientation summary around a pixel and the choice among the
// four per-direction estimates.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "finger6/extract/Codex.h"
#include "finger7/AngleRoot.h"

namespace finger6 {

struct Cursor {
  int x = 0, y = 0;
};

class RidgeWalker {
 public:
  // plain: every step tests the border (the form the fast walks must equal).
  RidgeWalker(const Codex& codex, int level, const std::uint8_t* image, bool plain = false);

  Cursor trace, second;
  // Up to n steps along d; with the run rule the first pixel past a run of
  // bright (dark) pixels ends the walk. 1 when the final pixel is bright
  // (above 127) or dark (below 127).
  int BrightWalk(int d, int n, bool stopAfterRun);
  int DarkWalk(int d, int n, bool stopAfterRun);
  // Both cursors step together; 2 min(s1, s2) when both sums are positive.
  int BrightResponse(int d, int n, bool stopAfterRun);
  int DarkResponse(int d, int n, bool stopAfterRun);
  // Where BrightWalk and DarkWalk of n steps without the run rule end from
  // start along d and along d + 4: {bright d, dark d, bright d + 4, dark
  // d + 4}. The trace is left at start.
  std::array<Cursor, 4> OppositeWalks(Cursor start, int d, int n);
  // Where BrightWalk and DarkWalk of n steps with the run rule end from
  // starts[0] and starts[1] along d and from starts[2] and starts[3] along
  // e. The trace is left as it was.
  std::array<Cursor, 4> RunWalks(const std::array<Cursor, 4>& starts, int d, int e, int n);
  // DarkResponse, BrightResponse (along d), DarkResponse, BrightResponse
  // (along e) of n steps with the run rule, the trace from starts[k] and the
  // second cursor from seconds[k]; ends[k] is where each trace ends. The
  // cursors are left as after the last one.
  std::array<int, 4> RunResponses(const std::array<Cursor, 4>& starts, const std::array<Cursor, 4>& seconds, int d,
                                  int e, int n, std::array<Cursor, 4>& ends);

 private:
  // Offsets of the three steps open along d: straight on, turned +45 and
  // -45 degrees.
  struct Fan {
    std::array<int, 3> offset;
  };
  int At(const Cursor& c) const { return image_[c.y * width_ + c.x]; }
  bool OnBorder(const Cursor& c) const { return c.x < 1 || c.x >= width_ - 1 || c.y < 1 || c.y >= height_ - 1; }
  // Steps that may be taken from c without a border test: those from
  // positions at most Margin(c) steps away (none when negative).
  int Margin(const Cursor& c) const {
    return std::min(std::min(c.x - 1, width_ - 2 - c.x), std::min(c.y - 1, height_ - 2 - c.y));
  }
  Fan FanOf(int d) const;
  // The cursor of a pixel address of the image.
  Cursor CursorAt(const std::uint8_t* here) const;
  // The step the tests pick from the trace cursor (-1: refused).
  int ChooseStep(int d, bool bright) const;
  void Move(Cursor& c, int d) const;
  int PlainWalk(int d, int n, bool stopAfterRun, bool bright);
  int PlainResponse(int d, int n, bool stopAfterRun, bool bright);
  // The trace's n steps along d in stretches that stay off the border, a
  // follower (or none) keeping its place beside it; visit(pixel) after each
  // step, true to stop there.
  template <bool kBright, class Visit>
  void WalkStretches(int d, int n, Cursor* follower, Visit visit);
  template <bool kBright>
  int Walk(int d, int n, bool stopAfterRun);
  template <bool kBright>
  int Response(int d, int n, bool stopAfterRun);

  const Level& level_;
  const std::uint8_t* image_;
  int width_, height_;
  bool plain_;
};

// Orientations (0..179) of the eight sectors around (x, y) of a level: sector
// k weighs each ring position by 64 cos of its angle from the pixel's
// orientation + 45 k; a sector no position weighs keeps the pixel's own.
struct SectorSums {
  std::array<std::int32_t, 8> x{}, y{}, w{}, o{};
};
SectorSums SectorOrientations(const Codex& codex, int level, int sizeClass, int x, int y,
                              const std::uint8_t* orientation, const std::uint8_t* strength);

// Among four (angle, response) estimates, the first with the largest
// positive response x cos^2 of its deviation from o; -1 when none.
int BestDirectionEstimate(std::int32_t o, const std::array<std::int32_t, 4>& angles,
                          const std::array<std::int32_t, 4>& responses);

// On the level border the value one step inward, else the pixel's own.
std::uint8_t InwardNeighbourValue(const std::uint8_t* image, int width, int height, int x, int y);

// Engine 7's routines, built into this engine as they are.
inline std::int32_t VectorDirection(std::int32_t dx, std::int32_t dy) { return finger7::AngleOfVector(dx, dy); }
inline std::int32_t IntegerSqrt(std::int32_t v) { return finger7::IntSqrt(v); }

}  // namespace finger6
