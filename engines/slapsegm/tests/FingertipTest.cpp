/*
 * Checks the fingertip finder on drawn single fingers: its box, core and centroid points, mask and
 * centring score. measure wraps one call, starting from a mask buffer that is too small, and
 * returns the results in a TipRun after freeing the mask. The tests then compare these with the
 * drawn geometry, across resolutions and with the score left out. Buffer ownership, untouched
 * input pixels and rejected arguments have tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FingerTestSupport.h"
#include "SlapTestSupport.h"
#include "slapsegm/FingertipFinder.h"

namespace {

using namespace slap_testing;
using Nuvx::FingerCropSet;
using Nuvx::TipPoints;

struct TipRun {
  TipPoints points;
  FingerCropSet boxes;
  // Stays at -1 when no score is asked for, which no real score between 0 and 100 can be mistaken
  // for.
  int score = -1;
  float workPpi = 0.0f;
  int maskWidth = 0, maskHeight = 0;
  int maskSet = 0;
  // Corner 0 is the top-left and corner 2 the bottom-left of the box in slot 0, the slot read for
  // the result.
  int top() const { return boxes.slots[0].y[0]; }
  int bottom() const { return boxes.slots[0].y[2]; }
};

TipRun measure(const GreyImage& imageA, float ppiA, bool withScoreA = true) {
  TipRun run;
  Nuvx::initFingerCropSet(run.boxes);
  // The finder may put another buffer in place of this one, so the mask is read and deleted
  // through the pointer and the sizes left after the call. It must come from new[] to match the
  // delete[] below.
  uchar* mask = new uchar[4];
  int w = 2, h = 2;
  Nuvx::findFingertip(imageA.height, imageA.width, imageA.pixels.data(), ppiA, &mask, &w, &h, &run.workPpi, run.boxes,
                      run.points, withScoreA ? &run.score : nullptr);
  run.maskWidth = w;
  run.maskHeight = h;
  for (int i = 0; i < w * h; ++i) run.maskSet += mask[i] != 0 ? 1 : 0;
  delete[] mask;
  return run;
}

TEST(SlapFingertip, CentringScores) {
  struct Case {
    int distance;
    float ppi;
    int score;
  };
  // At 500 ppi distances up to 90 pixels score 100, 120 scores 50, and 150 or more scores 0. At
  // 1000 ppi the limits double, so 180 still scores 100 and 240 scores 50.
  for (const Case& c : {Case{90, 500.0f, 100}, Case{60, 500.0f, 100}, Case{200, 500.0f, 0}, Case{120, 500.0f, 50},
                        Case{150, 500.0f, 0}, Case{180, 1000.0f, 100}, Case{240, 1000.0f, 50}, Case{0, 500.0f, 100}}) {
    EXPECT_EQ(Nuvx::centringScore(10, 20, 10, 20 + c.distance, c.ppi), c.score) << c.distance << " at " << c.ppi;
  }
  EXPECT_EQ(Nuvx::centringScore(0, 0, 54, 72, 500.0f), 100);  // 90 along a diagonal
}

TEST(SlapFingertip, BoxIsAtMostOneInchTall) {
  SKIP_WITHOUT_NUMPY();
  // A long finger (640 px at 500 ppi) and a short one (360 px), on a flat
  // background as in a crop (the mask keeps every pixel with any strength).
  const GreyImage longFinger = syntheticSlap(21, 340, 760, {{170, 400, 250, 640, 0}}, 0.0);
  const TipRun run = measure(longFinger, 500.0f);
  // 500 / 12 = 41.67, so one work pixel covers 12 image pixels. That is the slack allowed on the
  // one-inch limit below.
  EXPECT_FLOAT_EQ(run.workPpi, 41.666668f);
  EXPECT_GT(run.maskSet, 0);
  EXPECT_GT(run.bottom() - run.top(), 300);
  EXPECT_LE(run.bottom() - run.top(), 500 + 12);  // one inch, to a work pixel
  EXPECT_LT(std::abs(run.top() - 80), 60);        // near the fingertip at y = 80
  EXPECT_GE(run.score, 0);
  EXPECT_LE(run.score, 100);

  // This finger runs from y = 100 to y = 460, less than an inch, so its box has to end with the
  // finger and not at the limit.
  const GreyImage shortFinger = syntheticSlap(22, 340, 560, {{170, 280, 250, 360, 0}}, 0.0);
  const TipRun shortRun = measure(shortFinger, 500.0f);
  EXPECT_LT(shortRun.bottom() - shortRun.top(), 500);
  EXPECT_GT(shortRun.bottom(), 400);  // down to the grown foreground's bottom
}

// The core drawn 128 px above the finger's centre (at 500 ppi): a distance
// between the saturated ends of the score.
TEST(SlapFingertip, SameFingerAtTwiceTheResolution) {
  SKIP_WITHOUT_NUMPY();
  // The core lies at y = 400 - 0.2 * 640 = 272, which is 128 pixels above the centre. That falls
  // between the distance of 120 that scores 50 and the 150 that scores 0, so a change in scale
  // would show in the score.
  const TipRun at500 = measure(syntheticSlap(23, 340, 760, {{170, 400, 250, 640, 0, 0.2}}, 0.0), 500.0f);
  const TipRun at1000 = measure(syntheticSlap(23, 680, 1520, {{340, 800, 500, 1280, 0, 0.2}}, 0.0), 1000.0f);
  EXPECT_NEAR(at500.points.words[5], 170, 15);  // core
  EXPECT_NEAR(at500.points.words[6], 272, 15);
  EXPECT_NEAR(at500.points.words[8], 170, 15);  // foreground centroid
  EXPECT_NEAR(at500.points.words[9], 400, 15);
  EXPECT_GT(at500.score, 20);
  EXPECT_LT(at500.score, 80);
  EXPECT_NEAR(at500.score, at1000.score, 5);
  // The tolerance of 30 applies to doubled coordinates, so it equals 15 pixels at 500 ppi.
  for (int k : {5, 6, 8, 9}) EXPECT_NEAR(at500.points.words[k] * 2, at1000.points.words[k], 30) << k;
  // The second image has twice the width, but the work grid follows physical size, so both masks
  // must be equally wide.
  EXPECT_EQ(at500.maskWidth, at1000.maskWidth);
}

TEST(SlapFingertip, MaskBufferIsReplacedWhenTooSmall) {
  SKIP_WITHOUT_NUMPY();
  const GreyImage finger = syntheticSlap(24, 300, 500, {{150, 260, 240, 400, 0}});
  FingerCropSet boxes;
  Nuvx::initFingerCropSet(boxes);
  TipPoints points;
  uchar* small = new uchar[4];
  uchar* mask = small;
  int w = 2, h = 2, score = -1;
  float workPpi = 0.0f;
  Nuvx::findFingertip(finger.height, finger.width, finger.pixels.data(), 500.0f, &mask, &w, &h, &workPpi, boxes,
                      points, &score);
  EXPECT_NE(mask, small);
  // The mask is 25 x 41, as 250 / 6 is cut to 41, and so needs 1025 bytes where four were offered.
  // The width and height go in as the buffer's size and come out as the mask's.
  EXPECT_EQ(w, 300 / 2 / 6);
  EXPECT_EQ(h, 500 / 2 / 6);
  // A buffer that holds the mask is kept.
  uchar* same = mask;
  Nuvx::findFingertip(finger.height, finger.width, finger.pixels.data(), 500.0f, &mask, &w, &h, &workPpi, boxes,
                      points, nullptr);
  EXPECT_EQ(mask, same);
  delete[] mask;
  // No score asked: points, mask and box still come back.
  const TipRun run = measure(finger, 500.0f, false);
  EXPECT_EQ(run.score, -1);
  EXPECT_GT(run.maskSet, 0);
  EXPECT_GT(run.points.words[9], 0);
  EXPECT_GT(run.bottom(), run.top());
}

// At 250 ppi the search works on the caller's pixels themselves.
TEST(SlapFingertip, CallerPixelsAreNeverChanged) {
  SKIP_WITHOUT_NUMPY();
  for (float ppi : {250.0f, 500.0f}) {
    const GreyImage finger = syntheticSlap(25, 200, 360, {{100, 190, 150, 300, 0}});
    const std::vector<uchar> before = finger.pixels;
    const TipRun run = measure(finger, ppi);
    EXPECT_EQ(finger.pixels, before) << ppi;
    // Makes sure that the search really ran, since a call that returned early would leave the
    // pixels unchanged too.
    EXPECT_GT(run.maskSet, 0) << ppi;
  }
}

TEST(SlapFingertip, EmptyMaskCentroidIsTheImageCentre) {
  const GreyImage flat{300, 300, std::vector<uchar>(300 * 300, 200)};
  const TipRun run = measure(flat, 500.0f);
  EXPECT_EQ(run.maskSet, 0);
  // With no foreground there is nothing to average, so the centre of the 300-pixel image stands
  // in, to within one work pixel of 12.
  EXPECT_NEAR(run.points.words[8], 150, 12);
  EXPECT_NEAR(run.points.words[9], 150, 12);
}

TEST(SlapFingertip, BadArgumentsChangeNothing) {
  const std::vector<uchar> pixels(100 * 100, 90);
  FingerCropSet boxes;
  Nuvx::initFingerCropSet(boxes);
  TipPoints points;
  // This and the other starting values are markers that a rejected call must leave alone. The
  // calls in turn pass zero height, negative width, zero resolution and null pixels.
  points.words[5] = 33;
  uchar* mask = nullptr;
  int w = 7, h = 8, score = 5;
  float workPpi = 1.0f;
  EXPECT_EQ(Nuvx::findFingertip(0, 100, pixels.data(), 500.0f, &mask, &w, &h, &workPpi, boxes, points, &score), 0);
  EXPECT_EQ(Nuvx::findFingertip(100, -3, pixels.data(), 500.0f, &mask, &w, &h, &workPpi, boxes, points, &score), 0);
  EXPECT_EQ(Nuvx::findFingertip(100, 100, pixels.data(), 0.0f, &mask, &w, &h, &workPpi, boxes, points, &score), 0);
  EXPECT_EQ(Nuvx::findFingertip(100, 100, nullptr, 500.0f, &mask, &w, &h, &workPpi, boxes, points, &score), 0);
  EXPECT_EQ(mask, nullptr);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(score, 5);
  EXPECT_EQ(points.words[5], 33);
  EXPECT_EQ(workPpi, 1.0f);
}

}  // namespace
