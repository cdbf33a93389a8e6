// Stages 5..11 on random block planes give only the stages' codes, and the
// chain to stage 11 on synthetic prints gives the bytes of one thread on
// eight threads.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "ChainTestSupport.h"
#include "finger7/AngleRoot.h"
#include "wizard77/ImageAnalysis.h"
#include "wizard77/OrientationField.h"

namespace {

using namespace wizard77;

// One step of an FNV-1a style hash, taking a whole 64-bit value instead of a byte. The result
// depends on the order of the values, so the callers must mix in a fixed order for digests to be
// comparable.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) { return (hash ^ value) * 1099511628211ull; }

// DetectIntegrals (pulling whatever stage before it has not run), stages 10
// and 11; a digest of the integrals and of the planes they leave.
std::uint64_t RunToStageEleven(Codex& codex) {
  // Digest leaves settings.kind at its default, so the letter is set here, before the first stage
  // runs.
  codex.kindLetter = 'F';
  DetectIntegrals(codex);
  std::uint64_t hash = 14695981039346656037ull;
  hash = Mix(hash, codex.classWord);
  // Three bytes of the integral are packed into one value, b[0] lowest, then b[2] and b[3]. b[1]
  // stays out of the digest.
  for (const auto& r : codex.integrals) hash = Mix(Mix(Mix(hash, static_cast<std::uint32_t>(r.x)), static_cast<std::uint32_t>(r.y)), r.b[0] | r.b[2] << 8 | r.b[3] << 16);
  RefineDirectionsNearIntegrals(codex);
  CompleteOrientationField(codex);
  // Mixes every byte of one plane. A plane that does not exist adds nothing, so it leaves the hash
  // as it was.
  const auto plane = [&](int level, int key) {
    const std::uint8_t* p = codex.FindWorkBuffer(level, key);
    if (p == nullptr) return;
    for (int i = 0; i < codex.LevelPixels(level); ++i) hash = Mix(hash, p[i]);
  };
  // The comma joins both calls into the loop body, so each level mixes its type plane and then its
  // direction plane.
  for (int level = 1; level <= 3; ++level) plane(level, kPlaneIntegralType), plane(level, kPlaneIntegralDirection);
  plane(3, kPlaneFinalOrientation);
  plane(3, kPlaneBlockFlags);
  plane(0, kPlaneGradientDirectionCopy);
  return hash;
}

// An image described by a formula, so the test needs no sample files. A phase that grows by 1
// passes through one full dark and bright cycle.
struct Synthetic {
  int width, height;
  std::function<double(int, int)> phase;  // ridge phase in periods at pixel (x, y)
};

std::vector<Synthetic> SyntheticPrints() {
  // In order: rings 9 pixels apart, straight ridges 11 apart (0.6 and 0.8 form a unit vector),
  // rings with a slight sideways drift, and ridges that get denser as x grows.
  return {{200, 200, [](int x, int y) { return std::hypot(x - 97, y - 103) / 9.0; }},
          {160, 176, [](int x, int y) { return (0.6 * x + 0.8 * y) / 11.0; }},
          {184, 168, [](int x, int y) { return std::hypot(x - 90, y - 60) / 8.0 + 0.02 * x; }},
          {176, 192, [](int x, int y) { return (x * x + 3 * y) / 400.0; }}};
}

// The image of print through the analysis and every stage up to 11.
std::uint64_t Digest(const Synthetic& print) {
  // The cosine turns the phase into greys between 28 and 228, so the cast never overflows. The
  // vector must outlive the stages' use of settings.pixels, which points into it.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(print.width) * print.height);
  for (int y = 0; y < print.height; ++y)
    for (int x = 0; x < print.width; ++x)
      pixels[static_cast<std::size_t>(y) * print.width + x] =
          static_cast<std::uint8_t>(128 + 100 * std::cos(2 * M_PI * print.phase(x, y)));
  ExtractionSettings settings;
  settings.width = static_cast<std::uint16_t>(print.width);
  settings.height = static_cast<std::uint16_t>(print.height);
  settings.pixels = pixels.data();
  settings.walkSum = ImageWalkSum(pixels.data(), static_cast<std::int64_t>(pixels.size()));
  // A new Codex for each call keeps the digest free of earlier images and gives every thread its
  // own working state.
  Codex codex;
  // A failed analysis is recorded, but the run continues: ASSERT_EQ cannot be used in a function
  // that returns a value.
  EXPECT_EQ(AnalyseImage(settings, codex), 0);
  return RunToStageEleven(codex);
}

TEST(Finger7ChainConcurrency, EightExtractorsOnSyntheticPrintsMatchOneThread) {
  const std::vector<Synthetic> prints = SyntheticPrints();
  std::vector<std::uint64_t> expected;
  for (const Synthetic& print : prints) expected.push_back(Digest(print));
  EXPECT_EQ(Digest(prints[0]), expected[0]);  // two runs, same bytes
  constexpr int kThreads = 8;
  // Sized before the threads start, so the outer vector never reallocates and each thread appends
  // only to its own entry.
  std::vector<std::vector<std::uint64_t>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Thread t starts at image t modulo 4, so neighbouring threads work on different prints at
      // the same time. The checks after the join use the same index formula.
      for (std::size_t i = 0; i < 2; ++i) results[t].push_back(Digest(prints[(i + t) % prints.size()]));
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(results[t][i], expected[(i + t) % prints.size()]) << "thread " << t << " image " << i;
}

// Noise, constant and striped images of 64..800 pixels with random block
// planes: the stages either finish or stop with -1 or -5.
TEST(Finger7ChainConcurrency, RandomImagesGiveOnlyTheStageCodes) {
  std::mt19937 rng(73);
  // One Codex serves all rounds, so each image also meets the state left by an earlier one,
  // including one that stopped with an exception.
  Codex codex;
  std::vector<std::uint8_t> pixels;
  int finished = 0;
  for (int round = 0; round < 12; ++round) {
    // Only the first two rounds may reach 800 pixels a side; the others stop at 300, which keeps
    // the test short.
    const int width = std::uniform_int_distribution<int>(64, round < 2 ? 800 : 300)(rng);
    const int height = std::uniform_int_distribution<int>(64, round < 2 ? 800 : 300)(rng);
    pixels.resize(static_cast<std::size_t>(width) * height);
    // 0 is noise, 1 a constant grey of 170 and 2 slanted stripes, so twelve rounds give four
    // images of each.
    const int kind = round % 3;
    const int period = 3 + static_cast<int>(rng() % 12);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<std::size_t>(y) * width + x] =
            kind == 0 ? static_cast<std::uint8_t>(rng()) : kind == 1 ? std::uint8_t{170}
                                                                     : static_cast<std::uint8_t>((x + 2 * y) / period % 2 ? 230 : 20);
    ExtractionSettings settings;
    settings.kind = 'F';
    settings.width = static_cast<std::uint16_t>(width);
    settings.height = static_cast<std::uint16_t>(height);
    settings.pixels = pixels.data();
    settings.walkSum = ImageWalkSum(pixels.data(), static_cast<std::int64_t>(pixels.size()));
    const std::int32_t analysed = AnalyseImage(settings, codex);
    // An image that the analysis refuses has no planes to continue with, so the round ends once
    // its code has been checked.
    if (analysed != 0) {
      EXPECT_TRUE(analysed == -1 || analysed == -2 || analysed == -3) << round << ": " << analysed;
      continue;
    }
    std::uniform_int_distribution<int> byte(0, 255);
    const unsigned seed = static_cast<unsigned>(rng());
    try {
      // The orientation and strength are functions of the position and one seed, so a block gets
      // the same value whenever it is asked for. The xor with an unsigned seed is unsigned, which
      // keeps the remainder between 0 and 179.
      stagetest::WriteStageThreePlanes(codex, {[seed](int x, int y) { return static_cast<int>((seed ^ (x * 7919 + y * 104729)) % 180); },
                                               [seed](int x, int y) { return static_cast<int>((seed + x * 31 + y * 17) % 256); }});
      RunToStageEleven(codex);
      ++finished;
    } catch (const ExtractionError& e) {
      EXPECT_TRUE(e.code() == -1 || e.code() == -5) << round << ": " << e.what();
    }
  }
  // At least half of the rounds must reach the end; otherwise the test could pass with every image
  // stopped early.
  EXPECT_GE(finished, 6);
}

}  // namespace
