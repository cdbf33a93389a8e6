// The hand a slap's boxes show, on drawn boxes of a hand turned either way
// whose boxes lean off the fingers' own line, as a finder's boxes do when
// its rotation search lines up a gap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "slapsegm/FingerPlaces.h"

namespace {

using namespace Nuvx::Slap;

// One finger of an upright right hand: its box's centre and size (pixels, y downwards).
struct Finger {
  double x, y, width, height;
};

// Index to little: the little finger's tip far lower and its box smaller.
const Finger rightHandC[4] = {{0, 190, 180, 260}, {200, 130, 180, 260}, {400, 150, 180, 260}, {600, 280, 150, 220}};

// The hand turned by handDegrees about the origin (mirrored first for a
// left one), each box turned by boxDegrees about its own centre.
std::vector<PlacedBox> drawnHand(bool rightA, double handDegreesA, double boxDegreesA) {
  const double h = handDegreesA * std::numbers::pi / 180.0, b = boxDegreesA * std::numbers::pi / 180.0;
  std::vector<PlacedBox> boxes;
  for (const Finger& f : rightHandC) {
    const double fx = rightA ? f.x : -f.x;
    const double cx = std::cos(h) * fx - std::sin(h) * f.y, cy = std::sin(h) * fx + std::cos(h) * f.y;
    PlacedBox p{};
    // Corners top-left, top-right, bottom-left, bottom-right.
    const double u[4] = {-0.5, 0.5, -0.5, 0.5}, v[4] = {-0.5, -0.5, 0.5, 0.5};
    for (int k = 0; k < 4; ++k) {
      const double dx = u[k] * f.width, dy = v[k] * f.height;
      p.corners[2 * k] = int(std::lround(1000 + cx + std::cos(b) * dx - std::sin(b) * dy));
      p.corners[2 * k + 1] = int(std::lround(1000 + cy + std::sin(b) * dx + std::cos(b) * dy));
    }
    boxes.push_back(p);
  }
  return boxes;
}

// Measured across the hand's own line, both hands are told on every turn up
// to 45 degrees with boxes leaning up to 25 degrees off it. Measured across
// the boxes' own line, a steep hand with boxes leaning less than its
// fingers shows its index end lowest: the fault a turned left slap showed.
TEST(FingerPlaces, TheHandIsToldAcrossTheFingersOwnLine) {
  int wrongInTheBoxesFrame = 0;
  for (const bool right : {true, false})
    for (int hand = -45; hand <= 45; hand += 5)
      for (const int lean : {-25, -10, 0, 10, 25}) {
        const std::vector<PlacedBox> boxes = drawnHand(right, hand, hand + lean);
        SCOPED_TRACE(testing::Message() << (right ? "right" : "left") << " hand at " << hand << " boxes at "
                                        << hand + lean);
        EXPECT_EQ(HandOfBoxes(boxes.data(), 4, hand), right ? 1 : 2);
        wrongInTheBoxesFrame += HandOfBoxes(boxes.data(), 4, BoxesDegrees(boxes.data(), 4)) != (right ? 1 : 2);
      }
  EXPECT_GT(wrongInTheBoxesFrame, 0);
  std::printf("in the boxes' own frame: %d of 190 hands told wrong or not at all\n", wrongInTheBoxesFrame);
}

}  // namespace
