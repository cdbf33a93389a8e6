// Gradient agreement and the orientation field of the reliability stage on
// flat and striped images with planted block inputs; the period-code choice
// on response tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/PeriodChoice.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/Stages.h"
#include "finger6/extract/Walks.h"
#include "ChainOutputs.h"
#include "PeriodBins.h"
#include "GradientAgreement.h"
#include "PeriodGradients.h"
#include "PeriodRings.h"

namespace finger6 {
namespace {

// Copied analysis at 500 ppi, gradients made, block inputs planted: every
// block of candidate type 0 with orientation o (buffers 32 and 33).
void Prepare(Codex& codex, std::vector<std::uint8_t>& pixels, int w, int h, std::uint8_t o) {
  AnalysisRequest r;
  r.width = std::uint16_t(w);
  r.height = std::uint16_t(h);
  r.resolutionA = 500;
  r.pixels = pixels.data();
  r.checksum = ImageChecksum(pixels.data(), std::int64_t(w) * h);
  ASSERT_EQ(AnalyseImage(codex, r, nullptr, 0, 0), 0);
  RunGradientStage(codex);
  const int n = codex.level(3).pixels;
  std::memset(codex.AcquireWorkBuffer(3, WorkKey::CandidateType), 0, n);
  std::memset(codex.AcquireWorkBuffer(3, WorkKey::CandidateDirection), 0, n);
  std::memset(codex.AcquireWorkBuffer(3, WorkKey::Orientation), o, n);
  std::memset(codex.AcquireWorkBuffer(3, WorkKey::PreviousOrientation), o, n);
  std::memset(codex.AcquireWorkBuffer(3, WorkKey::CleanedStrength), 200, n);
}

// Vertical ridges of period 9 px: horizontal gradients.
std::vector<std::uint8_t> VerticalRidges(int w, int h) {
  std::vector<std::uint8_t> p(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[std::size_t(y) * w + x] = std::uint8_t(127.5 + 100.0 * std::cos(2 * M_PI * x / 9.0));
  return p;
}

bool OnBorder(const Level& g, int x, int y) { return x == 0 || y == 0 || x == g.width - 1 || y == g.height - 1; }

TEST(Finger6Reliability, FixedPointHelpers) {
  EXPECT_EQ(SquaredSineWeight(90, 100), 100);
  EXPECT_EQ(SquaredSineWeight(270, 100), -100);
  EXPECT_EQ(SquaredSineWeight(30, 8192), 2048);
  EXPECT_EQ(SquaredSineWeight(150, 8192), 2048);
  EXPECT_EQ(SquaredSineWeight(0, 500), 0);
  struct Case {
    int a, b, acute;
  } cases[] = {{10, 40, 30}, {0, 100, 80}, {0, 200, 20}, {0, 300, 60}, {-30, 30, 60}, {370, 0, 10}, {0, 180, 0}};
  for (const Case& c : cases) EXPECT_EQ(AcuteAngleBetween(c.a, c.b), c.acute) << c.a << " " << c.b;
  // Agreeing gradients (E2 = 0): R = w4 + 7; a zero sum counts as 1.
  EXPECT_EQ(BlockReliability(5000, 0, 85, 120), 127);
  EXPECT_EQ(BlockReliability(0, 0, 85, 120), 127);
  EXPECT_LE(BlockReliability(0, 5000, 85, 120), 8);
}

// Blocks summed through the per-stage table equal blocks summed by Add, for
// random curves, every magnitude byte and every acute angle.
TEST(Finger6Reliability, AgreementTermsMatchAdd) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::array<std::int32_t, 256> curve{};
    for (auto& c : curve) c = round % 4 == 0 ? 255 : std::int32_t(rng() % 256);
    const std::int32_t p = round == 1 ? 256 : round == 2 ? 1 : 1 + std::int32_t(rng() % 256);
    const GradientWeights weights{p, std::int32_t(rng() % 256), curve.data()};
    const AgreementTerms terms(weights);
    BlockAgreement plain, tabled;
    for (int m = 0; m < 256; ++m)
      for (int d = 0; d <= 90; ++d) {
        BlockAgreement one, oneTabled;
        one.Add(weights(std::uint8_t(m)), d);
        terms.Add(oneTabled, std::uint8_t(m), d);
        ASSERT_EQ(oneTabled.e1, one.e1) << m << " " << d;
        ASSERT_EQ(oneTabled.e2, one.e2) << m << " " << d;
      }
    for (int i = 0; i < 64; ++i) {
      const auto m = std::uint8_t(rng());
      const auto d = std::int32_t(rng() % 91);
      plain.Add(weights(m), d);
      terms.Add(tabled, m, d);
    }
    EXPECT_EQ(tabled.e1, plain.e1);
    EXPECT_EQ(tabled.e2, plain.e2);
    EXPECT_EQ(tabled.largest, plain.largest);
  }
}

// The table-and-multiplication mean equals the plain 64-bit one for every
// orientation byte (and beyond) on random and saturated neighbourhoods.
TEST(Finger6Reliability, OrientedMeanMatchesPlain) {
  std::mt19937 rng(36);
  const int w = 5;
  std::vector<std::uint8_t> b(std::size_t(w) * 3);
  for (int round = 0; round < 400; ++round) {
    for (auto& v : b) {
      v = round < 2 ? std::uint8_t(255 * round) : rng() % 3 == 0 ? std::uint8_t(rng() % 2 * 255) : std::uint8_t(rng());
    }
    for (int o = -400; o < 700; ++o) {
      ASSERT_EQ(OrientedMean3x3(o, b.data(), w, 2, 1), OrientedMean3x3Plain(o, b.data(), w, 2, 1))
          << o << " round " << round;
    }
  }
}

TEST(Finger6Reliability, AcuteToDoubledMatchesAcuteAngle) {
  for (int dir = 0; dir < 256; ++dir)
    for (int reference = -720; reference <= 720; ++reference)
      ASSERT_EQ(AcuteToDoubled(std::uint8_t(dir), NormaliseAngle(reference)), AcuteAngleBetween(2 * dir, reference))
          << dir << " " << reference;
}

// Blocks added eight pixels at a time equal blocks added one pixel at a
// time, on odd-sized planes with blocks over every edge and directions
// beyond 179.
TEST(Finger6Reliability, BlocksOfEightMatchOnePixelAtATime) {
  std::mt19937 rng(11);
  std::array<std::int32_t, 256> curve{};
  for (auto& c : curve) c = std::int32_t(rng() % 256);
  const AgreementTerms terms(GradientWeights{1 + std::int32_t(rng() % 256), std::int32_t(rng() % 256), curve.data()});
  for (const auto& [w, h] : {std::pair{37, 29}, std::pair{8, 9}, std::pair{3, 3}, std::pair{64, 41}}) {
    std::vector<std::uint8_t> dir(std::size_t(w) * h), mag(dir.size());
    for (std::size_t i = 0; i < dir.size(); ++i) {
      dir[i] = std::uint8_t(i % 7 == 0 ? rng() : rng() % 180);
      mag[i] = std::uint8_t(i % 5 == 0 ? 255 * (rng() % 2) : rng());
    }
    for (int side : {8, 16, 5}) {
      for (int y0 = -side / 2; y0 < h; y0 += 3) {
        for (int x0 = -side / 2; x0 < w; x0 += 5) {
          const std::int32_t reference = std::int32_t(rng() % 360);
          BlockAgreement plain, fast;
          terms.AddBlock(plain, dir.data(), mag.data(), w, h, x0, y0, side, reference, true);
          terms.AddBlock(fast, dir.data(), mag.data(), w, h, x0, y0, side, reference);
          ASSERT_EQ(fast.e1, plain.e1) << w << "x" << h << " " << x0 << "," << y0 << " side " << side;
          ASSERT_EQ(fast.e2, plain.e2) << w << "x" << h << " " << x0 << "," << y0 << " side " << side;
          ASSERT_EQ(fast.largest, plain.largest) << w << "x" << h << " " << x0 << "," << y0 << " side " << side;
        }
      }
    }
  }
}

TEST(Finger6Reliability, FlatImageGivesSeven) {
  Codex codex;
  std::vector<std::uint8_t> flat(256 * 256, 128);
  Prepare(codex, flat, 256, 256, 0);
  RunReliabilityStage(codex, 1);
  EXPECT_EQ(codex.magnitudeReference, 1);
  // R = 7 at orientation 0: x = 3 + 127; smoothed inside, halved on the border.
  const Level& g3 = codex.level(3);
  const std::uint8_t* reliability = codex.FindWorkBuffer(3, WorkKey::Reliability);
  ASSERT_NE(reliability, nullptr);
  for (int y = 0; y < g3.height; ++y)
    for (int x = 0; x < g3.width; ++x) EXPECT_EQ(reliability[y * g3.width + x], OnBorder(g3, x, y) ? 1 : 3) << x << "," << y;
  for (int k = 1; k <= 3; ++k) {
    ASSERT_NE(codex.FindWorkBuffer(k, WorkKey::SmoothedOrientation), nullptr) << k;
    ASSERT_NE(codex.FindWorkBuffer(k, WorkKey::Reliability), nullptr) << k;
    EXPECT_EQ(codex.FindWorkBuffer(k, WorkKey::ScratchA), nullptr) << k;
  }
  EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::SmoothedOrientation), nullptr);
  EXPECT_NE(codex.FindWorkBuffer(0, WorkKey::KeptGradientAngle), nullptr);
  EXPECT_NE(codex.FindWorkBuffer(0, WorkKey::KeptGradientWeight), nullptr);
  EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::ScratchD), nullptr);
}

TEST(Finger6Reliability, AgreementRaisesReliability) {
  const int w = 256, h = 256;
  std::vector<std::uint8_t> ridges = VerticalRidges(w, h);
  Codex agree, cross;
  Prepare(agree, ridges, w, h, 90);
  Prepare(cross, ridges, w, h, 0);
  RunReliabilityStage(agree, 1);
  RunReliabilityStage(cross, 3);
  const Level& g3 = agree.level(3);
  const std::uint8_t* ra = agree.FindWorkBuffer(3, WorkKey::Reliability);
  const std::uint8_t* rc = cross.FindWorkBuffer(3, WorkKey::Reliability);
  const std::uint8_t* oa = agree.FindWorkBuffer(3, WorkKey::SmoothedOrientation);
  const std::uint8_t* sa = agree.FindWorkBuffer(3, WorkKey::WeightedStrength);
  const std::uint8_t* sc = cross.FindWorkBuffer(3, WorkKey::WeightedStrength);
  for (int y = 1; y + 1 < g3.height; ++y)
    for (int x = 1; x + 1 < g3.width; ++x) {
      const int i = y * g3.width + x;
      EXPECT_GE(ra[i], 40) << x << "," << y;
      EXPECT_LE(rc[i], 5) << x << "," << y;
      EXPECT_EQ(oa[i], 90) << x << "," << y;
      EXPECT_EQ(sa[i], 200);  // t = 0 keeps the strength
      EXPECT_LE(sc[i], 2);    // t = 85 nearly removes it
    }
  // Requested level 3: nothing below it.
  EXPECT_EQ(cross.FindWorkBuffer(2, WorkKey::SmoothedOrientation), nullptr);
  // The orientation reaches level 1 along the ridges.
  const Level& g1 = agree.level(1);
  const std::uint8_t* o1 = agree.FindWorkBuffer(1, WorkKey::SmoothedOrientation);
  for (int y = 8; y + 8 < g1.height; ++y)
    for (int x = 8; x + 8 < g1.width; ++x) EXPECT_EQ(o1[y * g1.width + x], 90);
}

TEST(Finger6Reliability, MissingInputsFail) {
  Codex codex;
  std::vector<std::uint8_t> flat(128 * 128, 128);
  Prepare(codex, flat, 128, 128, 0);
  codex.ReleaseWorkBuffer(3, WorkKey::CleanedStrength);
  try {
    RunReliabilityStage(codex, 1);
    FAIL() << "no failure";
  } catch (const StageFailure& f) {
    EXPECT_EQ(f.code, -5);
  }
}

// Level-3 buffer filled by f(x, y).
template <class F>
void Plant(Codex& codex, int key, int lv, F&& f) {
  std::uint8_t* b = codex.FindWorkBuffer(lv, key);
  if (b == nullptr) b = codex.AcquireWorkBuffer(lv, key);
  const Level& g = codex.level(lv);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) b[y * g.width + x] = std::uint8_t(f(x, y));
}

// Reliability stage over vertical ridges, then the stage-11 outputs planted:
// filled orientation 90 and four estimates at `estimate` with responses s.
void PrepareRefinement(Codex& codex, std::vector<std::uint8_t>& ridges, int estimate, int s) {
  Prepare(codex, ridges, 256, 256, 90);
  RunReliabilityStage(codex, 1);
  Plant(codex, 35, 3, [](int, int) { return 90; });
  for (int k = 0; k < 4; ++k) {
    Plant(codex, 38 + k, 3, [&](int, int) { return estimate; });
    Plant(codex, 119 + k, 3, [&](int, int) { return s; });
  }
}

TEST(Finger6Refinement, DisagreementAndOrientation) {
  std::vector<std::uint8_t> ridges = VerticalRidges(256, 256);
  struct Case {
    int estimate, response, disagreement;
  } cases[] = {{90, 100, 0}, {0, 100, 90}, {0, 0, 0}, {45, 100, 0}};
  for (const Case& c : cases) {
    Codex codex;
    PrepareRefinement(codex, ridges, c.estimate, c.response);
    RunRefinementStage(codex, 1);
    const Level& g3 = codex.level(3);
    const std::uint8_t* d = codex.FindWorkBuffer(3, WorkKey::Disagreement);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < g3.pixels; ++i) ASSERT_EQ(d[i], c.disagreement) << c.estimate << " " << c.response;
    // The refined orientation follows the ridges down to level 1.
    for (int lv = 1; lv <= 3; ++lv) {
      const Level& g = codex.level(lv);
      const std::uint8_t* o = codex.FindWorkBuffer(lv, WorkKey::RidgeOrientation);
      ASSERT_NE(o, nullptr);
      for (int i = 0; i < g.pixels; ++i) ASSERT_EQ(o[i], 90) << lv;
    }
    EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::KeptGradientAngle), nullptr);
    EXPECT_EQ(codex.FindWorkBuffer(1, WorkKey::ScratchA), nullptr);
  }
}

TEST(Finger6Refinement, MissingEstimatesFail) {
  std::vector<std::uint8_t> ridges = VerticalRidges(256, 256);
  Codex codex;
  PrepareRefinement(codex, ridges, 90, 100);
  codex.ReleaseWorkBuffer(3, WorkKey::DirectionAngle + 2);
  EXPECT_THROW(RunRefinementStage(codex, 1), StageFailure);
}

// Curvature over a planted orientation field at level 3 (strength 100).
template <class F>
Codex& CurvatureOf(Codex& codex, std::vector<std::uint8_t>& flat, F&& orientation) {
  Prepare(codex, flat, 512, 512, 0);
  Plant(codex, 36, 3, orientation);
  Plant(codex, 112, 3, [](int, int) { return 100; });
  RunCurvatureStage(codex, 1);
  return codex;
}

TEST(Finger6Curvature, StraightAndConcentric) {
  std::vector<std::uint8_t> flat(512 * 512, 128);
  Codex straight;
  CurvatureOf(straight, flat, [](int, int) { return 30; });
  for (int lv = 1; lv <= 3; ++lv) {
    const Level& g = straight.level(lv);
    const std::uint8_t* c = straight.FindWorkBuffer(lv, WorkKey::Curvature);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < g.pixels; ++i) ASSERT_EQ(c[i], 0) << lv;
    EXPECT_EQ(straight.FindWorkBuffer(lv, WorkKey::ScratchA), nullptr);
  }
  // No strength around: o1 = o2 = o, curvature 0.
  Codex weak;
  Prepare(weak, flat, 512, 512, 0);
  Plant(weak, 36, 3, [](int x, int) { return (x * 17) % 180; });
  Plant(weak, 112, 3, [](int, int) { return 0; });
  RunCurvatureStage(weak, 3);
  const Level& gw = weak.level(3);
  for (int i = 0; i < gw.pixels; ++i) ASSERT_EQ(weak.FindWorkBuffer(3, WorkKey::Curvature)[i], 0);
  EXPECT_EQ(weak.FindWorkBuffer(2, WorkKey::Curvature), nullptr);

  // Rings around the centre of the 64 x 64 level: tangent orientation.
  Codex rings;
  const double cx = 31.5, cy = 31.5;
  CurvatureOf(rings, flat, [&](int x, int y) {
    const double a = std::atan2(y - cy, x - cx) * 180.0 / M_PI + 90.0;
    return int(std::lround(std::fmod(a + 360.0, 180.0))) % 180;
  });
  const Level& g = rings.level(3);
  const std::uint8_t* c = rings.FindWorkBuffer(3, WorkKey::Curvature);
  auto meanAt = [&](double r0, double r1) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const double r = std::hypot(x - cx, y - cy);
        if (r >= r0 && r < r1) sum += c[y * g.width + x], ++n;
      }
    return sum / n;
  };
  const double near = meanAt(2, 4), mid = meanAt(6, 9), far = meanAt(14, 20);
  EXPECT_GT(near, mid);
  EXPECT_GT(mid, far);
  EXPECT_GT(near, 10.0);
  RecordProperty("curvature_near_mid_far", std::to_string(near) + " " + std::to_string(mid) + " " + std::to_string(far));
}

// Period planes 64..73 at levels 1..3 from f(level, x, y) -> responses.
template <class F>
void PlantPeriods(Codex& codex, F&& f) {
  for (int lv = 1; lv <= 3; ++lv) {
    const Level& g = codex.level(lv);
    std::vector<std::uint8_t*> planes;
    for (int k = 0; k < 10; ++k) planes.push_back(codex.AcquireWorkBuffer(lv, WorkKey::PeriodResponse + k));
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const PeriodResponses r = f(lv, x, y);
        for (int k = 0; k < 10; ++k) planes[k][y * g.width + x] = std::uint8_t(r[k]);
      }
    Plant(codex, 36, lv, [](int, int) { return 90; });
  }
}

// Responses peaked at period q.
PeriodResponses PeakAt(int q) {
  PeriodResponses r{};
  for (int k = 0; k < 10; ++k) r[k] = std::max(0, 150 - 40 * std::abs(k + 3 - q));
  return r;
}

TEST(Finger6Period, CodesFromPlantedResponses) {
  std::vector<std::uint8_t> flat(256 * 256, 128);
  for (int q = 3; q <= 12; ++q) {
    Codex codex;
    Prepare(codex, flat, 256, 256, 0);
    PlantPeriods(codex, [&](int, int, int) { return PeakAt(q); });
    RunPeriodStage(codex, 1);
    for (int lv = 1; lv <= 3; ++lv) {
      const Level& g = codex.level(lv);
      const std::uint8_t* p = codex.FindWorkBuffer(lv, WorkKey::RidgePeriod);
      ASSERT_NE(p, nullptr);
      for (int i = 0; i < g.pixels; ++i) ASSERT_EQ(p[i], q) << "level " << lv;
      EXPECT_EQ(codex.FindWorkBuffer(lv, WorkKey::PeriodResponse), nullptr);
    }
    EXPECT_EQ(codex.FindWorkBuffer(3, WorkKey::StrongestResponse)[0], 150);
  }
}

// With the second option flag the consistency pass runs once at T = 67: a
// pixel whose 44 ring positions all agree has 0 there, not 255.
TEST(Finger6Period, SingleConsistencyPass) {
  std::vector<std::uint8_t> flat(256 * 256, 128);
  Codex codex;
  Prepare(codex, flat, 256, 256, 0);
  codex.flagB = 1;
  PlantPeriods(codex, [](int, int, int) { return PeakAt(8); });
  RunPeriodStage(codex, 3);
  const Level& g = codex.level(3);
  for (int i = 0; i < g.pixels; ++i) ASSERT_EQ(codex.FindWorkBuffer(3, WorkKey::RidgePeriod)[i], 8) << i;
}

TEST(Finger6Period, ZeroEqualAndHoles) {
  std::vector<std::uint8_t> flat(256 * 256, 128);
  {
    Codex codex;
    Prepare(codex, flat, 256, 256, 0);
    PlantPeriods(codex, [](int, int, int) { return PeriodResponses{}; });
    RunPeriodStage(codex, 1);
    const Level& g = codex.level(3);
    for (int i = 0; i < g.pixels; ++i) {
      ASSERT_EQ(codex.FindWorkBuffer(3, WorkKey::RidgePeriod)[i], 7);
      ASSERT_EQ(codex.FindWorkBuffer(3, WorkKey::StrongestResponse)[i], 0);
      ASSERT_EQ(codex.FindWorkBuffer(3, WorkKey::PeriodUncertainty)[i], 90);
    }
  }
  {
    Codex codex;
    Prepare(codex, flat, 256, 256, 0);
    PlantPeriods(codex, [](int, int, int) {
      PeriodResponses r{};
      r.fill(60);
      return r;
    });
    RunPeriodStage(codex, 3);
    const Level& g = codex.level(3);
    for (int i = 0; i < g.pixels; ++i) ASSERT_EQ(codex.FindWorkBuffer(3, WorkKey::RidgePeriod)[i], 3);
    EXPECT_EQ(codex.FindWorkBuffer(2, WorkKey::RidgePeriod), nullptr);
  }
  {
    // A 3 x 3 hole of weak blocks (pruned, else step 7 would give 7)
    // inside period 6 is filled with 6.
    Codex codex;
    Prepare(codex, flat, 256, 256, 0);
    PlantPeriods(codex, [](int lv, int x, int y) {
      const int s = 1 << (3 - lv);
      const bool hole = x / s >= 14 && x / s <= 16 && y / s >= 14 && y / s <= 16;
      PeriodResponses r = PeakAt(6);
      if (hole) {
        for (int& v : r) v /= 20;
      }
      return r;
    });
    RunPeriodStage(codex, 1);
    const Level& g = codex.level(3);
    for (int i = 0; i < g.pixels; ++i) ASSERT_EQ(codex.FindWorkBuffer(3, WorkKey::RidgePeriod)[i], 6) << i;
  }
}

// Ridges along `angle` (degrees, y downwards) of the period in pixels.
std::vector<std::uint8_t> Sinusoid(int w, int h, double angle, double period, double phase) {
  std::vector<std::uint8_t> p(std::size_t(w) * h);
  const double a = angle * M_PI / 180.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double across = -x * std::sin(a) + y * std::cos(a);
      p[std::size_t(y) * w + x] = std::uint8_t(127.5 + 100.0 * std::cos(2 * M_PI * (across + phase) / period));
    }
  return p;
}

// Share of inner level-3 blocks whose period code is within one of the
// period, for sinusoids with the orientation planted along the ridges.
double PeriodAgreement(int period, int angle, double phase) {
  const int w = 256, h = 256;
  std::vector<std::uint8_t> img = Sinusoid(w, h, angle, period, phase);
  Codex codex;
  Prepare(codex, img, w, h, std::uint8_t(angle));
  for (int lv = 1; lv <= 3; ++lv) {
    Plant(codex, 36, lv, [&](int, int) { return angle; });
    Plant(codex, 48, lv, [](int, int) { return 0; });
    Plant(codex, 49, lv, [](int, int) { return 0; });
    Plant(codex, 129, lv, [](int, int) { return 0; });
  }
  RunPeriodStage(codex, 1);
  const Level& g = codex.level(3);
  const std::uint8_t* code = codex.FindWorkBuffer(3, WorkKey::RidgePeriod);
  int good = 0, n = 0;
  for (int y = 2; y + 2 < g.height; ++y)
    for (int x = 2; x + 2 < g.width; ++x, ++n) good += std::abs(code[y * g.width + x] - period) <= 1;
  return double(good) / n;
}

// The same sinusoids through the whole chain (nothing planted): share of
// the inner level-3 blocks in the region within one code of the period.
double ChainPeriodAgreement(int period, int angle, double phase) {
  const int w = 256, h = 256;
  std::vector<std::uint8_t> img = Sinusoid(w, h, angle, period, phase);
  Codex codex;
  AnalysisRequest r;
  r.width = std::uint16_t(w);
  r.height = std::uint16_t(h);
  r.resolutionA = 500;
  r.pixels = img.data();
  r.checksum = ImageChecksum(img.data(), std::int64_t(w) * h);
  EXPECT_EQ(AnalyseImage(codex, r, nullptr, 0, 0), 0);
  RunPeriodStage(codex, 1);
  const Level& g = codex.level(3);
  const std::uint8_t* code = codex.FindWorkBuffer(3, WorkKey::RidgePeriod);
  const std::uint8_t* region = codex.FindWorkBuffer(3, WorkKey::RegionMap);
  int good = 0, n = 0;
  for (int y = 2; y + 2 < g.height; ++y)
    for (int x = 2; x + 2 < g.width; ++x) {
      if (region[y * g.width + x] == 0) continue;
      ++n;
      good += std::abs(code[y * g.width + x] - period) <= 1;
    }
  return n == 0 ? 0.0 : double(good) / n;
}

TEST(Finger6Period, SinusoidsThroughTheChain) {
  for (int period = 3; period <= 12; ++period)
    for (int angle : {0, 30, 135}) {
      const double share = ChainPeriodAgreement(period, angle, 0.3);
      // As with the planted inputs, period 3 across 30 degrees is read as 6.
      if (period == 3 && angle == 30) {
        EXPECT_LT(share, 0.9);
        continue;
      }
      EXPECT_GE(share, 0.9) << "period " << period << " angle " << angle;
    }
}

TEST(Finger6Period, SinusoidsGiveTheirPeriod) {
  for (int period = 3; period <= 12; ++period)
    for (int angle : {0, 30, 90, 135}) {
      const double share = PeriodAgreement(period, angle, 0.3);
      // Period 3 across 30 degrees comes out as the doubled period 6.
      if (period == 3 && angle == 30) {
        EXPECT_LT(share, 0.9);
        continue;
      }
      EXPECT_GE(share, 0.9) << "period " << period << " angle " << angle;
    }
  // A cosine sampled on its crests at period 3 along the axes: the crest
  // pixels have no gradient, so no pixel sees a disagreeing pair and the
  // blocks fall back to 7.
  EXPECT_EQ(PeriodAgreement(3, 0, 0.0), 0.0);
}

TEST(Finger6LaterStages, HandlesAtOnce) {
  std::vector<std::uint8_t> img = Sinusoid(320, 256, 40, 8.5, 0.0);
  const std::vector<std::uint8_t> alone = ChainOutputs(img, 320, 256);
  ASSERT_GT(alone.size(), 100U);
  EXPECT_EQ(ChainOutputs(img, 320, 256), alone);
  std::vector<std::vector<std::uint8_t>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] {
    std::vector<std::uint8_t> own = img;
    results[t] = ChainOutputs(own, 320, 256);
  });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], alone) << t;
}

// Random images (noise, stripes, blobs; sides 64..1024 at 100..1000 ppi)
// through the whole chain (a work image over 1024 ends with a code);
// FINGER6_CHAIN_FUZZ_ROUNDS sets the count (sanitizer runs) and
// FINGER6_CHAIN_FUZZ_FIRST the first round, so that runs can share a sequence.
TEST(Finger6LaterStages, RandomImages) {
  const char* env = std::getenv("FINGER6_CHAIN_FUZZ_ROUNDS");
  const int rounds = env != nullptr ? std::atoi(env) : 6;
  const char* firstEnv = std::getenv("FINGER6_CHAIN_FUZZ_FIRST");
  const int first = firstEnv != nullptr ? std::atoi(firstEnv) : 0;
  std::uint32_t state = 1;
  auto next = [&] {
    state = state * 1664525U + 1013904223U;
    return state >> 8;
  };
  // n steps of the generator at once (composed affine maps modulo 2^32).
  auto skip = [&](std::uint64_t n) {
    std::uint32_t a = 1664525U, c = 1013904223U;
    for (; n != 0; n >>= 1) {
      if (n & 1) state = a * state + c;
      c = a * c + c;
      a = a * a;
    }
  };
  int finished = 0;
  for (int round = 0; round < first + rounds; ++round) {
    const int w = 64 + int(next() % 961) / 4 * 4, h = 64 + int(next() % 961) / 4 * 4;
    if (round < first) {
      skip(6 + std::uint64_t(w) * std::uint64_t(h) + 1);
      continue;
    }
    std::vector<std::uint8_t> img(std::size_t(w) * h);
    const int kind = int(next() % 3);
    const double period = 2.0 + (next() % 200) / 10.0, angle = next() % 180;
    const int cx = int(next() % w), cy = int(next() % h), radius = 5 + int(next() % 200);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t v = std::uint8_t(next());
        if (kind == 1) {
          const double a = angle * M_PI / 180.0;
          v = std::uint8_t(127.5 + 120.0 * std::cos(2 * M_PI * (-x * std::sin(a) + y * std::cos(a)) / period));
        } else if (kind == 2) {
          v = std::hypot(x - cx, y - cy) < radius ? 20 : 230;
        }
        img[std::size_t(y) * w + x] = v;
      }
    const int resolution = 100 + int(next() % 901);
    finished += ChainOutputs(img, w, h, resolution).size() > 1 ? 1 : 0;
  }
  std::printf("%d of %d random images (from round %d) through the chain\n", finished, rounds, first);
}

// The bins of 2 x 2 blocks against one pixel at a time, on random directions
// (0..179) and weights (0 and 255 among them), at every block position of an
// odd-sized level and for lines Q of every angle; with their energies.
TEST(Finger6Period, BlockBinsMatchOnePixelAtATime) {
  Codex codex;
  codex.BuildPyramidTables(41, 35);
  const Level& g = codex.level(0);
  std::mt19937 rng(11);
  std::vector<std::uint8_t> dir(std::size_t(g.pixels)), weight(dir.size());
  for (auto& d : dir) d = std::uint8_t(rng() % 180);
  for (auto& w : weight) w = rng() % 4 == 0 ? std::uint8_t(rng() % 2 * 255) : std::uint8_t(rng());
  std::vector<std::uint16_t> both(dir.size());
  PairDirectionsAndWeights(dir.data(), weight.data(), g.pixels, both.data());
  BlockBinSets block{};
  PeriodBinSet single{};
  int compared = 0, keptCount = 0;
  for (int angle = 0; angle < 360; angle += 5) {
    BinSteps q;
    q.Set(RecordLine(angle, 12), g.width);
    for (int y = 0; y + 1 < g.height; ++y)
      for (int x = 0; x + 1 < g.width; ++x) {
        BlockBins(g, dir.data(), weight.data(), both.data(), x, y, q, block);
        for (int lane = 0; lane < 4; ++lane) {
          const bool one = PixelBins(g, dir.data(), weight.data(), x + lane % 2, y + lane / 2, q, single);
          ASSERT_EQ(block.kept[lane], one) << "angle " << angle << " at " << x << "," << y << " lane " << lane;
          ASSERT_EQ(block.bins[lane], single) << "angle " << angle << " at " << x << "," << y << " lane " << lane;
          std::int64_t energy = 0;
          for (std::int32_t b : single) energy += std::int64_t(b) * b;
          ASSERT_EQ(block.energy[lane], energy) << "angle " << angle << " at " << x << "," << y << " lane " << lane;
          ++compared;
          keptCount += one ? 1 : 0;
        }
      }
  }
  // Both outcomes occur.
  EXPECT_GT(keptCount, compared / 10);
  EXPECT_LT(keptCount, compared);
}

// Gradient magnitudes and directions eight at a time against the scalar
// root and angle, for every pair of components the 3 x 3 kernels can give
// (rows of odd length, so the scalar tail runs too).
TEST(Finger6Period, GradientsMatchTheScalarRoutines) {
  constexpr int kSide = 2 * kGradientLimit + 1;
  std::vector<std::int16_t> h(kSide), v(kSide), m(kSide);
  std::vector<std::uint8_t> dir(kSide);
  for (int j = 0; j < kSide; ++j) h[std::size_t(j)] = std::int16_t(j - kGradientLimit);
  for (int vy = -kGradientLimit; vy <= kGradientLimit; ++vy) {
    std::fill(v.begin(), v.end(), std::int16_t(vy));
    GradientMagnitudes(h.data(), v.data(), kSide, m.data());
    HalfDirections(h.data(), v.data(), kSide, dir.data());
    for (int j = 0; j < kSide; ++j) {
      const int hx = h[std::size_t(j)];
      ASSERT_EQ(m[std::size_t(j)], IntegerSqrt(hx * hx + vy * vy)) << hx << "," << vy;
      ASSERT_EQ(dir[std::size_t(j)], VectorDirection(hx, vy) / 2) << hx << "," << vy;
    }
  }
}

// Ring sums from row prefix sums against the ring walk, for the three ring
// sizes at every position where the walk skips nothing, on random codes
// (about half uncoded) of an odd-sized level.
TEST(Finger6Period, RingSumsMatchTheRingWalk) {
  Codex codex;
  codex.BuildPyramidTables(37, 29);
  const Level& g = codex.level(0);
  std::mt19937 rng(17);
  std::vector<std::uint8_t> codes(std::size_t(g.pixels));
  for (auto& c : codes) c = rng() % 2 == 0 ? 0 : std::uint8_t(3 + rng() % 10);
  CodedRingSums rings;
  rings.Make(codes.data(), g.width, g.height);
  int compared = 0;
  for (int ringClass = 0; ringClass < 3; ++ringClass)
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        if (!CodedRingSums::Clear(g, x, y)) continue;
        CodedRingSums::Sums walked;
        codex.WalkNeighbourRing(0, ringClass, x, y, [&](int, int, int px, int py) {
          const std::int64_t c = codes[std::size_t(py * g.width + px)];
          walked.count += c != 0 ? 1 : 0;
          walked.sum += c;
          walked.squares += c * c;
        });
        const CodedRingSums::Sums s = rings.Ring(ringClass, x, y, codes[std::size_t(y * g.width + x)]);
        ASSERT_TRUE(s.count == walked.count && s.sum == walked.sum && s.squares == walked.squares)
            << "class " << ringClass << " at " << x << "," << y;
        ++compared;
      }
  EXPECT_GT(compared, 3 * 300);
}

// The weighted pick in one pass against weighting and picking apart, on
// random responses (ties, zeros, negatives and values around and past the
// 32-bit product limit 2^18 among them) for every code.
TEST(Finger6PeriodChoice, WeightedPickMatchesWeightingThenPicking) {
  std::mt19937 rng(5);
  constexpr std::array<std::int32_t, 6> kEdges{(1 << 18) - 1, 1 << 18, -(1 << 18) + 1, -(1 << 18), 1 << 20, -(1 << 22)};
  for (int round = 0; round < 3000; ++round) {
    PeriodResponses r{};
    for (auto& v : r) {
      switch (round % 4) {
        case 0: v = std::int32_t(rng() % 4) * 60; break;
        case 1: v = std::int32_t(rng() % 600) - 100; break;
        case 2: v = rng() % 3 == 0 ? kEdges[rng() % kEdges.size()] : std::int32_t(rng() % 600); break;
        default: v = std::int32_t(rng() % (1 << 19)) - (1 << 18); break;
      }
    }
    for (int q = -1; q <= 14; ++q) {
      ASSERT_EQ(PickWeightedPeriod(r, q), PickPeriod(PeriodWeighted(r, q))) << "round " << round << " code " << q;
    }
  }
}

// The weighted pick of 2 x 2 pixels at once against one pixel at a time, on
// random byte planes (0 and 255 among them) of odd width, at every block
// position and for every code, valid or not.
TEST(Finger6PeriodChoice, BlockPickMatchesOnePixelAtATime) {
  constexpr int kWidth = 13, kHeight = 7;
  std::mt19937 rng(19);
  std::array<std::vector<std::uint8_t>, 10> planes;
  std::array<const std::uint8_t*, 10> at{};
  for (int round = 0; round < 20; ++round) {
    for (std::size_t k = 0; k < planes.size(); ++k) {
      planes[k].resize(kWidth * kHeight);
      for (auto& v : planes[k]) v = rng() % 4 == 0 ? std::uint8_t(rng() % 2 * 255) : std::uint8_t(rng() % (round % 3 == 0 ? 4 : 256));
      at[k] = planes[k].data();
    }
    for (int q = -1; q <= 14; ++q)
      for (int y = 0; y + 1 < kHeight; ++y)
        for (int x = 0; x + 1 < kWidth; ++x) {
          const std::array<int, 4> block = PickWeightedPeriodBlock(at, y * kWidth + x, kWidth, q);
          for (int lane = 0; lane < 4; ++lane) {
            const int i = (y + lane / 2) * kWidth + x + lane % 2;
            PeriodResponses r{};
            for (std::size_t k = 0; k < 10; ++k) r[k] = planes[k][std::size_t(i)];
            ASSERT_EQ(block[std::size_t(lane)], PickWeightedPeriod(r, q)) << "round " << round << " code " << q << " at " << i;
          }
        }
  }
}

TEST(Finger6PeriodChoice, Cases) {
  PeriodResponses equal{};
  equal.fill(24);
  const PeriodResponses s = SuppressHarmonics(equal);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i], 24);
  EXPECT_EQ(s[3], 24 - 24 * 9 / 24);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(s[i], 24 - 24 * 16 / 24);
  EXPECT_EQ(PickPeriod(s), 3);

  PeriodResponses zero{};
  EXPECT_EQ(PickPeriod(SuppressHarmonics(zero)), 0);
  EXPECT_EQ(PeriodUncertainty(zero, 7), 90);

  // A single sharp peak at period 8: chosen, certain, a local peak.
  PeriodResponses peak{};
  peak[5] = 200;
  EXPECT_EQ(PickPeriod(SuppressHarmonics(peak)), 8);
  EXPECT_EQ(PeriodUncertainty(peak, 8), 0);
  EXPECT_TRUE(IsLocalPeak(peak, 8));
  EXPECT_FALSE(IsLocalPeak(peak, 7));
  EXPECT_FALSE(IsLocalPeak(peak, 9));
  EXPECT_TRUE(IsLocalPeak(peak, 3));  // flat start, nothing larger beside it

  // Weighting keeps q's own response and removes far periods.
  PeriodResponses flat{};
  flat.fill(100);
  const PeriodResponses wgt = PeriodWeighted(flat, 6);
  EXPECT_EQ(wgt[3], 100);
  EXPECT_GT(wgt[2], 0);
  EXPECT_LT(wgt[2], 100);
  EXPECT_EQ(wgt[0], 0);  // |3 - 6| x 240 >= 90 x 7
  EXPECT_EQ(wgt[9], 0);

  // Codes outside 3..12 read no plane.
  EXPECT_EQ(PeriodUncertainty(flat, 2), 90);
  EXPECT_EQ(PeriodUncertainty(flat, 13), 90);
  EXPECT_FALSE(IsLocalPeak(flat, 13));
  EXPECT_EQ(PeriodWeighted(flat, 0)[0], 0);
}

}  // namespace
}  // namespace finger6
