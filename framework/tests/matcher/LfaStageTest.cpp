/*
 * Checks score normalisation first on hand-made vectors and then inside a matching stage. Helpers
 * place components a chosen number of deviations from the means, so expected scores follow by
 * arithmetic. For the stage, a fake engine returns scores that were packed into the gallery bytes,
 * so no real matching takes place; the gallery class packs those bytes, runs one identification
 * and reads the recorded scores back by person. The container keeps its results between runs, so
 * tests that compare several runs over one gallery reset them in between.
 */
#include "ChannelCapture.h"
// The LFA score normaliser and the LFA-normalised stage over a small
// gallery whose templates carry their per-patch scores, checked against
// numpy for the cohort statistics.
#include "GalleryFixture.h"
#include "LfaScoreNormalizer.h"
#include "PythonReference.h"
#include "StageMatchEngine_Face.h"
#include "core/Exception.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/MultipassConfig.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass_Stage_LFA_norm.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>

namespace {

using namespace wtidy;
using namespace wtcva;
using Statistics = RD::BVector<float>;

Statistics vectorOf(const std::vector<float>& valuesA) {
  return Statistics(valuesA.data(), static_cast<int>(valuesA.size()));
}

// Copies the library's vector into a standard one, which can be compared and printed by the test
// macros.
std::vector<float> valuesOf(const Statistics& vectorA) {
  return std::vector<float>(vectorA.data(), vectorA.data() + vectorA.length());
}

// Components at mean + kA x deviation of the statistics, for n of them.
std::vector<float> atDeviations(const Statistics& statisticsA, float kA) {
  // Statistics hold all means first and then all deviations, so component i has its mean at i and
  // its deviation at n + i. With {0.2, 0.4, 0.5, 0.1, 0.2, 0.25} n is 3, and kA = 2 gives 0.4, 0.8
  // and 1.0.
  const int n = statisticsA.length() / 2;
  std::vector<float> components(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) components[i] = statisticsA[i] + kA * statisticsA[n + i];
  return components;
}

float normalised(LfaScoreNormalizer& normaliserA, const std::vector<float>& componentsA,
                 const Statistics& statisticsA) {
  // The call works on a local copy, so the caller can pass the same components again and again
  // whatever normalizeData does to its argument. The comparison with the fallback table relies on
  // that.
  Statistics components = vectorOf(componentsA);
  return normaliserA.normalizeData(components, statisticsA);
}

// Returns what the call prints. Some tests check that text; others use this only to keep the
// normaliser's messages out of the test output.
std::string stdoutOf(const std::function<void()>& callA) { return fixtures::reportOf(callA); }

TEST(LfaScoreNormalizer, TablesOfTheStageVariants) {
  // Half of each table is means and half deviations, so the lengths stand for 28, 28, 14 and 26
  // patches. Checking the first mean and the last deviation ties down both ends of a table.
  const struct {
    int variant;
    int length;
    float firstMean, lastDeviation;
  } cases[] = {{0, 56, 0.174098f, 0.037488f},
               {1, 56, 0.174098f, 0.037488f},
               {3, 28, 0.2274363f, 0.0733434f},
               {9, 52, 0.471897f, 0.809435f}};
  for (const auto& c : cases) {
    const LfaScoreNormalizer normaliser(c.variant, 0.1f, 0.1f, 3);
    ASSERT_EQ(normaliser.defaultData().length(), c.length) << c.variant;
    EXPECT_EQ(normaliser.defaultData()[0], c.firstMean) << c.variant;
    EXPECT_EQ(normaliser.defaultData()[c.length - 1], c.lastDeviation) << c.variant;
  }
  const std::string said =
      stdoutOf([] { EXPECT_EQ(LfaScoreNormalizer(10, 0.1f, 0.1f, 3).defaultData().length(), 0); });
  EXPECT_EQ(said, "No default data selected : no Garbage Filtering Defined\n");
}

// Components at their means give 0 under the signed squares and 1 under the
// clamped measure; z of 2 everywhere gives 4, of -1 gives -1.
TEST(LfaScoreNormalizer, MeasureTypes) {
  const Statistics statistics = vectorOf({0.2f, 0.4f, 0.5f, 0.1f, 0.2f, 0.25f});
  // All components share one z, so an average over the patches equals the value of a single patch.
  // Measure 3 squares z and keeps its sign, measure 1 averages z itself, and measure 0 gives the
  // plain average of the components, here 1.1 / 3 or about 0.367.
  const struct {
    int measure;
    float k;
    float expected;
  } cases[] = {{3, 0.0f, 0.0f}, {3, 2.0f, 4.0f}, {3, -1.0f, -1.0f}, {1, 2.0f, 2.0f},
               {2, 0.0f, 1.0f}, {2, 20.0f, 6.25f}, {0, 0.0f, (0.2f + 0.4f + 0.5f) / 3.0f}};
  for (const auto& c : cases) {
    float score = 0.0f;
    stdoutOf([&] {
      // The construction happens inside the captured call because a normaliser without a table
      // prints its notice there. Having no table also rules out a fallback, so the statistics
      // passed in are the ones used.
      LfaScoreNormalizer normaliser(10, 0.0f, 0.0f, c.measure);  // no table: statistics kept
      score = normalised(normaliser, atDeviations(statistics, c.k), statistics);
    });
    EXPECT_NEAR(score, c.expected, 1e-5) << c.measure << " " << c.k;
  }
  std::vector<float> components = atDeviations(statistics, 1.0f);
  Statistics kept = vectorOf(components);
  // An unknown measure type returns -1 with a message and must leave the components untouched, as
  // the comparison below confirms.
  const std::string said =
      stdoutOf([&] { EXPECT_EQ(LfaScoreNormalizer(10, 0.0f, 0.0f, 4).normalizeData(kept, statistics), -1.0f); });
  EXPECT_NE(said.find("Error in Normalization Measure Type"), std::string::npos);
  EXPECT_EQ(valuesOf(kept), components);
}

// With the table of variant 0 (28 patches, thresholds 0.1475 and 0.01):
// the statistics are the caller's only with 50 candidates, usable averages
// and deviations; otherwise the table's. Components two table deviations
// above the table's means score 4 against the table.
TEST(LfaScoreNormalizer, GarbageFilterFallsBackToTheTable) {
  LfaScoreNormalizer normaliser(0, 0.1475f, 0.01f, 3);
  const Statistics table = normaliser.defaultData();
  const std::vector<float> components = atDeviations(table, 2.0f);
  // Means equal to the components (0 against them), deviations 0.05.
  std::vector<float> ownValues = components;
  // The first 28 values stay as means and 28 deviations of 0.05 are appended. Measured against
  // these statistics the components have z = 0 and score 0, against the table z = 2 and score 4,
  // so the score alone tells which statistics were used.
  ownValues.resize(56, 0.05f);
  const Statistics own = vectorOf(ownValues);
  // Overwrites the half-open range from fromA to toA in a copy. Positions 0 to 27 are means and 28
  // to 55 deviations, so changing 30 alone touches the deviation of the third patch.
  const auto changed = [&ownValues](int fromA, int toA, float valueA) {
    std::vector<float> values = ownValues;
    std::fill(values.begin() + fromA, values.begin() + toA, valueA);
    return vectorOf(values);
  };
  // Each case breaks one condition and keeps the others. With a single deviation of 0.0009 the
  // average is still (27 x 0.05 + 0.0009) / 28, about 0.048 and well above 0.01, so it is the
  // check of the single value that causes the fallback. The candidate count of 49 is one short of
  // the 50 that suffice.
  const struct {
    const char* name;
    int candidates;
    Statistics statistics;
    float expected;
  } cases[] = {
      {"own statistics with 50 candidates", 50, own, 0.0f},
      {"49 candidates", 49, own, 4.0f},
      {"average mean below the threshold", 500, changed(0, 28, 0.1f), 4.0f},
      {"average deviation below the threshold", 500, changed(28, 56, 0.009f), 4.0f},
      {"deviation of 0.0009", 500, changed(30, 31, 0.0009f), 4.0f},
      {"deviation of -0.0005", 500, changed(30, 31, -0.0005f), 4.0f},
      {"statistics shorter than the components", 500, vectorOf({0.2f, 0.2f}), 4.0f},
  };
  for (const auto& c : cases) {
    normaliser.candidateCount = c.candidates;
    EXPECT_NEAR(normalised(normaliser, components, c.statistics), c.expected, 1e-4) << c.name;
  }
  // Empty statistics do not fall back although a table exists: the result is -1.
  EXPECT_EQ(normalised(normaliser, components, Statistics()), -1.0f);
  // Without a table: a tiny deviation gives -1 and says so; a wrong length throws.
  std::unique_ptr<LfaScoreNormalizer> made;
  stdoutOf([&] { made = std::make_unique<LfaScoreNormalizer>(10, 0.1475f, 0.01f, 3); });
  LfaScoreNormalizer& bare = *made;
  // One patch with mean 0.3 and a deviation of 0.0009. With a table this size of deviation leads
  // to the fallback; here there is nothing to fall back on.
  const Statistics tiny = vectorOf({0.3f, 0.0009f});
  const std::string said = stdoutOf([&] { EXPECT_EQ(normalised(bare, {0.3f}, tiny), -1.0f); });
  EXPECT_NE(said.find("Sigma too small 0.0009"), std::string::npos) << said;
  const char* thrownText = nullptr;
  // What is thrown is a plain character pointer and not an exception object, so the handler must
  // name exactly that type. Three values cannot be a mean and a deviation for one component, which
  // needs two.
  try {
    normalised(bare, {0.3f}, vectorOf({0.3f, 0.1f, 0.2f}));
  } catch (const char* textA) {
    thrownText = textA;
  }
  ASSERT_NE(thrownText, nullptr);
  EXPECT_STREQ(thrownText, "wrong size in normalizeData\n");
}

// Gallery bytes: the raw score, then the per-patch scores, as floats.
class PatchEngine : public StageMatchEngine_Face_LFA {
 public:
  // The number of patches must match what the gallery packs per entry, as match copies that many
  // floats without looking at the size it is given.
  explicit PatchEngine(unsigned patchesA) : patchesM(patchesA) {}
  // Returns the raw score and leaves the per-patch scores in the inherited member, which is how
  // the normalising stage gets at them. memcpy is used because the gallery is a byte buffer and
  // not an array of floats.
  float match(const unsigned char* galleryA, unsigned) override {
    float raw = 0.0f;
    std::memcpy(&raw, galleryA, sizeof raw);
    patchScoresM.resize(patchesM);
    std::memcpy(patchScoresM.data(), galleryA + sizeof raw, patchesM * sizeof(float));
    return raw;
  }
  float verify(const unsigned char*, unsigned, const unsigned char*, unsigned) override { return 0.0f; }

 private:
  unsigned patchesM;
};

// One stage's gallery of face records on slot 0.
class LfaGallery {
 public:
  // Registers the triple on slot 0 and describes one stage. Equal minimum and maximum lengths with
  // both percentages at 0 fix the number of results at lengthA, whatever the gallery's size.
  // Normalisation is on unless a test switches it off before calling create.
  LfaGallery(Algorithm algorithmA, unsigned patchesA, unsigned lengthA) : container(face) {
    algorithm = algorithmA;
    patches = patchesA;
    container.initAddNewTripple(face, faceFrontal, algorithmA, 0);
    stage.modality = face;
    stage.instance = faceFrontal;
    stage.algorithm = algorithmA;
    stage.resultLengthMax = lengthA;
    stage.resultLengthMin = lengthA;
    stage.resultLengthLocalPercent = 0;
    stage.resultLengthGlobalPercent = 0;
    stage.useNormalization = true;
  }

  void add(float rawA, const std::vector<float>& patchesA) {
    // Persons are numbered from 1 in the order they are added, so entry i belongs to person i + 1.
    // The tests rely on this when they work out who must be among the best.
    const auto person = static_cast<KQuint64>(entries.size() + 1);
    IdentityMetadata* metadata = container.addIdRecordKey(IdRecordKey(person, person), nullptr, nullptr, 0, false);
    bytes.emplace_back(sizeof(float) * (patchesA.size() + 1));
    std::memcpy(bytes.back().data(), &rawA, sizeof rawA);
    std::memcpy(bytes.back().data() + sizeof rawA, patchesA.data(), patchesA.size() * sizeof(float));
    patchRows.push_back(patchesA);
    // The data pointer stays null here and is set by identify, once the gallery is complete.
    entries.push_back(GalleryEntry{nullptr, metadata, KQuint128(0, person), nullptr});
  }

  // The raw scores recorded on slot 0, by person id.
  std::map<KQuint64, float> identify(TemplateMatcherMultipass_Stage_Common& identifierA, unsigned workersA,
                                     bool emptyProbeA = false) {
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].dataPtr = bytes[i].data();
    // Each worker gets an engine of its own, because an engine keeps the patch scores of its
    // latest match and a shared one would be overwritten by another worker. The engine list holds
    // plain pointers, and this vector keeps the engines alive until the call is over.
    std::vector<std::unique_ptr<PatchEngine>> owned;
    EngineList engines;
    for (unsigned i = 0; i < workersA; ++i) {
      owned.push_back(std::make_unique<PatchEngine>(patches));
      engines.push_back(owned.back().get());
    }
    std::unique_ptr<TemplateBlockImp> probe(TemplateBlockImp::createTemplateBlock(algorithm));
    const std::vector<unsigned char> data(16, 1);
    // An empty probe has no data in its first part only; the second part keeps its 16 bytes. The
    // values do not matter, as the engine ignores the probe.
    probe->setData(emptyProbeA ? nullptr : data.data(), emptyProbeA ? 0 : 16, data.data(), 16, false);
    MatchConfigData config(&stage, nullptr, false, ~KQuint64{0}, &container, processingSequential, false, false);
    std::vector<IdentityMetadata*> unused;
    float matchTime = 0.0f;
    float selectTime = 0.0f;
    // One size holds for all entries: the raw score plus one float per patch, so 28 patches give 4
    // x 29 = 116 bytes.
    const unsigned size = static_cast<unsigned>(sizeof(float) * (patches + 1));
    identifierA.identifyTemplate(probe.get(), GalleryEntryData{size, &entries}, unused, 0, engines, config, matchTime,
                                 selectTime);
    std::map<KQuint64, float> recorded;
    // Collects everything recorded in the container for slot 0, which includes results of an
    // earlier run if they were not reset.
    for (IdentityResult* result : container.getResultContainer(0).results()) {
      recorded[result->identityMetadata()->key().personId()] = result->getRawScoreByIndex(0);
    }
    return recorded;
  }

  // Lets the factory choose the stage class from the settings as they are at this moment, so
  // changes to the stage description must come before this call.
  std::unique_ptr<TemplateMatcherMultipass_Stage_Common> create() {
    return std::unique_ptr<TemplateMatcherMultipass_Stage_Common>(
        TemplateMatcherMultipass_Stage_Common::createIdentifier(stage));
  }

  UniqueMetadataContainer container;
  MultipassConfig::Matchmode stage;
  Algorithm algorithm = lfa;
  unsigned patches = 0;
  std::vector<std::vector<unsigned char>> bytes;
  std::vector<std::vector<float>> patchRows;
  // Each entry points to metadata owned by the container and, after identify has run, to the
  // buffers in bytes; its index in both lists is the same.
  std::vector<GalleryEntry> entries;
};

class LfaStageTest : public ::testing::Test {
 protected:
  gallerytest::GalleryConfiguration configuration{36, 8, 2, "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\n"};
};

// 64 candidates: the per-patch mean and deviation over all of them (each
// patch without its largest score) replace every score; the 10 best
// normalised scores are recorded, whatever the number of workers.
TEST_F(LfaStageTest, CohortStatisticsOverAllCandidatesReplaceTheScores) {
  if (!gallerytest::havePythonReference()) GTEST_SKIP() << "Debian's python3 with numpy and scipy is not installed";
  LfaGallery g(lfa, 28, 10);
  // The fixed seed gives the same gallery on every run, and 64 candidates are more than the 50
  // from which the normaliser accepts cohort statistics. The raw scores are drawn independently of
  // the patch scores, so a ranking by raw score would not match the reference.
  std::mt19937 random(20261217);
  std::uniform_real_distribution<float> uniform(0.1f, 0.5f);
  std::vector<double> flat;
  for (int c = 0; c < 64; ++c) {
    std::vector<float> row(28);
    for (float& value : row) value = uniform(random);
    g.add(uniform(random), row);
    flat.insert(flat.end(), row.begin(), row.end());
  }
  // Taking out each patch's largest score leaves 63 values, hence the divisor 63 for both the mean
  // and the squares. The statistics are then applied to all 64 candidates, and the average of the
  // signed squares over 28 patches is the score.
  const std::vector<double> reference = gallerytest::runPython(
      "import numpy as np\n"
      "p = np.array(" + gallerytest::pythonList(flat) + ", dtype=np.float64).reshape(64, 28)\n"
      "s = p.sum(0) - p.max(0); q = (p * p).sum(0) - p.max(0) ** 2\n"
      "mean = s / 63; sigma = np.sqrt(q / 63 - mean * mean)\n"
      "z = (p - mean) / sigma\n"
      "score = (np.sign(z) * z * z).sum(1) / 28\n"
      "print(' '.join(repr(v) for v in score))\n");
  ASSERT_EQ(reference.size(), 64u);
  std::vector<std::pair<double, KQuint64>> ranked;
  for (KQuint64 i = 0; i < 64; ++i) ranked.emplace_back(reference[i], i + 1);
  // Reverse iterators sort in descending order, so the first ten pairs are the persons that must
  // be recorded.
  std::sort(ranked.rbegin(), ranked.rend());
  std::map<KQuint64, float> first;
  for (unsigned workers : {1u, 3u, 8u}) {
    // Without the reset the results of the previous worker count would still be in the container
    // and could hide a difference.
    g.container.getResultContainer(0).reset();
    g.container.setUsePersonMask(0, -1);
    const std::map<KQuint64, float> recorded = g.identify(*g.create(), workers);
    if (first.empty()) first = recorded;
    EXPECT_EQ(recorded, first) << workers;  // the same bits whatever the workers
    ASSERT_EQ(recorded.size(), 10u) << workers;
    for (unsigned i = 0; i < 10; ++i) {
      const auto found = recorded.find(ranked[i].second);
      ASSERT_NE(found, recorded.end()) << workers << " rank " << i;
      // The tolerance is 0.001 for scores up to 1 in size and grows in proportion beyond that,
      // since the stage works in float and the reference in double.
      EXPECT_NEAR(found->second, ranked[i].first, 1e-3 * std::max(1.0, std::fabs(ranked[i].first))) << workers;
    }
  }
}

// Each algorithm normalises against its own table when the candidates are
// too few: components two table deviations above its means score 4.
TEST_F(LfaStageTest, EachAlgorithmUsesItsOwnTable) {
  const struct {
    Algorithm algorithm;
    int variant;
  } cases[] = {{lfa, 0}, {lfaLowRes, 3}, {lfaIlmSb, 9}};
  for (const auto& c : cases) {
    const Statistics table = LfaScoreNormalizer(c.variant, 0.0f, 0.0f, 3).defaultData();
    // Half the table's length is the number of patches: 28 for lfa, 14 for lfaLowRes and 26 for
    // lfaIlmSb.
    LfaGallery g(c.algorithm, static_cast<unsigned>(table.length() / 2), 3);
    // Six candidates are far below 50, which forces the table. The raw score is 0, so a recorded 4
    // can only come from normalisation. All six tie, and still only 3 are recorded.
    for (int i = 0; i < 6; ++i) g.add(0.0f, atDeviations(table, 2.0f));
    g.container.setUsePersonMask(0, -1);
    const std::map<KQuint64, float> recorded = g.identify(*g.create(), 2);
    ASSERT_EQ(recorded.size(), 3u) << c.algorithm;
    for (const auto& [person, score] : recorded) EXPECT_NEAR(score, 4.0f, 1e-4) << c.algorithm << " " << person;
  }
}

// 12 candidates (the table's statistics), z of 0.1 to 1.2: with the person
// mask the 5 best get their normalised score and the other 7 are
// deselected; ties at the threshold never exceed the length.
TEST_F(LfaStageTest, PersonMaskKeepsTheLengthAndDeselectsTheRest) {
  const Statistics table = LfaScoreNormalizer(0, 0.0f, 0.0f, 3).defaultData();
  LfaGallery g(lfa, 28, 5);
  for (int i = 1; i <= 12; ++i) g.add(0.0f, atDeviations(table, 0.1f * static_cast<float>(i)));
  // All records start out selected, so a deselection by the stage can be seen; the mask is then
  // switched on with 1, where the other tests pass -1.
  g.container.setAllSelected(0, true);
  g.container.setUsePersonMask(0, 1);
  const std::map<KQuint64, float> recorded = g.identify(*g.create(), 3);
  for (std::size_t i = 0; i < g.entries.size(); ++i) {
    const KQuint64 person = i + 1;
    // With 12 candidates and a length of 5 the best are persons 8 to 12. Person i has z = i / 10
    // in every patch and so scores its square: 0.64 for person 8, 1.44 for person 12.
    const bool best = person > 7;
    EXPECT_EQ(g.entries[i].metadataPtr->getRealSelected(0), best) << person;
    if (best) {
      ASSERT_TRUE(recorded.count(person)) << person;
      const float z = 0.1f * static_cast<float>(person);
      EXPECT_NEAR(recorded.at(person), z * z, 1e-4) << person;
    }
  }

  // Ties: three candidates share the best score, two the next; length 2.
  LfaGallery ties(lfa, 28, 2);
  for (float k : {1.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.2f}) ties.add(0.0f, atDeviations(table, k));
  ties.container.setUsePersonMask(0, -1);
  // Keeping everyone at the threshold score would give three results; exactly two are expected.
  EXPECT_EQ(ties.identify(*ties.create(), 2).size(), 2u);
}

// Without normalisation the stage is the common one; an empty probe part
// changes nothing; an algorithm without a table is refused.
TEST_F(LfaStageTest, WithoutNormalisationTheCommonStageAndRefusals) {
  LfaGallery g(lfa, 4, 3);
  // The products modulo 9 give raw scores 0, 4, 8, 3, 7, 2, 6, 1 and 5 for persons 1 to 9. All
  // differ, so the three best are certain: person 3 with 8, person 5 with 7 and person 7 with 6.
  for (int i = 0; i < 9; ++i) g.add(static_cast<float>((i * 4) % 9), {0.1f, 0.2f, 0.3f, 0.4f});
  g.stage.useNormalization = false;
  g.container.setUsePersonMask(0, -1);
  const std::map<KQuint64, float> lfaStage = g.identify(*g.create(), 2);
  g.container.getResultContainer(0).reset();
  // The common stage is built directly, past the factory, so the comparison holds whatever class
  // the factory chose for the run before.
  TemplateMatcherMultipass_Stage_Common common(face, faceFrontal, lfa);
  EXPECT_EQ(lfaStage, g.identify(common, 2));
  EXPECT_EQ(lfaStage, (std::map<KQuint64, float>{{3, 8.0f}, {5, 7.0f}, {7, 6.0f}}));

  g.stage.useNormalization = true;
  g.container.getResultContainer(0).reset();
  EXPECT_TRUE(g.identify(*g.create(), 2, true).empty());

  g.container.initAddNewTripple(face, faceFrontal, hgm, 1);
  // The normalising stage is also constructed directly here. Construction succeeds for the
  // algorithm; the refusal comes as an exception from the identification.
  TemplateMatcherMultipass_Stage_LFA_norm wrong(face, faceFrontal, hgm);
  std::string message;
  try {
    g.identify(wrong, 1);
  } catch (const kqxcp::Exception& e) {
    message = e.getMessage();
  }
  EXPECT_NE(message.find("unsupported algorithm 1"), std::string::npos) << message;
}

}  // namespace
