/*
 * Runs the whole eye search on painted scenes and checks the eight-window face check on its own.
 * Scene draws ovals and discs at known places over noise, Candidate packs a rectangle, a yaw and
 * two rough eyes, and Distance tells how far a result lands from a painted centre. A finder keeps
 * its pose class, lists and scores between calls, so the search tests build a new one for each
 * input. Fixed seeds make the noise repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "face/eyes/EyesFinder.h"
#include "face/eyes/FaceCheck.h"

namespace Calder {
namespace {

// A grey oval face on a lighter noisy background; dark discs are drawn on it.
struct Scene {
  int32_t width, height;
  std::vector<uint8_t> pixels;
  // Grey 196 to 204 keeps the background from being flat, since a flat image makes the search
  // fail.
  Scene(int32_t w, int32_t h, uint32_t seed) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-4, 4);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(200 + noise(rng));
  }
  // Shapes overwrite what is already there, so the oval must be drawn before the discs. The loop
  // covers the image alone, so parts outside it are dropped.
  void Ellipse(double cx, double cy, double rx, double ry, uint8_t value) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) pixels[static_cast<size_t>(y) * width + x] = value;
      }
  }
  void Disc(double cx, double cy, double r, uint8_t value) { Ellipse(cx, cy, r, r, value); }
};

SPositionDorn2 Candidate(FinderRect rect, int32_t yaw90, FinderPoint eyeA, FinderPoint eyeB) {
  SPositionDorn2 c;
  c.rect = rect;
  c.yaw90 = yaw90;
  c.eyeA = eyeA;
  c.eyeB = eyeB;
  return c;
}

double Distance(FinderPoint p, double x, double y) { return std::hypot(p.x - x, p.y - y); }

TEST(EyesFinderTest, FindsTwoDarkDiscsOnAGreyOval) {
  // Face widths 150 (scale 1) and 260 (scale 2); the eyes start 8 px off.
  for (const int32_t w : {150, 260}) {
    // For w = 150 the eyes are at (195, 210) and (255, 210) with radius 9, in a 450 x 450 image.
    Scene s(3 * w, 3 * w, 7);
    const double left = w, top = w;
    s.Ellipse(left + w / 2.0, top + w * 0.6, w * 0.5, w * 0.65, 150);
    const double ey = top + w * 0.4, bx = left + w * 0.3, ax = left + w * 0.7;
    s.Disc(bx, ey, w * 0.06, 40);  // iris-sized
    s.Disc(ax, ey, w * 0.06, 40);
    // FindIris does not search faces wider than 175, so at 260 the blob centres alone must meet
    // the limit of 2 pixels under both settings.
    for (const uint8_t iris : {0, 1}) {
      CEyesFinder finder;
      finder.irisCheck = iris;
      SPositionDorn2 c = Candidate({w, w, 2 * w, 2 * w + w / 5}, 90, {static_cast<int32_t>(ax) + 6, static_cast<int32_t>(ey) - 5},
                                   {static_cast<int32_t>(bx) - 6, static_cast<int32_t>(ey) + 5});
      int32_t darkness = -1;
      ASSERT_TRUE(finder.FindEyes(s.pixels.data(), s.width, s.height, c, darkness)) << w;
      EXPECT_LE(Distance(c.eyeA, ax, ey), 2.0) << "w " << w << " iris " << int{iris} << ": " << c.eyeA.x << "," << c.eyeA.y;
      EXPECT_LE(Distance(c.eyeB, bx, ey), 2.0) << "w " << w << " iris " << int{iris} << ": " << c.eyeB.x << "," << c.eyeB.y;
      // Filtered values end at 255, so a chosen pair scores at least 1024 - 255 = 769; a 0 would
      // mean no pair was chosen.
      EXPECT_GT(darkness, 768) << w;
      EXPECT_EQ(finder.poseClass, 2);
    }
  }
}

TEST(EyesFinderTest, IrisSearchRunsBelow176Pixels) {
  // Iris-sized dark discs (radius 11) in bright surrounds: at 175 px the
  // iris search accepts a circle, at 176 it does not run.
  Scene s(500, 500, 9);
  s.Ellipse(250, 260, 100, 130, 180);
  s.Disc(200, 220, 11, 30);
  s.Disc(300, 220, 11, 30);
  for (const int32_t w : {175, 176}) {
    CEyesFinder finder;
    // The right edge is left + w, so the odd width stays exact: 163 to 338 for 175 and 162 to 338
    // for 176. irisCheck keeps its default, which has to be 1 for scores to appear.
    SPositionDorn2 c = Candidate({250 - w / 2, 160, 250 - w / 2 + w, 160 + w}, 90, {303, 223}, {197, 217});
    int32_t darkness = 0;
    ASSERT_TRUE(finder.FindEyes(s.pixels.data(), s.width, s.height, c, darkness)) << w;
    if (w == 175) {
      EXPECT_GE(finder.irisScoreA, 905) << "0.884 x 1024 or more";
      EXPECT_GE(finder.irisScoreB, 905);
      EXPECT_LE(Distance(c.eyeA, 300, 220), 1.5);
      EXPECT_LE(Distance(c.eyeB, 200, 220), 1.5);
    } else {
      EXPECT_EQ(finder.irisScoreA, -1);
      EXPECT_EQ(finder.irisScoreB, -1);
    }
  }
}

TEST(EyesFinderTest, NarrowFaceAndFailedSearchesKeepTheEyes) {
  Scene s(200, 200, 3);
  s.Disc(80, 80, 4, 40);
  s.Disc(120, 80, 4, 40);
  struct Case {
    const char* name;
    FinderRect rect;
    bool found;
  } cases[] = {
      {"44 px", {60, 60, 104, 110}, false},
      {"45 px", {60, 60, 105, 110}, true},
      {"reversed", {105, 60, 60, 110}, false},
      {"beyond int32", {-2147483647, 0, 2147483647, 10}, false},
  };
  // Reversed edges give a width of -45 and fail the lower limit; the last row spans 4294967294,
  // which fails the upper one.
  for (const Case& c : cases) {
    CEyesFinder finder;
    SPositionDorn2 cand = Candidate(c.rect, 90, {118, 83}, {83, 77});
    // A preset of -7 shows whether darkness was written, as the search yields 0 or a positive
    // score.
    int32_t darkness = -7;
    EXPECT_EQ(finder.FindEyes(s.pixels.data(), s.width, s.height, cand, darkness), c.found) << c.name;
    if (!c.found) {
      EXPECT_EQ(cand.eyeA.x, 118) << c.name;
      EXPECT_EQ(cand.eyeB.y, 77) << c.name;
      EXPECT_EQ(darkness, -7) << c.name;
    }
  }
  // A flat image: the 7-percent level reaches 255.
  std::vector<uint8_t> flat(200 * 200, 128);
  CEyesFinder finder;
  SPositionDorn2 cand = Candidate({50, 50, 150, 150}, 90, {120, 80}, {80, 80});
  int32_t darkness = -7;
  // This failure comes from marking the dark pixels, after the regions are set, yet the eyes must
  // still be the ones passed in.
  EXPECT_FALSE(finder.FindEyes(flat.data(), 200, 200, cand, darkness));
  EXPECT_EQ(cand.eyeA.x, 120);
  EXPECT_EQ(darkness, -7);
}

TEST(EyesFinderTest, AnEyeWithoutARegionStaysWhereItCame) {
  // Class 4 searches only around eye A, class 0 only around eye B: the other
  // eye keeps its position (its candidate list is empty).
  Scene s(300, 300, 5);
  s.Ellipse(150, 170, 80, 100, 150);
  s.Disc(110, 130, 10, 40);
  s.Disc(190, 130, 10, 40);
  for (const int32_t yaw90 : {170, 10}) {
    CEyesFinder finder;
    finder.irisCheck = 0;
    SPositionDorn2 c = Candidate({70, 80, 230, 260}, yaw90, {194, 126}, {106, 134});
    int32_t darkness = -7;
    ASSERT_TRUE(finder.FindEyes(s.pixels.data(), s.width, s.height, c, darkness)) << yaw90;
    EXPECT_EQ(darkness, -7) << "darkness is written only in the frontal class";
    if (yaw90 == 170) {
      EXPECT_EQ(finder.candidateCountB, 0);
      EXPECT_EQ(c.eyeB.x, 106);
      EXPECT_EQ(c.eyeB.y, 134);
      // The start point (194, 126) is about 5.7 pixels from the disc centre, so a limit of 4
      // proves that the searched eye moved.
      EXPECT_LE(Distance(c.eyeA, 190, 130), 4.0);
    } else {
      EXPECT_EQ(finder.candidateCountA, 0);
      EXPECT_EQ(c.eyeA.x, 194);
      EXPECT_EQ(c.eyeA.y, 126);
      EXPECT_LE(Distance(c.eyeB, 110, 130), 4.0);
    }
  }
}

TEST(EyesFinderTest, FaceCheckSeesPairsInImagePixels) {
  // A 240 px face (scale 2) far from the origin. Around eye B a darker decoy
  // sits below the true eye; a face check that accepts only the true pair
  // (in image pixels) outweighs the decoy's darkness.
  const int32_t w = 240;
  Scene s(800, 700, 11);
  // The true eyes are at (472, 300) and (568, 300), the decoy at (476, 338).
  const double left = 400, top = 200, ey = top + 100, bx = left + 72, ax = left + 168;
  s.Ellipse(left + 120, top + 140, 120, 160, 150);
  s.Disc(bx, ey, 14, 50);
  s.Disc(ax, ey, 14, 50);
  s.Disc(bx + 4, ey + 38, 13, 30);  // decoy
  std::vector<SPositionDorn2> seen;
  CEyesFinder finder([&](const SPositionDorn2& pair, const uint8_t* image, int32_t width, int32_t height) {
    EXPECT_EQ(image, s.pixels.data());
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 700);
    EXPECT_EQ(pair.yaw90, 90);
    seen.push_back(pair);
    // 896 stands for seven accepted windows of 128. Against a pair with 0, it makes up for a
    // darkness score up to 76 lower.
    return Distance(pair.eyeA, ax, ey) <= 6 && Distance(pair.eyeB, bx, ey) <= 6 ? 896 : 0;
  });
  finder.irisCheck = 0;
  SPositionDorn2 c = Candidate({400, 200, 400 + w, 200 + w + 40}, 90, {static_cast<int32_t>(ax) + 4, static_cast<int32_t>(ey)},
                               {static_cast<int32_t>(bx) - 4, static_cast<int32_t>(ey) + 8});
  int32_t darkness = 0;
  ASSERT_TRUE(finder.FindEyes(s.pixels.data(), s.width, s.height, c, darkness));
  ASSERT_GE(finder.candidateCountB, 2);
  ASSERT_EQ(seen.size(), static_cast<size_t>(finder.candidateCountA * finder.candidateCountB));
  // At scale 2 unscaled points would lie near (236, 150) and miss both limits, so this catches a
  // pair passed in reduced coordinates.
  for (const SPositionDorn2& p : seen) {
    EXPECT_GE(p.eyeB.x, 400);
    EXPECT_GE(p.eyeA.y, 200);
  }
  EXPECT_LE(Distance(c.eyeB, bx, ey), 6.0) << c.eyeB.x << "," << c.eyeB.y;
  EXPECT_LE(Distance(c.eyeA, ax, ey), 6.0) << c.eyeA.x << "," << c.eyeA.y;

  // Without the check the darker decoy wins.
  CEyesFinder plain;
  plain.irisCheck = 0;
  // FindEyes changes the eye points but not the rectangle, so c.rect can be reused here.
  SPositionDorn2 c2 = Candidate(c.rect, 90, {static_cast<int32_t>(ax) + 4, static_cast<int32_t>(ey)},
                                {static_cast<int32_t>(bx) - 4, static_cast<int32_t>(ey) + 8});
  ASSERT_TRUE(plain.FindEyes(s.pixels.data(), s.width, s.height, c2, darkness));
  EXPECT_LE(Distance(c2.eyeB, bx + 4, ey + 38), 6.0) << c2.eyeB.x << "," << c2.eyeB.y;
}

TEST(EyesFinderTest, DiagnosticShowsBothRegions) {
  CEyesFinder finder;
  uint8_t* pixels = nullptr;
  int32_t w = -1, h = -1;
  finder.GetEyeDiagnostic(pixels, w, h);
  std::unique_ptr<uint8_t[]> none(pixels);
  EXPECT_EQ(w * h, 0);

  Scene s(300, 300, 5);
  s.Ellipse(150, 170, 80, 100, 150);
  s.Disc(110, 130, 10, 40);
  s.Disc(190, 130, 10, 40);
  SPositionDorn2 c = Candidate({70, 80, 230, 260}, 90, {190, 130}, {110, 130});
  int32_t darkness = 0;
  ASSERT_TRUE(finder.FindEyes(s.pixels.data(), s.width, s.height, c, darkness));
  // Overwrites the pointer without freeing; the first buffer already belongs to none.
  finder.GetEyeDiagnostic(pixels, w, h);
  std::unique_ptr<uint8_t[]> image(pixels);
  const EyeRegions& r = finder.regions;
  ASSERT_EQ(w, (r.a.x1 - r.a.x0) + (r.b.x1 - r.b.x0));
  ASSERT_EQ(h, 2 * std::max(r.a.y1 - r.a.y0, r.b.y1 - r.b.y0));
  // Candidate 0 of region B is white in the top half.
  const EyeCandidate& b0 = finder.candidatesB[0];
  // Region B starts at column 0, so no column offset is needed. Candidates are drawn last, so the
  // eye line cannot cover them.
  EXPECT_EQ(pixels[(b0.y - r.b.y0) * w + (b0.x - r.b.x0)], 255);
  // Labels show in the bottom half under the candidate.
  EXPECT_GT(pixels[(h / 2 + b0.y - r.b.y0) * w + (b0.x - r.b.x0)], 0);
}

TEST(FaceCheckTest, EyeFormCountsAcceptedWindows) {
  std::vector<uint8_t> image(200 * 200);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 200);  // x ramp
  SPositionDorn2 r;
  r.yaw90 = 90;
  r.eyeB = {60, 80};
  r.eyeA = {120, 80};
  int32_t calls = 0;
  // Accept windows whose left-most column is darker than the right-most.
  const FaceWindowTest leftDarker = [&](const uint8_t* win, int32_t yaw90) {
    ++calls;
    EXPECT_EQ(yaw90, r.yaw90);
    // Indexes 200 and 219 are the first and last pixel of window row 10.
    return win[10 * 20] < win[10 * 20 + 19] ? 1 : 0;
  };
  EXPECT_EQ(CheckFace(r, image.data(), 200, 200, false, leftDarker), 1024);
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(CheckFace(r, image.data(), 200, 200, false, [](const uint8_t*, int32_t) { return 0; }), 0);
  struct Case {
    const char* name;
    FinderPoint a, b;
  } refused[] = {{"eyes swapped", {60, 80}, {120, 80}}, {"same column", {60, 80}, {60, 90}},
                 {"eye row 0", {120, 0}, {60, 80}}, {"unset", {-1, -1}, {-1, -1}}};
  // Zero calls shows that bad eye points are refused before a window is cut.
  for (const Case& c : refused) {
    r.eyeA = c.a;
    r.eyeB = c.b;
    calls = 0;
    EXPECT_EQ(CheckFace(r, image.data(), 200, 200, false, leftDarker), 0) << c.name;
    EXPECT_EQ(calls, 0) << c.name;
  }
  // Outside 60..120 the rectangle form runs unless the yaw is disabled.
  r.yaw90 = 30;
  r.rect = {40, 40, 160, 160};
  calls = 0;
  // d is 120 / 20 = 6, so the shifted sources stay inside the 200 x 200 image and keep left to
  // right order on the ramp.
  EXPECT_EQ(CheckFace(r, image.data(), 200, 200, false, leftDarker), 1024);
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(CheckFace(r, image.data(), 200, 200, true, leftDarker), 0);  // eye form, eyes unset
}

}  // namespace
}  // namespace Calder
