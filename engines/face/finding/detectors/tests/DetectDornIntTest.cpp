/*
 * Tests CDetectDornInt from single window checks up to whole searches, on noise images and on
 * drawn patterns. Constant networks give every window the same known output, which isolates one
 * rule at a time, such as the mask, the yaw range or clipping; synthetic and planted tables drive
 * the whole path from image to merged detections. Tests that call the detector's TestWindow run
 * SearchRegion first, because the window test reads the reduced image a search leaves behind.
 * Further tests compare vector levels and threads, and fuzz sizes, regions and settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

#include <unistd.h>

#include <filesystem>

#include "DetectorFixtures.h"
#include "PlantedPattern.h"
#include "SyntheticTables.h"
#include "face/cascades/FinderTables.h"
#include "face/detectors/DetectDornInt.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

// With an output sum of 0 the network computes (1024 * 7655) >> 12 = 1913, rounded down from
// 1913.75. The rejecting bias gives -4697 by the same sum.
constexpr int16_t kAccept = -7655;  // output BipolarSigmoid(1913) = 745
constexpr int16_t kReject = 18786;  // output negative
constexpr int32_t kAcceptOutput = 745;
// A window's score is its network output scaled by the yaw confidence, here 922 of 1024: 922 * 745
// = 686890, and the shift leaves 670.
constexpr int32_t kAcceptScore = (922 * kAcceptOutput) >> 10;

// Tables shared by a test: tree, networks, yaw set.
struct Tables {
  std::unique_ptr<const CascadeTables> tree;
  std::unique_ptr<const WindowNetworks> nets;
  YawSet yaw;
  Tables(const WindowNetData& netData, YawSet yawSet, TreeTableData treeData)
      : tree(fixtures::Build(treeData, fixtures::ZeroChecks(1))),
        nets(std::make_unique<const WindowNetworks>(netData)),
        yaw(std::move(yawSet)) {}
  // Each call makes a fresh detector on the same tables, so settings changed in one test case do
  // not reach the next. Keep the Tables object alive for as long as its detectors.
  std::unique_ptr<CDetectDornInt> Detector() const { return std::make_unique<CDetectDornInt>(*tree, *nets, yaw); }
};

using fixtures::NoiseImage;
using fixtures::PassAllTree;

// All networks share one output bias, so their answer depends on neither the window nor its yaw.
// The second value sets the quick check's tables: 1000 accepts noise windows of moderate contrast,
// -32768 rejects them.
Tables Constant(int16_t bias, int16_t quick = 1000) {
  return Tables(fixtures::ConstantNets([bias](int32_t) { return bias; }), fixtures::ConstantYawSet(quick), PassAllTree());
}

// Rejecting networks keep detections out of the way, so what remains to check is the series of
// window sizes. It runs from the largest size downwards, and a smallest size above the largest
// gives an empty series.
TEST(DetectDornIntTest, ScaleLoopSizes) {
  const Tables tables = Constant(kReject);
  struct Case {
    int32_t smallest, largest;
    std::vector<int32_t> sizes;
  };
  const Case cases[] = {
      {60, 100, {100, 87, 76, 66, 57}},  // 57 is within half a step of 60
      {20, 20, {20}},                    // one scale, f = 1024
      {5, 16, {16}},                     // the next size, 14, ends the loop
      {100, 80, {}},
  };
  const auto image = NoiseImage(120, 120, 1);
  for (const Case& c : cases) {
    auto detector = tables.Detector();
    detector->SearchRegion({0, 0, 120, 120}, image.data(), 120, 120, c.smallest, c.largest);
    // A fatal check, because the loop below indexes sizeHistory by the expected count.
    ASSERT_EQ(detector->sizeHistory.size(), c.sizes.size()) << c.smallest << ".." << c.largest;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // The recorded side comes back from the 10-bit scale factor and can be one less than the
      // size. For 57, f = 58368 / 20 = 2918, and (20 * 2918) >> 10 is 56; for 100, f = 5120 gives
      // exactly 100.
      const int32_t f = c.sizes[i] * 1024 / 20;
      EXPECT_EQ(detector->sizeHistory[i].right, (20 * f) >> 10) << c.sizes[i];
    }
    EXPECT_EQ(detector->detectionCount, 0);
  }
}

// Every window would pass here, so the mask alone decides which ones are tested. An all-zero mask
// must stop them before the network runs, which is why windowsTested is checked as well as the
// result.
TEST(DetectDornIntTest, MaskIsSampledAtTheWindowCentre) {
  const Tables tables = Constant(kAccept);
  const auto image = NoiseImage(100, 80, 2);
  std::vector<uint8_t> mask(100 * 80, 0);
  auto detector = tables.Detector();
  detector->mask = mask.data();
  EXPECT_EQ(detector->SearchRegion({0, 0, 100, 80}, image.data(), 100, 80, 20, 20), 0);
  EXPECT_EQ(detector->windowsTested, 0);
  // The detector reads the mask through the pointer set above, so the next search sees this
  // change; resizing the vector would leave that pointer dangling. The open pixel is at x = 50, y
  // = 40, the centre of the 20-pixel window whose corner is at 40, 30.
  mask[40 * 100 + 50] = 1;
  ASSERT_EQ(detector->SearchRegion({0, 0, 100, 80}, image.data(), 100, 80, 20, 20), 1);
  const PositionDorn& d = detector->detections[0];
  EXPECT_EQ(d.rect.left, 40);
  EXPECT_EQ(d.rect.top, 30);
  EXPECT_EQ(d.rect.right, 60);
  EXPECT_EQ(d.findingScore, kAcceptScore);
  EXPECT_EQ(d.pose.yaw, 90);
}

// Checks both yaw gates of TestWindow with a yaw set that answers yaw 90 at confidence 922. The
// record gets its yaw even when the window is turned away, but windowsTested counts only windows
// that reach the network.
TEST(DetectDornIntTest, WindowTestWithYawDisabledAndTheYawRange) {
  const Tables tables = Constant(kAccept);
  const auto image = NoiseImage(20, 20, 3);
  struct Case {
    const char* name;
    // Despite the names, maxYaw90 holds the lower end of the accepted range and minYaw90 the upper
    // end; both ends are included, as 90..90 accepts yaw 90. The confidence threshold is inclusive
    // too: 922 passes at 922 and fails at 923.
    int32_t maxYaw90, minYaw90, confidenceThreshold;
    int32_t score;
    bool counted;
  };
  const Case cases[] = {{"defaults", 90, 90, 896, kAcceptScore, true},
                        {"confidence 922 below the threshold", 90, 90, 923, 0, false},
                        {"range 91..180", 91, 180, 896, 0, false},
                        {"range 0..89", 0, 89, 896, 0, false},
                        {"range 0..180", 0, 180, 922, kAcceptScore, true}};
  for (const Case& c : cases) {
    auto detector = tables.Detector();
    detector->SearchRegion({0, 0, 20, 20}, image.data(), 20, 20, 20, 20);  // leaves the reduced image
    detector->maxYaw90 = c.maxYaw90;
    detector->minYaw90 = c.minYaw90;
    detector->yawConfidenceThreshold = c.confidenceThreshold;
    // The search above has already counted its own window, so the counter is cleared to show the
    // effect of the single call below.
    detector->windowsTested = 0;
    PositionDorn record;
    EXPECT_EQ(detector->TestWindow(record, 0, 0, 1024), c.score) << c.name;
    EXPECT_EQ(record.pose.yaw, 90) << c.name;
    EXPECT_EQ(detector->windowsTested, c.counted ? 1 : 0) << c.name;
  }
}

// Only network 3 accepts, so a nonzero output shows that the yaw was mapped to view 3. The output
// is the plain 745, because CheckWindow does not apply the yaw confidence.
TEST(DetectDornIntTest, CheckWindowUsesTheViewOfItsYaw) {
  const Tables tables(fixtures::ConstantNets([](int32_t net) { return net == 3 ? kAccept : kReject; }),
                      fixtures::ConstantYawSet(0), PassAllTree());
  auto detector = tables.Detector();
  const auto window = NoiseImage(20, 20, 4);
  struct Case {
    int32_t yaw90, output;
  };
  EXPECT_EQ(BipolarSigmoid(1913), kAcceptOutput);
  // View 3 covers yaws 75 to 104; 74 and 105 already belong to its neighbours. Yaws outside 0 to
  // 180, such as -5 and 200, also go to view 3. A rejecting network shows up as 0, not as its
  // negative output.
  const Case cases[] = {{-5, 745}, {200, 745}, {90, 745}, {75, 745}, {104, 745},
                        {74, 0},   {105, 0},   {10, 0},   {180, 0},  {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(detector->CheckWindow(window.data(), c.yaw90), c.output) << c.yaw90;
}

TEST(DetectDornIntTest, TemplateSimilarityOfDistance) {
  struct Case {
    int32_t v, similarity;
  };
  // Similarity stays at 1024 up to a distance of 6144, then loses one for every 6.5 of distance,
  // passes 0 at 12800 and stops at -1024 from 19456. The lost part is rounded down: 6145 is 0.15
  // steps on and still gives 1024, 6151 is 1.08 steps on and gives 1023.
  const Case cases[] = {{0, 1024},     {6144, 1024},   {6145, 1024}, {6151, 1023}, {12800, 0},
                        {12806, 0},    {12807, -1},    {19456, -1024}, {40000, -1024}};
  for (const Case& c : cases) EXPECT_EQ(SimilarityOfDistance(c.v), c.similarity) << c.v;
}

// The fit reads seven view outputs as samples of a cosine whose peak is the yaw. Feeding it
// samples of a known cosine checks both the yaw it finds and the confidence it returns.
TEST(DetectDornIntTest, YawFitOfViewOutputs) {
  const Tables tables = Constant(kReject);
  auto detector = tables.Detector();
  const int32_t angles[kViewCount] = {10, 45, 65, 90, 115, 135, 170};
  // Outputs on an exact cosine: that yaw, no error, confidence 1024.
  for (const int32_t yaw : {90}) {
    std::array<int32_t, kViewCount> o;
    for (size_t i = 0; i < o.size(); ++i) o[i] = CosDeg(angles[i] - yaw);
    // Starts outside the valid range, so that a call that leaves the yaw unset fails the check.
    int32_t yaw90 = -1;
    EXPECT_EQ(detector->YawFromViewOutputs(o, yaw90), 1024) << yaw;
    EXPECT_EQ(yaw90, yaw);
  }
  // Other cosines land within a degree; the confidence reads the error.
  for (const int32_t yaw : {20, 45, 65, 115, 135, 160}) {
    std::array<int32_t, kViewCount> o;
    for (size_t i = 0; i < o.size(); ++i) o[i] = CosDeg(angles[i] - yaw);
    int32_t yaw90 = -1;
    const int32_t confidence = detector->YawFromViewOutputs(o, yaw90);
    EXPECT_NEAR(yaw90, yaw, 1) << yaw;
    EXPECT_GE(confidence, 1024 / 2) << yaw;
  }
  // All views answering -1024: a large error, confidence 104,858 / mean.
  std::array<int32_t, kViewCount> flat;
  flat.fill(-1024);
  int32_t yaw90 = -1;
  const int32_t confidence = detector->YawFromViewOutputs(flat, yaw90);
  // No cosine is -1024 at all seven angles, so the fit has to be poor. By the formula above, these
  // two bounds put the mean error between about 524 and 2056. The yaw must still land inside 0 to
  // 180.
  EXPECT_GE(confidence, 51);
  EXPECT_LT(confidence, 200);
  EXPECT_GE(yaw90, 0);
  EXPECT_LE(yaw90, 180);
}

TEST(DetectDornIntTest, QuickCheckNormOfLargeBrightWindowsIn64Bits) {
  // A 640 x 480 bright noisy image (sigma about 20); windows of side 200 and
  // 300: their square sums pass 2^32, and (Q >> 11) x (A >> 2) passes 2^32.
  const Tables tables = Constant(kAccept, 1000);  // quick tables accept
  const auto image = NoiseImage(640, 480, 5, 185, 255);
  auto detector = tables.Detector();
  CRivetFacePoseFilter& pf = detector->PoseFilter();
  pf.PrepareImage({0, 0, 640, 480}, image.data(), 640, 480, 22, true);
  // The square sum below is taken straight from the image, which is only comparable while the
  // filter has not reduced it.
  ASSERT_EQ(pf.ReductionFactor(), 1024);
  for (const int32_t side : {40, 200, 300}) {
    // The scale is relative to the 22-pixel base window, with 1024 as one. For side 200 it is
    // 204800 / 22 = 9309, and the area factor, 2^30 divided by its square, is 12.
    pf.quickScale = side * 1024 / 22;
    pf.quickAreaFactor = static_cast<int32_t>((int64_t{1} << 30) / (int64_t{pf.quickScale} * pf.quickScale));
    EXPECT_EQ(detector->QuickFaceCheck(10, 10), 1) << side;
    // What 32-bit products would have made of it.
    const int64_t n = (22 * int64_t{pf.quickScale}) >> 10, a = n * n;
    uint64_t q = 0;
    for (int64_t y = 11; y < 10 + n; ++y)
      for (int64_t x = 11; x < 10 + n; ++x) q += uint64_t{image[static_cast<size_t>(y * 640 + x)]} * image[static_cast<size_t>(y * 640 + x)];
    // The sum is cut to 32 bits before the shift, as a 32-bit accumulator would hold it, and the
    // product is cut again.
    const auto wrapped = static_cast<int32_t>((static_cast<uint32_t>(q) >> 11) * static_cast<uint32_t>(a >> 2));
    // Side 40 is the control case without wrapping. With n = 39 it sums 38 x 38 pixels, and even
    // at grey level 255 the product stays near 17 million.
    if (side >= 200) {
      EXPECT_NE(int64_t{wrapped}, static_cast<int64_t>(q >> 11) * (a >> 2)) << "the case wraps in 32 bits";
    }
  }
  // Flat and outside: reject and 0. (The box has side n - 1 but A = n^2,
  // so a flat window reads a variance of about p^2 (2n - 1) / n^2: dark flat
  // windows fail the norm, bright ones do not.)
  const std::vector<uint8_t> flat(640 * 480, 20);
  pf.PrepareImage({0, 0, 640, 480}, flat.data(), 640, 480, 22, true);
  // The check has three answers: 1 accepts, -1 rejects and 0 means that the window does not lie
  // inside the image.
  EXPECT_EQ(detector->QuickFaceCheck(10, 10), -1);
  EXPECT_EQ(detector->QuickFaceCheck(0, 10), 0);
  // From x = 539 only 101 columns are left, fewer than the 299 that the last window of the loop
  // takes.
  EXPECT_EQ(detector->QuickFaceCheck(639 - 100, 10), 0);
  // Reject-all tables.
  const Tables rejecting = Constant(kAccept, -32768);
  auto other = rejecting.Detector();
  other->PoseFilter().PrepareImage({0, 0, 640, 480}, image.data(), 640, 480, 22, true);
  other->PoseFilter().quickScale = 40 * 1024 / 22;
  // 1024 is the area factor of an unscaled window, as 2^30 / 1024^2 = 1024.
  other->PoseFilter().quickAreaFactor = 1024;
  EXPECT_EQ(other->QuickFaceCheck(10, 10), -1);
}

// Detections that overlap merge into their average position, weighted by scoreSum. Two large
// weights test the width of the products and two zero weights test the division.
TEST(DetectDornIntTest, MergeWeightsLargeCoordinatesIn64BitsAndSurvivesZeroWeights) {
  const Tables tables = Constant(kReject);
  auto detector = tables.Detector();
  const auto put = [&](int32_t i, int32_t x, int32_t sum, int32_t score) {
    PositionDorn& d = detector->detections[static_cast<size_t>(i)];
    // Clears what an earlier use of the slot may have left before the fields that matter here are
    // set.
    d.Reset();
    d.rect = {x, 100000, x + 1000, 101000};
    d.pose.yaw = 90;
    d.scoreSum = sum;
    d.findingScore = score;
  };
  // One product, 100000 * 30000, is already 3 * 10^9 and does not fit in a signed 32-bit value.
  // The correct average is (100000 + 100010) / 2 = 100005.
  put(0, 100000, 30000, 700);
  put(1, 100010, 30000, 800);
  put(2, 5000, 0, 600);  // far away; never absorbed: weight 0
  put(3, 5002, 0, 650);
  // The entries were written directly into the array, so the count has to be set by hand before
  // merging.
  detector->detectionCount = 4;
  ASSERT_EQ(detector->MergeDetections(), 2);
  const PositionDorn& big = detector->detections[0];
  EXPECT_EQ(big.rect.left, 100005);
  EXPECT_EQ(big.rect.bottom, 101000);
  // The merged entry adds up the weights but keeps the higher of the two finding scores.
  EXPECT_EQ(big.scoreSum, 60000);
  EXPECT_EQ(big.findingScore, 800);
  const PositionDorn& small = detector->detections[1];
  EXPECT_EQ(small.rect.left, 5001) << "equal weights when both are 0";
  EXPECT_EQ(small.findingScore, 650);
}

// A region that reaches past the image is clipped to it, and input that leaves nothing to search
// returns 0 instead of failing. Accepting networks make sure that every window left after clipping
// counts.
TEST(DetectDornIntTest, RegionsBeyondTheImageAndEmptyImages) {
  const Tables tables = Constant(kAccept);
  const auto image = NoiseImage(60, 40, 6);
  auto detector = tables.Detector();
  detector->generalFaceSearch = 1;
  EXPECT_GT(detector->SearchRegion({10, 10, 200, 300}, image.data(), 60, 40, 20, 30), 0);
  EXPECT_EQ(detector->regionHistory.back().bottom, 40);
  // The left edge keeps the region's own limit of 10, while right and bottom stop at the image's
  // 60 and 40, not at the region's 200 and 300.
  for (int32_t i = 0; i < detector->detectionCount; ++i) {
    const FinderRect& r = detector->detections[static_cast<size_t>(i)].rect;
    EXPECT_GE(r.left, 10);
    EXPECT_LE(r.right, 60);
    EXPECT_LE(r.bottom, 40);
  }
  // Three ways of having nothing to search: no pixels, no width, and a region that starts beyond
  // the image.
  EXPECT_EQ(detector->SearchRegion({0, 0, 60, 40}, nullptr, 60, 40, 20, 30), 0);
  EXPECT_EQ(detector->SearchRegion({0, 0, 60, 40}, image.data(), 0, 40, 20, 30), 0);
  EXPECT_EQ(detector->SearchRegion({100, 100, 200, 200}, image.data(), 60, 40, 20, 30), 0);
}

// Covers both uses of the pose filter. With yaw enabled its clusters become the detections
// themselves; with yaw disabled it only runs the quick check ahead of the window networks.
TEST(DetectDornIntTest, PoseFilterPaths) {
  const auto image = NoiseImage(96, 80, 7);
  {
    // Candidates from the pose filter: leaf mask from the yaw range.
    // Leaves 6 and 8 (twins) closed, so that leaf 7's clusters grow confident.
    TreeTableData tree = PassAllTree();
    // No sum can exceed this threshold, so windows no longer reach leaf 6.
    tree.thresholds[fixtures::ThresholdIndex(6, 0, 0)] = INT32_MAX;
    // The networks reject everything, so whatever is found must come from the pose filter alone.
    const Tables tables(fixtures::ConstantNets([](int32_t) { return kReject; }), fixtures::ConstantYawSet(0), tree);
    auto detector = tables.Detector();
    detector->usePoseFilterCandidates = 1;
    detector->yawDisabled = 0;
    const int32_t found = detector->SearchRegion({0, 0, 96, 80}, image.data(), 96, 80, 24, 40);
    // Bits 6, 7 and 8: the default yaw range of 90..90 selects the frontal leaf 7 and the two
    // leaves beside it.
    EXPECT_EQ(detector->PoseFilter().leafMask, 0x01C0);
    EXPECT_GE(found, 1);
    EXPECT_EQ(detector->windowsTested, 0) << "no window network runs";
    for (int32_t i = 0; i < found; ++i) {
      const PositionDorn& d = detector->detections[static_cast<size_t>(i)];
      EXPECT_EQ(d.pose.yaw, 90) << "leaf 7: yaw 0";
      // There is no network output to scale on this path, so the cluster's sum serves as the
      // score.
      EXPECT_EQ(d.findingScore, d.scoreSum);
    }
    EXPECT_LE(detector->rawWindows.size(), static_cast<size_t>(kRawWindowCapacity));
    detector->maxYaw90 = 0;
    detector->minYaw90 = 180;
    detector->SearchRegion({0, 0, 30, 30}, image.data(), 96, 80, 24, 24);
    // The full range 0..180 opens all fifteen leaves.
    EXPECT_EQ(detector->PoseFilter().leafMask, 0x7FFF);
  }
  for (const int16_t quick : {int16_t{-32768}, int16_t{1000}}) {
    // The quick check as a pre-filter.
    const Tables tables = Constant(kAccept, quick);
    auto detector = tables.Detector();
    detector->usePoseFilterCandidates = 1;
    // Noise of sigma about 40: the quick check's norm passes (uniform 0..255
    // noise, sigma 74, is above its limit).
    const auto calmer = NoiseImage(96, 80, 7, 60, 200);
    const int32_t found = detector->SearchRegion({0, 0, 96, 80}, calmer.data(), 96, 80, 22, 30);
    // With yaw disabled the mask is bit 7 alone, without leaves 6 and 8.
    EXPECT_EQ(detector->PoseFilter().leafMask, 0x0080);
    if (quick < 0) {
      EXPECT_EQ(found, 0);
      EXPECT_EQ(detector->windowsTested, 0);
      // The filter did visit windows, so the zero above means that the quick check stopped them
      // all and not that the scan was empty.
      EXPECT_GT(detector->PoseFilter().windowsTested, 0);
    } else {
      EXPECT_GT(found, 0);
    }
  }
}

// Detections of a whole image with drawn networks and yaw set.
std::vector<std::array<int32_t, 7>> Detect(CDetectDornInt& detector, const std::vector<uint8_t>& image, int32_t w,
                                           int32_t h) {
  // The return value is not needed, because detectionCount gives the same number for the loop
  // below.
  detector.SearchRegion({0, 0, w, h}, image.data(), w, h, 20, 48);
  std::vector<std::array<int32_t, 7>> out;
  for (int32_t i = 0; i < detector.detectionCount; ++i) {
    const PositionDorn& d = detector.detections[static_cast<size_t>(i)];
    // Each row holds position, yaw and both scores, so comparing two results also compares the
    // order of their detections.
    out.push_back({d.rect.left, d.rect.top, d.rect.right, d.rect.bottom, d.pose.yaw, d.findingScore, d.scoreSum});
  }
  return out;
}

// Settings that let noise produce detections. With yaw on, the range is opened to 0..180 and the
// confidence threshold drops to 0, so no window is lost to its yaw fit; with yaw off, the
// detector's default yaw settings stay.
void Configure(CDetectDornInt& detector, int32_t level, bool yaw) {
  detector.vectorLevel = level;
  detector.generalFaceSearch = 1;
  detector.detectionThreshold = 100;
  if (yaw) {
    detector.yawDisabled = 0;
    detector.maxYaw90 = 0;
    detector.minYaw90 = 180;
    detector.yawConfidenceThreshold = 0;
  }
}

// The two vector forms use different weight layouts and loads but the same integer sums, so their
// results must match exactly, not nearly.
TEST(DetectDornIntTest, LevelsTwoAndFourGiveTheSameDetections) {
  if (!__builtin_cpu_supports("ssse3")) GTEST_SKIP() << "the level-4 forms need SSSE3";
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const Tables tables(synthetic::SyntheticWindowNets(seed), synthetic::SyntheticYawSet(seed), PassAllTree());
    const auto image = NoiseImage(120, 90, seed);
    for (const bool yaw : {false, true}) {
      std::vector<std::vector<std::array<int32_t, 7>>> results;
      // The order fixes the indexes used below: 0 is level 2, 1 is level 4 and 2 is level 0.
      for (const int32_t level : {2, 4, 0}) {
        auto detector = tables.Detector();
        Configure(*detector, level, yaw);
        results.push_back(Detect(*detector, image, 120, 90));
      }
      // Two empty results would also be equal, so this guards against a comparison that proves
      // nothing.
      EXPECT_FALSE(results[0].empty()) << seed;
      EXPECT_EQ(results[0], results[1]) << "seed " << seed << (yaw ? " with yaw" : "");
      // Level 0 removes the lighting plane with its own rounding, which can
      // move a window's grey levels by one.
      RecordProperty("level0_same_" + std::to_string(seed) + (yaw ? "y" : ""), results[0] == results[2] ? 1 : 0);
    }
  }
}

// The planted set: tree, window networks, templates, yaw net and quick-check
// tables all designed from the drawn pattern (tests/PlantedPattern.h).
struct PlantedFace {
  int32_t cx, cy, size, roll;
  bool mirror;
};

// Every detection lies within an eighth of a planted face's size of its
// centre and every face has one; returns the face of each detection.
std::vector<size_t> MatchPlanted(const CDetectDornInt& detector, const std::vector<PlantedFace>& faces,
                                 const std::string& path) {
  // Entry i belongs to detection i. A detection that fits no face is kept as faces.size(), so the
  // indexes stay in step and callers have to test for that value.
  std::vector<size_t> matched;
  std::vector<bool> seen(faces.size(), false);
  for (int32_t i = 0; i < detector.detectionCount; ++i) {
    const FinderRect& r = detector.detections[static_cast<size_t>(i)].rect;
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    size_t face = faces.size();
    // The tolerance is an integer division: a face of size 30 allows 3 pixels either way and one
    // of size 200 allows 25. Several detections may match the same face. Only centres are
    // compared, not sizes.
    for (size_t k = 0; k < faces.size(); ++k)
      if (std::abs(cx - faces[k].cx) <= faces[k].size / 8 && std::abs(cy - faces[k].cy) <= faces[k].size / 8) face = k;
    // Non-fatal checks are used because gtest's fatal ones only work in functions that return
    // void.
    EXPECT_LT(face, faces.size()) << path << ": detection at " << cx << "," << cy << " size " << r.right - r.left;
    if (face < faces.size()) seen[face] = true;
    matched.push_back(face);
  }
  for (size_t k = 0; k < faces.size(); ++k)
    EXPECT_TRUE(seen[k]) << path << ": face of size " << faces[k].size << " at " << faces[k].cx << "," << faces[k].cy
                         << " not found";
  return matched;
}

std::vector<uint8_t> SceneOf(const std::vector<PlantedFace>& faces) {
  // Grey levels 70 to 210 give the background contrast, so the detector has to tell the drawings
  // from noise and not from a flat area.
  auto image = NoiseImage(640, 480, 21, 70, 210);
  for (const PlantedFace& f : faces) fixtures::DrawPattern(image, 640, 480, f.cx, f.cy, f.size, f.roll, f.mirror);
  return image;
}

// Runs one detector over the same scene on five paths, then over a scene of rolled drawings. Every
// path must find all planted faces and nothing else.
TEST(DetectDornIntTest, PlantedSetFindsThePatternsOnEveryPath) {
  const auto tree = fixtures::Build(fixtures::PlantedTree(), fixtures::ZeroChecks(1));
  const WindowNetworks nets(fixtures::PlantedNets());
  YawSet yaw = fixtures::PlantedYawSet(0);
  CDetectDornInt detector(*tree, nets, yaw);
  // Needs a detector as well as the yaw set, so it comes after the constructor and before the
  // first search.
  fixtures::PlantQuickCheck(yaw, detector);
  detector.generalFaceSearch = 1;
  // Upright drawings and mirror images of sides 30..200 in 640 x 480 noise.
  // The planted networks match the upright drawing only.
  const std::vector<PlantedFace> upright = {{150, 150, 200, 0, false}, {460, 110, 120, 0, false},
                                            {500, 340, 80, 0, false},  {260, 390, 50, 0, true},
                                            {80, 420, 30, 0, false},   {330, 250, 40, 0, false},
                                            {580, 440, 36, 0, true},   {400, 420, 60, 0, true}};
  const auto image = SceneOf(upright);
  std::vector<std::vector<std::array<int32_t, 5>>> byLevel;
  struct Path {
    int32_t level;
    bool yaw, quickCheck;
  };
  // The first three paths differ in the vector level alone; the last two add yaw and the quick
  // check at level 2.
  for (const Path& p : {Path{0, false, false}, Path{2, false, false}, Path{4, false, false}, Path{2, true, false},
                        Path{2, false, true}}) {
    if (p.level == 4 && !__builtin_cpu_supports("ssse3")) continue;
    const std::string path = "level " + std::to_string(p.level) + (p.yaw ? ", yaw" : "") + (p.quickCheck ? ", quick check" : "");
    // The detector is reused, so every switch is set in each round, including those that go back
    // to off. The quick check needs yaw disabled together with usePoseFilterCandidates; with yaw
    // enabled the same switch would select the filter's own candidates.
    detector.vectorLevel = p.level;
    detector.yawDisabled = p.yaw ? 0 : 1;
    detector.usePoseFilterCandidates = p.quickCheck ? 1 : 0;
    // The range 26 to 220 leaves room around the planted sizes of 30 to 200.
    detector.SearchRegion({0, 0, 640, 480}, image.data(), 640, 480, 26, 220);
    MatchPlanted(detector, upright, path);
    // Only the plain paths are comparable with each other. Without SSSE3 byLevel holds two entries
    // instead of three, and the comparison at the end still works.
    if (!p.yaw && !p.quickCheck) {
      byLevel.emplace_back();
      for (int32_t i = 0; i < detector.detectionCount; ++i) {
        const PositionDorn& d = detector.detections[static_cast<size_t>(i)];
        byLevel.back().push_back({d.rect.left, d.rect.top, d.rect.right, d.rect.bottom, d.findingScore});
      }
    }
    for (int32_t i = 0; i < detector.detectionCount; ++i) {
      // View 3 is the frontal one, the only view the upright drawings should produce.
      EXPECT_EQ(ViewByYaw(detector.detections[static_cast<size_t>(i)].pose.yaw), 3) << path;
      EXPECT_GT(detector.detections[static_cast<size_t>(i)].findingScore, detector.detectionThreshold) << path;
    }
    if (p.quickCheck) {
      // Most windows stop at the quick check.
      EXPECT_LT(detector.windowsTested * 2, detector.PoseFilter().windowsTested) << path;
      RecordProperty("quick_check_passed", detector.windowsTested);
      RecordProperty("quick_check_tested", detector.PoseFilter().windowsTested);
    }
  }
  // On the smooth drawings the corrected windows rarely clip, so the two
  // lighting-plane forms shift them alike and equalisation removes the shift:
  // every level gives the same detections.
  for (size_t i = 1; i < byLevel.size(); ++i) EXPECT_EQ(byLevel[0], byLevel[i]) << "level 0 against the vector forms";
  // Rolled drawings through the pose filter's candidates: each found, its
  // pose's roll nearest to its roll class (a mirrored +30 is a -30 roll),
  // nothing elsewhere.
  const std::vector<PlantedFace> rolled = {{150, 150, 200, 30, false}, {460, 110, 120, -30, false},
                                           {500, 340, 80, 0, false},   {260, 390, 50, 30, true},
                                           {80, 420, 30, -30, false},  {330, 250, 40, 30, false},
                                           {580, 440, 36, -30, true},  {400, 420, 60, 0, true}};
  const auto rolledImage = SceneOf(rolled);
  detector.usePoseFilterCandidates = 1;
  detector.yawDisabled = 0;
  detector.maxYaw90 = 0;
  detector.minYaw90 = 180;
  // More than the eight planted faces, so the limit cannot hide one of them.
  detector.PoseFilter().facesWanted = 20;
  detector.SearchRegion({0, 0, 640, 480}, rolledImage.data(), 640, 480, 30, 220);
  const auto matched = MatchPlanted(detector, rolled, "pose-filter candidates");
  for (size_t i = 0; i < matched.size(); ++i) {
    // MatchPlanted has already reported this detection, and its value would index past the end of
    // rolled.
    if (matched[i] >= rolled.size()) continue;
    const PlantedFace& f = rolled[matched[i]];
    const int32_t roll = detector.detections[i].pose.roll, want = f.mirror ? -f.roll : f.roll;
    // The roll classes in this scene are -30, 0 and 30 degrees. A distance of 14 stays below the
    // midpoint of 15, so the nearest class is the right one.
    EXPECT_LE(std::abs(roll - want), 14) << "roll " << roll << " of the face of size " << f.size;
    EXPECT_EQ(detector.detections[i].pose.yaw, 90);
  }
}

// Level 0 removes the lighting plane with its own divisor and offset rounding;
// everything after it (equalisation, templates, yaw net, window network)
// gives the same values at every level. So on every window of the 20-pixel
// scale of noise images the two corrected windows differ by at most one grey
// level, and level 0 and level 2 scores differ only where the prepared
// windows do.
TEST(DetectDornIntTest, LevelZeroDiffersFromLevelTwoOnlyThroughTheLightingPlane) {
  // The counters add up over all seeds and both yaw settings. Apart from scoreDiffers they are
  // only recorded, as a measure of how often the rounding matters.
  int32_t planeDiffers = 0, preparedDiffers = 0, scoreDiffers = 0, verdictDiffers = 0, windows = 0, largest = 0;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const Tables tables(synthetic::SyntheticWindowNets(seed), synthetic::SyntheticYawSet(seed), PassAllTree());
    const auto image = NoiseImage(120, 90, seed);
    for (const bool yaw : {false, true}) {
      // One detector per level, both on the same tables, so the level is the only difference
      // between them.
      auto level0 = tables.Detector(), level2 = tables.Detector();
      Configure(*level0, 0, yaw);
      Configure(*level2, 2, yaw);
      // At f = 1024 the reduced image is the image itself.
      level0->SearchRegion({0, 0, 120, 90}, image.data(), 120, 90, 20, 20);
      level2->SearchRegion({0, 0, 120, 90}, image.data(), 120, 90, 20, 20);
      // There are 71 x 101 = 7171 window positions in each image, 43026 over the whole test.
      for (int32_t y = 0; y + 20 <= 90; ++y)
        for (int32_t x = 0; x + 20 <= 120; ++x) {
          ++windows;
          WindowPatch a{}, b{};
          // Both patches start as the same 20 x 20 pixels, row by row, and 120 is the image width.
          // Only the lighting step then sets them apart.
          for (int32_t i = 0; i < kPatchSize; ++i)
            a.values[i] = b.values[i] = image[static_cast<size_t>((y + i / 20) * 120 + x + i % 20)];
          RemoveLightingPlane(a, 0);
          RemoveLightingPlane(b, 2);
          int32_t most = 0;
          for (int32_t i = 0; i < kPatchSize; ++i) most = std::max(most, std::abs(a.values[i] - b.values[i]));
          ASSERT_LE(most, 1) << "window " << x << "," << y;
          planeDiffers += most != 0;
          PositionDorn r0, r2;
          const int32_t s0 = level0->TestWindow(r0, x, y, 1024), s2 = level2->TestWindow(r2, x, y, 1024);
          // After TestWindow, Patch() holds the prepared window that the network saw, so it must
          // be read before the next window is tested.
          const bool prepared = !std::equal(level0->Patch().values, level0->Patch().values + kPatchSize,
                                            level2->Patch().values);
          preparedDiffers += prepared;
          // Equal corrected windows must stay equal through the later steps. The reverse is not
          // required, since equalisation can remove a difference of one level.
          if (most == 0) {
            ASSERT_FALSE(prepared) << "window " << x << "," << y;
          }
          if (s0 != s2 && scoreDiffers == 0) {
            // The first window (seed 1, yaw off, row by row) whose scores differ.
            RecordProperty("first_window", std::to_string(x) + "," + std::to_string(y));
            RecordProperty("first_scores", std::to_string(s0) + " / " + std::to_string(s2));
          }
          scoreDiffers += s0 != s2;
          largest = std::max(largest, std::abs(s0 - s2));
          verdictDiffers += (s0 > level0->detectionThreshold) != (s2 > level2->detectionThreshold);
          // With the same prepared window, score and yaw have to match exactly; anything else
          // would be a difference behind the lighting step.
          if (!prepared) {
            ASSERT_EQ(s0, s2) << "window " << x << "," << y << " seed " << seed << (yaw ? " with yaw" : "");
            ASSERT_EQ(r0.pose.yaw, r2.pose.yaw);
          }
        }
    }
  }
  // Without a single differing score the checks above would never have met the case they are
  // about.
  EXPECT_GT(scoreDiffers, 0) << "the noise windows do show the difference";
  RecordProperty("windows", windows);
  RecordProperty("plane_differs", planeDiffers);
  RecordProperty("prepared_differs", preparedDiffers);
  RecordProperty("score_differs", scoreDiffers);
  RecordProperty("verdict_differs", verdictDiffers);
  RecordProperty("largest_score_difference", largest);
}

// Searches only read the tables, while all changing state is in the detector, so threads may share
// one table set as long as each has its own detector. Comparing with a serial run would show state
// that leaks between them.
TEST(DetectDornIntTest, FourThreadsSharingOneTableSetEqualASerialRun) {
  const Tables tables(synthetic::SyntheticWindowNets(11), synthetic::SyntheticYawSet(11), synthetic::SyntheticTree(11));
  std::vector<std::vector<uint8_t>> images;
  for (uint32_t i = 0; i < 4; ++i) images.push_back(NoiseImage(100, 80, 20 + i));
  // Both vectors have their final size before the threads start, so each thread writes its own
  // element and nothing is reallocated.
  std::vector<std::vector<std::array<int32_t, 7>>> serial(4), parallel(4);
  const auto run = [&](size_t i, std::vector<std::vector<std::array<int32_t, 7>>>& into) {
    auto detector = tables.Detector();
    // Odd runs use yaw, and the last run also takes its candidates from the pose filter, so
    // different paths run at the same time.
    Configure(*detector, 2, i % 2 == 1);
    detector->usePoseFilterCandidates = i == 3 ? 1 : 0;
    into[i] = Detect(*detector, images[i], 100, 80);
  };
  for (size_t i = 0; i < 4; ++i) run(i, serial);
  std::vector<std::thread> threads;
  // The index is captured by value, because the loop variable changes while the thread may still
  // be starting.
  for (size_t i = 0; i < 4; ++i) threads.emplace_back([&, i] { run(i, parallel); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(serial, parallel);
  // The last run is not counted here, so the window networks must have found something in one of
  // the first three.
  EXPECT_FALSE(serial[0].empty() && serial[1].empty() && serial[2].empty()) << "the runs find something";
}

// Feeds the detector random small images, regions, masks and settings. It checks no particular
// detection, only that the count stays within capacity and every rectangle within the image.
TEST(DetectDornIntTest, BoundedFuzzOfSizesMasksAndRegions) {
  const Tables tables(synthetic::SyntheticWindowNets(5), synthetic::SyntheticYawSet(5), synthetic::SyntheticTree(5));
  std::mt19937 rng(92);
  // Both ends are included, and hi must not be below lo. The standard fixes the numbers this
  // generator yields for a seed, so a failing round can be repeated.
  const auto draw = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  const int rounds = synthetic::FuzzRounds(500);
  for (int round = 0; round < rounds; ++round) {
    const int32_t w = draw(1, 90), h = draw(1, 70);
    const auto image = NoiseImage(w, h, static_cast<uint32_t>(round));
    std::vector<uint8_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h));
    // About one pixel in three is open.
    for (auto& m : mask) m = static_cast<uint8_t>(rng() % 3 == 0);
    auto detector = tables.Detector();
    // Level, yaw, pose filter and mask follow the round number with different periods, so their
    // combinations vary. Round 0 meets all the conditions at once.
    Configure(*detector, std::array<int32_t, 3>{0, 2, 4}[static_cast<size_t>(round % 3)], round % 2 == 0);
    detector->usePoseFilterCandidates = round % 5 == 0 ? 1 : 0;
    if (round % 7 == 0) detector->yawDisabled = 1;
    detector->mask = round % 4 == 0 ? mask.data() : nullptr;
    // The edges are drawn independently, so the region can reach outside the image, be empty or
    // have its right edge left of its left one.
    const FinderRect region{draw(-40, w + 10), draw(-40, h + 10), draw(-20, w + 60), draw(-20, h + 60)};
    const int32_t smallest = draw(1, 40);
    // Every eleventh round asks for a huge largest size. Multiplied by 1024 in 32 bits it would
    // overflow, so it must be limited by the image first.
    const int32_t largest = round % 11 == 0 ? 0x3FFFFFFF : draw(1, 80);
    const int32_t found = detector->SearchRegion(region, image.data(), w, h, smallest, largest);
    ASSERT_GE(found, 0);
    ASSERT_LE(found, kDetectionCapacity);
    for (int32_t i = 0; i < found; ++i) {
      const FinderRect& r = detector->detections[static_cast<size_t>(i)].rect;
      ASSERT_GE(r.left, 0);
      ASSERT_GE(r.top, 0);
      ASSERT_LE(r.right, w);
      ASSERT_LE(r.bottom, h);
    }
  }
}

// The planted set makes windows pass, refine and merge, so the fuzz reaches
// the paths behind the first stages: drawings of any roll and size, also
// partly or wholly outside small images, regions inside, across and outside.
TEST(DetectDornIntTest, BoundedFuzzWithThePlantedSet) {
  const auto tree = fixtures::Build(fixtures::PlantedTree(), fixtures::ZeroChecks(1));
  const WindowNetworks nets(fixtures::PlantedNets());
  YawSet yaw = fixtures::PlantedYawSet(0);
  {
    CDetectDornInt probe(*tree, nets, yaw);
    // Plants the quick-check tables in the yaw set once; the probe is then dropped, and the
    // detectors of all rounds use the planted set.
    fixtures::PlantQuickCheck(yaw, probe);
  }
  std::mt19937 rng(921);
  const auto draw = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  const int rounds = synthetic::FuzzRounds(40);
  int32_t detected = 0;
  for (int round = 0; round < rounds; ++round) {
    // Even rounds: scenes of whole drawings; odd rounds: anything.
    const bool scene = round % 2 == 0;
    // Scenes are at least 60 pixels on each side, while the other rounds go down to a single
    // pixel.
    const int32_t w = scene ? draw(60, 200) : draw(1, 200), h = scene ? draw(60, 160) : draw(1, 160);
    auto image = NoiseImage(w, h, static_cast<uint32_t>(round), 70, 210);
    const int32_t smallest = draw(8, 30);
    // Scenes get one to three drawings centred in the middle half of the image. Other rounds may
    // get none, or some whose centre is up to 10 pixels outside. Sides start at the smallest size
    // searched.
    for (int32_t k = draw(scene ? 1 : 0, 3); k > 0; --k)
      fixtures::DrawPattern(image, w, h, scene ? draw(w / 4, w * 3 / 4) : draw(-10, w + 10),
                            scene ? draw(h / 4, h * 3 / 4) : draw(-10, h + 10), draw(smallest, smallest + 30),
                            std::array<int32_t, 3>{30, 0, -30}[static_cast<size_t>(draw(0, 2))], draw(0, 1) == 1);
    CDetectDornInt detector(*tree, nets, yaw);
    // Levels 0, 2 and 4 take turns. Yaw is enabled in rounds with remainder 1, so it always runs
    // at level 2.
    detector.vectorLevel = std::array<int32_t, 3>{0, 2, 4}[static_cast<size_t>(round % 3)];
    detector.generalFaceSearch = round % 2;
    // Multiples of four are even, so the pose filter is used on scenes only. Together with yaw
    // this happens in rounds 4, 16, 28 and so on.
    detector.usePoseFilterCandidates = round % 4 == 0 ? 1 : 0;
    detector.yawDisabled = round % 3 == 1 ? 0 : 1;
    // The range always contains yaw 90, because its lower end is at most 90 and its upper end at
    // least 90.
    detector.maxYaw90 = draw(0, 90);
    detector.minYaw90 = draw(90, 180);
    detector.PoseFilter().facesWanted = draw(1, 30);
    const FinderRect region = scene ? FinderRect{0, 0, w, h}
                                             : FinderRect{draw(-40, w + 10), draw(-40, h + 10), draw(-20, w + 60), draw(-20, h + 60)};
    // The largest size can fall up to 10 below the smallest, which leaves no size to search.
    const int32_t found = detector.SearchRegion(region, image.data(), w, h, smallest, smallest + draw(-10, 150));
    ASSERT_GE(found, 0);
    ASSERT_LE(found, kDetectionCapacity);
    detected += found;
    for (int32_t i = 0; i < found; ++i) {
      const FinderRect& r = detector.detections[static_cast<size_t>(i)].rect;
      ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h)
          << "round " << round << ": " << r.left << "," << r.top << ".." << r.right << "," << r.bottom;
    }
  }
  // The bounds checks in the loop are skipped when nothing is found, so some round has to find
  // something.
  EXPECT_GT(detected, 0) << "the rounds reach detections";
  RecordProperty("detections", detected);
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// A network that scores how bright the window's bottom-left quadrant is.
WindowNetData QuadrantNets() {
  // With bias 0 and no other weights a network would answer the same for every window; the weights
  // set below are the only source of differences.
  WindowNetData data = fixtures::ConstantNets([](int32_t) { return int16_t{0}; });
  for (auto& net : data.plain) {
    // The hundred weights of unit 4 cover its 10 x 10 values equally. If these values add up to
    // 1000, the unit's sigmoid gets (100 * 1000) >> 9 = 195.
    for (size_t i = 0; i < 100; ++i) net[PlainUnitOffset(4) + i] = 100;
    net[kPlainOutputWeights + 4] = 8000;
  }
  return data;
}

// The coarse scan can step over the best position. A window that passes must then be compared with
// its neighbours, and the detection moved to the better one.
TEST(DetectDornIntTest, BetterNeighbourOneRowBelowMovesTheDetection) {
  const Tables tables(QuadrantNets(), fixtures::ConstantYawSet(0), PassAllTree());
  // Dark noise with a bright 10 x 10 square at column 40 and an odd row Y;
  // the best window has its bottom quadrant on it (row Y - 10), the scan at
  // step 2 passes rows Y - 11 and Y - 9. The fixture is the first Y where the
  // scanned window above the best one is the only one to pass.
  int tried = 0;
  for (int32_t square = 21; square <= 41; square += 2) {
    auto image = NoiseImage(100, 80, 9, 0, 40);
    // The pattern keeps the square between 200 and 249, so it stays textured and does not overflow
    // a byte.
    for (int y = square; y < square + 10; ++y)
      for (int x = 40; x < 50; ++x) image[static_cast<size_t>(y * 100 + x)] = static_cast<uint8_t>(200 + (x * 7 + y * 3) % 50);
    auto detector = tables.Detector();
    detector->SearchRegion({0, 0, 100, 80}, image.data(), 100, 80, 20, 20);  // leaves the reduced image
    PositionDorn r;
    const int32_t above = detector->TestWindow(r, 40, square - 11, 1024);
    const int32_t at = detector->TestWindow(r, 40, square - 10, 1024);
    // The row between the scanned ones has to be strictly better, or there would be nothing to
    // move to.
    bool alone = at > above;
    // Visits the same even positions as the scan, up to the last window that fits, 80 across and
    // 60 down. One other score that reaches the window above the best one rules this square out.
    for (int32_t y = 0; y <= 60 && alone; y += 2)
      for (int32_t x = 0; x <= 80 && alone; x += 2)
        if (x != 40 || y != square - 11) alone = detector->TestWindow(r, x, y, 1024) < above;
    if (!alone) continue;
    ++tried;
    // A window passes when its score is above the threshold, so this lets exactly one scanned
    // window through: all others score at most above - 1.
    detector->detectionThreshold = above - 1;
    ASSERT_EQ(detector->SearchRegion({0, 0, 100, 80}, image.data(), 100, 80, 20, 20), 1);
    // The result must carry the position and the score of the better neighbour, not those of the
    // window that passed the scan.
    EXPECT_EQ(detector->detections[0].rect.top, square - 10);
    EXPECT_EQ(detector->detections[0].rect.left, 40);
    EXPECT_EQ(detector->detections[0].findingScore, at);
  }
  // If no row met the conditions, the loop would have checked nothing.
  EXPECT_GT(tried, 0) << "no square row gives the case";
}

// By default the detector keeps three faces. This test runs one fourth face that beats the third
// and one that does not.
TEST(DetectDornIntTest, FourthFaceReplacesTheThirdOnlyWithAHigherScore) {
  const Tables tables(QuadrantNets(), fixtures::ConstantYawSet(0), PassAllTree());
  // Four windows, one per bright square (its side sets the score), taken in
  // scan order; the mask lets only their centres through and steps of 1
  // leave out the neighbour tests.
  const std::array<std::pair<int32_t, int32_t>, 4> at = {{{10, 10}, {70, 10}, {10, 60}, {70, 60}}};
  for (const int32_t fourth : {10, 4}) {
    // The squares lie in the bottom-left quadrant, where a larger side means more bright pixels
    // and a higher score. Side 10 fills the quadrant's 100 pixels, side 4 only 16.
    const std::array<int32_t, 4> sides = {9, 8, 7, fourth};
    auto image = NoiseImage(120, 100, 12, 0, 40);
    std::vector<uint8_t> mask(120 * 100, 0);
    for (size_t i = 0; i < at.size(); ++i) {
      const auto [x, y] = at[i];
      for (int32_t r = 0; r < sides[i]; ++r)
        for (int32_t c = 0; c < sides[i]; ++c) image[static_cast<size_t>((y + 10 + r) * 120 + x + c)] = 220;
      // The window centre, 10 pixels in from the corner on both axes, is where the mask is
      // sampled.
      mask[static_cast<size_t>((y + 10) * 120 + x + 10)] = 1;
    }
    auto detector = tables.Detector();
    detector->SearchRegion({0, 0, 120, 100}, image.data(), 120, 100, 20, 20);  // leaves the reduced image
    std::array<int32_t, 4> score{};
    PositionDorn r;
    for (size_t i = 0; i < at.size(); ++i) score[i] = detector->TestWindow(r, at[i].first, at[i].second, 1024);
    // The test rests on this order of the first three scores, so it stops here if the drawing does
    // not give it.
    ASSERT_GT(score[0], score[1]);
    ASSERT_GT(score[1], score[2]);
    ASSERT_GT(score[2], 0);
    detector->mask = mask.data();
    // Has to come after the first search, which is only there to fill the reduced image.
    detector->stepX = detector->stepY = 1;
    detector->detectionThreshold = 0;
    ASSERT_EQ(detector->SearchRegion({0, 0, 120, 100}, image.data(), 120, 100, 20, 20), 3);
    std::vector<int32_t> found;
    for (int32_t i = 0; i < 3; ++i) found.push_back(detector->detections[static_cast<size_t>(i)].findingScore);
    if (fourth == 10) {
      ASSERT_GT(score[3], score[2]);
      std::vector<int32_t> best = {score[0], score[1], score[3]};
      // Detections come back with the highest score first, so the expected list is sorted the same
      // way.
      std::sort(best.begin(), best.end(), std::greater<>());
      EXPECT_EQ(found, best) << "the fourth replaced the third";
      for (int32_t i = 0; i < 3; ++i) {
        const FinderRect& rect = detector->detections[static_cast<size_t>(i)].rect;
        // Scores alone could agree by chance, so the position of the third square is checked too.
        EXPECT_FALSE(rect.left == 10 && rect.top == 60) << "the third square's window is gone";
      }
    } else {
      ASSERT_LE(score[3], score[2]);
      EXPECT_EQ(found, (std::vector<int32_t>{score[0], score[1], score[2]})) << "the fourth is dropped";
    }
  }
}

// With every other gate open, tables that reject everything must leave no detection and no raw
// window on any path.
TEST(DetectDornIntTest, RejectAllSetFindsNothingOnAnyPath) {
  // The installed form of the set: written to a folder and loaded.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("reject-all-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  synthetic::WriteSet(dir.string(), synthetic::RejectAllSet());
  const FinderTables tables = LoadFinderTables(dir.string());
  // The tables are in memory by now. Removing the folder before the check cleans up even when
  // loading failed.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(tables.tree && tables.windowNets && tables.yaw) << tables.treeError << tables.windowNetsError;
  const auto image = NoiseImage(160, 120, 13, 40, 200);
  struct Path {
    int32_t usePoseFilter, yawDisabled, level;
  };
  // The fields are pose filter, yaw disabled and level, so the list covers the plain scan, yaw,
  // the quick check and the filter's own candidates.
  for (const Path& path : {Path{0, 1, 0}, Path{0, 1, 2}, Path{0, 0, 4}, Path{1, 1, 2}, Path{1, 0, 2}}) {
    CDetectDornInt detector(*tables.tree, *tables.windowNets, *tables.yaw);
    detector.usePoseFilterCandidates = path.usePoseFilter;
    detector.yawDisabled = path.yawDisabled;
    detector.vectorLevel = path.level;
    detector.maxYaw90 = 0;
    detector.minYaw90 = 180;
    // A threshold of 0 for confidence and score, along with the full yaw range, leaves the tables
    // as the only reason to reject.
    detector.yawConfidenceThreshold = 0;
    detector.detectionThreshold = 0;
    EXPECT_EQ(detector.SearchRegion({0, 0, 160, 120}, image.data(), 160, 120, 20, 80), 0);
    EXPECT_TRUE(detector.rawWindows.empty());
    EXPECT_TRUE(detector.PoseFilter().RawDetections().empty());
  }
  // No window of the pose filter reaches a leaf: every leaf score stays 0.
  CRivetFacePoseFilter filter(*tables.tree);
  filter.PrepareImage({0, 0, 160, 120}, image.data(), 160, 120, 24, false);
  int tested = 0;
  for (int32_t y = 1; y + 25 < 120; y += 3)
    for (int32_t x = 1; x + 25 < 160; x += 3, ++tested) {
      PoseDetection d{x, y, x + 24, y + 24, {}, 0};
      // Filled with a value other than 0, so that the zeros checked below must have been written
      // by TestWindow.
      d.leafScores.fill(9);
      EXPECT_EQ(filter.TestWindow(d, 1024, 1024), 0);
      EXPECT_EQ(d.leafScores, LeafScores{});
    }
  // The steps of 3 give 32 rows of 45 windows, 1440 in all.
  EXPECT_GT(tested, 1000);
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// At a scale factor of 1023 the rounded next size equals the size from 512
// down: the series still ends, one pixel per step.
TEST(DetectDornIntTest, ScaleFactorNearOneStillEndsTheSeries) {
  const Tables tables(synthetic::SyntheticWindowNets(3), synthetic::SyntheticYawSet(3), synthetic::SyntheticTree(3));
  const auto image = NoiseImage(60, 60, 3);
  auto detector = tables.Detector();
  // With 1024 as one, this shrinks a size by less than a thousandth: 40 becomes 39.96, which
  // rounds back to 40. The series would never end if it did not force a step of at least one.
  detector->scaleFactor = 1023;
  detector->SearchRegion({0, 0, 60, 60}, image.data(), 60, 60, 20, 40);
  // From 40 down to 20 in steps of one there are 21 sizes.
  EXPECT_LE(detector->sizeHistory.size(), 21u);
}

}  // namespace
}  // namespace Calder
