// The chain's analyses on drawn slaps: candidate positions, boxes against
// the drawn fingertips, the rotation search, the hand decision, thumbs, and
// the swap to the other hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>
#include <thread>

#include "SyntheticSlaps.h"
#include "slapsegm/Codex.h"

namespace {

using namespace Nuvx::Slap;
using slap_testing::DrawnSlap;


int loadSlap(Codex& chainA, const DrawnSlap& slapA, int thumbsA) {
  LoadRecord record;
  record.kind = 'T';
  record.width = std::uint16_t(slapA.width);
  record.height = std::uint16_t(slapA.height);
  record.inputPpi = 500;
  record.workPpi = 500;
  record.fillGrey = 220;
  record.pixels = slapA.pixels.data();
  chainA.fingerFinder = &slap_testing::darkBlockFinder;
  const int code = chainA.Process(record, poolPreset(3), thumbsA);
  chainA.mode = record.mode;
  return code;
}

double iou(const FingerCandidate& cA, const DrawnSlap::Box& bA) {
  const double ix = std::min<double>(cA.x1, bA.x1) - std::max<double>(cA.x0, bA.x0);
  const double iy = std::min<double>(cA.y1, bA.y1) - std::max<double>(cA.y0, bA.y0);
  if (ix <= 0 || iy <= 0) return 0;
  const double inter = ix * iy;
  return inter / ((cA.x1 - cA.x0) * double(cA.y1 - cA.y0) + (bA.x1 - bA.x0) * (bA.y1 - bA.y0) - inter);
}

std::set<int> positionsOf(const Codex& chainA, int countA) {
  std::set<int> positions;
  for (int i = 0; i < countA; ++i) positions.insert(chainA.candidates[i].position);
  return positions;
}

const DrawnSlap::Box& boxAtPosition(const DrawnSlap& slapA, int positionA) {
  const int index = positionA <= 5 ? positionA - 2 : positionA - 7;
  return slapA.upright[std::size_t(index)];
}

TEST(SlapAnalysis, RightHandsGiveFourLabelledFingers) {
  for (const double tilt : {0.0, 12.0, -9.0}) {
    const DrawnSlap slap = slap_testing::drawSlap(slap_testing::rightHandFingers(), tilt, false, 1);
    Codex chain;
    ASSERT_EQ(loadSlap(chain, slap, 0), 0);
    chain.wantHand = true;
    const int quality = chain.AnalyseFourFingers(30, -30);
    EXPECT_GT(quality, 0) << tilt;
    EXPECT_EQ(chain.hand, 1) << tilt;
    EXPECT_GT(chain.handConfidence, 50) << tilt;
    EXPECT_EQ(chain.CountFound(), 4) << tilt;
    EXPECT_EQ(positionsOf(chain, 4), (std::set<int>{2, 3, 4, 5})) << tilt;
    for (int i = 0; i < 4; ++i) {
      const FingerCandidate& c = chain.candidates[i];
      EXPECT_NEAR(c.angle, tilt, 3.0) << tilt;
      // Boxes are upright in the turned frame: against the drawing before its tilt.
      EXPECT_GE(iou(c, boxAtPosition(slap, c.position)), 0.5) << "tilt " << tilt << " position " << c.position;
    }
  }
}

TEST(SlapAnalysis, MirroredDrawingsAreLeftHands) {
  for (const double tilt : {0.0, 10.0}) {
    const DrawnSlap slap = slap_testing::drawSlap(slap_testing::rightHandFingers(), tilt, true, 2);
    Codex chain;
    ASSERT_EQ(loadSlap(chain, slap, 0), 0);
    chain.wantHand = true;
    chain.AnalyseFourFingers(30, -30);
    EXPECT_EQ(chain.hand, 2) << tilt;
    EXPECT_LT(chain.handConfidence, 50) << tilt;
    // The driver's left-hand path: mirror, analyse as a right hand, swap.
    chain.wantHand = false;
    chain.MirrorWorkImage();
    EXPECT_GT(chain.AnalyseFourFingers(30, -30), 0);
    EXPECT_EQ(chain.hand, 2);  // kept without a decision
    chain.SwapHand();
    EXPECT_EQ(chain.hand, 1);
    EXPECT_EQ(positionsOf(chain, 4), (std::set<int>{7, 8, 9, 10})) << tilt;
    for (int i = 0; i < 4; ++i) {
      const FingerCandidate& c = chain.candidates[i];
      // The mirrored drawing is turned by +tilt in the image; the swap gives
      // the angle in the image's own frame.
      EXPECT_NEAR(c.angle, tilt, 3.0) << tilt;
      EXPECT_GE(iou(c, boxAtPosition(slap, c.position)), 0.5) << "tilt " << tilt << " position " << c.position;
    }
  }
}

// The driver's second pass over a left hand: after the work image is
// mirrored, the maps of the unmirrored image must not be reused.
TEST(SlapAnalysis, MirroredWorkImageGetsFreshMaps) {
  const DrawnSlap slap = slap_testing::drawSlap(slap_testing::rightHandFingers(), 10.0, true, 2);
  Codex analysedFirst, mirroredOnly;
  ASSERT_EQ(loadSlap(analysedFirst, slap, 0), 0);
  ASSERT_EQ(loadSlap(mirroredOnly, slap, 0), 0);
  analysedFirst.AnalyseFourFingers(30, -30);
  analysedFirst.MirrorWorkImage();
  mirroredOnly.MirrorWorkImage();
  EXPECT_EQ(analysedFirst.AnalyseFourFingers(30, -30), mirroredOnly.AnalyseFourFingers(30, -30));
  for (int i = 0; i < 4; ++i) {
    const FingerCandidate& a = analysedFirst.candidates[i];
    const FingerCandidate& b = mirroredOnly.candidates[i];
    EXPECT_EQ(std::vector<int>({a.x0, a.y0, a.x1, a.y1, a.angle, a.score, a.position}),
              std::vector<int>({b.x0, b.y0, b.x1, b.y1, b.angle, b.score, b.position}))
        << "candidate " << i;
  }
}

TEST(SlapAnalysis, ThumbsGivePositionsOneAndSix) {
  const DrawnSlap slap = slap_testing::drawSlap(slap_testing::thumbFingers(), 0.0, false, 3);
  Codex chain;
  ASSERT_EQ(loadSlap(chain, slap, 1), 0);
  EXPECT_GT(chain.AnalyseThumbs(0, 0), 0);
  ASSERT_EQ(chain.CountFound(), 2);
  const FingerCandidate& a = chain.candidates[0];
  const FingerCandidate& b = chain.candidates[1];
  const FingerCandidate& left = a.x0 < b.x0 ? a : b;
  const FingerCandidate& right = a.x0 < b.x0 ? b : a;
  EXPECT_EQ(left.position, 6);
  EXPECT_EQ(right.position, 1);
  EXPECT_GE(iou(left, slap.upright[0]), 0.5);
  EXPECT_GE(iou(right, slap.upright[1]), 0.5);
}

// A finder estimate with high confidence replaces a search result far from it.
int confidentFinder(FinderRequest& requestA, const std::uint8_t* imageA, int widthA, int heightA, float resolutionA,
                    std::uint8_t** maskA, int* maskWidthA, int* maskHeightA, float* resolutionInOutA) {
  slap_testing::darkBlockFinder(requestA, imageA, widthA, heightA, resolutionA, maskA, maskWidthA, maskHeightA,
                                resolutionInOutA);
  requestA.rotation = 2;
  requestA.confidence = 90;
  return 0;
}

TEST(SlapAnalysis, ConfidentFinderEstimateReplacesTheSearch) {
  const DrawnSlap slap = slap_testing::drawSlap(slap_testing::rightHandFingers(), 15.0, false, 4);
  Codex chain;
  ASSERT_EQ(loadSlap(chain, slap, 0), 0);
  chain.AnalyseFourFingers(30, -30);
  EXPECT_NEAR(chain.candidates[0].angle, 15, 3);
  chain.fingerFinder = &confidentFinder;
  ASSERT_EQ(loadSlap(chain, slap, 0), 0);
  chain.fingerFinder = &confidentFinder;
  chain.AnalyseFourFingers(30, -30);
  EXPECT_EQ(chain.candidates[0].angle, 2);
}

TEST(SlapAnalysis, SwapHandAndCorners) {
  Codex chain;
  chain.inputPpi = 500;
  chain.workPpi = 250;
  chain.levelWidth[0] = 200;  // 400 input pixels
  chain.levelHeight[0] = 100;
  chain.hand = 1;
  chain.candidates[0] = {10, 5, 60, 40, 7, 900, 3, 0};
  chain.candidates[1] = {100, 5, 150, 40, 7, 900, 0, 0};
  chain.SwapHand();
  EXPECT_EQ(chain.hand, 2);
  EXPECT_EQ(chain.candidates[0].position, 8);
  EXPECT_EQ(chain.candidates[0].x0, 339);
  EXPECT_EQ(chain.candidates[0].x1, 389);
  EXPECT_EQ(chain.candidates[0].angle, -7);
  EXPECT_EQ(chain.candidates[1].x0, 100);  // no position: untouched
  int centre[2], corners[8];
  FingerCandidate upright{150, 50, 250, 150, 0, 0, 2, 0};
  chain.FingerCorners(upright, centre, corners);
  EXPECT_EQ(centre[0], 200);
  EXPECT_EQ(centre[1], 100);
  // Offsets to the left of or above the centre round down (-50 -> -51).
  EXPECT_EQ((std::vector<int>(corners, corners + 8)), (std::vector<int>{250, 150, 149, 150, 149, 49, 250, 49}));
  FingerCandidate turned{150, 50, 250, 150, 90, 0, 2, 0};
  chain.FingerCorners(turned, centre, corners);
  // Turned back by 90 degrees about (200, 100): offset (50, 50) -> (-50, 50).
  EXPECT_EQ(corners[0], 149);
  EXPECT_EQ(corners[1], 150);
}

TEST(SlapAnalysis, FiltersAndCompaction) {
  Codex chain;
  for (int i = 0; i < 5; ++i) chain.candidates[i] = {10 * i, 0, 10 * i + 5, 30, 3, 100 + 100 * i, i + 1, 0};
  EXPECT_EQ(chain.Compact(300), 2);  // scores 400 and 500
  EXPECT_EQ(chain.candidates[0].score, 400);
  EXPECT_EQ(chain.candidates[2].position, 0);
  EXPECT_EQ(chain.candidates[2].angle, 0);
  EXPECT_EQ(chain.Compact(1000), 0);
  for (const auto& c : chain.candidates) EXPECT_EQ(c.position + c.score + c.angle, 0);
  // Two boxes overlapping by more than half a width merge into one.
  chain.candidates[0] = {0, 0, 20, 40, 0, 5000, 3, 0};
  chain.candidates[1] = {5, 2, 25, 42, 0, 4000, 2, 0};
  EXPECT_EQ(chain.MergeOverlaps(2), 1);
  EXPECT_EQ(chain.candidates[0].position, 3);  // the larger: the second starts inside the first
  EXPECT_EQ(chain.candidates[1].position, 0);
  // One finger far longer than the other three is cut to their mean height.
  const int heights[4] = {40, 42, 44, 120};
  for (int i = 0; i < 4; ++i) chain.candidates[i] = {30 * i, 10, 30 * i + 20, 10 + heights[i] - 1, 0, 5000, 2 + i, 0};
  EXPECT_EQ(chain.FixLongFinger(4), 1);
  EXPECT_EQ(chain.candidates[3].y1, 10 + (40 + 42 + 44) / 3);
  // A finger boxed short where the image's side cuts it lengthwise, or its
  // top cuts its tip, is no measure of the others: the ring stays as long
  // as it is. Off the side and the top, the same short index makes it the
  // odd one out.
  chain.SetupLevels(800, 400);  // level 2: 200 x 100, its x to input 6 x - 200, its y to input 6 y - 100
  chain.inputPpi = chain.workPpi = 500;
  struct Layout {
    int shift, indexTop;
    bool shortened;
  };
  for (const Layout& l : {Layout{0, 30, false}, Layout{40, 30, true}, Layout{40, 10, false}}) {
    SCOPED_TRACE(testing::Message() << "shift " << l.shift << ", index top " << l.indexTop);
    const int starts[4] = {0, 40, 70, 100}, lengths[4] = {27, 30, 38, 27};
    for (int i = 0; i < 4; ++i) {
      const int top = i == 0 ? l.indexTop : 30;
      chain.candidates[i] = {starts[i] + l.shift, top, starts[i] + l.shift + 18, top + lengths[i] - 1, 0, 5000, 2 + i, 0};
    }
    EXPECT_EQ(chain.FixLongFinger(4), l.shortened ? 1 : 0);
    EXPECT_EQ(chain.candidates[2].y1, 30 + (l.shortened ? (27 + 30 + 27) / 3 : 38 - 1));
  }
  // Labels out of left-to-right order are reassigned by centre.
  chain.candidates[0].position = 3;
  chain.candidates[1].position = 2;
  chain.OrderLabels(4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chain.candidates[i].position, 2 + i);
}

// The same slap gives the same bytes on every run and on four threads at once.
TEST(SlapAnalysis, RepeatsOnThreads) {
  const DrawnSlap slap = slap_testing::drawSlap(slap_testing::rightHandFingers(), 7.0, false, 5, 800, 750);
  auto run = [&slap](std::array<FingerCandidate, 8>& outA, int& qualityA) {
    Codex chain;
    if (loadSlap(chain, slap, 0) != 0) return;
    chain.wantHand = true;
    qualityA = chain.AnalyseFourFingers(30, -30) * 1000 + chain.hand * 100 + chain.handConfidence;
    std::copy(chain.candidates, chain.candidates + 8, outA.begin());
  };
  std::array<FingerCandidate, 8> first{};
  int firstQuality = -1;
  run(first, firstQuality);
  ASSERT_GE(firstQuality, 0);
  std::array<std::array<FingerCandidate, 8>, 4> results{};
  std::array<int, 4> qualities{};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { run(results[std::size_t(t)], qualities[std::size_t(t)]); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(qualities[std::size_t(t)], firstQuality);
    EXPECT_EQ(std::memcmp(results[std::size_t(t)].data(), first.data(), sizeof first), 0) << t;
  }
}

}  // namespace
