// Stages 14-22 on filled input planes: random planes
// (the sanitizer build checks every access) and one extractor per thread
// (the ThreadSanitizer build checks the shared tables).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>

#include "RidgeTestSupport.h"
#include "finger7/VuntaBody.h"
#include "wizard77/Angles.h"
#include "wizard77/FeatureCompletion.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/MinutiaDetection.h"
#include "wizard77/MinutiaNeighbours.h"
#include "wizard77/OrientationPyramid.h"
#include "wizard77/RidgeCounts.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/RidgeSkeleton.h"
#include "wizard77/TemplateWriter.h"

namespace {

using namespace wizard77;

// The planes stages 14-20 read from the earlier stages, filled by `value`
// (key, level, x, y).
void FillChainInputs(Codex& codex, const std::function<std::uint8_t(int, int, int, int)>& value) {
  // Planes are filled row by row in a fixed order, so a callback that draws from a random
  // generator gives the same planes on every run. The coordinates it receives are pixels of that
  // level, not of the image.
  auto fill = [&](int level, int key) {
    std::uint8_t* plane = codex.AcquireWorkBuffer(level, key);
    const int w = codex.LevelWidth(level);
    for (int i = 0; i < codex.LevelPixels(level); ++i) plane[i] = value(key, level, i % w, i / w);
  };
  fill(0, kPlaneFiltered);
  for (int level = 1; level <= 3; ++level) fill(level, kPlaneSmoothOrientation);
  for (const int key : {kPlaneCurvatureSide, kPlaneCurvature, kPlaneIntegralType}) fill(1, key);
  fill(3, kPlaneCurvature);
  fill(3, kPlaneDisagreement);
  fill(3, kPlaneBlockFlags);
}

// The kind letter is set before the sections are completed; the period test below takes the same
// two steps itself.
void RunRidgeStages(Codex& codex) {
  codex.kindLetter = 'F';
  CompleteFeatureSections(codex);
}

// One step of an FNV-1a style hash, applied to values that may be wider than a byte. The unsigned
// product wraps, and because each step feeds the next, the order of the values changes the result.
std::uint64_t RidgeMix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

// Folds the pixel planes, the level-1 planes, the minutiae, the integrals, three sections and two
// header values into one number, so that two runs can be compared at once. It needs a codex whose
// ridge stages have completed, since it reads the planes directly.
std::uint64_t RidgeDigest(Codex& codex) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const int key : {kPlaneRidgePixels, kPlaneRidgePixelsCopy}) {
    const std::uint8_t* p = codex.FindWorkBuffer(0, key);
    for (int i = 0; i < codex.LevelPixels(0); ++i) h = RidgeMix(h, p[i]);
  }
  for (const int key : {kPlaneRidgePeriod, kPlanePeriodCode, kPlaneRidgeResponse, kPlaneEndingMarks}) {
    const std::uint8_t* p = codex.FindWorkBuffer(1, key);
    for (int i = 0; i < codex.LevelPixels(1); ++i) h = RidgeMix(h, p[i]);
  }
  for (const auto& m : codex.minutiae) {
    // y goes through a 32-bit unsigned type first; a negative y would otherwise spread its sign
    // bits over the half that holds x.
    h = RidgeMix(h, static_cast<std::uint64_t>(m.x) << 32 | static_cast<std::uint32_t>(m.y));
    for (const std::uint8_t b : m.b) h = RidgeMix(h, b);
  }
  for (const auto& integral : codex.integrals)
    for (const std::uint8_t b : integral.b) h = RidgeMix(h, b);
  for (const std::size_t section : {kRidgeCountSection, kNeighbourSection, kForegroundSection})
    for (const std::uint8_t b : codex.sections[section]) h = RidgeMix(h, b);
  return RidgeMix(RidgeMix(h, codex.periodCode), codex.qualityPercent);
}

// A grating of `period` along `angle` with a phase dislocation at the centre.
std::unique_ptr<Codex> DislocationCodex(int side, int angle, double period) {
  auto codex = stagetest::EmptyCodex(side, side);
  const double a = angle * std::numbers::pi / 180.0, c = side / 2.0;
  FillChainInputs(*codex, [&](int key, int level, int x, int y) -> std::uint8_t {
    if (key == kPlaneFiltered) {
      // The distance from the centre measured across the ridges. At angle 0 it is simply y - c,
      // which makes the ridges horizontal.
      const double across = -(x - c) * std::sin(a) + (y - c) * std::cos(a);
      // The atan2 term adds one full turn around the centre, so one side has a ridge more than the
      // other and a minutia arises there. A plain grating would offer none.
      const double phase = 2.0 * std::numbers::pi * across / period + std::atan2(y - c, x - c);
      return static_cast<std::uint8_t>(std::lround(127.0 + 90.0 * std::cos(phase)));
    }
    if (key == kPlaneSmoothOrientation) return static_cast<std::uint8_t>(angle);
    if (key == kPlaneBlockFlags) return kFlagReliable;
    (void)level, (void)x, (void)y;
    return 0;
  });
  // The integrals sit at a quarter and three quarters of the side, away from the dislocation.
  codex->integrals = {stagetest::Record(2, side / 4, side / 4, 0), stagetest::Record(8, 3 * side / 4, 3 * side / 4, 0)};
  return codex;
}

TEST(Finger7RidgeChain, RandomPlanesEndOnlyWithThePoolCode) {
  std::mt19937 rng(74);
  int completed = 0;
  for (int round = 0; round < 24; ++round) {
    // Every fourth round is at most 40 pixels a side and may go down to 1 x 1, where coarse levels
    // hardly have any area. The sizes may differ between standard libraries, as the distribution's
    // algorithm is not fixed by the standard.
    const int width = std::uniform_int_distribution<int>(1, round % 4 == 0 ? 40 : 260)(rng);
    const int height = std::uniform_int_distribution<int>(1, round % 4 == 0 ? 40 : 260)(rng);
    const int mode = round % 3;
    const int angle = static_cast<int>(rng() % 180), period = 4 + static_cast<int>(rng() % 14);
    auto codex = stagetest::EmptyCodex(width, height);
    // The planes have a generator of their own, so the number of pixels in one round does not
    // shift the sizes and angles of later rounds.
    std::mt19937 planes(static_cast<std::uint32_t>(round));
    FillChainInputs(*codex, [&](int key, int, int x, int y) -> std::uint8_t {
      // Drawn on every call, even when the value is not used, so the sequence does not depend on
      // which branch returns.
      const std::uint8_t noise = static_cast<std::uint8_t>(planes());
      if (key == kPlaneFiltered) {
        if (mode == 0) return noise;
        // A flat image; the rounds in this mode run from 1 to 22, so the grey values go from 10 to
        // 220 and fit a byte.
        if (mode == 1) return static_cast<std::uint8_t>(round * 10);
        // Stripes by the parity of the projected distance. The projection can be negative and then
        // gives -1 as remainder, which still counts as true and selects 220.
        return ((x * Cos8192(angle) + y * Sin8192(angle)) / 8192 / period) % 2 ? 220 : 30;
      }
      // Orientations, curvatures and flags anywhere in 0..255 on noise rounds.
      if (mode == 0) return noise;
      if (key == kPlaneSmoothOrientation) return static_cast<std::uint8_t>(angle);
      return static_cast<std::uint8_t>(noise & 0x0f);
    });
    // Two of the records lie off the picture on purpose: one at x = width, just past the right
    // edge, and one at x = -5.
    codex->integrals = {stagetest::Record(2, width / 3, height / 3, 0), stagetest::Record(8, width, height / 2, 0),
                        stagetest::Record(1, -5, 7, 0)};
    try {
      RunRidgeStages(*codex);
      ++completed;
    } catch (const ExtractionError& e) {
      // Only an ExtractionError with code -1 is accepted; an exception of another type is not
      // caught here and fails the test.
      EXPECT_EQ(e.code(), -1) << "round " << round << " (" << width << " x " << height << "): " << e.what();
    }
  }
  // At most four of the 24 rounds may stop early, so the accepted error cannot hide stages that
  // rarely finish.
  EXPECT_GE(completed, 20);
}

TEST(Finger7RidgeChain, GratingPeriodCodeReachesTheHeader) {
  // Stages 14-22 on plain gratings: the header's mean period code is
  // (period - 4) x 8 within 8, and the template writer carries it.
  for (int period = 5; period <= 15; ++period) {
    // The angle changes with the period to cover several directions: period 5 gives 100 degrees, 9
    // gives 0 and 15 gives 120.
    const int angle = 20 * period % 180;
    auto codex = stagetest::EmptyCodex(128, 128);
    const auto grating = stagetest::RidgeGrating(angle, period);
    FillChainInputs(*codex, [&](int key, int, int x, int y) -> std::uint8_t {
      if (key == kPlaneFiltered) return grating(x, y);
      if (key == kPlaneSmoothOrientation) return static_cast<std::uint8_t>(angle);
      if (key == kPlaneBlockFlags) return kFlagReliable;
      return 0;
    });
    codex->kindLetter = 'F';
    CompleteFeatureSections(*codex);
    // The tolerance of 8 is one pixel of period: for a period of 8 the code must lie between 24
    // and 40.
    EXPECT_NEAR(codex->periodCode, (period - 4) * 8, 8) << "period " << period;
    std::int32_t size = 0;
    // Packing comes first because it yields the size for the buffer, which the writer must then
    // fill exactly.
    ASSERT_EQ(PackVuntaSections(*codex, size), 0);
    std::vector<std::uint8_t> part(static_cast<std::size_t>(size));
    ASSERT_EQ(WriteVuntaTemplate(*codex, part), size);
    EXPECT_EQ(part[11], codex->periodCode);
  }
}

TEST(Finger7RidgeChain, TemplatesOfDislocationsDecode) {
  // Stages 14-22 and the writer, read back by the template body decoder:
  // the minutiae, the integrals with the reference, and every minutia's
  // neighbour slots (2n - 1 for an ending, 2n + 1 otherwise).
  for (const int templateSize : {5, 17}) {
    // Two dislocations of opposite sign 36 px apart on a horizontal grating:
    // a ridge between them whose ends see each other.
    auto codex = stagetest::EmptyCodex(128, 112);
    FillChainInputs(*codex, [](int key, int, int x, int y) -> std::uint8_t {
      if (key == kPlaneFiltered) {
        // The two atan2 terms turn in opposite directions around (46, 56) and (82, 56), so far
        // from both points they nearly cancel and the plain grating of period 9 remains.
        const double phase = 2.0 * std::numbers::pi * (y - 56) / 9.0 + std::atan2(y - 56.0, x - 46.0) -
                             std::atan2(y - 56.0, x - 82.0);
        return static_cast<std::uint8_t>(std::lround(127.0 + 90.0 * std::cos(phase)));
      }
      return key == kPlaneBlockFlags ? kFlagReliable : 0;
    });
    codex->integrals = {stagetest::Record(2, 30, 30, 0), stagetest::Record(8, 90, 80, 0)};
    // Set before the stages and the writer run, since the slot count per minutia depends on it: 9
    // or 11 slots for size 5, 33 or 35 for size 17.
    codex->templateSize = static_cast<std::uint8_t>(templateSize);
    RunRidgeStages(*codex);
    std::int32_t size = 0;
    ASSERT_EQ(PackVuntaSections(*codex, size), 0);
    std::vector<std::uint8_t> part(static_cast<std::size_t>(size));
    ASSERT_EQ(WriteVuntaTemplate(*codex, part), size);
    finger7::DecodedTemplate decoded;
    ASSERT_EQ(finger7::DecodeVuntaBody(part, decoded), 0) << "template size " << templateSize;
    // A hard stop, because the loop below uses the same index in both lists.
    ASSERT_EQ(decoded.minutiae.size(), codex->minutiae.size());
    int named = 0;
    for (std::size_t k = 0; k < decoded.minutiae.size(); ++k) {
      const auto& m = decoded.minutiae[k];
      EXPECT_EQ(m.record.x, codex->minutiae[k].x);
      // A first byte of 1 marks an ending, which has two slots fewer than the other minutiae.
      EXPECT_EQ(m.slotCount, m.record.b[0] == 1 ? 2 * templateSize - 1 : 2 * templateSize + 1);
      for (int s = 0; s < m.slotCount; ++s) named += m.slots[static_cast<std::size_t>(s)].code != 0;
    }
    // At least one slot must name a neighbour; slots that all read 0 would satisfy the count
    // checks above.
    EXPECT_GT(named, 0);
    EXPECT_EQ(decoded.integrals.size(), codex->integrals.size());
  }
}

TEST(Finger7RidgeChain, ExtractorsOnThreadsMatchOneThread) {
  struct Job {
    int side, angle;
    double period;
  };
  const std::vector<Job> jobs{{96, 0, 8.0}, {112, 30, 9.5}, {96, 75, 6.5}, {128, 140, 11.0}};
  std::vector<std::uint64_t> expected;
  // The reference digests come from this thread alone, before any other is started.
  for (const Job& job : jobs) {
    auto codex = DislocationCodex(job.side, job.angle, job.period);
    RunRidgeStages(*codex);
    // Makes sure the digest covers real minutiae and not just an empty list.
    EXPECT_FALSE(codex->minutiae.empty());
    expected.push_back(RidgeDigest(*codex));
  }
  constexpr int kThreads = 4;
  // Sized before the threads start, so the outer vector never moves and each thread appends only
  // to its own entry.
  std::vector<std::vector<std::uint64_t>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < jobs.size(); ++k) {
        // Each thread starts at a different job, so different sizes and angles are worked on at
        // the same time: thread 1 takes jobs 1, 2, 3, 0.
        const Job& job = jobs[(k + static_cast<std::size_t>(t)) % jobs.size()];
        auto codex = DislocationCodex(job.side, job.angle, job.period);
        RunRidgeStages(*codex);
        results[static_cast<std::size_t>(t)].push_back(RidgeDigest(*codex));
      }
    });
  // All threads must be joined before their results are read.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t k = 0; k < jobs.size(); ++k)
      EXPECT_EQ(results[static_cast<std::size_t>(t)][k], expected[(k + static_cast<std::size_t>(t)) % jobs.size()])
          << "thread " << t << " job " << k;
}

}  // namespace
