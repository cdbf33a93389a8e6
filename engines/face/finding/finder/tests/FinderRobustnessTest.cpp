/*
 * Runs whole searches over synthetic tables to show that finders can share one table set across
 * threads and that unusual settings keep results within bounds. The threaded test compares
 * snapshots of the candidates with those of a serial run, element by element. The fuzz test draws
 * image, mask and settings from a seeded generator, runs a search, then calls the single-candidate
 * methods on the same finder with arbitrary rectangles and eyes.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "FinderFixtures.h"
#include "SyntheticTables.h"

namespace Calder {
namespace {

fixtures::OwnedTables SyntheticSet(uint32_t seed) {
  fixtures::OwnedTables t;
  t.tree = fixtures::Build(synthetic::SyntheticTree(seed), synthetic::SyntheticChecks(seed));
  t.nets = std::make_unique<WindowNetworks>(synthetic::SyntheticWindowNets(seed));
  t.yaw = std::make_unique<YawSet>(synthetic::SyntheticYawSet(seed));
  t.nested = std::make_unique<NestedSet>(synthetic::SyntheticNestedSet(seed));
  return t;
}

using Snapshot = std::vector<std::array<int32_t, 9>>;

// Copies the results into plain integers, because the finder reuses its candidate records in the
// next pass and the copies can be compared with ==.
Snapshot Candidates(const CDornFinderInt& f, int32_t count) {
  Snapshot s;
  for (int32_t i = 0; i < count; ++i) {
    const PositionDorn& c = f.candidates[static_cast<size_t>(i)];
    s.push_back({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.pose.yaw, c.pose.roll, c.scoreSum,
                 c.eyesScore, c.checkFaceScore});
  }
  return s;
}

// Modes of one run: internal modes 0..4, then the progressive search.
void Configure(CDornFinderInt& f, int32_t mode) {
  if (mode <= 4) {
    f.SetMode(mode);
    f.allowMultipleSearchTrials = 1;
  } else {
    // SetMode comes before the other assignments in both branches, as it would otherwise undo
    // progressiveLevels here and maxFacesToFind below.
    f.SetMode(3);
    f.progressiveLevels = 8;
    f.landmarksFindingMode = 2;
    f.confidenceThreshold = 0;
  }
  f.maxFacesToFind = 5;
}

Snapshot Pass(CDornFinderInt& f, int32_t mode, const std::vector<uint8_t>& image, int32_t w, int32_t h) {
  // Configuring before every pass lets one finder run through all the modes in turn.
  Configure(f, mode);
  const int32_t n = f.FindFacePositions(nullptr, image.data(), w, h);
  return Candidates(f, n);
}

// Four finders on four threads sharing one table set give the serial results.
TEST(FinderRobustnessTest, FourFindersOnFourThreadsEqualTheSerialResults) {
  const auto tables = SyntheticSet(11);
  const int32_t w = 80, h = 64;
  std::vector<std::vector<uint8_t>> images;
  for (uint32_t seed = 0; seed < 4; ++seed) images.push_back(fixtures::NoiseImage(w, h, 40 + seed, 20, 230));
  constexpr int32_t kModes = 6;
  // Both result tables get their full 4 x 6 size up front. Each thread then assigns only to its
  // own row and no vector grows, so the writes need no lock.
  std::vector<std::vector<Snapshot>> serial(4, std::vector<Snapshot>(kModes));
  size_t found = 0;
  for (size_t t = 0; t < 4; ++t) {
    CDornFinderInt finder(tables.Set(), PlainKernels{});
    for (int32_t mode = 0; mode < kModes; ++mode) {
      serial[t][static_cast<size_t>(mode)] = Pass(finder, mode, images[t], w, h);
      found += serial[t][static_cast<size_t>(mode)].size();
    }
  }
  std::vector<std::vector<Snapshot>> threaded(4, std::vector<Snapshot>(kModes));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread builds its own finder and runs the modes in the same order as the serial loop,
      // so anything a finder carries from one mode to the next is the same on both sides. Only the
      // tables and images are shared, and t is captured by value because the loop goes on changing
      // it.
      CDornFinderInt finder(tables.Set(), PlainKernels{});
      for (int32_t mode = 0; mode < kModes; ++mode)
        threaded[t][static_cast<size_t>(mode)] = Pass(finder, mode, images[t], w, h);
    });
  // The comparison may read the results only after every thread has been joined.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(serial, threaded);
  // Two runs that found nothing would also compare equal; the recorded total shows whether the
  // comparison had any content.
  RecordProperty("candidates", static_cast<int>(found));
}

TEST(FinderRobustnessTest, BoundedFuzzOfImagesMasksRegionsModesAndSettings) {
  const auto tables = SyntheticSet(7);
  // The seed is fixed, and all draws share this one generator, so adding or removing a draw
  // changes every round after it.
  std::mt19937 rng(94);
  const auto draw = [&](int32_t lo, int32_t hi) {
    // The span is computed in 64 bits so that hi - lo cannot overflow. Both ends are included:
    // draw(-90, 90) picks one of 181 values. lo must not exceed hi.
    return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(int64_t{hi} - lo + 1));
  };
  const int rounds = synthetic::FuzzRounds(60);
  int32_t total = 0;
  for (int round = 0; round < rounds; ++round) {
    const int32_t w = draw(1, 120), h = draw(1, 100);
    const auto image = fixtures::NoiseImage(w, h, static_cast<uint32_t>(round), draw(0, 128), draw(128, 255));
    std::vector<uint8_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (auto& m : mask) m = static_cast<uint8_t>(rng() % 3 == 0);
    auto made = round % 2 ? std::make_unique<CDornFinderInt>(tables.Set())
                          : std::make_unique<CDornFinderInt>(tables.Set(), PlainKernels{});
    CDornFinderInt& f = *made;
    const int32_t mode = draw(0, 6);
    // 5 and 6 both select the progressive search; 6 additionally draws its number of levels. The
    // settings drawn below overwrite what Configure chose, so they must come after it.
    Configure(f, std::min(mode, 5));
    if (mode == 6) f.progressiveLevels = draw(1, 8);
    f.maxFacesToFind = draw(0, 5);
    f.confidenceThreshold = draw(0, 1024);
    f.minEyeSpacingRatio = draw(1, 1024);
    f.maxEyeSpacingRatio = draw(1, 1024);
    f.allowImageRoi = draw(0, 1);
    // The four ratios are independent, so left may reach or pass right; such a region is no
    // rectangle and the search has to cope with it.
    f.roiLeftRatio = draw(0, 1024), f.roiTopRatio = draw(0, 1024);
    f.roiRightRatio = draw(0, 1024), f.roiBottomRatio = draw(0, 1024);
    f.allowMultipleSearchTrials = draw(0, 1);
    f.landmarksFindingMode = draw(0, 3);
    f.yawDisabled = draw(0, 1);
    // Both limits fall within 0..180 but are drawn separately, so the minimum can lie above the
    // maximum.
    f.minYaw90 = 90 - draw(-90, 90), f.maxYaw90 = 90 - draw(-90, 90);
    f.yawConfidenceThreshold = draw(0, 1024);
    f.stepX = draw(-3, 4), f.stepY = draw(-3, 4);
    f.scaleFactor = draw(1, 1023);
    f.marginX = draw(-60, 60), f.marginY = draw(-60, 60);
    f.extraScaleSteps = draw(0, 12);
    f.usePoseFilterCandidates = draw(0, 1);
    const int32_t n = f.FindFacePositions(round % 3 == 0 ? mask.data() : nullptr, image.data(), w, h);
    ASSERT_GE(n, 0);
    // maxFacesToFind can be 0 here, in which case the search must return exactly 0.
    ASSERT_LE(n, f.maxFacesToFind) << "round " << round;
    ASSERT_LE(n, kCandidateCapacity);
    total += n;
    // Single-window checks on any rectangle, inside, across or far outside.
    PositionDorn c;
    c.rect = {draw(-200, w + 200), draw(-200, h + 200), draw(-200, w + 200), draw(-200, h + 200)};
    // The width is 1073741823 + 1073741824 = 2147483647, the largest an int32_t can hold, so
    // adding even 1 to it in 32 bits would overflow.
    if (round % 7 == 0) c.rect = {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    c.pose.roll = draw(-400, 400);
    const int32_t check = f.CheckProposedFace(c, image.data(), w, h);
    ASSERT_GE(check, 0);
    ASSERT_LE(check, 1024);
    f.AlignCandidate(image.data(), w, h, c, round % 2 == 0);
    SPositionDorn2 eyes;
    eyes.yaw90 = draw(-10, 190);
    eyes.eyeB = {draw(-20, w), draw(-20, h)};
    eyes.eyeA = {draw(-20, w + 20), draw(-20, h + 20)};
    int32_t scores[kLandmarkCount] = {};
    // The result is ignored because any answer is acceptable for random eyes; the call only has to
    // return, with and without a scores array.
    f.VerifyTrackedEyes(eyes, image.data(), w, h, round % 2 ? scores : nullptr);
  }
  RecordProperty("candidates", total);
}

}  // namespace
}  // namespace Calder
