// Face engines that decode their templates with the face module (LFA, STA),
// the byte-scaled hgmByte engine and the two-statistics LFA normalisation.
#include "ConfigFixture.h"
#include "EngineTestHelpers.h"
#include "LfaScoreNormalizer.h"
#include "StageMatchEngine_Face.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "rd/BImage.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/LFAEngine.h"
#include "recognition/ProbeImage.h"
#include "sta/STACoding.h"
#include "sta/STAConfig.h"
#include "sta/STATemplates.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace wtidy;
using enginetest::Bytes;
using enginetest::messageOf;
namespace fs = std::filesystem;

// A grey 200 x 240 face-sized pattern with seeded noise.
std::vector<unsigned char> facePixels(unsigned seedA) {
  // The standard fixes the output of mt19937, so one seed gives the same noise on each run and a
  // test can name a face by its seed.
  std::mt19937 random(seedA);
  std::vector<unsigned char> pixels(200 * 240);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const double wave = 50 * std::sin(static_cast<double>(i % 200) * 0.1) + 30 * std::cos(static_cast<double>(i / 200) * 0.07);
    // The wave spans 50 to 210 and the noise adds -30 to 29, so pixels lie between 20 and 239 and
    // the pattern is not flattened at black or white.
    pixels[i] = static_cast<unsigned char>(std::clamp(static_cast<int>(130 + wave) + static_cast<int>(random() % 60) - 30, 0, 255));
  }
  return pixels;
}

// Both templates of one image. The probe and gallery forms are separate blobs and are read back by
// different module functions.
struct LfaBlobs {
  Bytes probe;
  Bytes gallery;
};

// Makes both templates from the seeded pattern with two fixed feature points, so images differ
// only by their noise.
LfaBlobs lfaTemplates(const kqegm::LFAEngine& engineA, unsigned seedA) {
  auto pixels = facePixels(seedA);
  const wtimg::ByteImage image(200, 240, 1u, wtimg::channelSequenceGray, 0, pixels.data(), wtimg::unitNone, 0, 0);
  wtimg::FacialFeaturePoints points;
  points.setPoint(1, {70, 100});
  points.setPoint(5, {130, 101});
  unsigned char* probe = nullptr;
  unsigned char* gallery = nullptr;
  unsigned probeSize = 0;
  unsigned gallerySize = 0;
  engineA.createTemplates(&image, &points, probe, probeSize, gallery, gallerySize, true, true);
  // The module hands back arrays that the caller must free with delete[]; the vectors take copies
  // first, so nothing refers to the arrays afterwards.
  LfaBlobs blobs{Bytes(probe, probe + probeSize), Bytes(gallery, gallery + gallerySize)};
  delete[] probe;
  delete[] gallery;
  return blobs;
}

// lfaIlmSb's basis sets are made without blur normalisation.
std::string lfaKeys(const std::string& basisFileA) {
  // An empty file name selects a blur norm of 5, any other name selects 0, so callers choose the
  // whole setup through the one argument.
  return std::string("[TEMPLATE_MATCHING_MULTIPASS]\nlfaNofBits=2\nlfaBlurNorm=") + (basisFileA.empty() ? "5" : "0") +
         "\n[TEMPLATE_GENERATION]\nLfaIlmStoredBasisFile=" + basisFileA + "\n";
}

// The face module's own comparison: score and per-patch scores.
struct ModuleComparison {
  // What the module itself computes, used as the expected values. Each statistics vector holds the
  // means of all patches followed by their deviations, so patch i has its mean at i and its
  // deviation at n + i.
  float score;
  std::vector<float> patches;
  std::vector<float> galleryStatistics;
  std::vector<float> probeStatistics;
};

std::vector<float> joined(const RD::BVector<float>& aA, const RD::BVector<float>& bA) {
  std::vector<float> values(aA.data(), aA.data() + aA.length());
  values.insert(values.end(), bA.data(), bA.data() + bA.length());
  return values;
}

// Decodes both blobs with the module and compares them directly, without the engine under test.
// The decoded objects belong to the caller, so unique_ptr takes them over.
ModuleComparison moduleCompare(const kqegm::LFAEngine& engineA, const Bytes& probeA, const Bytes& galleryA) {
  RD::BVector<float> a, b, c, d;
  std::unique_ptr<RD::CFeatureSet> set(engineA.readGalleryFromBlob(
      galleryA.data(), static_cast<unsigned>(galleryA.size()), engineA.algorithm(), a, b));
  std::unique_ptr<RD::CProbeImage> probe(
      engineA.readProbeFromBlob(probeA.data(), static_cast<unsigned>(probeA.size()), engineA.algorithm(), c, d));
  ModuleComparison result;
  result.score = probe->compare(*set, result.patches);
  result.galleryStatistics = joined(a, b);
  result.probeStatistics = joined(c, d);
  return result;
}

float engineScore(StageMatchEngine_Base& engineA, const Bytes& galleryA) {
  return engineA.match(galleryA.data(), static_cast<unsigned>(galleryA.size()));
}

// Must come before engineScore, which passes only the gallery and relies on the probe held by the
// engine.
void setProbe(StageMatchEngine_Base& engineA, const Bytes& probeA) {
  engineA.setProbeForIdentification(probeA.data(), static_cast<unsigned>(probeA.size()));
}

// Scores of a probe against a genuine and an impostor gallery equal the face
// module's comparison bit for bit, patch scores included; undecodable
// templates score 0.
void expectModuleScores(Algorithm algorithmA, const std::string& basisFileA) {
  // Set before the module and the engine are built, and kept to the end of the function, so both
  // work from the same keys.
  gallerytest::ScopedConfiguration config(lfaKeys(basisFileA));
  const kqegm::LFAEngine module(algorithmA);
  const LfaBlobs one = lfaTemplates(module, 1);
  const LfaBlobs two = lfaTemplates(module, 2);
  const auto created = StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithmA);
  auto& engine = dynamic_cast<StageMatchEngine_Face_LFA&>(*created);
  setProbe(engine, one.probe);
  for (const Bytes* gallery : {&one.gallery, &two.gallery}) {
    const ModuleComparison expected = moduleCompare(module, one.probe, *gallery);
    const float score = engineScore(engine, *gallery);
    // Patch scores are compared before the branch on the algorithm: lfaIlmSb too must report the
    // raw patch scores, not the normalised ones.
    EXPECT_EQ(engine.patchScores(), expected.patches);
    if (algorithmA != lfaIlmSb) {
      EXPECT_EQ(score, expected.score);
      continue;
    }
    // The normalised score: z of each patch against the averaged statistics,
    // signed squares, mean.
    const size_t n = expected.patches.size();
    // Guards the loop below, which reads the probe statistics up to index 2n - 1.
    ASSERT_EQ(expected.probeStatistics.size(), 2 * n);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
      const double mean = (expected.probeStatistics[i] + expected.galleryStatistics[i]) * 0.5;
      const double sigma = (expected.probeStatistics[n + i] + expected.galleryStatistics[n + i]) * 0.5;
      const double z = (expected.patches[i] - mean) / sigma;
      // Squaring alone would lose the sign: a patch at z = -2 has to contribute -4, not 4.
      sum += z > 0 ? z * z : -z * z;
    }
    // The tolerance is relative for magnitudes above 1 and absolute below, since the engine
    // returns a float and the reference is summed in double.
    EXPECT_NEAR(score, sum / static_cast<double>(n), 1e-5 * std::max(1.0, std::fabs(sum / static_cast<double>(n))));
    // Shows that normalisation took place; an engine returning the raw score would otherwise only
    // be caught by the tolerance check.
    EXPECT_NE(score, expected.score);
  }
  // A gallery cut in half cannot be decoded, and this engine then gives 0 rather than the invalid
  // score. The same is expected of a 40-byte probe with an intact gallery.
  const Bytes cut(one.gallery.begin(), one.gallery.begin() + static_cast<long>(one.gallery.size() / 2));
  EXPECT_EQ(engineScore(engine, cut), 0.0f);
  setProbe(engine, Bytes(one.probe.begin(), one.probe.begin() + 40));
  EXPECT_EQ(engineScore(engine, one.gallery), 0.0f);
}

TEST(FaceModuleEngines, LfaAndLowResScoreTheRawComparison) {
  for (Algorithm algorithm : {lfa, lfaLowRes}) {
    SCOPED_TRACE(algorithm);
    expectModuleScores(algorithm, "");
  }
}

TEST(FaceModuleEngines, LfaIlmSbNormalisesAgainstBothTemplatesStatistics) {
  // A basis of three gallery sets of the basis description.
  RD::CFeatureDescription description;
  description.initLfaParametric(2, true, 4, 1, 2, 1.05f, 0.0f);
  RD::BFaceLocation eyes;
  eyes.left = RD::BPoint(70, 100);
  eyes.right = RD::BPoint(98, 100);
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's basis.
  const fs::path file = fs::temp_directory_path() / ("lfa_engine_basis_" + std::to_string(::getpid()) + ".dat");
  {
    // The inner scope closes the stream, so the file is complete on disk before an engine opens
    // it.
    std::ofstream out(file, std::ios::binary);
    const int32_t n = 3;
    // The file starts with the number of sets as 4 bytes in host order, and the sets follow one
    // after another.
    out.write(reinterpret_cast<const char*>(&n), 4);
    // Seeds 10 to 12 keep the basis images apart from seeds 1 and 2, which the compared templates
    // are made from.
    for (unsigned s = 0; s < 3; ++s) {
      auto pixels = facePixels(10 + s);
      RD::CFeatureSet(RD::BImage<unsigned char>(pixels.data(), 200, 240), eyes, &description, false, true).write(out);
    }
  }
  // The engine and the module find the basis through the configuration set in there, so the file
  // may be removed only after this returns.
  expectModuleScores(lfaIlmSb, file.string());
  fs::remove(file);
}

TEST(FaceModuleEngines, ExtractRawDataRefusesOtherBlocks) {
  gallerytest::ScopedConfiguration config(lfaKeys(""));
  StageMatchEngine_Face_LFA lfaEngine;
  lfaEngine.setAlgorithm(lfa);
  StageMatchEngine_Face_STA staEngine;
  for (StageMatchEngine_Base* engine : std::initializer_list<StageMatchEngine_Base*>{&lfaEngine, &staEngine}) {
    // Starts from a nonzero size, so the final check proves that the call reset it before
    // throwing.
    unsigned size = 7;
    const std::string message = messageOf([&] { engine->extractRawData(nullptr, size, true); });
    EXPECT_NE(message.find("Bad dynamic cast could not extract template data"), std::string::npos) << message;
    EXPECT_EQ(size, 0u);
  }
}

// Draws a smooth colour pattern with seeded noise. The seed changes both the noise and the
// horizontal frequency, so different seeds give different structure and not just different grain:
// seed 3 uses 0.08, seed 7 uses 0.07.
RD::BImage<RD::BColorPixel> colourPattern(int widthA, int heightA, unsigned seedA) {
  RD::BImage<RD::BColorPixel> image(widthA, heightA);
  std::mt19937 random(seedA);
  for (int y = 0; y < heightA; ++y) {
    for (int x = 0; x < widthA; ++x) {
      const double v = 128 + 70 * std::sin(x * (0.05 + 0.01 * (seedA % 5))) * std::cos(y * 0.043) +
                       30 * std::sin((x + y) * 0.11);
      RD::BColorPixel pixel;
      for (int c = 0; c < 3; ++c) {
        // The pattern spans 28 to 228, the noise -12 to 12, and the channels are offset by 0, 10
        // and 20. The third can therefore reach 260, which would wrap to a dark value without the
        // clamp.
        pixel.channel[c] =
            static_cast<unsigned char>(std::clamp(static_cast<int>(v) + static_cast<int>(random() % 25) - 12 + 10 * c, 0, 255));
      }
      image.set(x, y, pixel);
    }
  }
  return image;
}

TEST(FaceModuleEngines, StaScoresTheModulesComparison) {
  const RD::STAConfigList configs;
  const RD::STAEyePair eyes{RD::BPoint(260, 330), RD::BPoint(351, 333)};
  const RD::STAProbeTemplate probe(colourPattern(600, 700, 3), eyes, configs);
  // The template reports its size first, and write then fills a buffer of that size.
  Bytes probeBlob(probe.size());
  probe.write(probeBlob.data());
  const auto created = StageMatchEngine_Base::createStageEngine(face, faceFrontal, sta);
  setProbe(*created, probeBlob);
  // Seed 3 repeats the probe's image, seed 7 is a different one, so both a matching and a
  // non-matching pair are covered.
  for (unsigned seed : {3u, 7u}) {
    const RD::STAGalleryTemplate gallery(colourPattern(600, 700, seed), eyes, configs);
    Bytes galleryBlob(gallery.size());
    gallery.write(galleryBlob.data());
    // Exact equality: passing through the blobs and the engine must not alter the module's score
    // by a single bit.
    EXPECT_EQ(engineScore(*created, galleryBlob), probe.compare(gallery)) << seed;
    const Bytes cut(galleryBlob.begin(), galleryBlob.begin() + 10);
    // Unlike the LFA engine, which gives 0, this one reports a gallery it cannot decode with the
    // invalid score.
    EXPECT_EQ(engineScore(*created, cut), StageMatchEngine_Base::invalidScoreC);
  }
}

// Verifications in turn, the probe changing between them or not (also in
// place, in the caller's same buffer), each give the module's comparison of
// the probe they were given.
TEST(FaceModuleEngines, StaVerificationsScoreTheProbeEachIsGiven) {
  const RD::STAConfigList configs;
  const RD::STAEyePair eyes{RD::BPoint(260, 330), RD::BPoint(351, 333)};
  const auto blobOf = [](const auto& templateA) {
    Bytes blob(templateA.size());
    templateA.write(blob.data());
    return blob;
  };
  const RD::STAGalleryTemplate gallery(colourPattern(600, 700, 5), eyes, configs);
  const Bytes galleryBlob = blobOf(gallery);
  const Bytes first = blobOf(RD::STAProbeTemplate(colourPattern(600, 700, 3), eyes, configs));
  const Bytes second = blobOf(RD::STAProbeTemplate(colourPattern(600, 700, 7), eyes, configs));
  // The reference decodes the probe from its blob anew each time, so it carries nothing over from
  // an earlier comparison.
  const auto compared = [&](const Bytes& probeA) {
    RD::STAProbeTemplate probe;
    probe.read(probeA.data(), probeA.size(), configs);
    return probe.compare(gallery);
  };
  const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, sta);
  const auto verified = [&](const Bytes& probeA) {
    return engine->verify(probeA.data(), static_cast<unsigned>(probeA.size()), galleryBlob.data(),
                          static_cast<unsigned>(galleryBlob.size()));
  };
  // If both probes scored alike, a stale probe inside the engine would go unnoticed and the checks
  // below would prove nothing.
  ASSERT_NE(compared(first), compared(second));
  // Covers a repeated probe, a changed one and a return to the first, so both reuse and
  // replacement of a decoded probe are exercised.
  for (const Bytes* probe : {&first, &first, &second, &first}) EXPECT_EQ(verified(*probe), compared(*probe));
  Bytes reused = first;
  EXPECT_EQ(verified(reused), compared(first));
  // For blobs of equal size the assignment writes into the existing buffer. Address and length
  // then stay the same while the content changes, so an engine recognising its probe by pointer
  // and size would return the old score.
  reused = second;
  EXPECT_EQ(verified(reused), compared(second));
  // The truncated probe must not be answered with the score of the one before it, and the failure
  // must not spoil the verification that follows.
  const Bytes cut(first.begin(), first.begin() + 100);
  EXPECT_EQ(verified(cut), StageMatchEngine_Base::invalidScoreC);
  EXPECT_EQ(verified(first), compared(first));
}

// The first hgmByte engine of a process reads the sections, and they stay:
// every test that builds one runs it in a child process, so the test process
// never holds them.
void inAChild(const std::function<void()>& bodyA) {
  // Output still buffered at the fork would exist in both processes and be printed twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0) {
    // _exit: the child must not run the test process's exit handlers
    // (temporary folders the parent still uses).
    try {
      // An exception must not leave this block, or the child would unwind into the test runner and
      // carry on as a second copy of it. Exit code 2 marks that case.
      bodyA();
    } catch (...) {
      ::_exit(2);
    }
    // _exit does not flush stdio buffers, so the child's failure messages would be lost without
    // this.
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code is meaningful only after a normal exit, so a child killed by a signal has to be
  // ruled out first.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above; 2: it threw";
}

// hgmByte keys of two sections: 2 blocks of 16 bytes, 1 block of 32 bytes.
std::string hgmByteKeys(bool nodeWeightsA) {
  // The sections cover 2 * 16 + 32 = 64 bytes, the template size used by the tests. Node weights
  // run over the blocks of all sections in turn: 1 and 3 belong to the first section, 2 to the
  // second.
  return std::string("[TEMPLATE_MATCHING_MULTIPASS]\nhgmByte_useNodeWeights=") + (nodeWeightsA ? "true" : "false") +
         "\nhgmByte_nFeatureSections=2\nhgmByte_nSectionBlocks=2,1\nhgmByte_sectionBlockSizes=16,32\n"
         "hgmByte_sectionWeights=1,3\nhgmByte_sectionBlocksSquaredL2norms=2,0.5\nhgmByte_node_weights=1,3,2\n"
         "hgmByte_useProMatNorm=false\nhgmByte_proMatNormStdDev=1\nhgmByte_proMatNormMu=0\n";
}

// The reference in double precision on (p/s - 1)(q/s - 1), s = 1240.
double hgmByteReference(const Bytes& pA, const Bytes& qA, bool nodeWeightsA) {
  const double s = 1240.0;
  const auto value = [](unsigned char b) { return static_cast<double>(static_cast<signed char>(b)); };
  // Without node weights the sections are ignored: the score is a plain signed dot product over s
  // squared, without the shift by 1.
  if (!nodeWeightsA) {
    double dot = 0;
    for (size_t i = 0; i < pA.size(); ++i) dot += value(pA[i]) * value(qA[i]);
    return dot / (s * s) * 0.5 + 0.5;
  }
  struct Section {
    unsigned blocks, length;
    double weight, norm;
  };
  const Section sections[] = {{2, 16, 1, 2}, {1, 32, 3, 0.5}};
  const double nodeWeights[] = {1, 3, 2};
  // Both counters run on across sections, since bytes and node weights are stored in one sequence.
  size_t at = 0, node = 0;
  double total = 0;
  for (const Section& section : sections) {
    double weighted = 0, weightSum = 0;
    for (unsigned b = 0; b < section.blocks; ++b, ++node) {
      double block = 0;
      for (unsigned k = 0; k < section.length; ++k, ++at) {
        block += (value(pA[at]) / s - 1) * (value(qA[at]) / s - 1);
      }
      weighted += nodeWeights[node] * block;
      weightSum += nodeWeights[node];
    }
    // For two all-zero templates every factor pair is 1. Section 0 gives (1 * 16 + 3 * 16) / 4 / 2
    // = 8, and section 1 gives 3 * (2 * 32 / 2) / 0.5 = 192.
    total += section.weight * weighted / weightSum / section.norm;
  }
  // 4 is the sum of the section weights 1 and 3. The all-zero example ends at 200 / 4 * 0.5 + 0.5
  // = 25.5.
  return total / 4.0 * 0.5 + 0.5;
}

// Must run in a child process, as the settings read here stay for the life of the process.
void expectHgmByteScores(bool nodeWeightsA) {
  {
    // This engine exists only to load the settings; it and its configuration are gone before the
    // scoring engine is created.
    gallerytest::ScopedConfiguration config(hgmByteKeys(nodeWeightsA));
    StageMatchEngine_Face_HgmByte first;
  }
  // A second engine reads no keys: the configuration now holds none.
  gallerytest::ScopedConfiguration empty("[TEMPLATE_MATCHING_MULTIPASS]\n");
  const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, hgmByte);
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const Bytes p = enginetest::randomBytes(64, seed);
    const Bytes q = enginetest::randomBytes(64, seed + 100);
    // The reference is computed in double and the engine returns a float, so a small tolerance is
    // allowed.
    EXPECT_NEAR(engine->verify(p.data(), 64, q.data(), 64), hgmByteReference(p, q, nodeWeightsA), 1e-5) << seed;
  }
  const Bytes p = enginetest::randomBytes(64, 9);
  // A 48-byte gallery falls short of the 64 bytes the sections describe.
  EXPECT_EQ(engine->verify(p.data(), 64, p.data(), 48), StageMatchEngine_Base::invalidScoreC);
}

// The two settings of the node weights need separate processes, because the second would find the
// first one's sections already loaded.
TEST(FaceModuleEngines, HgmByteWithoutNodeWeights) {
  inAChild([] { expectHgmByteScores(false); });
}
TEST(FaceModuleEngines, HgmByteWithNodeWeights) {
  inAChild([] { expectHgmByteScores(true); });
}

RD::BVector<float> vectorOf(const std::vector<float>& valuesA) { return RD::BVector<float>(valuesA); }

TEST(LfaScoreNormalizerTwoStatistics, AveragesProbeAndGalleryStatistics) {
  wtcva::LfaScoreNormalizer normaliser(3);
  RD::BVector<float> components = vectorOf({0.5f, 0.1f});
  // Averages: means 0.3, 0.2; deviations 0.1, 0.05.
  const float score = normaliser.normalizeData(components, vectorOf({0.2f, 0.3f, 0.05f, 0.02f}),
                                               vectorOf({0.4f, 0.1f, 0.15f, 0.08f}));
  // z0 is 2 and z1 is -2, so the signed squares cancel and the expected score is 0. Losing the
  // sign would give 4.
  const double z0 = (0.5 - 0.3) / 0.1;
  const double z1 = (0.1 - 0.2) / 0.05;
  EXPECT_NEAR(score, (z0 * z0 - z1 * z1) / 2, 1e-5);
  // The components are overwritten with their z values, which callers must allow for if they still
  // need the raw ones.
  EXPECT_NEAR(components[0], z0, 1e-5);
  EXPECT_NEAR(components[1], z1, 1e-5);
}

TEST(LfaScoreNormalizerTwoStatistics, UnusableStatistics) {
  struct Case {
    const char* what;
    std::vector<float> probe;
    std::vector<float> gallery;
  };
  // Statistics of valid form that cannot be used give -1 instead of an exception. In the third row
  // the deviations 0.2 and -0.2 average to 0, which would mean a division by zero.
  const Case minusOne[] = {
      {"empty probe statistics", {}, {0.1f, 0.1f, 0.1f, 0.1f}},
      {"empty gallery statistics", {0.1f, 0.1f, 0.1f, 0.1f}, {}},
      {"deviations averaging to 0", {0.1f, 0.1f, 0.2f, 0.1f}, {0.1f, 0.1f, -0.2f, 0.1f}},
      {"a NaN deviation", {0.1f, 0.1f, NAN, 0.1f}, {0.1f, 0.1f, 0.1f, 0.1f}},
  };
  for (const Case& c : minusOne) {
    wtcva::LfaScoreNormalizer normaliser(3);
    RD::BVector<float> components = vectorOf({0.5f, 0.1f});
    EXPECT_EQ(normaliser.normalizeData(components, vectorOf(c.probe), vectorOf(c.gallery)), -1.0f) << c.what;
  }
  // Sizes that do not fit are an error of the caller and are thrown. Two components need 4
  // statistics per template, while the second row has only 2.
  const Case wrongSize[] = {
      {"lengths differ", {0.1f, 0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}},
      {"shorter than 2n", {0.1f, 0.1f}, {0.1f, 0.1f}},
  };
  for (const Case& c : wrongSize) {
    wtcva::LfaScoreNormalizer normaliser(3);
    RD::BVector<float> components = vectorOf({0.5f, 0.1f});
    // The normaliser throws a plain string literal, not an exception object, so messageOf would
    // not catch it and the test has its own handler.
    try {
      normaliser.normalizeData(components, vectorOf(c.probe), vectorOf(c.gallery));
      ADD_FAILURE() << c.what << ": nothing thrown";
    } catch (const char* text) {
      EXPECT_STREQ(text, "wrong size in normalizeData\n") << c.what;
    }
  }
}

}  // namespace

namespace {

// Seeded byte flips of a blob: the first few bytes (sizes, counts) get most.
std::vector<Bytes> mutations(const Bytes& blobA, unsigned seedA, int countA) {
  // The blob must not be empty, as its size serves as a divisor below. The seed fixes the whole
  // series, so a failing mutation can be reproduced.
  std::mt19937 random(seedA);
  std::vector<Bytes> out;
  for (int m = 0; m < countA; ++m) {
    Bytes mutated = blobA;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
      // About half of the flips fall within the first 64 bytes, where a damaged size or count can
      // mislead a decoder most; the rest are spread over the whole blob.
      const size_t span = random() % 2 == 0 ? std::min<size_t>(mutated.size(), 64) : mutated.size();
      mutated[random() % span] = static_cast<unsigned char>(random());
    }
    // About one mutation in five is also cut to a random shorter length, which may be 0.
    if (random() % 5 == 0) mutated.resize(random() % mutated.size());
    out.push_back(std::move(mutated));
  }
  return out;
}

// A score, never an escape: the engine's errors are thrown kqxcp::Exception only.
void expectScoresOnly(StageMatchEngine_Base& engineA, const Bytes& probeA, const std::vector<Bytes>& galleriesA,
                      const std::vector<Bytes>& probesA, const Bytes& galleryA) {
  // The intact probe stays set while the galleries vary; afterwards the gallery is fixed and each
  // damaged probe replaces the one before. An exception from the engine would end the test as a
  // failure.
  setProbe(engineA, probeA);
  for (const Bytes& gallery : galleriesA) {
    const float score = engineScore(engineA, gallery);
    EXPECT_FALSE(std::isnan(score));
  }
  for (const Bytes& probe : probesA) {
    setProbe(engineA, probe);
    EXPECT_FALSE(std::isnan(engineScore(engineA, galleryA)));
  }
}

TEST(FaceModuleEngines, MutatedTemplatesScoreWithoutEscaping) {
  {
    gallerytest::ScopedConfiguration config(lfaKeys(""));
    const kqegm::LFAEngine module(lfa);
    const LfaBlobs blobs = lfaTemplates(module, 1);
    const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, lfa);
    expectScoresOnly(*engine, blobs.probe, mutations(blobs.gallery, 1, 60), mutations(blobs.probe, 2, 20),
                     blobs.gallery);
  }
  const RD::STAConfigList configs;
  const RD::STAEyePair eyes{RD::BPoint(260, 330), RD::BPoint(351, 333)};
  const RD::STAProbeTemplate probe(colourPattern(600, 700, 3), eyes, configs);
  const RD::STAGalleryTemplate gallery(colourPattern(600, 700, 3), eyes, configs);
  Bytes probeBlob(probe.size());
  probe.write(probeBlob.data());
  Bytes galleryBlob(gallery.size());
  gallery.write(galleryBlob.data());
  const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, sta);
  // Seeds 3 and 4 differ from the 1 and 2 of the LFA part, so the two engines see different damage
  // patterns.
  expectScoresOnly(*engine, probeBlob, mutations(galleryBlob, 3, 60), mutations(probeBlob, 4, 20), galleryBlob);
}

// HgmByte blobs mutated and cut, through verify (which pads both copies as
// the matcher's store does) and through match on 16-byte padded galleries:
// a score or the invalid score, never a read past the data (sanitizer runs).
void expectMutatedHgmByteTemplatesScoreOrAreInvalid() {
  gallerytest::ScopedConfiguration config(hgmByteKeys(true));
  const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, hgmByte);
  const Bytes probe = enginetest::randomBytes(64, 21);
  const Bytes gallery = enginetest::randomBytes(64, 22);
  unsigned invalid = 0;
  // Besides ruling out NaN, this counts the refused templates, so the final check can tell that
  // some mutations really reached the size test.
  const auto check = [&](float scoreA) {
    EXPECT_FALSE(std::isnan(scoreA));
    invalid += scoreA == StageMatchEngine_Base::invalidScoreC;
  };
  for (const Bytes& mutated : mutations(gallery, 5, 80)) {
    check(engine->verify(probe.data(), 64, mutated.data(), unsigned(mutated.size())));
    Bytes padded = mutated;
    // Rounds up to the next multiple of 16: 50 bytes become 64, and 0 stays 0. The match call
    // below still passes the unpadded size, so the padding must not be scored as data.
    padded.resize((mutated.size() + 15) / 16 * 16);
    // The verify call above was given a probe of its own, so the probe for match is set again in
    // each round.
    setProbe(*engine, probe);
    check(engine->match(padded.data(), unsigned(mutated.size())));
  }
  for (const Bytes& mutated : mutations(probe, 6, 40)) {
    check(engine->verify(mutated.data(), unsigned(mutated.size()), gallery.data(), 64));
  }
  // Cut galleries shorter than the probe are refused, not read.
  EXPECT_GT(invalid, 0u);
}

TEST(FaceModuleEngines, MutatedHgmByteTemplatesScoreOrAreInvalid) {
  inAChild(expectMutatedHgmByteTemplatesScoreOrAreInvalid);
}

// HgmPyr in float mode without LDA: a template is 15360 floats. The engine
// needs the module's four score maps in the configuration's Face/HGMPyr
// folder; identity maps here, in the reader's rows of three.
TEST(FaceModuleEngines, MutatedHgmPyrTemplatesScoreOrScoreZero) {
  // Must precede the next line, since the folder for the maps is derived from the configuration
  // directory in force.
  gallerytest::ScopedConfiguration config("[TEMPLATE_MATCHING_MULTIPASS]\nhgmPyr_useLDA=false\nhgmPyr_dataType=float\n");
  const fs::path maps = kqutl::CorvanaInformation::corvanaConfigDir() + "/Face/HGMPyr";
  fs::create_directories(maps);
  for (const char* name : {"mapHGM.dat", "mapHGMFloat.dat", "mapHGMFloatRea.dat", "mapLDA.dat"})
    std::ofstream(maps / name) << "-100 -100 1\n0 0 1\n100 100 1\n";
  const auto floats = [](unsigned seedA) {
    std::mt19937 random(seedA);
    std::uniform_real_distribution<float> value(-0.01f, 0.01f);
    // Small values keep the dot products over 15360 floats moderate. The template takes 61440
    // bytes.
    std::vector<float> values(15360);
    for (float& v : values) v = value(random);
    Bytes bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
  };
  const Bytes probe = floats(31), gallery = floats(32);
  const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, hgmPyr);
  setProbe(*engine, probe);
  const float genuine = engineScore(*engine, probe);
  // The probe against itself must beat an unrelated gallery. This also shows that the engine
  // really scores here, so the zeros counted below come from the damaged templates.
  EXPECT_GT(genuine, engineScore(*engine, gallery));
  unsigned zero = 0;
  for (const Bytes& mutated : mutations(gallery, 7, 80)) {
    setProbe(*engine, probe);
    const float score = engineScore(*engine, mutated);
    // Random bytes can form NaN or infinite floats inside a template, and these must not come
    // through as a NaN score.
    EXPECT_FALSE(std::isnan(score));
    zero += score == 0.0f;
    setProbe(*engine, mutated);
    EXPECT_FALSE(std::isnan(engineScore(*engine, gallery)));
  }
  // Cut templates cannot be decoded: they score 0, as a missing probe does.
  EXPECT_GT(zero, 0u);
  // One float short of a full template is enough for the probe to be rejected.
  setProbe(*engine, Bytes(probe.begin(), probe.end() - 4));
  EXPECT_EQ(engineScore(*engine, gallery), 0.0f);
}

}  // namespace

namespace {

// One engine per thread, as the matcher gives them: four threads score as one.
template <class Templates>
void expectThreadsEqualSerial(Algorithm algorithmA, const Templates& probesA, const Templates& galleriesA) {
  // Scores every stepA-th probe, starting at firstA, against all galleries. The engine is created
  // inside, so each thread has its own and the probe it holds is not shared.
  const auto scoreAll = [&](size_t firstA, size_t stepA, std::vector<float>& outA) {
    const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithmA);
    for (size_t p = firstA; p < probesA.size(); p += stepA) {
      setProbe(*engine, probesA[p]);
      // Every probe owns one row of the result, so threads write to separate elements and need no
      // lock. The vector has to be at full size beforehand, because growing it would move the
      // elements.
      for (size_t g = 0; g < galleriesA.size(); ++g) outA[p * galleriesA.size() + g] = engineScore(*engine, galleriesA[g]);
    }
  };
  std::vector<float> serial(probesA.size() * galleriesA.size());
  scoreAll(0, 1, serial);
  std::vector<float> threaded(serial.size());
  std::vector<std::thread> threads;
  // t is captured by value, as the loop changes it while the threads start. With a step of 4,
  // thread 1 takes probes 1, 5, 9 and so on.
  for (size_t t = 0; t < 4; ++t) threads.emplace_back([&, t] { scoreAll(t, 4, threaded); });
  for (auto& thread : threads) thread.join();
  // Each score is computed by the same steps on the same input, so the results must be identical,
  // not just close.
  EXPECT_EQ(threaded, serial);
}

TEST(FaceModuleEngines, FourThreadsScoreAsOne) {
  {
    // The configuration outlives the threads, as the helper joins them before it returns.
    gallerytest::ScopedConfiguration config(lfaKeys(""));
    const kqegm::LFAEngine module(lfa);
    std::vector<Bytes> probes, galleries;
    for (unsigned seed = 1; seed <= 4; ++seed) {
      LfaBlobs blobs = lfaTemplates(module, seed);
      probes.push_back(std::move(blobs.probe));
      galleries.push_back(std::move(blobs.gallery));
    }
    expectThreadsEqualSerial(lfa, probes, galleries);
  }
  const RD::STAConfigList configs;
  const RD::STAEyePair eyes{RD::BPoint(260, 330), RD::BPoint(351, 333)};
  std::vector<Bytes> probes, galleries;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const RD::STAProbeTemplate probe(colourPattern(600, 700, seed), eyes, configs);
    const RD::STAGalleryTemplate gallery(colourPattern(600, 700, seed), eyes, configs);
    // Appends a zero-filled buffer of exactly the template's size, which write then fills in
    // place.
    probes.emplace_back(probe.size());
    probe.write(probes.back().data());
    galleries.emplace_back(gallery.size());
    gallery.write(galleries.back().data());
  }
  expectThreadsEqualSerial(sta, probes, galleries);
}

}  // namespace
