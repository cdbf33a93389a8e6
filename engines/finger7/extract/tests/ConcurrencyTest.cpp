/*
 * Runs the analysis and the later stages on the NIST originals and on random images, and folds
 * what they leave into 64-bit digests, so that runs can be compared by one number. BlockStages
 * covers stages 3 to 13 and needs AnalyseImage and BuildDirectionalPlanes to have run first on the
 * same Codex; Work adds scans, ring walks and line traces. The Codex holds planes, callbacks and
 * ring state, so each thread owns one, while the images are shared and only read. The random tests
 * compare no digests and check only which codes can end a run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "RealPrints.h"
#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/ImageAnalysis.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/IntegralDirections.h"
#include "wizard77/LineTracer.h"
#include "wizard77/OrientationCurvature.h"
#include "wizard77/PatternClass.h"
#include "wizard77/OrientationPyramid.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/StrengthPeaks.h"

namespace {

using namespace wizard77;

using stagetest::GreyImage;
using stagetest::NistOriginals;

// Multiplication after the xor makes the digest depend on order as well as content: the same
// values mixed in another sequence generally give another number.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) { return (hash ^ value) * 1099511628211ull; }

// A plane that does not exist adds 0xFFFF, a value no byte can have, so losing a plane changes the
// digest instead of passing unnoticed.
std::uint64_t MixPlane(std::uint64_t hash, Codex& codex, std::int32_t level, std::int32_t key) {
  const std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr) return Mix(hash, 0xFFFF);
  for (int i = 0; i < codex.LevelPixels(level); ++i) hash = Mix(hash, plane[i]);
  return hash;
}

// Largest level-3 plane, in blocks, for which Work runs the block stages. At 8 x 8 pixels a block,
// 6000 blocks are about 384000 pixels.
constexpr int kBlockStageLimit = 6000;
// Largest level-3 plane, in blocks, that NistOriginalsRunThroughStageThirteenAndRepeat processes a
// second time.
constexpr int kRepeatLimit = 3200;

// Block counts of stage 3 (its planes go with stage 8).
struct StageThreeFigures {
  // Blocks of type kFrozenBlock, and blocks of type 1, 2 or 8.
  int frozen = 0, typed = 0;
  std::int64_t strengthSum = 0;
};

StageThreeFigures StageThreeFiguresOf(Codex& codex) {
  // Both planes must exist at this point: the pointers are used without a null check, so the call
  // belongs directly after SuppressStrengthPeaks.
  const std::uint8_t* type = codex.FindWorkBuffer(3, kPlaneBlockType);
  const std::uint8_t* strength = codex.FindWorkBuffer(3, kPlaneTracedStrength);
  StageThreeFigures figures;
  for (int b = 0; b < codex.LevelPixels(3); ++b) {
    // A comparison counts as 0 or 1, so adding it counts the matching blocks without a branch.
    figures.frozen += type[b] == kFrozenBlock;
    figures.typed += type[b] == 1 || type[b] == 2 || type[b] == 8;
    figures.strengthSum += strength[b];
  }
  return figures;
}

// Stages 3..13 on an analysed image whose stage 2 ran, in the driver's order:
// stage 4 (pulling 3), DetectIntegrals (pulling 5..7), then stage 13 (pulling
// 10..12). A digest of the block planes, the integrals, the class word and
// the planes the chain leaves.
std::uint64_t BlockStages(Codex& codex, std::uint64_t hash, StageThreeFigures* figures = nullptr) {
  // Has to come first, because the planes mixed just below are read before DetectIntegrals runs
  // the stages that follow.
  SuppressStrengthPeaks(codex);
  if (figures != nullptr) *figures = StageThreeFiguresOf(codex);
  for (const std::int32_t key : {kPlaneTracedOrientation, kPlaneWorkingOrientation, kPlaneTracedStrength,
                                 kPlaneWorkingStrength, kPlaneBlockType, kPlaneCleanStrength})
    hash = MixPlane(hash, codex, 3, key);
  // The kept orientations and scores are four planes each under consecutive keys, one pair for
  // every p.
  for (std::int32_t p = 0; p < 4; ++p) {
    hash = MixPlane(hash, codex, 3, kPlaneKeptOrientation + p);
    hash = MixPlane(hash, codex, 3, kPlaneKeptScore + p);
  }
  DetectIntegrals(codex);
  hash = Mix(hash, codex.classWord);
  // Position and three of the bytes identify an integral. The order of the list counts too, so the
  // same integrals found in another order give another digest.
  for (const auto& r : codex.integrals)
    hash = Mix(Mix(Mix(hash, static_cast<std::uint32_t>(r.x)), static_cast<std::uint32_t>(r.y)),
               static_cast<std::uint32_t>(r.b[0] | r.b[2] << 8 | r.b[3] << 16));
  // Must follow DetectIntegrals, whose integrals were mixed above. The planes mixed from here on
  // are read in their state after stage 13.
  MeasureOrientationCurvature(codex);
  hash = Mix(hash, static_cast<std::uint32_t>(codex.magnitudeReference));
  for (const std::int32_t key : {kPlaneFinalOrientation, kPlaneDisagreement, kPlaneBlockFlags})
    hash = MixPlane(hash, codex, 3, key);
  for (std::int32_t p = 0; p < 4; ++p) {
    hash = MixPlane(hash, codex, 3, kPlaneDirectionOrientation + p);
    hash = MixPlane(hash, codex, 3, kPlaneDirectionScore + p);
  }
  for (std::int32_t level = 1; level <= 3; ++level)
    for (const std::int32_t key : {kPlanePyramidOrientation, kPlaneCurvature, kPlaneCurvatureSide, kPlaneIntegralType,
                                   kPlaneIntegralDirection})
      hash = MixPlane(hash, codex, level, key);
  return hash;
}

// Analysis, a block scan onto level 2, a level scan, ring walks and lines on
// one image; a digest of everything they produced.
std::uint64_t Work(Codex& codex, const GreyImage& image) {
  ExtractionSettings settings = stagetest::SettingsOf(image);
  std::uint64_t hash = 14695981039346656037ull;
  const std::int32_t result = AnalyseImage(settings, codex);
  // The result code goes in before the early return, so a refused image still has a digest that
  // can be compared between threads.
  hash = Mix(hash, static_cast<std::uint32_t>(result));
  if (result != 0) return hash;
  const DerivativeShaping shaping = BuildDirectionalPlanes(codex);
  hash = Mix(hash, static_cast<std::uint64_t>(shaping.clip));
  // The first step adds kPlaneVertical - 1, which leads from a kPlaneFiltered of 1 straight to
  // kPlaneVertical; after that the keys advance one at a time up to kPlaneDiagonal45.
  for (std::int32_t key = kPlaneFiltered; key <= kPlaneDiagonal45; key += key == kPlaneFiltered ? kPlaneVertical - 1 : 1) {
    const std::uint8_t* plane = codex.FindWorkBuffer(0, key);
    for (int i = 0; i < codex.LevelPixels(0); ++i) hash = Mix(hash, plane[i]);
  }
  // The block stages on the smaller images only, to keep the test short.
  if (codex.LevelPixels(3) <= kBlockStageLimit) hash = BlockStages(codex, hash);
  codex.BeginStage(2);
  // Shared by the two callbacks below: OnPixel adds to it, and OnBlockEnd stores the mean and
  // clears it. Without the clearing, each block would carry the greys of those before it.
  std::int32_t sum = 0;
  // The source plane goes to bank1 and the destination to bank2, the pointers through which the
  // pixel and block callbacks read and write.
  codex.BindPlanes = [&](std::int32_t destination, std::int32_t source) {
    codex.bank1[0] = codex.AcquireWorkBuffer(source, kKeyWorkImage);
    codex.bank2[0] = codex.AcquireWorkBuffer(destination, 200);
  };
  // The comma expression adds the pixel and then returns 0, so the running sum never becomes the
  // callback's result.
  codex.OnPixel = [&] { return sum += *codex.bank1[0], 0; };
  // A level-2 pixel stands for 4 x 4 pixels of level 0, hence the division by 16. Sixteen pixels
  // of 255 sum to 4080 and give 255, so the mean fits a byte.
  codex.OnBlockEnd = [&] {
    *codex.bank2[0] = static_cast<std::uint8_t>(sum / 16);
    sum = 0;
    return 0;
  };
  codex.ScanWithCallbacks(0, 0, 2, 0);
  const std::uint8_t* means = codex.AcquireWorkBuffer(2, 200);
  for (int i = 0; i < codex.LevelPixels(2); ++i) hash = Mix(hash, means[i]);
  std::int64_t total = 0;
  // The level scan needs only a source, so this binding replaces the previous one and sets bank1
  // alone.
  codex.BindPlanes = [&](std::int32_t, std::int32_t) { codex.bank1[0] = codex.AcquireWorkBuffer(0, kKeyWorkImage); };
  codex.OnPixel = [&] { return total += *codex.bank1[0], 0; };
  codex.ScanLevel(0);
  hash = Mix(hash, static_cast<std::uint64_t>(total));
  std::uint8_t* work = codex.AcquireWorkBuffer(0, kKeyWorkImage);
  LineTracer tracer(codex);
  for (int k = 0; k < 50; ++k) {
    // Spreads the 50 starting points over the image, at least 20 pixels from each border. At a
    // width of 200, k = 30 gives 20 + 210 % 160 = 70. Both sides must be longer than 40 pixels, or
    // the remainder has no valid divisor.
    const int x = 20 + k * 7 % (codex.LevelWidth(0) - 40), y = 20 + k * 13 % (codex.LevelHeight(0) - 40);
    // The pointer and the coordinates must describe the same pixel. The ring is set anew for every
    // k, so a line traced from one point does not move the start of the next.
    codex.ring = {work + static_cast<std::ptrdiff_t>(y) * codex.LevelWidth(0) + x, {}, x, y, 0};
    std::int64_t ringSum = 0;
    // Each grey is weighted by its angle, so the sum changes when the same pixels are visited at
    // other angles, which a plain sum would miss.
    codex.OnRingPosition = [&](std::int32_t angle, std::int32_t) { ringSum += angle * *codex.ring.pointer; };
    hash = Mix(hash, static_cast<std::uint64_t>(codex.WalkNeighbourRing(0, 1, k % 5)));
    hash = Mix(hash, static_cast<std::uint64_t>(ringSum));
    // The callback's answer depends on the grey under the ring pointer, so the trace result
    // reflects the image content as well as the geometry.
    hash = Mix(hash, static_cast<std::uint64_t>(tracer.TraceLine(k * 37, 60, 0, [&](std::int32_t) {
      return *codex.ring.pointer > 200 ? 1 : 0;
    })));
  }
  // The callbacks hold references to locals of this function, while the Codex lives on in the
  // caller. They must be cleared before returning, or a later call could write through dangling
  // references.
  codex.ResetCallbacks();
  return hash;
}

// Each digest from a thread must equal the one computed beforehand for the same image. The threads
// take the images in other sequences than the single-threaded pass, so the digest also must not
// depend on which image a Codex handled before.
TEST(Finger7ExtractConcurrency, EightExtractorsOnTheNistOriginalsMatchOneThread) {
  SKIP_WITHOUT_SAMPLE_DATA(stagetest::SampleDataFolder(stagetest::kNistOriginals));
  const std::vector<GreyImage> images = NistOriginals();
  // Also guards the index arithmetic further down, which takes a remainder by images.size().
  ASSERT_FALSE(images.empty());
  std::vector<std::uint64_t> expected;
  {
    // One Codex handles all the images in turn, and the block releases it before any thread
    // starts.
    Codex codex;
    for (const GreyImage& image : images) expected.push_back(Work(codex, image));
  }
  constexpr int kThreads = 8;
  constexpr std::size_t kImagesPerThread = 3;  // threads start on different images
  // One entry per thread, created in advance, so threads append to separate vectors and need no
  // lock.
  std::vector<std::vector<std::uint64_t>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Created inside the thread: buffers, callbacks and ring position are all kept in the Codex
      // and would clash if two threads used the same one.
      Codex codex;
      for (std::size_t i = 0; i < kImagesPerThread; ++i) results[t].push_back(Work(codex, images[(i + t) % images.size()]));
    });
  // The results may be read only after every thread has been joined.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t i = 0; i < kImagesPerThread; ++i)
      EXPECT_EQ(results[t][i], expected[(i + t) % images.size()]) << "thread " << t << " image " << i;
}

// Guards against directional planes that are flat. It measures how many pixels differ from 127
// over the four planes from kPlaneVertical to kPlaneDiagonal45.
TEST(Finger7ExtractConcurrency, DirectionalPlanesOfTheNistOriginalsHaveEdges) {
  SKIP_WITHOUT_SAMPLE_DATA(stagetest::SampleDataFolder(stagetest::kNistOriginals));
  const std::vector<GreyImage> images = NistOriginals();
  ASSERT_FALSE(images.empty());
  Codex codex;
  for (std::size_t i = 0; i < images.size(); ++i) {
    ExtractionSettings settings = stagetest::SettingsOf(images[i]);
    ASSERT_EQ(AnalyseImage(settings, codex), 0) << "image " << i;
    const DerivativeShaping shaping = BuildDirectionalPlanes(codex);
    std::int64_t away = 0;
    for (std::int32_t key = kPlaneVertical; key <= kPlaneDiagonal45; ++key) {
      const std::uint8_t* plane = codex.FindWorkBuffer(0, key);
      for (int p = 0; p < codex.LevelPixels(0); ++p) away += plane[p] != 127;
    }
    // The factor 4.0 stands for the four planes and makes the division floating point. With 10000
    // pixels a plane, 2000 differing ones give 100 * 2000 / 40000 = 5.0, which just misses the
    // limit below.
    const double share = 100.0 * static_cast<double>(away) / (4.0 * codex.LevelPixels(0));
    std::cout << "image " << i << " (" << codex.LevelWidth(0) << " x " << codex.LevelHeight(0) << "): clip "
              << shaping.clip << ", gain " << shaping.gain << ", " << share << " % of plane pixels off 127\n";
    EXPECT_GT(shaping.clip, 0) << "image " << i;
    EXPECT_GT(share, 5.0) << "image " << i;
  }
}

// Stages 2..13 on each original; the smallest runs twice on one extractor.
// The near-uniform cmp00018 and cmp00019 select no integral.
TEST(Finger7ExtractConcurrency, NistOriginalsRunThroughStageThirteenAndRepeat) {
  SKIP_WITHOUT_SAMPLE_DATA(stagetest::SampleDataFolder(stagetest::kNistOriginals));
  const std::vector<GreyImage> images = NistOriginals();
  ASSERT_FALSE(images.empty());
  Codex codex;
  for (std::size_t i = 0; i < images.size(); ++i) {
    ExtractionSettings settings = stagetest::SettingsOf(images[i]);
    // The second run (same extractor, same image) only on the smallest image.
    std::uint64_t digests[2] = {};
    // Iterates by reference so that the element's address tells the passes apart: only the first
    // element lies at digests itself.
    for (std::uint64_t& digest : digests) {
      // The level size is that of the image analysed in the first pass. A larger image copies its
      // first digest, so the comparison after the loop applies to it without a second run.
      if (&digest != digests && codex.LevelPixels(3) > kRepeatLimit) {
        digest = digests[0];
        continue;
      }
      // Both passes start again from the analysis, since the stages change planes that they also
      // read.
      ASSERT_EQ(AnalyseImage(settings, codex), 0) << "image " << i;
      BuildDirectionalPlanes(codex);
      // The clock starts after stage 2, so the time printed covers BlockStages alone, including
      // its hashing.
      const auto start = std::chrono::steady_clock::now();
      StageThreeFigures figures;
      digest = BlockStages(codex, 0, &figures);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // The figures and checks below concern the first pass; the second one only supplies a
      // digest.
      if (&digest != digests) continue;
      const std::uint8_t* curvature = codex.FindWorkBuffer(3, kPlaneCurvature);
      const int blocks = codex.LevelPixels(3);
      int bent = 0;
      for (int b = 0; b < blocks; ++b) bent += curvature[b] > 0;
      std::cout << images[i].name << ": " << blocks << " blocks, " << figures.frozen << " frozen, " << figures.typed
                << " typed 1/2/8, mean strength " << figures.strengthSum / blocks << ", " << codex.integrals.size() - 1
                << " integrals, " << bent << " with curvature, " << ms << " ms for stages 3-13\n";
      // More than half of the blocks must be frozen. The division drops the remainder, so 2401
      // blocks need at least 1201.
      EXPECT_GT(figures.frozen, blocks / 2) << "image " << i;
      // For these two images each entry left in the list must be of the reference kind; the list
      // itself may hold entries.
      if (images[i].name == "cmp00018.pgm" || images[i].name == "cmp00019.pgm") {
        for (const auto& r : codex.integrals) EXPECT_EQ(r.b[kKindByte], kIntegralReference) << images[i].name << " " << r.x << "," << r.y;
      }
    }
    // A difference means that something from the first pass survived in the Codex and influenced
    // the second.
    EXPECT_EQ(digests[0], digests[1]) << "image " << i;
  }
}

// Feeds the analysis random sizes, kinds, resolutions, angles and pool sizes, many of them
// unsuitable. A refusal is a valid outcome as long as it comes as one of the listed codes.
TEST(Finger7ExtractConcurrency, RandomAnalysesGiveOnlyTheAnalysisCodes) {
  std::mt19937 rng(72);
  std::vector<std::uint8_t> pixels;
  const char kinds[] = {'L', 'F', 'P', 'S', 'T', 'A', 'X', 0};
  // The named presets are joined by a pool of 68 in each field and an entirely empty one, to reach
  // the paths where memory runs short.
  const PoolSizes presets[] = {kPresetA, kPresetB, kPresetC, kPresetD, kPresetE, {68, 68, 68, 68, 68}, {0, 0, 0, 0, 0}};
  // Kept across the rounds, so an analysis must also work on a Codex whose previous run was
  // refused or ended by an exception.
  Codex codex;
  for (int round = 0; round < 60; ++round) {
    // Every sixth round allows up to 4000 pixels a side, the others 900. Sides start at 1, so
    // images too small for any block occur as well.
    const int width = std::uniform_int_distribution<int>(1, round % 6 == 0 ? 4000 : 900)(rng);
    const int height = std::uniform_int_distribution<int>(1, round % 6 == 0 ? 4000 : 900)(rng);
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(rng());
    ExtractionSettings settings;
    settings.kind = kinds[rng() % 8];
    settings.width = static_cast<std::uint16_t>(width);
    settings.height = static_cast<std::uint16_t>(height);
    settings.pixels = pixels.data();
    // Three rounds in four pass the sum computed from the pixels; the rest pass a random 16-bit
    // value, which will rarely match.
    settings.walkSum = rng() % 4 ? ImageWalkSum(pixels.data(), static_cast<std::int64_t>(pixels.size()))
                                 : static_cast<std::int16_t>(rng());
    // Four rounds in five use 500; the others draw from 0 to 1199, so a resolution of zero is
    // possible.
    settings.sourceResolution = static_cast<std::uint16_t>(rng() % 5 ? 500 : rng() % 1200);
    settings.targetResolution = static_cast<std::uint16_t>(rng() % 1000);
    // Two rounds in three leave the angle at 0, the others take one from -360 to 360. The cast to
    // int comes before the subtraction, which would otherwise wrap around in unsigned arithmetic.
    settings.angle = static_cast<std::int16_t>(rng() % 3 ? 0 : static_cast<int>(rng() % 721) - 360);
    settings.templateSize = static_cast<std::uint8_t>(rng());
    const PoolSizes& preset = presets[rng() % 7];
    const std::int32_t result = AnalyseImage(settings, codex, &preset);
    EXPECT_TRUE(result == 0 || result == -1 || result == -2 || result == -3 || result == -6 || result == -9)
        << "round " << round << ": " << result;
    if (result != 0) continue;
    // Stage 2 reports failure by an exception, unlike AnalyseImage, which returns its code. An
    // exception of another type is not caught here and fails the test.
    try {
      BuildDirectionalPlanes(codex);
    } catch (const ExtractionError& e) {
      EXPECT_EQ(e.code(), -1) << "round " << round << ": " << e.what();
    }
  }
}

TEST(Finger7ExtractConcurrency, RandomImagesThroughTheBlockStages) {
  // Noise, constant and stripe images of 64..800 pixels a side through
  // stages 2-13: no fault, and only the pool's code -1 may end them.
  std::mt19937 rng(73);
  std::vector<std::uint8_t> pixels;
  Codex codex;
  for (int round = 0; round < 9; ++round) {
    const int width = std::uniform_int_distribution<int>(64, 800)(rng);
    const int height = std::uniform_int_distribution<int>(64, 800)(rng);
    pixels.resize(static_cast<std::size_t>(width) * height);
    // Stripe direction from 0 to 179 degrees and stripe width from 4 to 23 pixels. They are drawn
    // in every round, even when the image has no stripes.
    const int angle = static_cast<int>(rng() % 180), period = 4 + static_cast<int>(rng() % 20);
    const std::uint8_t level = static_cast<std::uint8_t>(rng());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // The stripes come from projecting the pixel onto the angle in units of 1/8192. At angle 0
        // and period 4, columns 0 to 3 are 30 and columns 4 to 7 are 220. Past 90 degrees the
        // projection can be negative; an odd quotient then leaves -1, which still counts as true.
        std::uint8_t& p = pixels[static_cast<std::size_t>(y) * width + x];
        if (round % 3 == 0) p = static_cast<std::uint8_t>(rng());
        else if (round % 3 == 1) p = level;
        else p = ((x * Cos8192(angle) + y * Sin8192(angle)) / 8192 / period) % 2 ? 220 : 30;
      }
    ExtractionSettings settings;
    settings.kind = 'P';
    settings.width = static_cast<std::uint16_t>(width);
    settings.height = static_cast<std::uint16_t>(height);
    settings.pixels = pixels.data();
    settings.walkSum = ImageWalkSum(pixels.data(), static_cast<std::int64_t>(pixels.size()));
    // The last round, a stripe image, runs on kPresetE instead of kPresetC, so the stages also
    // meet another pool size.
    const PoolSizes& preset = round == 8 ? kPresetE : kPresetC;
    const std::int32_t result = AnalyseImage(settings, codex, &preset);
    ASSERT_TRUE(result == 0 || result == -1) << "round " << round << ": " << result;
    if (result != 0) continue;
    // Either call may throw when the pool is exhausted. The Codex is then reused in the next
    // round, where AnalyseImage has to set it up again.
    try {
      BuildDirectionalPlanes(codex);
      BlockStages(codex, 0);
    } catch (const ExtractionError& e) {
      EXPECT_EQ(e.code(), -1) << "round " << round << ": " << e.what();
    }
  }
}

}  // namespace
