/*
 * Holds the vector kernel tables to the portable one on seeded data, where a single differing byte
 * fails. The first two tests cover how a table is selected and how a scoped override replaces it.
 * The third runs row kernels beside their portable twins; kernels that may stop early are held to
 * the pixel formula instead, over the prefix they report. The last checks period suppression block
 * by block against the scalar SuppressHarmonics.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/Kernels.h"
#include "wizard77/OrientationField.h"
#include "wizard77/PeriodProfiles.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/VectorAngles.h"
#include "wizard77/RidgeKernels.h"
#include "wizard77/SectorAccumulator.h"

namespace {

using namespace wizard77;

TEST(Finger7Kernels, ChosenTableFollowsTheProcessor) {
  const KernelTable& chosen = ChosenKernels();
  EXPECT_EQ(&chosen, &ChosenKernels());
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(&chosen, &Avx2Kernels());
    EXPECT_EQ(chosen.narrowResponses, &NarrowResponsesAvx2);
    EXPECT_EQ(chosen.narrowSectorTerms, &AddNarrowSectorTermsAvx2);
    EXPECT_EQ(chosen.ringPairTerms, &AddRingPairTermsAvx2);
  } else {
    EXPECT_EQ(&chosen, &BaselineKernels());
  }
  EXPECT_TRUE(chosen.rowLoops);
  EXPECT_FALSE(PortableKernels().rowLoops);
}

TEST(Finger7Kernels, AnOverrideIsActiveUntilItEnds) {
  EXPECT_EQ(&ActiveKernels(), &ChosenKernels());
  {
    // The override lasts as long as this object, so it needs a name: an unnamed temporary would
    // end at the semicolon and the next line would see the chosen table again.
    const KernelOverride portable(PortableKernels());
    EXPECT_EQ(&ActiveKernels(), &PortableKernels());
  }
  EXPECT_EQ(&ActiveKernels(), &ChosenKernels());
}

// The orientation, angle and count kernels of every table give the portable kernels' bytes on
// seeded rows whose lengths leave every tail, with the extreme values mixed
// in (bytes 0 and 255, gradients whose squares wrap past 2^31).
TEST(Finger7Kernels, OrientationKernelsOfEveryTableMatchThePortableOnes) {
  const KernelTable& portable = PortableKernels();
  std::mt19937 random(7);
  const auto byte = [&] {
    const std::uint32_t r = random();
    return static_cast<std::uint8_t>(r % 5 == 0 ? (r & 8 ? 255 : 0) : r >> 8);
  };
  // One draw in seven is an extreme; the rest lie in -2048..2048, as r % 4097 is 0..4096. Two
  // components of -32768 have squares summing to 2^31, one more than a signed 32-bit sum can hold.
  const auto gradient = [&] {
    const std::uint32_t r = random();
    return static_cast<std::int16_t>(r % 7 == 0 ? (r & 8 ? 32767 : -32768) : static_cast<std::int32_t>(r % 4097) - 2048);
  };
  for (const KernelTable* table : {&BaselineKernels(), &Avx2Kernels()}) {
    // Running AVX2 code on a processor without it would stop the program with an illegal
    // instruction.
    if (table == &Avx2Kernels() && !__builtin_cpu_supports("avx2")) continue;
    // The lengths sit on and beside multiples of 8 and 32; 70 leaves six after two runs of 32, and
    // 0 is the empty row.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 31u, 32u, 33u, 70u}) {
      constexpr std::ptrdiff_t kStride = 80;
      // The steered row starts at row 1, column 1, so neighbours above, below and to the left
      // exist. The 8 extra orientation bytes keep a wider load at the row's end inside the buffer.
      std::vector<std::uint8_t> image(3 * kStride + 16), orientation(n + 8);
      for (std::uint8_t& b : image) b = byte();
      for (std::uint8_t& b : orientation) b = static_cast<std::uint8_t>(random());
      std::vector<std::int16_t> smoothed(n), wanted(n);
      portable.steeredSmoothRow(orientation.data(), image.data() + kStride + 1, kStride, wanted.data(), n);
      table->steeredSmoothRow(orientation.data(), image.data() + kStride + 1, kStride, smoothed.data(), n);
      EXPECT_EQ(smoothed, wanted) << table->name << " steered, n " << n;

      std::vector<std::int16_t> gx(n), gy(n);
      for (std::size_t k = 0; k < n; ++k) gx[k] = gradient(), gy[k] = gradient();
      // Both calls share this scratch, so a kernel must not depend on what an earlier call left
      // there.
      std::vector<std::size_t> scratch(n);
      for (std::int32_t shift : {0, 2}) {
        std::vector<std::uint8_t> roots(n), wantedRoots(n);
        portable.gradientRoots(gx.data(), gy.data(), wantedRoots.data(), n, scratch.data(), shift);
        table->gradientRoots(gx.data(), gy.data(), roots.data(), n, scratch.data(), shift);
        EXPECT_EQ(roots, wantedRoots) << table->name << " roots >> " << shift << ", n " << n;
      }

      std::vector<std::uint8_t> doubled(n), wantedDoubled(n);
      portable.doubleBytes(image.data(), wantedDoubled.data(), static_cast<std::int32_t>(n));
      table->doubleBytes(image.data(), doubled.data(), static_cast<std::int32_t>(n));
      EXPECT_EQ(doubled, wantedDoubled) << table->name << " doubled, n " << n;

      for (bool negateX : {false, true}) {
        std::vector<std::uint8_t> angles(n), wantedAngles(n);
        portable.halfAnglesOfVectors(gx.data(), gy.data(), negateX, wantedAngles.data(), n);
        table->halfAnglesOfVectors(gx.data(), gy.data(), negateX, angles.data(), n);
        EXPECT_EQ(angles, wantedAngles) << table->name << " half angles, n " << n;
      }
      std::array<std::int32_t, 8> sx{}, sy{}, sectorAngles{}, wantedSectors{};
      // Lane n % 8 gets a zero vector, which has no angle and brings the default 99 into play. The
      // scale follows n: 9 gives 1, 7 gives 64 and 8 gives 65536. The largest product still fits,
      // since -32768 x 65536 is exactly INT32_MIN.
      for (std::size_t k = 0; k < 8; ++k) {
        const std::int32_t scale = n % 3 == 0 ? 1 : n % 3 == 1 ? 64 : 65536;  // within and past the float reach
        sx[k] = k == n % 8 ? 0 : gradient() * scale, sy[k] = k == n % 8 ? 0 : gradient() * scale;
      }
      // INT32_MIN has no positive counterpart in 32 bits, which tests any negation or magnitude.
      // Lane 1 is free for it, as the zero vector sits in lane 70 % 8 = 6.
      if (n == 70) sx[1] = INT32_MIN;
      portable.halfAnglesOrDefault(sx.data(), sy.data(), 99, wantedSectors.data());
      table->halfAnglesOrDefault(sx.data(), sy.data(), 99, sectorAngles.data());
      EXPECT_EQ(sectorAngles, wantedSectors) << table->name << " sector angles, n " << n;

      std::vector<std::uint32_t> counts(n + 1), wantedCounts(n + 1);
      portable.runningCounts(image.data(), static_cast<std::int32_t>(n), 65, wantedCounts.data());
      table->runningCounts(image.data(), static_cast<std::int32_t>(n), 65, counts.data());
      EXPECT_EQ(counts, wantedCounts) << table->name << " running counts, n " << n;

      // Kernels that take a prefix: against the stages' pixel formulas.
      const std::int32_t fw = static_cast<std::int32_t>(2 * n + n % 3), w = static_cast<std::int32_t>(n);
      std::vector<std::uint8_t> top(static_cast<std::size_t>(fw)), bottom(top.size()), means(n, 0);
      for (std::size_t k = 0; k < top.size(); ++k) top[k] = byte(), bottom[k] = byte();
      // The kernel returns how many means it wrote and may stop short of w, so only that prefix is
      // compared. Adding 2 before the division rounds halves up: 0, 0, 1 and 1 give 4 / 4 = 1.
      const std::int32_t meansTaken = table->meansDown(top.data(), bottom.data(), fw, means.data(), w);
      EXPECT_LE(meansTaken, w);
      for (std::int32_t x = 0; x < meansTaken; ++x) {
        const std::size_t x0 = static_cast<std::size_t>(2 * x);
        ASSERT_EQ(means[static_cast<std::size_t>(x)], (top[x0] + top[x0 + 1] + bottom[x0] + bottom[x0 + 1] + 2) / 4)
            << table->name << " mean " << x;
      }
      std::vector<std::int16_t> near(n), nearY(n), profileRoots(n);
      // The remainder keeps each component within -1020..1020, so the root is at most 1442 and
      // fits the 16-bit output.
      for (std::size_t k = 0; k < n; ++k)
        near[k] = static_cast<std::int16_t>(gradient() % 1021), nearY[k] = static_cast<std::int16_t>(gradient() % 1021);
      const std::size_t rootsTaken = table->profileRoots(near.data(), nearY.data(), profileRoots.data(), n);
      EXPECT_LE(rootsTaken, n);
      for (std::size_t k = 0; k < rootsTaken; ++k)
        ASSERT_EQ(profileRoots[k], finger7::IntSqrt(near[k] * near[k] + nearY[k] * nearY[k])) << table->name << " root " << k;

      EXPECT_EQ(table->fourthLargestOf8x8(image.data() + n % 8, 9), portable.fourthLargestOf8x8(image.data() + n % 8, 9))
          << table->name << " block at " << n % 8;
    }
  }
}

// The suppressed-period kernel against SuppressHarmonics and the first
// strongest period, on seeded profiles of 40 blocks (two runs of sixteen
// taken, eight left to the stage).
TEST(Finger7Kernels, SuppressedPeriodsMatchTheHarmonicSuppression) {
  std::mt19937 random(11);
  constexpr std::int32_t kBlocks = 40;
  std::array<std::vector<std::uint8_t>, kProfilePeriods> profiles, suppressed;
  std::array<const std::uint8_t*, kProfilePeriods> in{};
  std::array<std::uint8_t*, kProfilePeriods> out{};
  for (std::size_t k = 0; k < profiles.size(); ++k) {
    profiles[k].resize(kBlocks), suppressed[k].assign(kBlocks, 0);
    // About a quarter of the values are 0 or 255, which makes ties for the strongest period
    // likely.
    for (std::uint8_t& b : profiles[k]) b = static_cast<std::uint8_t>(random() % 4 == 0 ? 255 * (random() & 1) : random());
    in[k] = profiles[k].data(), out[k] = suppressed[k].data();
  }
  std::vector<std::uint8_t> period(kBlocks, 0), strength(kBlocks, 0);
  EXPECT_EQ(PortableKernels().suppressPeriods(in.data(), out.data(), kBlocks, period.data(), strength.data()), 0);
  for (const KernelTable* table : {&BaselineKernels(), &Avx2Kernels()}) {
    if (table == &Avx2Kernels() && !__builtin_cpu_supports("avx2")) continue;
    const std::int32_t taken = table->suppressPeriods(in.data(), out.data(), kBlocks, period.data(), strength.data());
    EXPECT_EQ(taken, 32) << table->name;
    for (std::int32_t i = 0; i < taken; ++i) {
      PeriodProfile v{};
      for (std::size_t k = 0; k < v.size(); ++k) v[k] = profiles[k][static_cast<std::size_t>(i)];
      const PeriodProfile s = SuppressHarmonics(v);
      std::int32_t best = 0, first = 0;
      for (std::int32_t k = 0; k < kProfilePeriods; ++k) {
        ASSERT_EQ(suppressed[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)], s[static_cast<std::size_t>(k)])
            << table->name << " block " << i << " period " << k + kShortestPeriod;
        // The strict comparison keeps the first of equal maxima: 5, 9, 9 settles on the second
        // period. If all values are 0 it never fires, and only the strength is compared.
        if (s[static_cast<std::size_t>(k)] > best) best = s[static_cast<std::size_t>(k)], first = k + kShortestPeriod;
      }
      EXPECT_EQ(strength[static_cast<std::size_t>(i)], best) << table->name << " block " << i;
      if (best > 0) {
        EXPECT_EQ(period[static_cast<std::size_t>(i)], first) << table->name << " block " << i;
      }
    }
  }
}

}  // namespace
