/*
 * Runs the slap finder on drawn slaps and on the card's slaps, and compares its boxes, angles,
 * weights and scores with the known finger positions. runFinder copies the results that the tests
 * check into a FinderRun, since the finder is gone when it returns. cyclic and drawnBox bring
 * found and drawn fingers into the same corner order, so that overlap can compare them. These runs
 * ask for 500 ppi from 500 ppi input, which lets box corners be compared with image pixels without
 * scaling. Other tests call enhanceFingerImage and the angle, map and blob helpers directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "CardFingertips.h"
#include "FingerTestSupport.h"
#include "SlapTestSupport.h"
#include "slapsegm/FingerCrop.h"
#include "slapsegm/FingerFinder.h"

namespace {

using namespace slap_testing;
using Nuvx::FingerAxisEstimate;
using Nuvx::FingerFinderOptions;
using Nuvx::TFpL0Finder;

struct FinderRun {
  FingerAxisEstimate estimates[4];
  int angles[4] = {};
  int found = 0;  // estimates with a box
  float slapScore = 0.0f;
  int outWidth = 0, outHeight = 0;
  int outSet = 0;  // non-zero output pixels
};

FinderRun runFinder(const GreyImage& imageA, float ppiA, float targetPpiA, int kindA = 1) {
  FinderRun run;
  TFpL0Finder<Nuvx::uchar, 4> finder;
  finder.setImage(imageA.pixels.data(), imageA.width, imageA.height, ppiA);
  finder.findFingers(run.estimates, run.angles, targetPpiA, kindA);
  // An estimate counts as found when its right x or its lower y is non-zero, so a box whose
  // top-left corner is the origin still counts. This relies on unused estimates keeping zero
  // corners.
  for (const FingerAxisEstimate& e : run.estimates) run.found += (e.x[1] != 0 || e.y[2] != 0) ? 1 : 0;
  run.slapScore = finder.slapScore;
  run.outWidth = finder.outputImage.width();
  run.outHeight = finder.outputImage.height();
  for (int i = 0; i < finder.outputImage.count(); ++i) run.outSet += finder.outputImage.data()[i] != 0 ? 1 : 0;
  return run;
}

// The box's corners in cyclic order (top-left, top-right, bottom-right, bottom-left).
Nuvx::FingerQuad cyclic(const FingerAxisEstimate& eA) {
  Nuvx::FingerQuad q;
  // Estimates store top-left, top-right, bottom-left, bottom-right. Swapping the last two walks
  // round the outline; taken in stored order the sides would cross.
  const int order[4] = {0, 1, 3, 2};
  for (int k = 0; k < 4; ++k) {
    q.x[k] = eA.x[order[k]];
    q.y[k] = eA.y[order[k]];
  }
  return q;
}

Nuvx::FingerQuad drawnBox(const DrawnFinger& fA) {
  // Image y runs downwards, so a positive tilt moves the top edge to the right. At tilt 0 a finger
  // at (350, 560), 250 across and 640 along, gives x from 225 to 475 and y from 240 to 880.
  const double t = fA.tilt * 3.14159265358979 / 180.0, c = std::cos(t), s = std::sin(t);
  const double u[4] = {-0.5, 0.5, 0.5, -0.5}, v[4] = {-0.5, -0.5, 0.5, 0.5};
  Nuvx::FingerQuad q;
  for (int k = 0; k < 4; ++k) {
    q.x[k] = int(std::lround(fA.cx + u[k] * fA.across * c - v[k] * fA.along * s));
    q.y[k] = int(std::lround(fA.cy + u[k] * fA.across * s + v[k] * fA.along * c));
  }
  return q;
}

// Intersection over union of two quadrilaterals, sampled every 4 pixels.
double overlap(const Nuvx::FingerQuad& aA, const Nuvx::FingerQuad& bA, int widthA, int heightA) {
  // Each count stands for the same area, so the ratio needs no scaling. The grid starts 200 pixels
  // outside the image so that box parts beyond its edge still add to the union. Two boxes that no
  // sample hits give 0 instead of a division by zero.
  int both = 0, either = 0;
  for (int y = -200; y < heightA + 200; y += 4)
    for (int x = -200; x < widthA + 200; x += 4) {
      const bool a = aA.contains(float(x), float(y)), b = bA.contains(float(x), float(y));
      both += a && b ? 1 : 0;
      either += a || b ? 1 : 0;
    }
  return either > 0 ? double(both) / either : 0.0;
}

// Corners are printed in the stored order, top pair first and then bottom pair, not in the order
// that cyclic returns.
void describe(const FinderRun& runA) {
  for (int k = 0; k < 4; ++k) {
    const FingerAxisEstimate& e = runA.estimates[k];
    std::printf("  finger %d: corners (%d,%d) (%d,%d) (%d,%d) (%d,%d) angle %.1f weight %.1f\n", k, e.x[0], e.y[0],
                e.x[1], e.y[1], e.x[2], e.y[2], e.x[3], e.y[3], e.angle, e.weight);
  }
  std::printf("  slap score %.1f, mean angle %d\n", runA.slapScore, Nuvx::meanFingerAngle(runA.estimates));
}

TEST(SlapFingerFinder, FindsTheFourFingersOfSyntheticSlaps) {
  SKIP_WITHOUT_NUMPY();
  for (double tilt : {0.0, 10.0, -10.0, 20.0, -20.0}) {
    SCOPED_TRACE(tilt);
    const auto fingers = fourFingers(tilt);
    const GreyImage slap = syntheticSlap(7, 1600, 1000, fingers);
    // At 500 ppi out, output pixels are slap pixels.
    const FinderRun run = runFinder(slap, 500.0f, 500.0f);
    ASSERT_EQ(run.found, 4);
    // Each drawn finger is matched with its best box among the four, so the test does not depend
    // on the order in which the finder reports them.
    for (const DrawnFinger& drawn : fingers) {
      double best = 0.0;
      for (const FingerAxisEstimate& e : run.estimates)
        best = std::max(best, overlap(cyclic(e), drawnBox(drawn), slap.width, slap.height));
      EXPECT_GE(best, 0.5) << "finger at " << drawn.cx << ", " << drawn.cy;
    }
    EXPECT_NEAR(Nuvx::meanFingerAngle(run.estimates), tilt, 5.0);
    for (const FingerAxisEstimate& e : run.estimates) EXPECT_GT(e.weight, 0.0f);
    EXPECT_GT(run.slapScore, 82.0f);
    EXPECT_EQ(run.outWidth, 1600);
    // The output covers whole 16-pixel cells only: 1000 / 16 gives 62 cells, and 62 * 16 = 992.
    // The width of 1600 divides evenly into 100 cells and loses nothing.
    EXPECT_EQ(run.outHeight, 992);
    EXPECT_GT(run.outSet, 0);
    if (HasFailure()) describe(run);
  }
}

TEST(SlapFingerFinder, LoneAndDisagreeingFingersAreRejected) {
  SKIP_WITHOUT_NUMPY();
  // A single finger is still boxed, but with no second finger to agree with its weight is 0, and
  // so is the slap score.
  const FinderRun lone = runFinder(syntheticSlap(3, 1600, 1000, {{800, 500, 250, 640, 5}}), 500.0f, 500.0f);
  ASSERT_EQ(lone.found, 1);
  EXPECT_EQ(lone.estimates[0].weight, 0.0f);
  EXPECT_EQ(lone.slapScore, 0.0f);

  const FinderRun pair =
      runFinder(syntheticSlap(4, 1600, 1000, {{450, 500, 250, 640, 0}, {1100, 500, 250, 640, 50}}), 500.0f, 500.0f);
  ASSERT_EQ(pair.found, 2);
  // The fingers are drawn 50 degrees apart, so this bound leaves five degrees for measuring error.
  // It confirms that the zero weights below come with a real disagreement in angle.
  EXPECT_GE(std::fabs(pair.estimates[0].angle - pair.estimates[1].angle), 45.0f);
  EXPECT_EQ(pair.estimates[0].weight, 0.0f);
  EXPECT_EQ(pair.estimates[1].weight, 0.0f);
  EXPECT_EQ(pair.slapScore, 0.0f);
}

TEST(SlapFingerFinder, KindThreeRatesWithoutAngles) {
  SKIP_WITHOUT_NUMPY();
  // The fingers are drawn at 10 degrees, yet kind 3 has to report angle 0 with full agreement,
  // which shows that it does not measure the tilt.
  const FinderRun run = runFinder(syntheticSlap(7, 1600, 1000, fourFingers(10.0)), 500.0f, 500.0f, 3);
  ASSERT_EQ(run.found, 4);
  for (const FingerAxisEstimate& e : run.estimates) {
    EXPECT_EQ(e.angle, 0.0f);
    EXPECT_EQ(e.axisAgreement, 1.0f);
  }
  EXPECT_EQ(run.slapScore, 100.0f);
}

TEST(SlapFingerFinder, ImageWithoutFingersGivesAnEmptyResult) {
  SKIP_WITHOUT_NUMPY();
  for (const GreyImage& image : {syntheticSlap(5, 800, 600, {}), GreyImage{640, 480, std::vector<uchar>(640 * 480, 200)}}) {
    FingerFinderOptions options;
    options.kind = 1;
    uchar* out = nullptr;
    // Starting at -1 shows that the sizes are really written, even though nothing is found.
    int w = -1, h = -1;
    float target = 0.0f;
    EXPECT_EQ(Nuvx::enhanceFingerImage(options, image.pixels.data(), image.width, image.height, 500.0f, &out, &w, &h,
                                       &target),
              0);
    EXPECT_EQ(target, 75.0f);
    EXPECT_EQ(options.meanAngle, 0);
    EXPECT_EQ(options.slapScore, 0);
    // An empty result still hands over an allocated, all-zero image that the caller must delete.
    // The return value is 0 here as it is for bad arguments, so the pointer and the sizes tell the
    // two cases apart.
    ASSERT_NE(out, nullptr);
    // The grid (width / 16) x (height / 16) at 75 / 31.25 = 2.4.
    EXPECT_EQ(w, int((image.width / 16) * 2.4f));
    // The integer division comes first and the product is cut, not rounded: 600 / 16 is 37, and 37
    // * 2.4 = 88.8 gives 88 rows. For the 480-pixel image 30 * 2.4 gives 72.
    EXPECT_EQ(h, int((image.height / 16) * 2.4f));
    EXPECT_TRUE(std::all_of(out, out + std::int64_t(w) * h, [](uchar vA) { return vA == 0; }));
    EXPECT_TRUE(options.occluders.empty());
    delete[] out;
  }
}

TEST(SlapFingerFinder, BadArgumentsWriteNothing) {
  const std::vector<uchar> pixels(64 * 64, 128);
  FingerFinderOptions options{4, 1, 7, 9, {}};
  // A marker address that is never read through: being non-null, it shows a pointer cleared on
  // failure as well as one replaced by a new buffer. The 7 and 9 in the options serve the same
  // purpose for the mean angle and the slap score.
  uchar* out = reinterpret_cast<uchar*>(&options);
  int w = 3, h = 4;
  float target = 0.0f;
  // Each of the four calls breaks one argument and keeps the rest valid: null pixels, zero width,
  // negative height, zero resolution.
  EXPECT_EQ(Nuvx::enhanceFingerImage(options, nullptr, 64, 64, 500.0f, &out, &w, &h, &target), 0);
  EXPECT_EQ(Nuvx::enhanceFingerImage(options, pixels.data(), 0, 64, 500.0f, &out, &w, &h, &target), 0);
  EXPECT_EQ(Nuvx::enhanceFingerImage(options, pixels.data(), 64, -1, 500.0f, &out, &w, &h, &target), 0);
  EXPECT_EQ(Nuvx::enhanceFingerImage(options, pixels.data(), 64, 64, 0.0f, &out, &w, &h, &target), 0);
  EXPECT_EQ(out, reinterpret_cast<uchar*>(&options));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(target, 0.0f);
  EXPECT_EQ(options.meanAngle, 7);
  EXPECT_EQ(options.slapScore, 9);
}

TEST(SlapFingerFinder, MeanAngleSkipsRightAnglesAndUsesWholeWeights) {
  FingerAxisEstimate e[4];
  e[0].angle = 10.0f;
  e[0].weight = 3.9f;  // counts 3
  e[1].angle = 20.0f;
  e[1].weight = 1.0f;
  e[2].angle = 90.0f;
  e[2].weight = 100.0f;
  e[3].angle = -90.0f;
  e[3].weight = 100.0f;
  // 50 / 4 is 12.5, and the fraction is dropped. The two right angles must be left out of both
  // sums, or their weights of 100 would swamp the others.
  EXPECT_EQ(Nuvx::meanFingerAngle(e), 12);  // (30 + 20) / 4
  for (FingerAxisEstimate& x : e) x.weight = 0.5f;  // all weights 0: the plain sum
  EXPECT_EQ(Nuvx::meanFingerAngle(e), 0);
  // The weighted sum is -2 * 10 = -20 and the other weights still count 0. The total weight of -2
  // must not be divided by, which would give 10.
  e[0].weight = -2.0f;
  EXPECT_EQ(Nuvx::meanFingerAngle(e), -20);
}

TEST(SlapFingerFinder, MapHelpers) {
  ImageT<float> g(3, 2);
  const float values[6] = {-4.0f, 2.0f, 1.0f, 0.0f, -1.0f, 3.0f};
  std::copy(values, values + 6, g.data());
  Nuvx::normalizeAbsFloat(g, 255.0f, 0.0f);
  // The largest magnitude, 4, maps to 255 and the others scale with it whatever their sign: 2
  // gives 127.5, both 1 and -1 give 63.75, and 3 gives 191.25.
  const float expected[6] = {255.0f, 127.5f, 63.75f, 0.0f, 63.75f, 191.25f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g.data()[i], expected[i]) << i;
  // A constant negative map has no spread, yet it must come out at full scale, because the scaling
  // goes by magnitude and not by the range from minimum to maximum.
  g.fill(-2.0f);
  Nuvx::normalizeAbsFloat(g, 255.0f, 0.0f);
  EXPECT_EQ(g.data()[4], 255.0f);

  ImageT<float> peaks(12, 12);
  *peaks.pixelAddress(5, 5) = 10.0f;
  *peaks.pixelAddress(9, 5) = 10.0f;   // equal: still a maximum
  *peaks.pixelAddress(10, 10) = 11.0f;
  // The equal peak at (9, 5) is four pixels away. The higher one at (10, 10) is five away on both
  // axes, so this holds only while a size of 9 reaches less than five pixels from the centre.
  EXPECT_TRUE(Nuvx::isLocalMaximum(9, 5, 5, peaks));
  EXPECT_FALSE(Nuvx::isLocalMaximum(9, 9, 6, peaks));
  EXPECT_TRUE(Nuvx::isLocalMaximum(9, 10, 10, peaks));
  EXPECT_FALSE(Nuvx::isLocalMaximum(9, 12, 3, peaks));  // outside

  // Background labels run in row order: the outside (row 0) is label 1 and
  // stays; the two holes are filled.
  auto mask = imageFrom<uchar>({"........",
                                "########",
                                "#..##..#",
                                "########"}, uchar(200));
  // The filled holes are expected to take the value 200 of the pixels around them, not a fixed
  // 255.
  Nuvx::fillSmallHoles(*mask);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(*mask->pixelAddress(x, 0), 0);
  for (int y = 1; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(*mask->pixelAddress(x, y), 200) << x << "," << y;
}

TEST(SlapFingerFinder, BlobAxesOfBars) {
  struct Case {
    const char* name;
    int dx, dy;       // bar direction
    float angle;      // expected first (major) axis, degrees
  };
  for (const Case& c : {Case{"vertical", 0, 1, 90.0f}, Case{"horizontal", 1, 0, 0.0f}, Case{"falling", 1, 1, 45.0f},
                        Case{"rising", 1, -1, 135.0f}}) {
    SCOPED_TRACE(c.name);
    ImageT<uchar> image(60, 60);
    // Bars are 25 steps long and three pixels thick. The thickness runs along x unless the bar is
    // horizontal, when it runs along y. With t from -12 to 12 about 30 they stay well inside the
    // 60-pixel image.
    for (int t = -12; t <= 12; ++t)
      for (int w = -1; w <= 1; ++w) *image.pixelAddress(30 + t * c.dx + w * (c.dy != 0), 30 + t * c.dy + w * (c.dy == 0)) = 200;
    float eigen[2] = {-1.0f, -1.0f}, angles[2] = {-1.0f, -1.0f};
    Nuvx::blobAxes(Nuvx::Coord2D<int>(30, 30), image, eigen, angles);
    EXPECT_NEAR(angles[0], c.angle, 0.5f);
    // The second axis must be perpendicular to the first. Axes repeat after 180 degrees, hence the
    // fmod: for the vertical bar a second axis of 0 gives 90.
    EXPECT_NEAR(std::fmod(angles[1] + 90.0f, 180.0f), c.angle, 0.5f);
    EXPECT_GT(eigen[0], 5.0f * eigen[1]);
  }
  ImageT<uchar> empty(40, 40);
  float eigen[2] = {-1.0f, -1.0f}, angles[2] = {-1.0f, -1.0f};
  Nuvx::blobAxes(Nuvx::Coord2D<int>(5, 5), empty, eigen, angles);
  // With no set pixels around the point the outputs keep the caller's values, so a caller has to
  // initialise them.
  EXPECT_EQ(eigen[0], -1.0f);
  EXPECT_EQ(angles[0], -1.0f);
}

// The card's two four-finger slaps against the fingertip boxes marked by eye.
TEST(SlapFingerFinder, FindsTheFingersOfTheCardSlaps) {
  SKIP_WITHOUT_SAMPLE_DATA(cardFolder());
  const std::vector<MarkedTip> marked = markedTips();
  ASSERT_EQ(marked.size(), 8u);
  for (const auto& [tag, file] : {std::pair{"fgp13", "fgp13_R_four_finger_slap.wsq"},
                                   std::pair{"fgp14", "fgp14_L_four_finger_slap.wsq"}}) {
    SCOPED_TRACE(tag);
    const GreyImage slap = decodeWsq(cardFolder() / file);
    const FinderRun run = runFinder(slap, 500.0f, 500.0f);  // boxes in slap pixels
    describe(run);
    ASSERT_EQ(run.found, 4);
    double meanMarked = 0.0;
    for (const MarkedTip& m : marked) {
      if (m.image != tag) continue;
      // Dividing by 4 gives the mean only because each slap has four marked tips, eight in all.
      meanMarked += m.angle / 4.0;
      bool inside = false;
      // Any box may contain the centre; the tips are not paired off with particular boxes.
      for (const FingerAxisEstimate& e : run.estimates) inside = inside || cyclic(e).contains(float(m.cx), float(m.cy));
      EXPECT_TRUE(inside) << "marked finger centre " << m.cx << ", " << m.cy;
    }
    EXPECT_NEAR(Nuvx::meanFingerAngle(run.estimates), meanMarked, 8.0);
  }
}

// Whether the point lies within marginA px of the marked fingertip: its box
// from the midpoints of its edges (top, left, right, bottom).
bool nearMarkedTip(const TipOutline& tA, double xA, double yA, double marginA) {
  const double cx = (tA.x[0] + tA.x[3]) / 2.0, cy = (tA.y[0] + tA.y[3]) / 2.0;
  // The two vectors run from the centre to the middle of an edge, so their lengths are half the
  // width and half the height of the tip.
  const double across[2] = {(tA.x[2] - tA.x[1]) / 2.0, (tA.y[2] - tA.y[1]) / 2.0};
  const double along[2] = {(tA.x[3] - tA.x[0]) / 2.0, (tA.y[3] - tA.y[0]) / 2.0};
  // Projects the point onto an axis and compares the distance in pixels. With a half length of 100
  // and a margin of 16, a point 110 along the axis passes and one at 120 does not. The axis must
  // not have zero length, as it is the divisor.
  const auto within = [&](const double (&axisA)[2]) {
    const double half = std::hypot(axisA[0], axisA[1]);
    return std::fabs(((xA - cx) * axisA[0] + (yA - cy) * axisA[1]) / half) <= half + marginA;
  };
  return within(across) && within(along);
}

// The punched hole on fgp13's index (a black disc, its centre marked by eye)
// is an occluder lying on that finger: the finder reports the finger running
// on beneath it, and nowhere off that fingertip. fgp14's hole lies below
// the tips, beside no finger's seed, and is no finger's occluder.
TEST(SlapFingerFinder, ThePunchedHoleOnTheIndexIsItsOccluder) {
  SKIP_WITHOUT_SAMPLE_DATA(cardFolder());
  TipOutline index;
  for (const TipOutline& t : tipOutlines())
    if (t.image == "fgp13" && t.finger == "index") index = t;
  ASSERT_EQ(index.finger, "index");
  for (const char* file : {"fgp13_R_four_finger_slap.wsq", "fgp14_L_four_finger_slap.wsq"}) {
    SCOPED_TRACE(file);
    const GreyImage slap = decodeWsq(cardFolder() / file);
    TFpL0Finder<Nuvx::uchar, 4> finder;
    finder.setImage(slap.pixels.data(), slap.width, slap.height, 500.0f);
    FingerAxisEstimate estimates[4];
    finder.findFingers(estimates, nullptr, 500.0f, 1);  // output pixels are slap pixels
    // The reference points into the finder, so it may be used only while this finder lives.
    const Nuvx::ImageT<Nuvx::uchar>& occluders = finder.occluderImage;
    if (std::string(file).starts_with("fgp14")) {
      // With no occluder the image is expected to have no data at all, rather than to be filled
      // with zeros, so callers must test for null before they read pixels.
      EXPECT_EQ(occluders.data(), nullptr);
      continue;
    }
    ASSERT_NE(occluders.data(), nullptr);
    ASSERT_EQ(occluders.width(), finder.outputImage.width());
    EXPECT_GT(*occluders.pixelAddress(285, 770), 0);  // the hole's centre
    int off = 0;
    for (int y = 0; y < occluders.height(); ++y)
      for (int x = 0; x < occluders.width(); ++x)
        off += *occluders.pixelAddress(x, y) != 0 && !nearMarkedTip(index, x, y, 16.0);  // a finder cell
    EXPECT_EQ(off, 0);
  }
}

TEST(SlapFingerFinder, ThumbPairOnTheSecondPath) {
  SKIP_WITHOUT_NUMPY();
  const std::vector<DrawnFinger> thumbs = {{450, 520, 330, 720, 0}, {1150, 520, 330, 720, 0}};
  const GreyImage slap = syntheticSlap(9, 1600, 1000, thumbs);
  // Kind 2 is run on two wide upright fingers. Unlike the lone finger under kind 1, this pair has
  // to reach the full score.
  const FinderRun run = runFinder(slap, 500.0f, 500.0f, 2);
  ASSERT_EQ(run.found, 2);
  for (const DrawnFinger& drawn : thumbs) {
    double best = 0.0;
    for (const FingerAxisEstimate& e : run.estimates)
      best = std::max(best, overlap(cyclic(e), drawnBox(drawn), slap.width, slap.height));
    EXPECT_GE(best, 0.5) << "thumb at " << drawn.cx;
  }
  EXPECT_EQ(run.slapScore, 100.0f);
  if (HasFailure()) describe(run);
}

}  // namespace
