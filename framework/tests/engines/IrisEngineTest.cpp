/*
 * Checks the iris match engines against reference matchers written here as plain loops, over
 * random codes from fixed seeds. A probe goes to an engine in its plain layout, while gallery
 * codes are cut from the rearranged copies that LoadedProbe obtains from the iris library, so a
 * gallery's true rotation is known. Both references add up compared and differing bits with the
 * exported word comparison, drop poor rotations early and turn the counts into a score. Further
 * tests cover parameter limits, refused input and probes of both sizes. An engine needs its probe
 * set before match and released before the next one.
 */
#include "Orlec2007.h"
#include "framework/StageMatchEngine_Base.h"
#include "StageMatchEngine_Iris.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace wtidy;
using Bytes = std::vector<unsigned char>;
constexpr unsigned half = 512;

// A half code: 256 code bytes, then 256 mask bytes with about maskDensityA of their bits set.
Bytes randomCode(std::mt19937_64& randomA, double maskDensityA = 0.8) {
  Bytes code(half);
  for (unsigned i = 0; i < 256; ++i) code[i] = static_cast<unsigned char>(randomA());
  // The seed fixes the generator's raw numbers, but the standard leaves the algorithm of this
  // distribution open, so masks can differ between standard libraries.
  std::bernoulli_distribution bit(maskDensityA);
  for (unsigned i = 256; i < half; ++i) {
    unsigned char mask = 0;
    for (int b = 0; b < 8; ++b) mask |= static_cast<unsigned char>(bit(randomA) << b);
    code[i] = mask;
  }
  return code;
}

// Works on its own copy and touches the 256 code bytes only, never the mask. A bit drawn twice
// flips back, so countA is an upper limit for the number of changed bits.
Bytes flipBits(Bytes codeA, std::mt19937_64& randomA, int countA) {
  for (int i = 0; i < countA; ++i) codeA[randomA() % 256] ^= static_cast<unsigned char>(1u << (randomA() % 8));
  return codeA;
}

// The rotation r copy of a loaded probe (plain or rearranged), as a half code.
Bytes rotation(const unsigned char* copiesA, int rA) {
  // Copies lie 1024 bytes apart and the first 512 bytes of each form the half code. Copy 10 is the
  // unrotated one, and with a tolerance of up to 10 rA runs from 0 to 20.
  return Bytes(copiesA + 1024 * rA, copiesA + 1024 * rA + half);
}

// Owns the library's probe from construction to destruction. It must not be copied, since both
// objects would then destroy the same probe.
struct LoadedProbe {
  explicit LoadedProbe(const Bytes& codeA) {
    HalvekIrisCode code{};
    code.code = const_cast<unsigned char*>(codeA.data());
    code.length = static_cast<int32_t>(codeA.size());
    EXPECT_EQ(HalvekDLLRecogLoadIrisProbe(&code, &probe), 0);
  }
  ~LoadedProbe() { HalvekDLLRecogDestroyIrisProbe(&probe); }
  HalvekIrisProbe probe{};
};

// m counts the bits compared and d those among them that differ, so d / m is the distance.
struct Counts {
  std::uint64_t m = 0, d = 0;
};

// Counts words [first, end) through the iris engine's exported word comparison.
void exported(const unsigned char* galleryA, const unsigned char* probeA, int firstA, int endA, Counts& cA) {
  // Adds to the counts instead of resetting them, which lets a matcher go on from word to word.
  // The mask is found from the code pointer, so both pointers must lead into complete half codes.
  for (int w = firstA; w < endA; ++w) HalvekDLLMatchAndAccumBits64(galleryA + 8 * w, probeA + 8 * w, &cA.m, &cA.d);
}

// The built-in word matcher written out step by step, over the probe's
// rotated copies in matcher order (the order of the memory stage's codes).
float referenceWordMatch(const unsigned char* plainA, const unsigned char* galleryA, int tA) {
  double best = 1.0;
  for (int r = 10 - tA; r <= 10 + tA; ++r) {
    const unsigned char* p = plainA + 1024 * r;
    Counts c;
    exported(galleryA, p, 0, 1, c);
    // Drops a rotation at a distance of 115/256 or more, about 0.449. With m = 40, d = 18 is
    // dropped (4600 <= 4608) and d = 17 goes on. Using products avoids a division and also drops a
    // rotation without any compared bits, as 0 <= 0.
    if (115 * c.m <= 256 * c.d) continue;
    exported(galleryA, p, 1, 2, c);
    if (115 * c.m <= 256 * c.d) continue;
    exported(galleryA, p, 2, 4, c);
    // From here the limit is 0.4: with m = 100, d = 40 is dropped and d = 39 goes on.
    if (2 * c.m <= 5 * c.d) continue;
    exported(galleryA, p, 4, 8, c);
    if (2 * c.m <= 5 * c.d) continue;
    exported(galleryA, p, 8, 12, c);
    if (2 * c.m <= 5 * c.d) continue;
    exported(galleryA, p, 12, 24, c);
    // m cannot be 0 here, because the test before would have dropped the rotation. Words 24 to 31
    // are not used, so m is at most 24 * 64 = 1536.
    double h = double(c.d) / double(c.m);
    if (c.m < 450) {
      // A distance from few bits is pulled towards 0.5, fully up to 225 bits and fading out at
      // 450. For m = 225 and h = 0.2, x is 1 and h becomes 0.5 - 0.3 * sqrt(0.5), about 0.288.
      const double x = std::clamp(2.0 * (450.0 - double(c.m)) / 450.0, 0.0, 1.0);
      h = (0.5 - (0.5 - h) * std::sqrt(double(c.m) / 450.0)) * x + h * (1 - x);
    }
    best = std::min(best, h);
  }
  // best starts at 1, so the score is 0 if every rotation was dropped.
  return static_cast<float>(1.0 - best);
}

// Scales the distance by the number of bits and corrects for the rotations tried. For m = 2048, d
// = 0 and tA = 3, r is about 23.83 and the score about 1.57, so scores above 1 are normal. r stops
// at 0, which gives 0.403 at this tolerance. mA must not be 0.
float calibrated2010(std::uint64_t mA, std::uint64_t dA, int tA) {
  const double h = double(dA) / double(mA);
  const double r = std::max(0.0, std::sqrt(double(mA) / 0.81674993) * (0.45 - h) + 1.3);
  const double v = 2.0 * tA;
  return static_cast<float>(1.0 - (0.5 - (r - 1) * (0.0015 * v + 0.04) + 0.008 * v));
}

TEST(IrisEngines, ToleranceParameterIsClampedPerEngine) {
  // The engines stop at 10 and 4. A negative value selects the maximum and not 0, while
  // getParameter still returns the number that was set.
  const std::tuple<int, int, int> cases[] = {{12, 10, 4}, {-1, 10, 4}, {9, 9, 4}, {4, 4, 4}, {2, 2, 2}, {0, 0, 0}};
  for (const auto& [value, orlec, orlec2010] : cases) {
    StageMatchEngine_Iris_Orlec a;
    StageMatchEngine_Iris_Orlec_2010 b;
    a.setParameter(irisRotationToleranceKey, value);
    b.setParameter(irisRotationToleranceKey, value);
    EXPECT_EQ(a.rotationTolerance(), orlec) << value;
    EXPECT_EQ(b.rotationTolerance(), orlec2010) << value;
    EXPECT_EQ(a.getParameter(irisRotationToleranceKey), value);
  }
  StageMatchEngine_Iris_Orlec a;
  EXPECT_EQ(a.searchMode(), 8);
  EXPECT_EQ(a.rotationTolerance(), 3);
  a.setParameter(irisSearchModeKey, 1);
  EXPECT_EQ(a.searchMode(), 1);
}

TEST(IrisEngines, WordMatcherScoresSeededRandomCodesAsDefined) {
  std::mt19937_64 random(2026);
  StageMatchEngine_Iris_Orlec engine;
  int mates = 0;
  for (int trial = 0; trial < 40; ++trial) {
    // Every fourth probe has a sparse mask. A copy with the same mask then has about 0.3 * 1536 =
    // 461 compared bits, close enough to 450 for the correction of small counts to come into play.
    const Bytes probe = randomCode(random, trial % 4 == 0 ? 0.3 : 0.8);
    LoadedProbe reference(probe);
    engine.setProbeForIdentification(probe.data(), half);
    for (int g = 0; g < 25; ++g) {
      // Strangers, and noisy copies of the probe at several rotations.
      const Bytes gallery = g < 15 ? randomCode(random)
                                   : flipBits(rotation(reference.probe.rearranged, 7 + g % 7), random, 8 * (g - 15));
      for (const int t : {0, 3, 10}) {
        engine.setParameter(irisRotationToleranceKey, t);
        const float expected = referenceWordMatch(reference.probe.rearranged, gallery.data(), t);
        EXPECT_FLOAT_EQ(engine.match(gallery.data(), half), expected) << trial << " " << g << " " << t;
        mates += expected > 0.0f ? 1 : 0;
      }
    }
    engine.releaseProbe();
  }
  EXPECT_GT(mates, 300);  // the early tests pass often enough to exercise the full distance
}

TEST(IrisEngines, WordMatcherEdgeScores) {
  std::mt19937_64 random(1);
  Bytes full = randomCode(random);
  // With every mask bit set all bits are compared, so an identical code has distance 0 and scores
  // exactly 1.
  std::fill(full.begin() + 256, full.end(), 0xFF);
  StageMatchEngine_Iris_Orlec engine;
  LoadedProbe loaded(full);
  const Bytes same = rotation(loaded.probe.rearranged, 10);
  EXPECT_EQ(engine.verify(full.data(), half, same.data(), half), 1.0f);
  Bytes blind = full;
  std::fill(blind.begin() + 256, blind.end(), 0);
  // An empty mask leaves no bits to compare. Every rotation is dropped and the score is 0, with no
  // division by zero on the way.
  EXPECT_EQ(engine.verify(blind.data(), half, same.data(), half), 0.0f);
  StageMatchEngine_Iris_Orlec_2010 engine2010;
  EXPECT_EQ(engine2010.verify(blind.data(), half, same.data(), half), 0.0f);
  // A gallery equal to rotation 13 is found at tolerance 3, not at 2.
  const Bytes rotated = rotation(loaded.probe.rearranged, 13);
  engine.setParameter(irisRotationToleranceKey, 3);
  EXPECT_EQ(engine.verify(full.data(), half, rotated.data(), half), 1.0f);
  engine.setParameter(irisRotationToleranceKey, 2);
  EXPECT_LT(engine.verify(full.data(), half, rotated.data(), half), 1.0f);
}

TEST(IrisEngines, TwoPassMatcherOnTheUnrotatedProbe) {
  std::mt19937_64 random(3);
  Bytes full = randomCode(random);
  std::fill(full.begin() + 256, full.end(), 0xFF);
  LoadedProbe loaded(full);
  const Bytes same = rotation(loaded.probe.rearranged, 10);
  StageMatchEngine_Iris_Orlec_2010 engine;
  // The value of r for 32 * 64 = 2048 compared bits without a difference. The factors 0.049 and
  // 0.048 in the next line are 0.0015 * 6 + 0.04 and 0.008 * 6, for the default tolerance of 3.
  const float r = std::sqrt(2048.0f / 0.81674993f) * 0.45f + 1.3f;
  EXPECT_FLOAT_EQ(engine.verify(full.data(), half, same.data(), half), 1.0f - (0.5f - (r - 1.0f) * 0.049f + 0.048f));
  // Best rotation 0 (tolerance 10 through the kernel): refined at rotations 0 and 1 only.
  const Bytes first = rotation(loaded.probe.rearranged, 0);
  // The static function takes a tolerance of 10, beyond the engine's limit of 4, so rotation 0 can
  // win. It has no lower neighbour, and refining at -1 would read in front of the copies.
  EXPECT_NEAR(StageMatchEngine_Iris_Orlec_2010::twoPassMatch(loaded.probe.rearranged, first.data(), 10),
              calibrated2010(2048, 0, 10), 2e-6f);
}

TEST(IrisEngines, TwoPassMatcherScoresSeededRandomCodesAsDefined) {
  std::mt19937_64 random(77);
  StageMatchEngine_Iris_Orlec_2010 engine;
  int found = 0;
  for (int trial = 0; trial < 30; ++trial) {
    const Bytes probe = randomCode(random);
    LoadedProbe loaded(probe);
    engine.setProbeForIdentification(probe.data(), half);
    for (int g = 0; g < 12; ++g) {
      const int rot = 7 + g % 7;
      const Bytes gallery = flipBits(rotation(loaded.probe.rearranged, rot), random, 10 * g);
      const unsigned char* copies = loaded.probe.rearranged;
      // Reference: coarse pass over 7..13, then the neighbourhood of the best.
      int best = -1;
      Counts coarse;
      for (int r = 7; r <= 13; ++r) {
        Counts c;
        const unsigned char* p = copies + 1024 * r;
        exported(gallery.data(), p, 0, 1, c);
        // The first word may have a distance just under 52/128 = 0.406; after that the limit is
        // 48/128 = 0.375.
        if (52 * c.m <= 128 * c.d) continue;
        exported(gallery.data(), p, 1, 2, c);
        if (48 * c.m <= 128 * c.d) continue;
        exported(gallery.data(), p, 2, 6, c);
        if (48 * c.m <= 128 * c.d) continue;
        exported(gallery.data(), p, 6, 12, c);
        if (48 * c.m <= 128 * c.d) continue;
        // Compares (d + 1) / m by cross multiplication. The added 1 lets more compared bits win
        // when nothing differs: 700 bits beat 600, since 600 < 700. On a tie the earlier rotation
        // stays.
        if (best < 0 || (c.d + 1) * coarse.m < (coarse.d + 1) * c.m) best = r, coarse = c;
      }
      float expected = 0.0f;
      if (best >= 0) {
        Counts total = coarse;
        // The two ranges are refined separately, so each may settle on a different neighbour.
        // Together with the coarse words 0 to 11 they count each of the 32 words once.
        for (const auto& [first, end] : {std::pair{12, 22}, std::pair{22, 32}}) {
          Counts part;
          exported(gallery.data(), copies + 1024 * best, first, end, part);
          // best lies between 7 and 13 here, so its neighbours 6 to 14 exist and need no range
          // check.
          for (const int r : {best - 1, best + 1}) {
            Counts c;
            exported(gallery.data(), copies + 1024 * r, first, end, c);
            if ((c.d + 1) * part.m < (part.d + 1) * c.m) part = c;
          }
          total.m += part.m;
          total.d += part.d;
        }
        expected = calibrated2010(total.m, total.d, 3);
        ++found;
      }
      EXPECT_NEAR(engine.match(gallery.data(), half), expected, 2e-6f) << trial << " " << g;
    }
    engine.releaseProbe();
  }
  EXPECT_GT(found, 100);
}

TEST(IrisEngines, OtherSearchModesUseTheIrisEnginesComparison) {
  std::mt19937_64 random(5);
  const Bytes probe = randomCode(random);
  LoadedProbe loaded(probe);
  StageMatchEngine_Iris_Orlec engine;
  engine.setParameter(irisSearchModeKey, 4);
  engine.setProbeForIdentification(probe.data(), half);
  for (int g = 0; g < 5; ++g) {
    const Bytes gallery = flipBits(rotation(loaded.probe.rearranged, 9 + g % 3), random, 40 * g);
    // The 3 and the 4 at the end agree with the engine's default tolerance and the search mode set
    // above. The scores are compared exactly, since both sides should come from the same
    // comparison.
    HalvekMatchRequest request{const_cast<unsigned char*>(gallery.data()), 512, 1, 0, 3, 4};
    HalvekMatchResult result{};
    HalvekDLLRecogRearrangedIriscode(&loaded.probe, &request, &result);
    EXPECT_EQ(engine.match(gallery.data(), half), result.score);
  }
}

TEST(IrisEngines, RefuseShortGalleriesAndBadProbes) {
  std::mt19937_64 random(9);
  const Bytes code = randomCode(random);
  StageMatchEngine_Iris_Orlec orlec;
  StageMatchEngine_Iris_Orlec_2010 orlec2010;
  for (StageMatchEngine_Base* engine : {static_cast<StageMatchEngine_Base*>(&orlec),
                                        static_cast<StageMatchEngine_Base*>(&orlec2010)}) {
    // -10000 is the answer for a match that cannot be made: no probe, a gallery under 512 bytes or
    // a null pointer. It lies far from the scores of real comparisons.
    EXPECT_EQ(engine->match(code.data(), half), -10000.0f);  // no probe
    engine->setProbeForIdentification(code.data(), half);
    EXPECT_EQ(engine->match(code.data(), 511), -10000.0f);
    EXPECT_EQ(engine->match(nullptr, half), -10000.0f);
    engine->releaseProbe();
    for (const unsigned size : {0u, 100u, 513u}) {
      try {
        engine->setProbeForIdentification(code.data(), size);
        ADD_FAILURE() << "probe of " << size << " bytes accepted";
      } catch (const kqxcp::Exception& e) {
        EXPECT_NE(std::string(e.getMessage()).find("IrisMatchEngine::identifyStart failed to load probe..."),
                  std::string::npos);
      }
    }
    // A failed load must leave the engine without a probe, so matching is refused again and does
    // not use the one released before.
    EXPECT_EQ(engine->match(code.data(), half), -10000.0f);
  }
}

// Probes of one bundle may differ in size: each is loaded with its own.
TEST(IrisEngines, ProbesOfBothCodeSizesLoadInTurn) {
  std::mt19937_64 random(13);
  Bytes half1 = randomCode(random), half2 = randomCode(random);
  std::fill(half1.begin() + 256, half1.end(), 0xFF);
  Bytes full = half1;
  // A full code is two half codes in a row, 1024 bytes. The gallery comes from the first half
  // alone, so equal scores for both probe sizes show that the second half has no influence on it.
  full.insert(full.end(), half2.begin(), half2.end());
  for (const Algorithm algorithm : {cldIrisHalvekSdk, orlec2010}) {
    auto engine = StageMatchEngine_Base::createStageEngine(iris, irisLeft, algorithm);
    LoadedProbe loaded(half1);
    const Bytes gallery = rotation(loaded.probe.rearranged, 10);
    engine->setProbeForIdentification(full.data(), 1024);
    const float fromFull = engine->match(gallery.data(), half);
    // Releasing between the two sizes makes the second load start afresh with its own length.
    engine->releaseProbe();
    engine->setProbeForIdentification(half1.data(), half);
    EXPECT_EQ(engine->match(gallery.data(), half), fromFull) << algorithm;
    EXPECT_GT(fromFull, 0.9f) << algorithm;
    engine->releaseProbe();
  }
}

TEST(IrisEngines, InlineWordComparisonAgreesWithTheExportedOne) {
  std::mt19937_64 random(11);
  const Bytes a = randomCode(random), b = randomCode(random);
  Counts inlined, exportedCounts;
  // 32 words of eight bytes cover all 256 code bytes, with the random masks deciding which bits
  // count.
  for (int w = 0; w < 32; ++w) matchAndAccumBits64(a.data() + 8 * w, b.data() + 8 * w, inlined.m, inlined.d);
  exported(a.data(), b.data(), 0, 32, exportedCounts);
  EXPECT_EQ(inlined.m, exportedCounts.m);
  EXPECT_EQ(inlined.d, exportedCounts.d);
}

}  // namespace
