/*
 * Exercises what a finder does with candidates once they exist: ranking, scoring, shifting,
 * clustering, listing and aligning them, and verifying tracked eyes. The tests that need a finder
 * build one whose window networks give a single fixed answer, set by the bias passed to the
 * constructor, so the outcome turns on the geometry, settings or image that the test varies.
 * Hand-made candidates then go straight into one method, after the settings it depends on have
 * been written on the finder.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FinderFixtures.h"
#include "face/eyes/FaceCheck.h"

namespace Calder {
namespace {

constexpr int16_t kAccept = -8000;  // every window network says yes, above 512
// The sign runs against intuition: a negative bias accepts and this positive one rejects. It
// equals TestFinder's default, so a finder built without an argument rejects as well.
constexpr int16_t kReject = 2000;

TEST(CandidateHandlingTest, CompareFaceCandidates) {
  struct Case {
    const char* name;
    CandidateScores a, b;
    int32_t expected;
  };
  // Each triple is sum, eyes, check. The sum counts only through its class, which is compared
  // first; within a class a higher check can outweigh lower eyes, but only up to a limit. That
  // limit does not grow in proportion: a check gain of 128 covers an eye loss of 18, while a gain
  // seven times as large covers 76, not 126.
  const Case cases[] = {
      {"equal triples", {1000, 500, 512}, {1000, 500, 512}, 0},
      {"all at least as good", {1000, 500, 512}, {999, 500, 512}, 1},
      {"dE -18 bought by dC 128", {1000, 500, 512}, {1000, 518, 384}, 1},
      {"dE -19 not bought by dC 128", {1000, 500, 512}, {1000, 519, 384}, -1},
      {"dE -76 bought by dC 896", {1000, 424, 1024}, {1000, 500, 128}, 1},
      {"dE -77 not bought by dC 896", {1000, 423, 1024}, {1000, 500, 128}, -1},
      {"lower class loses despite better eyes and check", {1843, 600, 1024}, {1844, 500, 0}, -1},
      {"class 2 each, both differences negative", {10000, 400, 512}, {9220, 500, 1024}, -1},
      {"higher eyes, equal check, lower sum", {1000, 501, 512}, {1200, 500, 512}, 1},
      {"higher check never made up by eyes", {1000, 900, 0}, {1000, 100, 128}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareFaceCandidates(c.a, c.b), c.expected) << c.name;
  // Both class boundaries are tested from each side: 1844 is the first sum of class 1 and 9220 the
  // first of class 2.
  EXPECT_EQ(ConfidenceClass(1843), 0);
  EXPECT_EQ(ConfidenceClass(1844), 1);
  EXPECT_EQ(ConfidenceClass(9219), 1);
  EXPECT_EQ(ConfidenceClass(9220), 2);
}

using Finder = fixtures::TestFinder;

// Sets only the rectangle, sum and yaw; the other fields keep PositionDorn's defaults. A yaw of 90
// is frontal, so callers pass 10 when they want the form that asks the networks.
PositionDorn Candidate(FinderRect r, int32_t scoreSum, int32_t yaw90 = 90) {
  PositionDorn c;
  c.rect = r;
  c.scoreSum = scoreSum;
  c.pose.yaw = yaw90;
  return c;
}

TEST(CandidateHandlingTest, ModeZeroKeepsEyesScoreAndFindsNoEyesForAFrontalCandidate) {
  Finder f(kAccept);
  const auto image = fixtures::NoiseImage(120, 100, 3, 40, 200);
  f->landmarksFindingMode = 0;
  struct Case {
    const char* name;
    int32_t yawDisabled, yaw90, check;
  };
  // The eye form needs eyes, which mode 0 never places; the rectangle form
  // (yaw enabled, yaw90 outside 61..119) asks the networks, which accept.
  for (const Case& c : {Case{"frontal", 0, 90, 0}, Case{"any yaw while disabled", 1, 10, 0},
                        Case{"turned, yaw enabled", 0, 10, 1024}}) {
    f->yawDisabled = c.yawDisabled;
    PositionDorn cand = Candidate({20, 20, 80, 80}, 700, c.yaw90);
    // An arbitrary marker: finding it unchanged after the call proves that mode 0 did not write an
    // eye score.
    cand.eyesScore = 333;
    EXPECT_EQ(f->ScoreCandidate(image.data(), 120, 100, cand), c.check) << c.name;
    EXPECT_EQ(cand.checkFaceScore, c.check) << c.name;
    EXPECT_EQ(cand.eyesScore, 333) << c.name;
    EXPECT_EQ(cand.rect.left, 20) << c.name;
    EXPECT_NE(cand.landmarks[0].x, 0) << c.name << ": the model is placed";
  }
  // Not scored: an empty rectangle, or a sum below minScoreSum.
  f->minScoreSum = 701;
  // yawDisabled is still 0 from the last case, so at yaw 10 this candidate would score 1024 if it
  // were examined. The 0 therefore comes from the sum limit, 700 against 701, and the untouched
  // landmark shows that the call returned before placing the model.
  PositionDorn low = Candidate({20, 20, 80, 80}, 700, 10);
  EXPECT_EQ(f->ScoreCandidate(image.data(), 120, 100, low), 0);
  EXPECT_EQ(low.landmarks[0].x, 0);
  // Lifts the sum limit again, so that the zero width (left and right both 20) is the only reason
  // left for a score of 0.
  f->minScoreSum = 0;
  PositionDorn empty = Candidate({20, 20, 20, 80}, 700, 10);
  EXPECT_EQ(f->ScoreCandidate(image.data(), 120, 100, empty), 0);
}

TEST(CandidateHandlingTest, ShiftedWindowsOfANarrowRectangle) {
  const FinderRect r{30, 40, 49, 70};  // 19 wide: d = 0
  // Each source is two points, x and y in turn. 19 / 20 is 0 in integer division, so the windows
  // that would be shifted fall back onto the top edge from (30, 40) to (49, 40).
  const auto s = ShiftedRectSources(r, (r.right - r.left) / 20, 200, 200);
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 2) continue;
    EXPECT_EQ(s[i], (std::array<int32_t, 4>{30, 40, 49, 40})) << "patch " << i + 1 << " is the unshifted window";
  }
  EXPECT_EQ(s[2], (std::array<int32_t, 4>{30, 70, 49, 70})) << "patch 3 holds the bottom edge";
}

TEST(CandidateHandlingTest, ProposedFaceCheckShiftsANarrowRectangleByOnePixel) {
  // Flat image but for one bright column just left of a 12-pixel rectangle:
  // only the windows moved left (patches 2 and 5, and a tilt) see it; flat
  // patches fail.
  Finder f(kAccept);
  std::vector<uint8_t> image(100 * 100, 60);
  // Column 39 is the one directly outside the rectangle's left edge at 40, so a shift of a single
  // pixel is enough to take it in.
  for (int32_t y = 0; y < 100; ++y) image[static_cast<size_t>(y) * 100 + 39] = 250;
  // With a shift of 12 / 20 = 0 no window would leave the flat area.
  PositionDorn c = Candidate({40, 40, 52, 52}, 0);
  EXPECT_GE(f->CheckProposedFace(c, image.data(), 100, 100), 256);
  // Twenty pixels further right, a one-pixel shift stays far from the bright column. The patches
  // are flat and the check is 0 even though the networks accept.
  c.rect = {60, 40, 72, 52};
  EXPECT_EQ(f->CheckProposedFace(c, image.data(), 100, 100), 0);
}

// The bias decides whether a merged candidate can win, because yaw 10 sends the scoring to the
// networks. The weighted mean of 3000 and 3003 with weights 2 and 1 is 9003 / 3 = 3001. The
// overlap cases bracket the suppression limit: 11 x 31 = 341 shared pixels of 1024 are tolerated,
// 11 x 32 = 352 are not.
TEST(CandidateHandlingTest, ClusteringMergesReplacesOnlyWhenBetterAndSuppressesOverlaps) {
  const auto image = fixtures::NoiseImage(4000, 60, 4, 40, 200);
  struct Case {
    const char* name;
    int16_t bias;
    std::vector<PositionDorn> in;
    std::vector<FinderRect> out;
  };
  // Large sums: the weighted means pass 32 bits (3000 x 2,000,000).
  const Case cases[] = {
      {"same rectangle, merged candidate scores better (check 1024)", kAccept,
       {Candidate({3000, 10, 3040, 50}, 2000000, 10), Candidate({3000, 10, 3040, 50}, 1000000, 10)},
       {{3000, 10, 3040, 50}}},
      {"near rectangles merge into the score-weighted mean", kAccept,
       {Candidate({3000, 10, 3040, 50}, 2000000, 10), Candidate({3003, 10, 3043, 50}, 1000000, 10)},
       {{3001, 10, 3041, 50}}},
      {"merge tried but not better: the first stays, the overlap is suppressed", kReject,
       {Candidate({3000, 10, 3040, 50}, 2000000, 10), Candidate({3003, 10, 3043, 50}, 1000000, 10)},
       {{3000, 10, 3040, 50}}},
      {"overlap 341/1024 of the smaller stays", kReject,
       {Candidate({0, 0, 32, 32}, 900, 10), Candidate({21, 1, 53, 33}, 800, 10)},
       {{0, 0, 32, 32}, {21, 1, 53, 33}}},
      {"overlap 352/1024 is suppressed", kReject,
       {Candidate({0, 0, 32, 32}, 900, 10), Candidate({21, 0, 53, 32}, 800, 10)},
       {{0, 0, 32, 32}}},
      {"ordered best first", kReject,
       {Candidate({0, 0, 32, 32}, 800, 10), Candidate({100, 0, 132, 32}, 900, 10)},
       {{100, 0, 132, 32}, {0, 0, 32, 32}}},
  };
  for (const Case& c : cases) {
    Finder f(c.bias);
    f->landmarksFindingMode = 0;
    f->yawDisabled = 0;
    std::vector<PositionDorn> list = c.in;
    // Works in place: the survivors are moved to the front of the list, best first, and only the
    // first n entries are meaningful afterwards.
    const int32_t n = f->ClusterCandidates(image.data(), 4000, 60, list.data(), static_cast<int32_t>(list.size()));
    ASSERT_EQ(n, static_cast<int32_t>(c.out.size())) << c.name;
    for (int32_t i = 0; i < n; ++i) {
      const FinderRect& r = list[static_cast<size_t>(i)].rect;
      EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}),
                (std::array<int32_t, 4>{c.out[static_cast<size_t>(i)].left, c.out[static_cast<size_t>(i)].top,
                                        c.out[static_cast<size_t>(i)].right, c.out[static_cast<size_t>(i)].bottom}))
          << c.name << " #" << i;
    }
    // The inputs carry no check score, so 1024 must come from scoring the merged candidate. For
    // the case of identical rectangles this is the only sign that the merge replaced the first
    // one.
    if (c.bias == kAccept) {
      EXPECT_EQ(list[0].checkFaceScore, 1024) << c.name;
    }
  }
}

TEST(CandidateHandlingTest, CandidateListKeepsTheBestAtCapacity) {
  Finder f(kReject);
  // The left edge serves as an identity. The markers 500 and 600 used below stay unique only while
  // kCandidateCapacity is at most 500.
  for (int32_t i = 0; i < kCandidateCapacity; ++i) f->AppendCandidate(Candidate({i, 0, i + 10, 10}, 1000 + i));
  // The return value is the count after the call, which stays at the capacity when the newcomer is
  // turned away.
  EXPECT_EQ(f->AppendCandidate(Candidate({500, 0, 510, 10}, 500)), kCandidateCapacity);
  bool found = false;
  for (const PositionDorn& c : f->candidates) found |= c.rect.left == 500;
  EXPECT_FALSE(found) << "a worse candidate does not enter a full list";
  f->AppendCandidate(Candidate({600, 0, 610, 10}, 5000));
  int32_t lowest = INT32_MAX;
  found = false;
  for (const PositionDorn& c : f->candidates) {
    found |= c.rect.left == 600;
    lowest = std::min(lowest, c.scoreSum);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(lowest, 1001) << "the worst (1000) made room";
}

TEST(CandidateHandlingTest, AlignCandidateRefusesSquaresAbove256MiB) {
  Finder f(kAccept);
  const auto image = fixtures::NoiseImage(200, 200, 6, 30, 220);
  PositionDorn huge = Candidate({0, 0, 1 << 15, 1 << 15}, 100);  // 4 x S x S = 2^32 bytes
  EXPECT_EQ(f->AlignCandidate(image.data(), 200, 200, huge, false), 0);
  // Read before any successful alignment: a size of 0 shows that the refusal came before the
  // buffer was allocated.
  EXPECT_EQ(f->rotationBufferSize, 0);
  EXPECT_EQ(huge.rect.right, 1 << 15) << "left as it was";
  // The width is 2^31, one more than an int32_t can hold, so the size test has to subtract in a
  // wider type.
  PositionDorn wide = Candidate({-1073741824, 0, 1073741824, 10}, 100);  // 4 x S x S overflows 64 bits' int32
  EXPECT_EQ(f->AlignCandidate(image.data(), 200, 200, wide, false), 0);
  PositionDorn small = Candidate({60, 60, 120, 120}, 100);
  f->AlignCandidate(image.data(), 200, 200, small, false);
  // The buffer is sized from the rectangle's side: 4 x 60 x 60 = 14400 bytes, which is 120 x 120.
  EXPECT_EQ(f->rotationBufferSize, 4 * 60 * 60) << "S = 60, a 120 x 120 patch";
  EXPECT_GE(small.rect.left, 0);
  EXPECT_LE(small.rect.right, 200);
  EXPECT_GE(small.scoreSum, 0);
  EXPECT_EQ(small.findingScore, small.scoreSum);
}

TEST(CandidateHandlingTest, TrackedEyesAcceptedByTheNetworkOrNot) {
  const auto image = fixtures::NoiseImage(160, 160, 8, 30, 220);
  SPositionDorn2 w;
  w.yaw90 = 90;
  w.eyeB = {60, 70};
  w.eyeA = {100, 70};
  Finder yes(kAccept), no(kReject);
  EXPECT_EQ(yes->VerifyTrackedEyes(w, image.data(), 160, 160, nullptr), 1);
  EXPECT_EQ(no->VerifyTrackedEyes(w, image.data(), 160, 160, nullptr), 0);
  SPositionDorn2 inverted = w;
  // With the eyes swapped, eyeA lies left of eyeB. The order alone must refuse the pair, since
  // this finder's networks accept.
  std::swap(inverted.eyeA, inverted.eyeB);
  EXPECT_EQ(yes->VerifyTrackedEyes(inverted, image.data(), 160, 160, nullptr), 0);
  int32_t scores[kLandmarkCount] = {};
  EXPECT_EQ(yes->VerifyTrackedEyes(w, image.data(), 160, 160, scores), 1);
  // The aligner belongs to the finder and outlives the call, so the flags it is left with carry
  // over into its next use.
  EXPECT_EQ(yes->Aligner().eyeFinderOnly, 0);
  EXPECT_EQ(yes->Aligner().irisCheck, 1);
}

}  // namespace
}  // namespace Calder
