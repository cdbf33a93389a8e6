// The finger stage identifier over a small gallery whose templates carry
// their score in their first four bytes.
#include "FailingStageEngine.h"
#include "GalleryFixture.h"
#include "core/Exception.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/MultipassConfig.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass_Stage_Finger.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace wtidy;
using namespace wtcva;
using Stage = TemplateMatcherMultipass_Stage_Finger;

// Runs the call and turns its outcome into text that can be searched. A null message becomes an
// empty string, and a call that returns normally gives a marker no expected message contains.
// Exceptions of other types pass through and fail the test.
std::string thrown(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() != nullptr ? e.getMessage() : "";
  }
  return "(nothing thrown)";
}

// Scores a gallery template by the float in its first four bytes; verify
// reports whether the probe came in gallery form.
class ScoreEngine : public StageMatchEngine_Base {
public:
  float match(const unsigned char* galleryA, unsigned) override {
    float score = 0.0f;
    // Copying the bytes avoids reading a float through a pointer that may not be aligned. The size
    // is ignored, so a template must have at least four bytes.
    std::memcpy(&score, galleryA, sizeof score);
    return score;
  }
  // Neither template is looked at. The result tells which way the stage took: 2 when it had set
  // the probe on the engine beforehand, 1 when it passed the probe in this call alone.
  float verify(const unsigned char*, unsigned, const unsigned char*, unsigned) override {
    return isProbeSet() ? 2.0f : 1.0f;
  }
};

// Miss analysis wins over everything else. Otherwise a single-instance pass comes first, then
// filter scores, which need both useFilter and filterStage, and real scores are what remains. A
// mask of -1 means no person mask; with 0 or 1 the name gains _PMF if filter scores are in use and
// _PM if not. For example mask 0, useFilter true, filterStage false, single false gives
// RealScores_PMF.
TEST(FingerStageWorkFunction, ChosenFromMissAnalysisPersonMaskAndFilterFlags) {
  struct Case {
    bool miss;
    KQint32 mask;
    bool useFilter, filterStage, single;
    const char* name;
  } cases[] = {
      {true, -1, false, false, true, "matchThreadMultiFcn_FingerUsePersonMask"},
      {true, 1, true, true, false, "matchThreadMultiFcn_FingerUsePersonMask"},
      {false, -1, true, true, true, "matchThreadMultiFcn_Finger2_SingleInstance"},
      {false, -1, true, true, false, "matchThreadMultiFcn_Finger2_FilterScores"},
      {false, -1, true, false, false, "matchThreadMultiFcn_Finger2_RealScores"},
      {false, -1, false, true, false, "matchThreadMultiFcn_Finger2_RealScores"},
      {false, 1, true, false, true, "matchThreadMultiFcn_Finger2_SingleInstance_PMF"},
      {false, 0, false, true, true, "matchThreadMultiFcn_Finger2_SingleInstance_PM"},
      {false, 1, true, true, false, "matchThreadMultiFcn_Finger2_FilterScores_PMF"},
      {false, 0, true, false, false, "matchThreadMultiFcn_Finger2_RealScores_PMF"},
      {false, 1, false, true, false, "matchThreadMultiFcn_Finger2_RealScores_PM"},
      {false, 0, false, false, false, "matchThreadMultiFcn_Finger2_RealScores_PM"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Stage::workFunctionName(Stage::chooseWorkFunction(c.miss, c.mask, c.useFilter, c.filterStage, c.single)),
                 c.name)
        << c.miss << " " << c.mask << " " << c.useFilter << " " << c.filterStage << " " << c.single;
  }
}

// Holds a one-stage gallery whose entries are plain pointers into bytes and container. Tests fill
// it with add, set selection and mask on slot 0, run identify, and then read the outcome from the
// metadata.
class FingerStageTest : public ::testing::Test {
protected:
  FingerStageTest() : container(fingerprint) {
    container.initAddNewTripple(fingerprint, fingerRightIndex, rqf, 0);
    // Maximum and minimum are both 5 and the percentages are 0, so the result length is 5 however
    // large the gallery is, unless fewer candidates exist.
    stage.resultLengthMax = 5;
    stage.resultLengthMin = 5;
    stage.resultLengthLocalPercent = 0;
    stage.resultLengthGlobalPercent = 0;
    stage.modality = fingerprint;
    stage.instance = fingerRightIndex;
    stage.algorithm = rqf;
    // Gallery entries keep raw pointers into this vector. The reserved room prevents a
    // reallocation that would leave them dangling, so a test may add at most 100 templates.
    bytes.reserve(100);
  }

  // Persons are numbered from 1 in order of adding, so entries[i] belongs to person i + 1. The
  // score fills the first four of 16 bytes and the others are zero.
  IdentityMetadata* add(float scoreA) {
    const KQuint64 person = entries.size() + 1;
    IdentityMetadata* metadata = container.addIdRecordKey(IdRecordKey(person, person), nullptr, nullptr, 0, false);
    bytes.emplace_back();
    std::memcpy(bytes.back().data(), &scoreA, sizeof scoreA);
    entries.push_back(GalleryEntry{bytes.back().data(), metadata, KQuint128(0, person), nullptr});
    return metadata;
  }

  // Every record selected with a result on slot 0, as after earlier passes.
  void selectAllWithResults() {
    container.setAllSelected(0, true);
    // The return value is dropped on purpose: asking for the result is what makes it exist, as the
    // size check of 12 in the single-instance test confirms.
    for (GalleryEntry& entry : entries) entry.metadataPtr->identityResult(0);
  }

  void identify(Stage& identifierA, bool singleA, bool lastA, unsigned workersA = 2, bool missA = false) {
    // The engine list holds bare pointers, so this vector owns the engines and must live until the
    // pass has returned.
    std::vector<std::unique_ptr<ScoreEngine>> owned;
    EngineList engines;
    for (unsigned i = 0; i < workersA; ++i) {
      owned.push_back(std::make_unique<ScoreEngine>());
      engines.push_back(owned.back().get());
    }
    identifyWith(identifierA, engines, singleA, lastA, missA);
  }

  void identifyWith(Stage& identifierA, EngineList& enginesA, bool singleA, bool lastA, bool missA = false) {
    std::unique_ptr<TemplateBlockImp> probe(TemplateBlockImp::createTemplateBlock(rqf));
    const std::vector<unsigned char> data(16, 1);
    // The probe carries both forms, so no pass fails for lack of one. Its content does not matter,
    // because ScoreEngine scores from the gallery bytes alone.
    probe->setData(data.data(), 16, data.data(), 16, false);
    // The 3 is the person traced by miss analysis, and it has an effect only when missA is true.
    MatchConfigData config(&stage, nullptr, missA, 3, &container, processingSequential, singleA, lastA);
    std::vector<IdentityMetadata*> unused;
    float matchTime = 0.0f;
    float selectTime = 0.0f;
    identifierA.identifyTemplate(probe.get(), GalleryEntryData{16, &entries}, unused, 0, enginesA, config, matchTime,
                                 selectTime);
    // config ends with this function, so the trace text is kept in the fixture for the test to
    // read.
    missAnalysis = config.missAnalysisResult;
  }

  // Declared first, and so constructed before the container and destroyed after it. The last text
  // gives each algorithm a different limit, so a mix-up between them shows in matchLimit.
  gallerytest::GalleryConfiguration configuration{
      36, 8, 2,
      "useThreadAffinity=false\nmaxAlgorithmMatchCount=4\nmaxRqfMatchCount=1\nmaxRqf360MatchCount=2\n"
      "maxRqfiMatchCount=3\nmaxRqmMatchCount=5\n"};
  UniqueMetadataContainer container;
  MultipassConfig::Matchmode stage;
  std::vector<std::array<unsigned char, 16>> bytes;
  std::vector<GalleryEntry> entries;
  std::string missAnalysis;
};

TEST_F(FingerStageTest, AFailedPassReleasesTheProbesAndNamesTheStepItFailedIn) {
  add(9.0f);
  add(8.0f);
  add(7.0f);
  selectAllWithResults();
  Stage identifier(fingerprint, fingerRightIndex, rqf);
  enginetest::FailingStageEngine first;
  enginetest::FailingStageEngine second;
  EngineList engines{&first, &second};
  // Both engines fail, and the probe was set on them before matching began. The pass has to
  // release it on the way out, or the next pass would meet an engine that still holds an old
  // probe.
  const std::string text = thrown([&] { identifyWith(identifier, engines, false, false); });
  const std::string function = "wtcva::TemplateMatcherMultipass_Stage_Finger::identifyTemplate[$Revision: 1.1 $] @ ";
  // rfind with position 0 tests for a prefix. The message starts with the step, here Matching,
  // then the worker's own text, then the function; the source location follows on a later line and
  // is searched for separately.
  EXPECT_EQ(text.rfind("Caught kqxcp::Exception: ( Matching)A matching worker failed.\nin " + function, 0), 0u) << text;
  EXPECT_NE(text.rfind("\nin " + function + "framework/src/TemplateMatcherMultipass_Stage_Finger.cpp("),
            std::string::npos)
      << text;
  EXPECT_FALSE(first.isProbeSet());
  EXPECT_FALSE(second.isProbeSet());
}

TEST_F(FingerStageTest, EachAlgorithmHasItsLimitAndTheOthersShareOne) {
  // rpv and fva have no key of their own and fall back to maxAlgorithmMatchCount, which is 4.
  const std::pair<Algorithm, int> limits[] = {{rqf, 1}, {rqf360, 2}, {rqfi, 3}, {rqm, 5}, {rpv, 4}, {fva, 4}};
  for (const auto& [algorithm, limit] : limits) {
    EXPECT_EQ(Stage(fingerprint, fingerRightIndex, algorithm).matchLimit(), limit) << algorithm;
  }
}

TEST_F(FingerStageTest, SingleInstancePassKeepsTheBestAndDeselectsTheRest) {
  // 5 and 12 share no factor, so the scores are 0 to 11 once each, in the order 0, 5, 10, 3, 8, 1
  // and so on. With a length of 5 the pass must keep 11, 10, 9, 8 and 7, hence the bound of 7
  // below.
  for (int i = 0; i < 12; ++i) add(static_cast<float>((i * 5) % 12));  // 12 distinct scores
  selectAllWithResults();
  // With -1 the pass considers the whole gallery. It leaves the mask at 1 afterwards, so that a
  // following pass looks only at the persons still selected.
  container.setUsePersonMask(0, -1);
  ASSERT_EQ(container.getResultsSize(0), 12u);
  Stage identifier(fingerprint, fingerRightIndex, rqf);
  identify(identifier, true, true, 3);
  int recorded = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const float score = static_cast<float>((i * 5) % 12);
    const bool selected = entries[i].metadataPtr->getRealSelected(0);
    EXPECT_EQ(selected, score >= 7.0f) << i;
    if (selected) {
      EXPECT_EQ(entries[i].metadataPtr->identityResult(0)->getRawScoreByIndex(0), score);
      ++recorded;
    }
  }
  EXPECT_EQ(recorded, 5);
  EXPECT_EQ(container.usePersonMask(0), 1);
  EXPECT_FALSE(container.useFilterScores(0));
  EXPECT_EQ(identifier.matchedCount(), 12u);
  // At debug level 6 each call reports its count and phases.
  selectAllWithResults();
  // The first pass set the mask to 1 and deselected seven records. Both must be undone here, or
  // the first of the two reports would already carry the _PM name.
  container.setUsePersonMask(0, -1);
  kqutl::CorvanaInformation::debugLevelS = 6;
  testing::internal::CaptureStderr();
  identify(identifier, true, true, 3);
  identify(identifier, true, true, 3);  // from the person mask the first call set
  const std::string report = testing::internal::GetCapturedStderr();
  // The debug level is shared by the whole process, so it goes back to 0 before other tests run.
  kqutl::CorvanaInformation::debugLevelS = 0;
  EXPECT_NE(report.find("\t-- matchThreadMultiFcn_Finger2_SingleInstance: \n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n\t\t 2 x \n\t\t 1.) Create partitions       : "), std::string::npos) << report;
  EXPECT_NE(report.find("\t\t 4.) Reselect Persons        : "), std::string::npos);
  EXPECT_NE(report.find("\t-- matchThreadMultiFcn_Finger2_SingleInstance_PM: \n"), std::string::npos);
}

TEST_F(FingerStageTest, FilterSinglePassWithFewerCandidatesThanTheLengthSelectsThemAll) {
  for (float score : {3.0f, 1.0f, 2.0f}) add(score);
  container.setUseFilterScores(0, true);
  // Filter passes keep their selection apart from the real one, so it has to be set up here by
  // hand.
  for (GalleryEntry& entry : entries) entry.metadataPtr->setFilterSelectedResult(0, true);  // an earlier filter pass
  container.setUsePersonMask(0, -1);
  stage.filterScore = true;
  Stage identifier(fingerprint, fingerRightIndex, rqf);
  // Three candidates stand against a length of 5. There is nothing to cut, so all three must stay
  // selected and the mask must still be switched to 1.
  identify(identifier, true, false);
  for (GalleryEntry& entry : entries) EXPECT_TRUE(entry.metadataPtr->getFilterSelected(0, 1, 1)) << entry.sampleId.low;
  EXPECT_EQ(container.usePersonMask(0), 1);
}

TEST_F(FingerStageTest, RealPassesSkipRecordsAtTheLimitOfTheirAlgorithm) {
  for (float score : {3.0f, 1.0f, 2.0f}) add(score);
  selectAllWithResults();
  container.setUsePersonMask(0, 1);
  // Record 2 already holds two rqf scores, above the rqf limit of 1.
  entries[1].metadataPtr->identityResult(0)->increaseCount(rqf);
  // With two counts against a limit of 1, record 2 is left out: two templates are matched, record
  // 1 goes from 0 to 1 and record 2 stays at 2.
  entries[1].metadataPtr->identityResult(0)->increaseCount(rqf);
  Stage identifier(fingerprint, fingerRightIndex, rqf);
  identify(identifier, false, false, 1);
  EXPECT_EQ(identifier.matchedCount(), 2u);
  EXPECT_EQ(entries[0].metadataPtr->identityResult(0)->getCount(rqf), 1u);
  EXPECT_EQ(entries[1].metadataPtr->identityResult(0)->getCount(rqf), 2u);
}

TEST_F(FingerStageTest, MissAnalysisTracesThePersonWhateverTheMask) {
  for (float score : {3.0f, 1.0f, 2.0f}) add(score);
  selectAllWithResults();
  container.setUsePersonMask(0, -1);
  Stage identifier(fingerprint, fingerRightIndex, rqf);
  // Person 3 has score 2.0, behind person 1 with 3.0 and ahead of person 2 with 1.0, so its rank
  // is 2. The configured length of 5 is cut to the three records present, and the trace reports 3.
  identify(identifier, false, false, 2, true);
  EXPECT_EQ(identifier.matchedCount(), 3u);
  EXPECT_EQ(missAnalysis,
            "<stage modality = \"" + Types::modality2Text(fingerprint) + "\" instance = \"" +
                Types::instance2Text(fingerRightIndex) + "\" algorithm = \"" + Types::algorithm2Text(rqf) +
                "\" localGallerySize = \"3\" localMaxResultLength = \"3\" kept = \"true\" rawScore = \"2\" "
                "fusedScore = \"" + std::to_string(static_cast<int>(entries[2].metadataPtr->identityResult(0)->getFusedScore())) +
                "\" rank = \"2\" />");
}

TEST_F(FingerStageTest, VerifyChecksAlgorithmsAndTakesGalleryFormRqfiProbes) {
  ScoreEngine engine;
  EngineList engines{&engine};
  MatchConfigData config(&stage, nullptr, false, 0, &container, processingSequential, false, false);
  const std::vector<unsigned char> data(16, 1);
  // Builds a block with the probe form, the gallery form, both or neither; a form left out is
  // passed as null with size 0.
  const auto block = [&](Algorithm algorithmA, bool probeA, bool galleryA) {
    std::unique_ptr<TemplateBlockImp> b(TemplateBlockImp::createTemplateBlock(algorithmA));
    b->setData(probeA ? data.data() : nullptr, probeA ? 16 : 0, galleryA ? data.data() : nullptr, galleryA ? 16 : 0,
               false);
    return b;
  };
  Stage rqfiStage(fingerprint, fingerRightIndex, rqfi);
  // An rqfi stage works on rqf blocks, for the gallery as well as for the probe. A block marked
  // rqfi is therefore refused as a probe further down.
  const auto gallery = block(rqf, false, true);
  EXPECT_EQ(rqfiStage.verify(block(rqf, true, true).get(), gallery.get(), engines, config), 1.0f);
  // Without a probe form the stage sets the gallery form on the engine as probe, and the engine
  // answers 2. The probe must be released again afterwards, as the next check shows.
  EXPECT_EQ(rqfiStage.verify(block(rqf, false, true).get(), gallery.get(), engines, config), 2.0f);
  EXPECT_FALSE(engine.isProbeSet());
  EXPECT_NE(thrown([&] { rqfiStage.verify(block(rqf, false, false).get(), gallery.get(), engines, config); })
                .find("Probe data size of given probe template is NULL"),
            std::string::npos);
  EXPECT_NE(thrown([&] { rqfiStage.verify(block(rqfi, true, true).get(), gallery.get(), engines, config); })
                .find("probePtrA is not compatible with the configured algorithm"),
            std::string::npos);
  Stage rqmStage(fingerprint, fingerRightIndex, rqm);
  EXPECT_NE(thrown([&] { rqmStage.verify(block(rqm, true, true).get(), gallery.get(), engines, config); })
                .find("galleryPtrA has not the configured algorithm"),
            std::string::npos);
  // The gallery block is complete here, so the missing probe form is the only cause left. An rqm
  // stage does not fall back to the gallery form as an rqfi stage does.
  EXPECT_NE(thrown([&] { rqmStage.verify(block(rqm, false, true).get(), block(rqm, true, true).get(), engines, config); })
                .find("Probe data size of given probe template is NULL"),
            std::string::npos);
}

}  // namespace
