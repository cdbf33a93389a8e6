// Singular point location on synthetic orientation fields: a loop core, a
// core with a delta, a whorl, a lone delta and a constant field; masks and
// ROIs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "imaging-toolkit/SingularPoint.h"

namespace {

using namespace Nuvx;

constexpr double piC = 3.14159265358979323846;

// Orientation bytes (degrees 0..179) of angle(x, y) in radians.
void fillField(ImageT<uchar>& field, int wA, int hA, const std::function<double(double, double)>& angleA) {
  field.create(wA, hA);
  for (int y = 0; y < hA; ++y)
    for (int x = 0; x < wA; ++x) {
      // fmod keeps the sign of its first operand, so a negative angle comes out between -180 and 0
      // and is lifted by 180 on the next line: -30 becomes 150. The final % 180 catches a tiny
      // negative that rounds up to exactly 180.
      double degrees = std::fmod(angleA(x, y) * 180.0 / piC, 180.0);
      if (degrees < 0.0) degrees += 180.0;
      *field.pixelAddress(x, y) = uchar(int(degrees) % 180);
    }
}

// The tests pass centres at half pixels, so no pixel falls on the centre itself, where the angle
// has no meaning.
double polar(double xA, double yA, double cxA, double cyA) { return std::atan2(yA - cyA, xA - cxA); }

struct Outcome {
  int x = -1, y = -1;
  int positives = 0;
  float maxIndex = 0.0f, minIndex = 0.0f;
  bool atPositive = false;
};

// Runs the locator and the index map separately on the same field and mask, then reads the map at
// the located pixel, so the two are checked against each other. The extremes start at 0: a map
// without positive values reports maxIndex 0.
Outcome locate(ImageT<uchar>& fieldA, const ImageT<uchar>& maskA) {
  Outcome outcome;
  EXPECT_EQ(locateSingularPoint(maskA, fieldA, outcome.x, outcome.y), 1);
  ImageT<float> index;
  EXPECT_TRUE(poincareIndexMap(maskA, fieldA, index));
  for (int i = 0; i < index.count(); ++i) {
    outcome.positives += index.data()[i] > 0.5f;  // about +1 (or +2); rounding leaves tiny values elsewhere
    outcome.maxIndex = std::max(outcome.maxIndex, index.data()[i]);
    outcome.minIndex = std::min(outcome.minIndex, index.data()[i]);
  }
  outcome.atPositive = *index.pixelAddress(outcome.x, outcome.y) > 0.5f;
  return outcome;
}

TEST(SingularPoint, CoreDeltaAndWhorlFields) {
  const int w = 48, h = 40;
  ImageT<uchar> mask(w, h, uchar(255));
  struct Case {
    std::string name;
    std::function<double(double, double)> angle;
    bool hasPositive;
  };
  // One turn around a centre adds 360 degrees to the polar angle. Half of it adds 180, one index
  // unit; the whole angle adds two, and the minus sign gives a delta its negative index. Where
  // atan2 jumps by 360, the half angle jumps by 180, which is the same orientation, so the cut
  // leaves no false point.
  const std::vector<Case> cases = {
      {"loop core", [](double x, double y) { return 0.5 * polar(x, y, 20.5, 17.5); }, true},
      {"core and delta", [](double x, double y) { return 0.5 * polar(x, y, 14.5, 12.5) - 0.5 * polar(x, y, 32.5, 27.5); }, true},
      {"whorl", [](double x, double y) { return polar(x, y, 23.5, 19.5) + piC / 2; }, true},
      {"lone delta", [](double x, double y) { return -0.5 * polar(x, y, 25.5, 20.5); }, false},
  };
  for (const Case& c : cases) {
    ImageT<uchar> field;
    fillField(field, w, h, c.angle);
    const Outcome outcome = locate(field, mask);
    if (c.hasPositive) {
      EXPECT_GT(outcome.maxIndex, 0.9f) << c.name;
      EXPECT_TRUE(outcome.atPositive) << c.name << " at " << outcome.x << "," << outcome.y;
      EXPECT_LT(outcome.positives, 30) << c.name << ": the index is positive only next to the point";
    } else {
      // A delta turns the other way, so it must show only in the minimum.
      EXPECT_EQ(outcome.positives, 0) << c.name;
      EXPECT_LT(outcome.minIndex, -0.9f) << c.name;
    }
  }
  // The core lies among the pixels next to its centre.
  ImageT<uchar> loop;
  fillField(loop, w, h, cases[0].angle);
  const Outcome core = locate(loop, mask);
  // A tolerance of 2 admits columns 19 to 22, and rows 16 to 19 below.
  EXPECT_NEAR(core.x, 20.5, 2.0);
  EXPECT_NEAR(core.y, 17.5, 2.0);
}

TEST(SingularPoint, ConstantFieldAndEmptyMask) {
  ImageT<uchar> constant(30, 20, uchar(45)), mask(30, 20, uchar(1));
  constant.setRoi(3, 2, 25, 17);
  // The index map starts filled with 9 so that pixels left alone can be told from zeros that were
  // written.
  ImageT<float> curl, index(30, 20, 9.0f);
  ASSERT_TRUE(orientationCurlMap(mask, constant, curl));
  ASSERT_TRUE(poincareIndexMap(mask, constant, index));
  // Inside the ROI shrunk by one: 0; outside it the map keeps what it held.
  for (int y = 3; y <= 16; ++y)
    for (int x = 4; x <= 24; ++x) {
      ASSERT_EQ(*index.pixelAddress(x, y), 0.0f) << x << "," << y;
      ASSERT_EQ(*curl.pixelAddress(x, y), 0.0f) << x << "," << y;
    }
  // Column 3 is the ROI's own left edge, which the shrinking leaves out.
  EXPECT_EQ(*index.pixelAddress(3, 3), 9.0f);
  EXPECT_EQ(*curl.pixelAddress(10, 10), 0.0f);
  EXPECT_EQ(curl.roiX0(), 3);
  int x = -1, y = -1;
  EXPECT_EQ(locateSingularPoint(mask, constant, x, y), 1);
  EXPECT_EQ(x, 3);  // a constant map: the ROI's top-left pixel
  EXPECT_EQ(y, 2);

  ImageT<uchar> loop;
  fillField(loop, 30, 20, [](double xA, double yA) { return 0.5 * polar(xA, yA, 12.5, 9.5); });
  ImageT<uchar> nothing(30, 20, uchar(0));
  // Dropping the buffer removes the old 9s, so the whole map can be compared with 0.
  index.freeBuffer();
  ASSERT_TRUE(poincareIndexMap(nothing, loop, index));
  for (int i = 0; i < index.count(); ++i) ASSERT_EQ(index.data()[i], 0.0f);
  // An empty mask is no failure: the call returns 1 and reports the top-left pixel.
  EXPECT_EQ(locateSingularPoint(nothing, loop, x, y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // A mask of another size changes nothing.
  ImageT<uchar> small(5, 5, uchar(1));
  // The -7 would be lost if the refused call wrote its outputs.
  x = y = -7;
  EXPECT_EQ(locateSingularPoint(small, loop, x, y), 0);
  EXPECT_EQ(x, -7);
}

}  // namespace
