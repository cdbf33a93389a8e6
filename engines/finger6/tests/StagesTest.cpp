// Stages 2 to 5 on synthetic images: gradients of flat and step images,
// orientations of ridges at known angles, singular-point indices of planted
// fields, the strength clean-up and the foreground's per-analysis settings.
#include <gtest/gtest.h>

#include "ArcRidges.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "Fylgor6T.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/LineWalks.h"
#include "finger6/extract/Stages.h"
#include "finger6/extract/Walks.h"
#include "Bending.h"
#include "Deviations.h"

namespace finger6 {
namespace {

// Analysis of kind F at 500 ppi both ways: the pixels are copied.
void Analyse(Codex& codex, std::vector<std::uint8_t>& pixels, int w, int h, std::uint8_t flagA = 0) {
  AnalysisRequest r;
  r.width = std::uint16_t(w);
  r.height = std::uint16_t(h);
  r.resolutionA = 500;
  r.pixels = pixels.data();
  r.checksum = ImageChecksum(pixels.data(), std::int64_t(w) * h);
  ASSERT_EQ(AnalyseImage(codex, r, nullptr, flagA, 0), 0);
}

// Ridges along the angle (degrees, y downwards) with the period in pixels.
std::vector<std::uint8_t> Ridges(int w, int h, double angle, double period) {
  std::vector<std::uint8_t> p(std::size_t(w) * h);
  const double a = angle * M_PI / 180.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double across = -x * std::sin(a) + y * std::cos(a);
      p[std::size_t(y) * w + x] = std::uint8_t(127.5 + 100.0 * std::cos(2 * M_PI * across / period));
    }
  return p;
}

TEST(Finger6Stages, GradientsOfFlatAndStep) {
  Codex codex;
  std::vector<std::uint8_t> flat(128 * 128, 90);
  Analyse(codex, flat, 128, 128);
  RunGradientStage(codex);
  for (int key : {9, 10, 11, 12}) {
    const std::uint8_t* b = codex.FindWorkBuffer(0, key);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(b[i], 127) << key << " at " << i;
  }
  // A vertical step 0 | 255 at x = 64: horizontal response -1020, diagonal
  // and anti-diagonal -765; the output of key 11 is the strongest there.
  std::vector<std::uint8_t> step(128 * 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) step[y * 128 + x] = x < 64 ? 0 : 255;
  Analyse(codex, step, 128, 128);
  RunGradientStage(codex);
  const int i = 50 * 128 + 63;
  EXPECT_EQ(codex.Plane(0)[i], -1020);
  EXPECT_EQ(codex.Plane(1)[i], -765);
  EXPECT_EQ(codex.Plane(3)[i], -765);
  EXPECT_EQ(codex.Plane(2)[i], 0);
  EXPECT_EQ(codex.Plane(0)[i + 1], -1020);
  const std::uint8_t* horizontal = codex.FindWorkBuffer(0, WorkKey::GradientImage + 2);
  EXPECT_LT(horizontal[i], 20);
  EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::GradientImage)[i], 127);
  EXPECT_EQ(horizontal[0], 127);
  EXPECT_EQ(horizontal[10], 127);
  // Mirrored step: +1020 and the opposite output.
  for (auto& v : step) v = std::uint8_t(255 - v);
  Analyse(codex, step, 128, 128);
  RunGradientStage(codex);
  EXPECT_EQ(codex.Plane(0)[i], 1020);
  EXPECT_GT(codex.FindWorkBuffer(0, WorkKey::GradientImage + 2)[i], 235);
  // Missing input image: -5.
  Codex empty;
  try {
    RunGradientStage(empty);
    ADD_FAILURE() << "no failure";
  } catch (const StageFailure& f) {
    EXPECT_EQ(f.code, -5);
  }
}

// Responses and output bytes of a random image with saturated patches
// against the plain per-pixel formulas; the border is zero even over planes
// left dirty by an earlier stage.
TEST(Finger6Stages, GradientsMatchPlainFormulas) {
  const int w = 132, h = 97;
  std::mt19937 rng(2);
  std::vector<std::uint8_t> image(std::size_t(w) * h);
  for (int i = 0; i < w * h; ++i) image[i] = (i / 7) % 5 == 0 ? std::uint8_t(rng() % 2 * 255) : std::uint8_t(rng());
  Codex codex;
  Analyse(codex, image, w, h);
  const Level& g = codex.level(0);
  ASSERT_EQ(g.width, w);
  for (int k = 0; k <= 4; ++k) std::fill_n(codex.Plane(k), g.pixels, std::int16_t(-7));
  RunGradientStage(codex);
  const std::uint8_t* in = codex.FindWorkBuffer(0, WorkKey::WorkImageCopy);
  const std::int32_t s = std::max(codex.tone.high, 1);
  const std::int32_t scale = codex.tone.tableB[s];
  static constexpr int kKeys[4] = {11, 12, 9, 10};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const int i = y * w + x;
      std::array<int, 4> v{};
      if (x > 0 && y > 0 && x + 1 < w && y + 1 < g.height) {
        auto p = [&](int dx, int dy) { return int(in[i + dy * w + dx]); };
        v = {2 * (p(-1, 0) - p(1, 0)) + p(-1, -1) + p(-1, 1) - p(1, -1) - p(1, 1),
             2 * (p(-1, -1) - p(1, 1)) + p(0, -1) - p(0, 1) + p(-1, 0) - p(1, 0),
             2 * (p(0, 1) - p(0, -1)) + p(-1, 1) + p(1, 1) - p(-1, -1) - p(1, -1),
             2 * (p(-1, 1) - p(1, -1)) + p(0, 1) - p(0, -1) + p(-1, 0) - p(1, 0)};
      }
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(codex.Plane(k)[i], v[k]) << k << " at " << x << "," << y;
        int want = 127;
        if (x > 0 && y > 0 && x + 1 < w && y + 1 < g.height) {
          const int q = (32 * std::abs(v[k]) + s / 2) / s * (v[k] > 0 ? 1 : -1);
          want = ((scale * codex.tone.tableA[std::clamp(q + 127, 0, 255)]) >> 8) + 127;
        }
        ASSERT_EQ(codex.FindWorkBuffer(0, kKeys[k])[i], want) << k << " at " << x << "," << y;
      }
    }
}

TEST(Finger6Stages, PoincareAndDirection) {
  // Sector orientations around a pole: core, delta, whorl.
  std::int32_t core[8], delta[8], whorl[8];
  for (int k = 0; k < 8; ++k) {
    core[k] = NormaliseAngle(45 * k / 2) % 180;
    delta[k] = NormaliseAngle(-45 * k / 2) % 180;
    whorl[k] = (45 * k) % 180;
  }
  EXPECT_EQ(PoincareIndex(core), 180);
  EXPECT_EQ(PoincareIndex(delta), -180);
  EXPECT_EQ(PoincareIndex(whorl), 360);
  const std::int32_t plain[8] = {30, 31, 29, 30, 32, 30, 28, 30};
  EXPECT_EQ(PoincareIndex(plain), 0);
  // The type-2 model rotated by 40 degrees comes back as 20 (degrees / 2).
  const std::int32_t model2[8] = {0, 3, 14, 50, 90, 130, 166, 177};
  std::int32_t rotated[8];
  const int alpha = 40, orientation = 40;
  const int k0 = (alpha - orientation + 23) / 45;
  for (int i = 0; i < 8; ++i) rotated[(k0 + i) % 8] = NormaliseAngle(model2[i] + alpha) % 180;
  EXPECT_EQ(SingularPointDirection(rotated, orientation, 2), 20);
  EXPECT_EQ(SingularPointDirection(rotated, orientation, 5), -1);
}

// Model rotations from the folded-distance table against each distance
// folded on its own: random sector orientations (bytes, and any angle) and
// pixel orientations, every type.
TEST(Finger6Stages, SingularDirectionMatchesPlainFolding) {
  std::mt19937 rng(8);
  for (int trial = 0; trial < 400; ++trial) {
    std::int32_t o[8];
    for (auto& v : o) v = trial % 4 == 0 ? std::int32_t(rng() % 2000) - 1000 : std::int32_t(rng() % 256);
    const std::int32_t orientation = std::int32_t(rng() % 400) - 60;
    for (int type : {1, 2, 8, 5}) {
      ASSERT_EQ(SingularPointDirection(o, orientation, type), SingularPointDirection(o, orientation, type, true))
          << "trial " << trial << " type " << type;
    }
  }
}

// The deviation table against SignedDeviation over its whole span, past both
// of its ends and far away, for several second angles.
TEST(Finger6Stages, DeviationTableMatchesSignedDeviation) {
  for (std::int32_t b : {0, 1, 179, 255, 570, -400}) {
    for (std::int32_t d = -1500; d <= 1500; ++d) {
      ASSERT_EQ(Deviation(d), SignedDeviation(d + b, b)) << d << " from " << b;
    }
    for (std::int32_t d : {-1000000, -721, 720, 1000000}) {
      ASSERT_EQ(Deviation(d), SignedDeviation(d + b, b)) << d << " from " << b;
    }
  }
}

// Planted fields on level 3: the sector orientations at the pole give the
// pole's index.
TEST(Finger6Stages, PlantedPoles) {
  Codex codex;
  codex.SetBufferPoolSizes(Codex::Preset(3));
  codex.BuildPyramidTables(256, 256);  // level 3: 32 x 32
  ASSERT_TRUE(codex.AllocateWork());
  std::uint8_t* o = codex.AcquireWorkBuffer(3, WorkKey::Orientation);
  std::uint8_t* s = codex.AcquireWorkBuffer(3, WorkKey::Strength);
  std::memset(s, 200, 32 * 32);
  for (const auto& [m, index] : std::vector<std::pair<double, int>>{{0.5, 180}, {-0.5, -180}, {1.0, 360}}) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const double phi = std::atan2(y - 16, x - 16) * 180.0 / M_PI;
        o[y * 32 + x] = std::uint8_t(NormaliseAngle(int(std::lround(m * phi + 90.0 * (m < 0)))) % 180);
      }
    for (int cls = 0; cls < 3; ++cls) {
      const SectorSums sums = SectorOrientations(codex, 3, cls, 16, 16, o, s);
      EXPECT_EQ(PoincareIndex(sums.o.data()), index) << "m " << m << " class " << cls;
    }
    const SectorSums away = SectorOrientations(codex, 3, 0, 6, 24, o, s);
    EXPECT_EQ(PoincareIndex(away.o.data()), 0) << "m " << m;
  }
}

// Level 3 of 29 x 25 pixels (odd sizes, so the rings meet every edge case)
// with its work buffers, and every pixel and ring size class 0..4 of it.
struct OddLevel3 {
  Codex codex;
  OddLevel3() {
    codex.SetBufferPoolSizes(Codex::Preset(3));
    codex.BuildPyramidTables(232, 200);
    EXPECT_TRUE(codex.AllocateWork());
  }
  const Level& level() const { return codex.level(3); }
  // Random orientation and strength planes (work buffers 32 and 112), every
  // strongEvery-th strength 255.
  std::pair<std::uint8_t*, std::uint8_t*> RandomPlanes(unsigned seed, int strongEvery) {
    std::uint8_t* o = codex.AcquireWorkBuffer(3, WorkKey::Orientation);
    std::uint8_t* s = codex.AcquireWorkBuffer(3, WorkKey::Strength);
    std::mt19937 rng(seed);
    for (int i = 0; i < level().pixels; ++i) {
      o[i] = std::uint8_t(rng());
      s[i] = i % strongEvery == 0 ? 255 : std::uint8_t(rng());
    }
    return {o, s};
  }
  template <class Check>
  void EveryPixel(Check&& check) const {
    for (int cls = 0; cls < 5; ++cls)
      for (int y = 0; y < level().height; ++y)
        for (int x = 0; x < level().width; ++x) {
          check(cls, x, y);
          if (::testing::Test::HasFatalFailure()) return;
        }
  }
};

// Sector sums on random orientation and strength planes, every pixel and
// size class, against their plain definition: 64-bit products rounded one by
// one, only positions with a positive weight counted.
TEST(Finger6Stages, SectorOrientationsMatchPlainSums) {
  OddLevel3 odd;
  Codex& codex = odd.codex;
  const Level& g = odd.level();
  const auto [o, s] = odd.RandomPlanes(102, 7);
  auto plain = [&](int cls, int x, int y) {
    SectorSums sums;
    const std::int32_t base = o[y * g.width + x];
    codex.WalkNeighbourRing(3, cls, x, y, [&](int, int angle, int px, int py) {
      const std::int32_t oo = o[py * g.width + px] % 180, ss = s[py * g.width + px];
      const std::int64_t cs = std::int64_t(Cos2Deg(oo)) * ss, sn = std::int64_t(Sin2Deg(oo)) * ss;
      for (int k = 0; k < 8; ++k) {
        const std::int32_t d = NormaliseAngle(base - NormaliseAngle(angle) + 45 * k);
        const std::int32_t w = Cos64(d > 180 ? d - 360 : d);
        if (w > 0) {
          sums.x[k] += Round13(cs * w);
          sums.y[k] += Round13(sn * w);
          sums.w[k] += w;
        }
      }
    });
    return sums;
  };
  odd.EveryPixel([&](int cls, int x, int y) {
    const SectorSums fast = SectorOrientations(codex, 3, cls, x, y, o, s), want = plain(cls, x, y);
    ASSERT_EQ(fast.x, want.x) << x << "," << y << " class " << cls;
    ASSERT_EQ(fast.y, want.y) << x << "," << y << " class " << cls;
    ASSERT_EQ(fast.w, want.w) << x << "," << y << " class " << cls;
  });
}

// Half means on random planes (orientation bytes past 179 included), every
// pixel of an odd-sized level and every size class, against the plain sums.
TEST(Finger6Stages, RingHalfMeansMatchPlainSums) {
  OddLevel3 odd;
  Codex& codex = odd.codex;
  const Level& g = odd.level();
  std::uint8_t* o = codex.AcquireWorkBuffer(3, WorkKey::Orientation);
  std::uint8_t* s = codex.AcquireWorkBuffer(3, WorkKey::Strength);
  std::mt19937 rng(48);
  for (int i = 0; i < g.pixels; ++i) {
    o[i] = std::uint8_t(i % 5 == 0 ? rng() : rng() % 180);
    s[i] = i % 7 == 0 ? 255 : std::uint8_t(rng());
  }
  odd.EveryPixel([&](int cls, int x, int y) {
    const HalfMeans fast = RingHalfMeans(codex, 3, cls, x, y, o, s);
    const HalfMeans want = RingHalfMeans(codex, 3, cls, x, y, o, s, true);
    ASSERT_EQ(fast.ahead, want.ahead) << x << "," << y << " class " << cls;
    ASSERT_EQ(fast.behind, want.behind) << x << "," << y << " class " << cls;
  });
}

// Bend agreement from the difference table on random bend bytes and random
// signed weights, every pixel of an odd-sized level and every size class,
// against the angles worked out per position.
TEST(Finger6Stages, BendAgreementMatchesPlainAngles) {
  OddLevel3 odd;
  Codex& codex = odd.codex;
  const Level& g = odd.level();
  std::uint8_t* bend = codex.AcquireWorkBuffer(3, WorkKey::CurvatureSide);
  std::mt19937 rng(49);
  for (int i = 0; i < g.pixels; ++i) bend[i] = std::uint8_t(i % 3 == 0 ? rng() : rng() % 180);
  std::array<std::int32_t, 91> weight{};
  for (auto& w : weight) w = std::int32_t(rng() % 2001) - 1000;
  const BendWeights weights(weight);
  ASSERT_TRUE(weights.Small());
  odd.EveryPixel([&](int cls, int x, int y) {
    ASSERT_EQ(BendAgreement(codex, 3, cls, x, y, bend, weights), BendAgreement(codex, 3, cls, x, y, bend, weights, true))
        << x << "," << y << " class " << cls;
  });
}

// Stage-3 orientation of ridges at known angles and periods, on the inner
// blocks of the foreground.
TEST(Finger6Stages, RidgeOrientation) {
  int within = 0, total = 0;
  for (int angle = 0; angle < 180; angle += 15) {
    for (double period : {6.0, 8.5, 11.0}) {
      Codex codex;
      auto pixels = Ridges(256, 256, angle, period);
      Analyse(codex, pixels, 256, 256);
      RunForegroundStage(codex);
      const std::uint8_t* o = codex.FindWorkBuffer(3, WorkKey::Orientation);
      const std::uint8_t* region = codex.FindWorkBuffer(3, WorkKey::RegionMap);
      ASSERT_NE(o, nullptr);
      ASSERT_NE(region, nullptr);
      int here = 0, hereTotal = 0;
      for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x) {
          if (region[y * 32 + x] == 0) continue;
          ++hereTotal;
          here += AxialDistance(o[y * 32 + x], angle) <= 6 ? 1 : 0;
        }
      EXPECT_GT(hereTotal, 28 * 28 / 2) << "foreground of " << angle << "/" << period;
      within += here;
      total += hereTotal;
    }
  }
  ASSERT_GT(total, 0);
  std::printf("ridge orientation within 6 degrees: %d of %d foreground blocks\n", within, total);
  EXPECT_GE(double(within) / total, 0.95) << within << " of " << total;
}

TEST(Finger6Stages, StrengthSpikeSurvives) {
  // A flat strength map with one spike: under 25 positive differences, the
  // threshold is 256 and the spike stays.
  Codex codex;
  auto pixels = Ridges(256, 256, 30, 8);
  Analyse(codex, pixels, 256, 256);
  RunOrientationStage(codex);
  std::uint8_t* s = codex.FindWorkBuffer(3, WorkKey::Strength);
  std::memset(s, 40, 32 * 32);
  s[10 * 32 + 10] = 200;
  RunStrengthStage(codex);
  const std::uint8_t* cleaned = codex.FindWorkBuffer(3, WorkKey::CleanedStrength);
  EXPECT_EQ(cleaned[10 * 32 + 10], 200);
  EXPECT_EQ(cleaned[5 * 32 + 5], 40);
  EXPECT_EQ(cleaned[0], 40) << "border from the inward neighbour";
}

std::vector<std::uint8_t> RegionOf(std::vector<std::uint8_t>& pixels, std::uint8_t flagA) {
  Codex codex;
  Analyse(codex, pixels, 256, 256, flagA);
  RunForegroundStage(codex);
  const std::uint8_t* r = codex.FindWorkBuffer(3, WorkKey::RegionMap);
  return std::vector<std::uint8_t>(r, r + 32 * 32);
}

// Ring classes, the noise seed and the dither generator are per analysis: a
// flag-A analysis does not change later ones.
TEST(Finger6Stages, PerAnalysisState) {
  auto pixels = Ridges(256, 256, 60, 9);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if ((x - 128) * (x - 128) + (y - 128) * (y - 128) > 100 * 100) pixels[y * 256 + x] = 200;
  const auto plain = RegionOf(pixels, 0);
  Codex codex;
  Analyse(codex, pixels, 256, 256, 1);
  EXPECT_EQ(codex.ringClasses, 1);
  RunForegroundStage(codex);
  Analyse(codex, pixels, 256, 256, 0);
  EXPECT_EQ(codex.ringClasses, 3);
  RunForegroundStage(codex);
  EXPECT_EQ(std::vector<std::uint8_t>(codex.FindWorkBuffer(3, WorkKey::RegionMap),
                                      codex.FindWorkBuffer(3, WorkKey::RegionMap) + 32 * 32),
            plain);
}

// What one extractor leaves: the work image, orientation, strength and region.
std::vector<std::uint8_t> ExtractorResult(const std::vector<std::uint8_t>& dib, std::uint8_t flagA) {
  ImageExtractor ex;
  ex.keepCodexBuffers = true;
  ex.codex().fullExtraction = 0;  // the pyramid stays at the work size
  std::vector<std::uint8_t> out(kTemplateHeaderBytes + kMaxBodyBytes);
  const ExtractImage image{1, dib.data()};
  TemplateSlot slot{0, out.data()};
  CropBox box;
  if (ex.ExtractImages(1, &image, &slot, false, flagA, 0, 0, 0, nullptr, &box) != 0) return {};
  Codex& c = ex.codex();
  RunForegroundStage(c);
  std::vector<std::uint8_t> bytes(out.begin(), out.begin() + kTemplateHeaderBytes);
  bytes.insert(bytes.end(), c.FindWorkBuffer(0, WorkKey::WorkImage),
               c.FindWorkBuffer(0, WorkKey::WorkImage) + c.level(0).pixels);
  for (int key : {32, 114, 128})
    bytes.insert(bytes.end(), c.FindWorkBuffer(3, key), c.FindWorkBuffer(3, key) + c.level(3).pixels);
  return bytes;
}

// Eight handles extracting at once (half with flag A) give the bytes each
// gives alone. Run under ThreadSanitizer in the thread build.
TEST(Finger6Stages, HandlesAtOnce) {
  // 700 dpi: resampled by the extractor before the analysis.
  const int side = 400;
  auto pixels = test::ArcRidges(side, side, 14.0, 9.0, false);
  const int stride = side;
  std::vector<std::uint8_t> dib(1064 + std::size_t(stride) * side, 0);
  auto put = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = std::uint8_t(v >> (8 * i));
  };
  put(0, 40);
  put(4, side);
  put(8, std::uint32_t(-side));
  dib[12] = 1;
  dib[14] = 8;
  put(24, 27560);
  put(28, 27560);
  for (int i = 0; i < 256; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = std::uint8_t(i);
  std::copy(pixels.begin(), pixels.end(), dib.begin() + 1064);
  const std::vector<std::uint8_t> alone[2] = {ExtractorResult(dib, 0), ExtractorResult(dib, 1)};
  ASSERT_FALSE(alone[0].empty());
  EXPECT_NE(alone[0], alone[1]) << "flag A changes the region";
  std::vector<std::vector<std::uint8_t>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { results[t] = ExtractorResult(dib, std::uint8_t(t % 2)); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], alone[t % 2]) << "handle " << t;
}

// Eight engine handles extracting at once through the C interface give the
// codes, sizes, qualities and bytes that one gives alone.
TEST(Finger6Stages, EngineHandlesAtOnce) {
  const int side = 300;
  auto pixels = Ridges(side, side, 120, 9);
  // Three flat disks cut the ridges: their ends are minutiae, without which
  // the interface makes no template.
  for (const auto& [cx, cy] : {std::pair{100, 110}, std::pair{200, 150}, std::pair{140, 220}})
    for (int y = cy - 14; y <= cy + 14; ++y)
      for (int x = cx - 14; x <= cx + 14; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 14 * 14) pixels[std::size_t(y) * side + x] = 228;
  std::vector<std::uint8_t> dib(1064 + std::size_t(side) * side, 0);
  auto put = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = std::uint8_t(v >> (8 * i));
  };
  put(0, 40);
  put(4, side);
  put(8, std::uint32_t(-side));
  dib[12] = 1;
  dib[14] = 8;
  put(24, 19685);
  put(28, 19685);
  for (int i = 0; i < 256; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = std::uint8_t(i);
  std::copy(pixels.begin(), pixels.end(), dib.begin() + 1064);
  auto run = [&] {
    EngineHandle* h = nullptr;
    std::vector<std::int64_t> seen;
    if (VU6Z_IREDinitSDK(&h) != 0) return seen;
    for (int format : {0, 7, 13}) {
      std::vector<std::uint8_t> out(16408);
      std::uint32_t size = std::uint32_t(out.size());
      std::uint8_t quality = 0;
      seen.push_back(FG6TprocessDIB(h, dib.data(), side, side, 500, 1, 0, format, out.data(), &size, &quality));
      seen.push_back(size);
      seen.push_back(quality);
      seen.insert(seen.end(), out.begin(), out.begin() + std::min<std::size_t>(size, out.size()));
    }
    VU6Z_IREDcloseSDK(&h);
    return seen;
  };
  // Each handle loads and unloads the error-text library; ThreadSanitizer
  // reports a race inside the loader's unmapping when handles close at once.
  // The library stays loaded here, so the test looks at the extraction.
  void* texts = dlopen(MIRSAERR_LIBRARY, RTLD_NOW);
  const std::vector<std::int64_t> alone = run();
  ASSERT_GT(alone.size(), 9U);
  EXPECT_EQ(alone[0], 0) << "format 0 from extraction";
  std::vector<std::vector<std::int64_t>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { results[t] = run(); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], alone) << "handle " << t;
  if (texts != nullptr) dlclose(texts);
}

TEST(Finger6Stages, WalkServices) {
  Codex codex;
  codex.BuildPyramidTables(16, 16);
  std::vector<std::uint8_t> img(256, 100);
  for (int x = 0; x < 16; ++x) img[8 * 16 + x] = 200;  // a bright row
  RidgeWalker walker(codex, 0, img.data());
  walker.trace = {2, 8};
  EXPECT_EQ(walker.BrightWalk(0, 5, false), 1);
  EXPECT_EQ(walker.trace.x, 7);
  EXPECT_EQ(walker.trace.y, 8);
  walker.trace = {0, 8};  // on the border: no step, the start pixel judged
  EXPECT_EQ(walker.BrightWalk(0, 5, false), 1);
  EXPECT_EQ(walker.trace.x, 0);
  walker.trace = {2, 8};
  walker.second = {2, 4};
  EXPECT_EQ(walker.BrightResponse(0, 0, false), 0);
  EXPECT_EQ(walker.BrightResponse(0, 4, false), 2 * std::min(4 * 73, 4 * 27));
  walker.trace = {2, 8};
  walker.second = {2, 9};  // the second sum is 0 on a 127-free image? (100 - 127 > 0)
  std::vector<std::uint8_t> mid(256, 127);
  for (int x = 0; x < 16; ++x) mid[8 * 16 + x] = 200;
  RidgeWalker flat(codex, 0, mid.data());
  flat.trace = {2, 8};
  flat.second = {2, 4};
  EXPECT_EQ(flat.BrightResponse(0, 4, false), 0) << "s2 = 0";
  const std::uint8_t one[3] = {5, 6, 7};
  EXPECT_EQ(InwardNeighbourValue(one, 1, 3, 0, 1), 6);
  EXPECT_EQ(InwardNeighbourValue(one, 1, 3, 0, 0), 6);
  EXPECT_EQ(BestDirectionEstimate(10, {0, 10, 100, 10}, {0, 50, 200, 50}), 1);
  EXPECT_EQ(BestDirectionEstimate(10, {100, 100, 100, 100}, {50, 50, 50, 50}), -1);
}

// Walks, responses and opposite first legs from every start of small
// odd-sized images, the border included, against the plain walker that
// tests the border at every step: end positions and results agree. Values
// near 127 bring ties and runs that start and end.
TEST(Finger6Stages, WalksMatchPlainWalker) {
  std::mt19937 rng(6);
  const std::vector<std::tuple<int, int, bool>> sizes{{13, 11, true}, {31, 9, false}, {5, 40, true}, {41, 37, false}};
  for (const auto& [w, h, narrow] : sizes) {
    Codex codex;
    codex.BuildPyramidTables(w, h);
    std::vector<std::uint8_t> img(std::size_t(w) * h);
    for (auto& v : img) v = narrow ? std::uint8_t(125 + rng() % 5) : std::uint8_t(rng());
    RidgeWalker fast(codex, 0, img.data()), plain(codex, 0, img.data(), true);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int d = 0; d < 8; ++d) {
          const int n = int(rng() % 14), kind = int(rng() % 4);
          const bool run = rng() % 2 == 0;
          const Cursor other{int(rng() % w), int(rng() % h)};
          for (RidgeWalker* walker : {&fast, &plain}) {
            walker->trace = {x, y};
            walker->second = other;
          }
          auto call = [&](RidgeWalker& r) {
            switch (kind) {
              case 0: return r.BrightWalk(d, n, run);
              case 1: return r.DarkWalk(d, n, run);
              case 2: return r.BrightResponse(d, n, run);
              default: return r.DarkResponse(d, n, run);
            }
          };
          const int got = call(fast), want = call(plain);
          ASSERT_EQ(got, want) << x << "," << y << " d " << d << " n " << n << " kind " << kind;
          ASSERT_EQ(fast.trace.x, plain.trace.x);
          ASSERT_EQ(fast.trace.y, plain.trace.y);
          ASSERT_EQ(fast.second.x, plain.second.x);
          ASSERT_EQ(fast.second.y, plain.second.y);
          const auto legs = fast.OppositeWalks({x, y}, d, n), plainLegs = plain.OppositeWalks({x, y}, d, n);
          for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(legs[k].x, plainLegs[k].x) << x << "," << y << " d " << d << " n " << n << " leg " << k;
            ASSERT_EQ(legs[k].y, plainLegs[k].y) << x << "," << y << " d " << d << " n " << n << " leg " << k;
          }
          // Walks and responses side by side from near starts, each against
          // its own plain call.
          std::array<Cursor, 4> starts{}, seconds{};
          for (int k = 0; k < 4; ++k) {
            starts[k] = {std::clamp(x + int(rng() % 5) - 2, 0, w - 1), std::clamp(y + int(rng() % 5) - 2, 0, h - 1)};
            seconds[k] = {std::clamp(x + int(rng() % 5) - 2, 0, w - 1), std::clamp(y + int(rng() % 5) - 2, 0, h - 1)};
          }
          const int e = int(rng() % 8);
          const auto ends = fast.RunWalks(starts, d, e, n);
          std::array<Cursor, 4> rayEnds{};
          const auto raw = fast.RunResponses(starts, seconds, d, e, n, rayEnds);
          for (int k = 0; k < 4; ++k) {
            const int dir = k < 2 ? d : e;
            plain.trace = starts[k];
            k % 2 == 0 ? plain.BrightWalk(dir, n, true) : plain.DarkWalk(dir, n, true);
            ASSERT_TRUE(ends[k].x == plain.trace.x && ends[k].y == plain.trace.y)
                << x << "," << y << " d " << d << " e " << e << " n " << n << " walk " << k;
            plain.trace = starts[k];
            plain.second = seconds[k];
            const int want = k % 2 == 0 ? plain.DarkResponse(dir, n, true) : plain.BrightResponse(dir, n, true);
            ASSERT_EQ(raw[k], want) << x << "," << y << " d " << d << " e " << e << " n " << n << " response " << k;
            ASSERT_TRUE(rayEnds[k].x == plain.trace.x && rayEnds[k].y == plain.trace.y) << "response " << k;
          }
        }
  }
}

TEST(Finger6Stages, LineWalks) {
  Codex codex;
  codex.BuildPyramidTables(10, 10);
  struct Case {
    int x, y, angle, length, steps, endX, endY;
  };
  // A diagonal of length 2 rounds to (1, 1): one step. A walk leaving the
  // level ends there untested.
  const Case cases[] = {{2, 2, 0, 5, 5, 7, 2},   {2, 2, 45, 2, 1, 3, 3}, {2, 2, 90, 3, 3, 2, 5},
                        {8, 2, 0, 5, 1, 10, 2},  {2, 2, 180, 4, 2, -1, 2}, {5, 5, 30, 4, 3, 8, 7}};
  for (const Case& c : cases) {
    Cursor cur{c.x, c.y};
    std::vector<int> tested;
    const int steps = LineWalk(codex, 0, cur, c.angle, c.length, [&](int i) {
      tested.push_back(i);
      return 0;
    });
    EXPECT_EQ(steps, c.steps) << c.angle << "/" << c.length;
    EXPECT_EQ(int(tested.size()), c.steps);
    EXPECT_EQ(cur.x, c.endX) << c.angle;
    EXPECT_EQ(cur.y, c.endY) << c.angle;
  }
  Cursor cur{1, 1};
  EXPECT_EQ(LineWalk(codex, 0, cur, 0, 6, [](int i) { return i == 2 ? 1 : 0; }), 2) << "a test ends the walk";
  // Label searches along row 4 from x = 1.
  std::vector<std::uint8_t> img(100, 0);
  auto row = [&](std::vector<int> values) {
    for (std::size_t i = 0; i < values.size(); ++i) img[40 + 2 + i] = std::uint8_t(values[i]);
  };
  Cursor found;
  row({20, 128, 23, 7});
  EXPECT_TRUE(LineToLabel7(codex, 0, img.data(), {1, 4}, 0, 8, found));
  EXPECT_EQ(found.x, 5);
  row({20, 5, 7, 7});
  EXPECT_FALSE(LineToLabel7(codex, 0, img.data(), {1, 4}, 0, 8, found)) << "stops on 5";
  row({128, 1, 0, 0});
  EXPECT_TRUE(LineToLabel1(codex, 0, img.data(), {1, 4}, 0, 8, found));
  EXPECT_EQ(found.x, 3);
  row({128, 20, 1, 0});
  EXPECT_FALSE(LineToLabel1(codex, 0, img.data(), {1, 4}, 0, 8, found));
  row({3, 9, 255, 0});
  EXPECT_TRUE(LineTest(codex, 0, img.data(), {1, 4}, 0, 8));
  row({3, 9, 254, 0});
  EXPECT_FALSE(LineTest(codex, 0, img.data(), {1, 4}, 0, 8));
  // The marking table: 25 masks mark the pixel, 8 each also an axial neighbour.
  int counts[256] = {};
  for (int m = 0; m < 256; ++m) ++counts[LineMarkEntry(m)];
  EXPECT_EQ(counts[1], 25);
  for (int e : {2, 34, 66, 98}) EXPECT_EQ(counts[e], 8) << e;
  EXPECT_EQ(LineMarkEntry(3), 2);
  EXPECT_EQ(LineMarkEntry(200), 98);
  // A skeleton line across a plain image becomes 7s and stops at a 255.
  std::vector<std::uint8_t> skel(100, 200);
  skel[4 * 10 + 7] = 255;
  DrawSkeletonLine(codex, skel.data(), {1, 4}, 9, 4);
  for (int x = 1; x < 7; ++x) EXPECT_EQ(skel[40 + x], 7) << x;
  EXPECT_EQ(skel[47], 255);
  EXPECT_EQ(skel[48], 200);
  // Next to a 7 on the right (mask 1, entry 1) and below (mask 4): marked;
  // with right and lower right (mask 3, entry 2) the right neighbour becomes 128.
  std::vector<std::uint8_t> corner(100, 200);
  corner[5 * 10 + 6] = 7;
  corner[6 * 10 + 6] = 7;
  DrawSkeletonLine(codex, corner.data(), {5, 5}, 5, 5);
  EXPECT_EQ(corner[55], 7);
  EXPECT_EQ(corner[56], 128);
}

}  // namespace
}  // namespace finger6
