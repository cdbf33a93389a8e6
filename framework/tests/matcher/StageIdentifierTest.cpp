// The gallery stage base and the common stage identifier over a small
// stage whose templates carry their score in their first four bytes.
#include "ChannelCapture.h"
#include "FailingStageEngine.h"
#include "GalleryFixture.h"
#include "core/Exception.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/MultipassConfig.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateBlockImp.h"
#include "framework/ResultTree.h"
#include "framework/TemplateMatcherMultipass_Pipeline.h"
#include "framework/TemplateMatcherMultipass_Pipeline_Common.h"
#include "framework/TemplateMatcherMultipass_Pipeline_Finger.h"
#include "framework/TemplateMatcherMultipass_Stage_Common.h"
#include "framework/TemplateMatcherMultipass_Stage_Finger.h"
#include "framework/TemplateMatcherMultipass_Stage_HGM_norm.h"
#include "framework/TemplateMatcherMultipass_Stage_LFA_norm.h"
#include "framework/UniqueMetadataContainer.h"
#include "StageCallCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <functional>
#include <memory>
#include <sstream>
#include <typeindex>

namespace {

using namespace wtidy;
using namespace wtcva;

std::string identifierThrown(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() != nullptr ? e.getMessage() : "";
  }
  return "(nothing thrown)";
}

bool startsWith(const std::string& textA, const std::string& prefixA) {
  return textA.rfind(prefixA, 0) == 0;
}

// Scores a gallery template by the float in its first four bytes.
class ScoreEngine : public StageMatchEngine_Base {
 public:
  float match(const unsigned char* galleryA, unsigned) override {
    float score = 0.0f;
    std::memcpy(&score, galleryA, sizeof score);
    return score;
  }
};

// A stage holding each template's bytes (up to 64) in a fixed array.
class TestStage : public TemplateMatcherMultipass_Stage {
 public:
  explicit TestStage(Algorithm algorithmA = sta, unsigned sizeA = 16)
      : TemplateMatcherMultipass_Stage(face, faceFrontal, algorithmA, 1000) {
    dataSizeM = sizeA;
    bytesM.reserve(1000);
  }
  void add(const TemplateBlockImp*, const IdentityMetadata*, KQuint128) override {}
  void addScored(IdentityMetadata* metadataA, float scoreA) { addBytes(metadataA, &scoreA, sizeof scoreA); }
  void addBytes(IdentityMetadata* metadataA, const void* bytesA, std::size_t sizeA) {
    if (galleryVecM.empty()) galleryVecM.reserve(1000);
    bytesM.emplace_back();
    std::memcpy(bytesM.back().data(), bytesA, sizeA);
    galleryVecM.push_back(GalleryEntry{bytesM.back().data(), metadataA, KQuint128(0, galleryVecM.size()), nullptr});
    try {
      addToSortedIdVector(&galleryVecM.back());
    } catch (...) {
      galleryVecM.pop_back();
      throw;
    }
  }
  std::string binaryDump() const {
    std::ostringstream out;
    dumpBinary(out);
    return out.str();
  }
  std::size_t indexSize() const { return idVectorM.size(); }

 private:
  std::vector<std::array<unsigned char, 64>> bytesM;
};

class StageIdentifierTest : public ::testing::Test {
 protected:
  StageIdentifierTest() : container(face) {
    container.initAddNewTripple(face, faceFrontal, sta, 0);
    stage.resultLengthMax = 3;
    stage.resultLengthMin = 3;
    stage.resultLengthLocalPercent = 0;
    stage.resultLengthGlobalPercent = 0;
    stage.modality = face;
    stage.instance = faceFrontal;
    stage.algorithm = sta;
    identifier.reset(TemplateMatcherMultipass_Stage_Common::createIdentifier(stage));
  }

  IdentityMetadata* record(KQuint64 personA) {
    return container.addIdRecordKey(IdRecordKey(personA, personA), nullptr, nullptr, 0, false);
  }

  void fill(const std::vector<float>& scoresA) {
    for (std::size_t i = 0; i < scoresA.size(); ++i) gallery.addScored(record(i + 1), scoresA[i]);
  }

  // Person ids holding a result on slot 0 after identifying with workersA engines.
  std::vector<KQuint64> identify(unsigned workersA, KQint32 processingA = processingSequential,
                                 bool missAnalysisA = false) {
    std::vector<std::unique_ptr<ScoreEngine>> owned;
    EngineList engines;
    for (unsigned i = 0; i < workersA; ++i) {
      owned.push_back(std::make_unique<ScoreEngine>());
      engines.push_back(owned.back().get());
    }
    return identifyWith(engines, processingA, missAnalysisA);
  }

  std::vector<KQuint64> identifyWith(EngineList& enginesA, KQint32 processingA = processingSequential,
                                     bool missAnalysisA = false) {
    std::unique_ptr<TemplateBlockImp> probe(TemplateBlockImp::createTemplateBlock(sta));
    const std::vector<unsigned char> bytes(16, 1);
    probe->setData(bytes.data(), 16, bytes.data(), 16, false);
    MatchConfigData config(&stage, nullptr, missAnalysisA, ~KQuint64{0}, &container, processingA, false, false);
    std::vector<IdentityMetadata*> unused;
    float matchTime = 0.0f;
    float selectTime = 0.0f;
    identifier->identifyTemplate(probe.get(), gallery.getGalleryEntries(), unused, 0, enginesA, config, matchTime,
                                 selectTime);
    std::vector<KQuint64> kept;
    for (IdentityResult* result : container.getResultContainer(0).results()) {
      kept.push_back(result->identityMetadata()->key().personId());
    }
    std::sort(kept.begin(), kept.end());
    return kept;
  }

  gallerytest::GalleryConfiguration configuration{36, 8, 2, "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\n"};
  UniqueMetadataContainer container;
  MultipassConfig::Matchmode stage;
  TestStage gallery;
  std::unique_ptr<TemplateMatcherMultipass_Stage_Common> identifier;
};

TEST_F(StageIdentifierTest, KeepsExactlyTheLengthWithTiesCutAtTheThresholdWhateverTheWorkers) {
  // Scores 9, 7, 1, 7, 7, ... with three wanted: 9 and two of the three 7s.
  fill({9, 7, 1, 7, 7, 0.5f, 0.25f});
  std::vector<KQuint64> first;
  for (unsigned workers : {1u, 2u, 3u}) {
    container.getResultContainer(0).reset();
    container.setUsePersonMask(0, -1);
    const std::vector<KQuint64> kept = identify(workers);
    ASSERT_EQ(kept.size(), 3u) << workers;
    EXPECT_EQ(kept[0], 1u);
    for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_TRUE(kept[i] == 2 || kept[i] == 4 || kept[i] == 5);
    if (first.empty()) first = kept;
    EXPECT_EQ(kept, first) << workers;
    EXPECT_EQ(identifier->matchedCount(), 7u);
  }
}

// Without candidates of its own the slot's result list comes from every
// record holding a result, best first.
TEST_F(StageIdentifierTest, TimingReportCountsTheCallsOfTheTripleFromDebugLevelSix) {
  fill({9, 7, 1, 0.5f});
  auto timingLines = [&](int levelA) {
    fixtures::ChannelCapture capture;
    kqutl::CorvanaInformation::debugLevelS = levelA;
    identify(2);
    kqutl::CorvanaInformation::debugLevelS = 0;
    std::vector<std::string> reports;
    for (const auto& [type, text] : capture.lines) {
      if (type == kqntc::Notification::debug && text.find("1.) Create partitions       : ") != std::string::npos) {
        reports.push_back(text);
      }
    }
    return reports;
  };
  EXPECT_TRUE(timingLines(5).empty());
  const std::vector<std::string> first = timingLines(6);
  const std::vector<std::string> second = timingLines(7);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  const std::string& report = first.front();
  ASSERT_EQ(report.rfind("\n ", 0), 0u) << report;
  const unsigned count = static_cast<unsigned>(std::stoul(report.substr(2)));
  EXPECT_EQ(second.front().rfind("\n " + std::to_string(count + 1) + " x \n1.) Create partitions       : ", 0), 0u)
      << second.front();
  std::size_t at = 0;
  for (const char* phase : {"\n2.) DoThreadedWork (woSort) : ", "\n3.) Sort/threshold          : ",
                            "\n4.) Reselect Persons        : ", "\n(face,faceFrontal,sta)\n"}) {
    at = report.find(phase, at);
    ASSERT_NE(at, std::string::npos) << phase << " in " << report;
  }
  EXPECT_EQ(report.size(), at + std::string("\n(face,faceFrontal,sta)\n").size());
}

// The level-3 lines naming the work function and the skipped miss analysis.
TEST_F(StageIdentifierTest, LevelThreeNamesTheWorkFunctionAndAnOffMissAnalysis) {
  fill({9, 7, 1});
  struct Case {
    int level;
    KQint32 mask;
    bool missAnalysis;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {2, -1, false, {}},
      {3, -1, false, {"matchThreadMultiFcn_NO_PersonMask", "(missAn/reduce):off "}},
      {3, 0, false, {"matchThreadMultiFcn_NO_PersonMask", "(missAn/reduce):off "}},
      {3, 1, false, {"matchThreadMultiFcn_use_PersonMask", "(missAn/reduce):off "}},
      {3, -1, true, {"matchThreadMultiFcn_NO_PersonMask"}},
  };
  for (const Case& c : cases) {
    container.setUsePersonMask(0, c.mask);
    fixtures::ChannelCapture capture;
    kqutl::CorvanaInformation::debugLevelS = c.level;
    identify(2, processingSequential, c.missAnalysis);
    kqutl::CorvanaInformation::debugLevelS = 0;
    std::vector<std::string> seen;
    for (const auto& [type, text] : capture.lines) {
      if (type == kqntc::Notification::debug && (startsWith(text, "matchThreadMultiFcn_") || startsWith(text, "(missAn"))) {
        seen.push_back(text);
      }
    }
    EXPECT_EQ(seen, c.expected) << "level " << c.level << ", mask " << c.mask << ", miss analysis " << c.missAnalysis;
  }
}

TEST_F(StageIdentifierTest, ResultListFromTheRecordsResults) {
  fill({9, 7, 1, 0.5f, 8});
  container.setUsePersonMask(0, -1);
  EXPECT_EQ(identify(2), (std::vector<KQuint64>{1, 2, 5}));
  MultipassConfig config;
  config.stages = {stage};
  TemplateMatcherMultipass_Pipeline_Common pipeline("face");
  pipeline.init(config);
  ThreadStruct slot;
  slot.resultParameter.readFromCorvanaIni();
  ResultTreeList list;
  pipeline.createNewResultListFromUniqueMetaDataState(&container, list, slot, config);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].personId(), 1u);
  EXPECT_EQ(list[1].personId(), 5u);
  EXPECT_EQ(list[2].personId(), 2u);
}

TEST_F(StageIdentifierTest, EmptyGalleryAndFewerCandidatesThanTheLength) {
  container.setUsePersonMask(0, -1);
  EXPECT_TRUE(identify(2).empty());
  fill({0.5f, 0.25f});
  EXPECT_EQ(identify(4), (std::vector<KQuint64>{1, 2}));
}

TEST_F(StageIdentifierTest, PersonMaskScoresOnlySelectedRecordsAndRefusesUnknownValues) {
  fill({9, 8, 7, 6, 5});
  container.setUsePersonMask(0, 1);
  container.getMetaDataByIdRecordKey(IdRecordKey(2, 2))->labelAsSelected(0, true);
  container.getMetaDataByIdRecordKey(IdRecordKey(5, 5))->labelAsSelected(0, true);
  EXPECT_EQ(identify(2), (std::vector<KQuint64>{2, 5}));
  EXPECT_EQ(identifier->matchedCount(), 2u);
  container.setUsePersonMask(0, 2);
  EXPECT_NE(identifierThrown([&] { identify(1); }).find("Unsupported person mask enum value."), std::string::npos);
}

TEST_F(StageIdentifierTest, AFailedPassReleasesTheProbesAndNamesTheStepItFailedIn) {
  fill({9, 8, 7, 6});
  enginetest::FailingStageEngine first;
  enginetest::FailingStageEngine second;
  EngineList engines{&first, &second};
  const std::string text = identifierThrown([&] { identifyWith(engines); });
  const std::string function = "wtcva::TemplateMatcherMultipass_Stage_Common::identifyTemplate[$Revision: 1.1 $] @ ";
  EXPECT_TRUE(startsWith(text, "Catched kqxcp::Exception: ( Matching)A matching worker failed.\nin " + function))
      << text;
  EXPECT_NE(text.rfind("\nin " + function + "framework/src/TemplateMatcherMultipass_Stage_Common.cpp("),
            std::string::npos)
      << text;
  EXPECT_FALSE(first.isProbeSet());
  EXPECT_FALSE(second.isProbeSet());
}

TEST(StageResultLength, PercentLimitsAndParallelWidening) {
  struct Case {
    unsigned matched;
    float local;
    KQuint32 min;
    KQuint32 max;
    KQint32 processing;
    unsigned expected;
  };
  const Case cases[] = {
      {7, 50, 0, 1000, processingSequential, 4},  // half of 7 rounds up
      {200, 0, 30, 30, processingParallel, 200},  // 10 x 30 capped by matched
      {500, 0, 30, 30, processingParallel, 300}, {5, 100, 0, 3, processingFiltering, 3},
      {0, 100, 10, 20, processingSequential, 0},
  };
  for (const Case& c : cases) {
    MultipassConfig::Matchmode stage;
    stage.resultLengthLocalPercent = c.local;
    stage.resultLengthGlobalPercent = 0;
    stage.resultLengthMin = c.min;
    stage.resultLengthMax = c.max;
    MatchConfigData config(&stage, nullptr, false, 0, nullptr, c.processing, false, false);
    EXPECT_EQ(TemplateMatcherMultipass_Stage_Common::resultLength(c.matched, 1000, config), c.expected) << c.matched;
  }
}

TEST_F(StageIdentifierTest, StageIndexRefusesDuplicateKeysAndDeletesByMovingTheLast) {
  EXPECT_EQ(gallery.binaryDump(), std::string("SMBD\0\0\0\0", 8));
  fill({1, 2, 3});
  IdentityMetadata* first = container.getMetaDataByIdRecordKey(IdRecordKey(1, 1));
  EXPECT_NE(identifierThrown([&] { gallery.addScored(first, 4); }).find("IdRecordKey already exists in memmanager"),
            std::string::npos);
  EXPECT_EQ(gallery.numberOfTemplates(), 3u);
  EXPECT_EQ(gallery.indexSize(), 3u);
  EXPECT_TRUE(gallery.destroyIdRecord(IdRecordKey(42, 42)));
  EXPECT_TRUE(gallery.destroyIdRecord(IdRecordKey(1, 1)));
  EXPECT_EQ(gallery.numberOfTemplates(), 2u);
  EXPECT_EQ(gallery.getGalleryEntries().entries->front().metadataPtr->key().personId(), 3u);
  EXPECT_EQ(gallery.getIdRecordKeyBySampleId(KQuint128(0, 2)).personId(), 3u);
  EXPECT_EQ(gallery.getIdRecordKeyBySampleId(KQuint128(7, 7)).personId(), 0u);
  EXPECT_TRUE(gallery.destroyIdRecord(IdRecordKey(3, 3)));
  EXPECT_TRUE(gallery.destroyIdRecord(IdRecordKey(2, 2)));
  EXPECT_EQ(gallery.numberOfTemplates(), 0u);
}

// Deletions from an rpv stage above debug level 1 report their mean step
// times on every 1000th deletion and dump the stage into stage.txt.
TEST_F(StageIdentifierTest, RpvDeletionTimingEveryThousandDeletionsAboveLevelOne) {
  const std::filesystem::path here = std::filesystem::current_path();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "stage-delete-timing";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::vector<IdentityMetadata*> records;
  for (KQuint64 person = 1; person <= 1000; ++person) records.push_back(record(person));
  auto deleteAll = [&](int levelA, Algorithm algorithmA) {
    TestStage stage(algorithmA);
    for (std::size_t i = 0; i < records.size(); ++i) stage.addScored(records[i], static_cast<float>(i));
    testing::internal::CaptureStderr();
    kqutl::CorvanaInformation::debugLevelS = levelA;
    for (KQuint64 person = 1; person <= 1000; ++person) stage.destroyIdRecord(IdRecordKey(person, person));
    kqutl::CorvanaInformation::debugLevelS = 0;
    EXPECT_EQ(stage.numberOfTemplates(), 0u);
    return testing::internal::GetCapturedStderr();
  };
  const std::string quiet = deleteAll(1, rpv) + deleteAll(2, sta);
  EXPECT_EQ(quiet.find("Delete Step"), std::string::npos) << quiet;
  EXPECT_FALSE(std::filesystem::exists(dir / "stage.txt"));

  const std::string report = deleteAll(2, rpv);
  std::istringstream lines(report);
  std::string line;
  std::vector<std::string> steps;
  while (std::getline(lines, line)) {
    if (startsWith(line, "Delete Step ")) steps.push_back(line);
  }
  ASSERT_EQ(steps.size(), 5u) << report;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string prefix = "Delete Step " + std::to_string(i + 1) + ") ";
    ASSERT_TRUE(startsWith(steps[i], prefix)) << steps[i];
    EXPECT_GE(std::stod(steps[i].substr(prefix.size())), 0.0) << steps[i];
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "stage.txt"));
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
}

TEST(PipelineFactory, ChoosesByModalityAndRefusesMixtures) {
  gallerytest::GalleryConfiguration configuration{36, 8, 2, "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\n"};
  const auto stage = [](Modality modalityA, Algorithm algorithmA) {
    MultipassConfig::Matchmode mode;
    mode.modality = modalityA;
    mode.algorithm = algorithmA;
    return mode;
  };
  struct Case {
    const char* name;
    std::vector<MultipassConfig::Matchmode> stages;
    const char* text;
    bool finger;
  };
  const std::vector<Case> cases = {
      {"face then iris",
       {stage(face, sta), stage(iris, cldIrisHalvekSdk)},
       "PipelineFactory - Multi-modal search not supported",
       false},
      {"iris then face",
       {stage(iris, cldIrisHalvekSdk), stage(face, sta)},
       "PipelineFactory - Multi-modal search not supported",
       false},
      {"finger then face",
       {stage(fingerprint, rqf), stage(face, sta)},
       "PipelineFactory - Multi-modal search not supported",
       false},
      {"iris then finger",
       {stage(iris, cldIrisHalvekSdk), stage(fingerprint, rqm)},
       "PipelineFactory - Multi-modal search not supported",
       false},
      {"face only", {stage(face, sta), stage(face, vfa)}, "(nothing thrown)", false},
      {"no stage", {}, "(nothing thrown)", false},
      {"fingerprint", {stage(fingerprint, rqf)}, "(nothing thrown)", true},
      {"fingers", {stage(fingerprint, rqm), stage(fingerprint, rpv)}, "(nothing thrown)", true},
  };
  for (const Case& c : cases) {
    MultipassConfig config;
    config.stages = c.stages;
    std::unique_ptr<TemplateMatcherMultipass_Pipeline> pipeline;
    EXPECT_TRUE(startsWith(identifierThrown([&] { pipeline = PipelineFactory::createPipeline(config, "s"); }), c.text)) << c.name;
    if (!pipeline) continue;
    EXPECT_EQ(dynamic_cast<TemplateMatcherMultipass_Pipeline_Finger*>(pipeline.get()) != nullptr, c.finger) << c.name;
    EXPECT_EQ(dynamic_cast<TemplateMatcherMultipass_Pipeline_Common*>(pipeline.get()) != nullptr, !c.finger) << c.name;
  }
}

TEST(StageIdentifierFactory, ChoosesTheIdentifierByModalityAndAlgorithm) {
  gallerytest::GalleryConfiguration configuration{
      36, 8, 2,
      "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxRqfMatchCount=1\nmaxRqf360MatchCount=1\n"
      "maxRqfiMatchCount=1\nmaxRqmMatchCount=1\n"};
  enum Kind { common, hgmNorm, lfaNorm, finger };
  struct Case {
    Modality modality;
    Algorithm algorithm;
    Kind kind;
    const char* error;
  } cases[] = {
      {face, sta, common, nullptr},
      {face, vfa3, common, nullptr},
      {face, hgm, hgmNorm, nullptr},
      {face, lfa, lfaNorm, nullptr},
      {face, lfaLowRes, lfaNorm, nullptr},
      {face, lfaIlmSb, lfaNorm, nullptr},
      {face, fmf, common, "Cannot create stage for this configutation"},
      {iris, orlec2010, common, nullptr},
      {fingerprint, rpb, finger, nullptr},
      {fingerprint, rqm, finger, nullptr},
      {fingerprint, rqfi, finger, nullptr},
      {fingerprint, fylgorSdk, common, "Algorithm 'fylgorSdk' not supported for stage matcher creation."},
      {fingerprint, sta, common, "Cannot create stage for this configutation"},
  };
  for (const Case& c : cases) {
    MultipassConfig::Matchmode stage;
    stage.modality = c.modality;
    stage.instance = faceFrontal;
    stage.algorithm = c.algorithm;
    stage.useNormalization = false;
    std::unique_ptr<TemplateMatcherMultipass_Stage_Common> identifier;
    const std::string error =
        identifierThrown([&] { identifier.reset(TemplateMatcherMultipass_Stage_Common::createIdentifier(stage)); });
    if (c.error != nullptr) {
      EXPECT_TRUE(startsWith(error, c.error)) << c.algorithm << ": " << error;
      continue;
    }
    ASSERT_TRUE(identifier) << c.algorithm << ": " << error;
    const std::type_index made = typeid(*identifier);
    const std::type_index expected[] = {typeid(TemplateMatcherMultipass_Stage_Common),
                                        typeid(TemplateMatcherMultipass_Stage_HGM_norm),
                                        typeid(TemplateMatcherMultipass_Stage_LFA_norm),
                                        typeid(TemplateMatcherMultipass_Stage_Finger)};
    EXPECT_EQ(made, expected[c.kind]) << c.algorithm;
  }
}

TEST(HgmNormalisedStage, RefusesIncompleteOrTooSmallWhiteningParameters) {
  gallerytest::GalleryConfiguration configuration{36, 8, 2, "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\n"};
  MultipassConfig::Matchmode stage;
  stage.modality = face;
  stage.instance = faceFrontal;
  stage.algorithm = hgmPyrBit;
  EXPECT_TRUE(startsWith(identifierThrown([&] { delete TemplateMatcherMultipass_Stage_Common::createIdentifier(stage); }),
                         "Additional parameter 'smwReferenceListFilename' not found."));
  stage.useNormalization = false;
  EXPECT_EQ(identifierThrown([&] { delete TemplateMatcherMultipass_Stage_Common::createIdentifier(stage); }), "(nothing thrown)");
  struct Case {
    std::string text;
    const char* error;
  };
  const std::string head = "[Additional]\nsmwReferenceListFilename=";
  const std::vector<Case> cases = {
      {head + "\nsmwNumberOfReferenceTemplates=0\nsmwInnerSize=5\n", "Additional parameter 'smwModelSize' not found."},
      {head + "refs.txt\nsmwNumberOfReferenceTemplates=10\nsmwModelSize=3\nsmwInnerSize=5\n",
       "Additional parameter 'smwNumberOfReferenceTemplates' is too small (must be greater than 10)."},
      {head + "\nsmwNumberOfReferenceTemplates=0\nsmwModelSize=2\nsmwInnerSize=5\n",
       "Additional parameter 'smwModelSize' is too small (must be greater than 2)."},
      {head + "\nsmwNumberOfReferenceTemplates=0\nsmwModelSize=3\nsmwInnerSize=2\n",
       "Additional parameter 'smwInnerSize' is too small (must be greater than or equal to 'smwModelSize'."},
  };
  UniqueMetadataContainer container(face);
  container.initAddNewTripple(face, faceFrontal, hgmPyrBit, 0);
  TestStage gallery;
  for (const Case& c : cases) {
    stage.useNormalization = true;
    stage.additionalParameters = c.text;
    std::unique_ptr<TemplateMatcherMultipass_Stage_Common> identifier(
        TemplateMatcherMultipass_Stage_Common::createIdentifier(stage));
    ScoreEngine engine;
    EngineList engines{&engine};
    MatchConfigData config(&stage, nullptr, false, 0, &container, processingSequential, false, false);
    std::vector<IdentityMetadata*> unused;
    float a = 0.0f;
    float b = 0.0f;
    EXPECT_TRUE(startsWith(identifierThrown([&] {
                             identifier->identifyTemplate(nullptr, gallery.getGalleryEntries(), unused, 0, engines,
                                                          config, a, b);
                           }),
                           c.error))
        << c.text;
  }
}

}  // namespace

namespace {

std::vector<unsigned char> flipped(std::vector<unsigned char> bytesA, unsigned countA, std::mt19937& randomA) {
  for (unsigned i = 0; i < countA; ++i)
    bytesA[randomA() % bytesA.size()] ^= static_cast<unsigned char>(1u << (randomA() % 8));
  return bytesA;
}

}  // namespace

// Normalised identification of hgm templates over the search's own cohort:
// the stage records exactly its result length of whitened scores, and the
// closest relative of the probe stays first.
TEST(HgmNormalisedStage, RecordsTheWhitenedBestOfTheGallery) {
  gallerytest::GalleryConfiguration configuration{
      36, 8, 2,
      "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\nsmwSumScoresOfEqualPersonIds=false\n"
      "smwOnGalUseOnlyBestTemplateOfEachPersonId=false\nsmwNumberOfReferenceIdsToSkip=0\nsmwOnRefDoubleMode=false\n"
      "smwRefIdSkipperIgnoreIdenticalMatches=false\nsmwOnRefVerifyModifyBoth=false\n"};
  MultipassConfig::Matchmode stage;
  stage.modality = face;
  stage.instance = faceFrontal;
  stage.algorithm = hgm;
  stage.resultLengthMax = 3;
  stage.resultLengthMin = 3;
  stage.resultLengthGlobalPercent = 0;
  stage.additionalParameters =
      "[Additional]\nsmwReferenceListFilename=\nsmwNumberOfReferenceTemplates=0\nsmwModelSize=3\nsmwInnerSize=5\n";
  UniqueMetadataContainer container(face);
  container.initAddNewTripple(face, faceFrontal, hgm, 0);
  container.setUsePersonMask(0, -1);
  TestStage gallery(hgm, 64);
  std::mt19937 random(11);
  std::vector<unsigned char> probeBytes(64);
  for (auto& b : probeBytes) b = static_cast<unsigned char>(random());
  for (KQuint64 person = 1; person <= 20; ++person) {
    std::vector<unsigned char> bytes(64);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    if (person <= 5) bytes = flipped(probeBytes, 10 + 25 * static_cast<unsigned>(person), random);
    gallery.addBytes(container.addIdRecordKey(IdRecordKey(person, person), nullptr, nullptr, 0, false), bytes.data(),
                     64);
  }
  std::unique_ptr<TemplateMatcherMultipass_Stage_Common> identifier(
      TemplateMatcherMultipass_Stage_Common::createIdentifier(stage));
  std::vector<std::unique_ptr<StageMatchEngine_Base>> owned;
  EngineList engines;
  for (int i = 0; i < 2; ++i) {
    owned.push_back(StageMatchEngine_Base::createStageEngine(face, faceFrontal, hgm));
    engines.push_back(owned.back().get());
  }
  std::unique_ptr<TemplateBlockImp> probe(TemplateBlockImp::createTemplateBlock(hgm));
  probe->setData(probeBytes.data(), 64, probeBytes.data(), 64, false);
  MatchConfigData config(&stage, nullptr, false, 0, &container, processingSequential, false, false);
  std::vector<IdentityMetadata*> unused;
  float matchTime = 0.0f;
  float selectTime = 0.0f;
  identifier->identifyTemplate(probe.get(), gallery.getGalleryEntries(), unused, 0, engines, config, matchTime,
                               selectTime);
  std::vector<std::pair<float, KQuint64>> recorded;
  for (IdentityResult* result : container.getResultContainer(0).results()) {
    recorded.emplace_back(result->getRawScoreByIndex(0), result->identityMetadata()->key().personId());
  }
  std::sort(recorded.rbegin(), recorded.rend());
  ASSERT_EQ(recorded.size(), 5u);  // the inner size raises the length of 3
  EXPECT_EQ(recorded.front().second, 1u);
  engines.front()->setProbeForIdentification(probeBytes.data(), 64);
  const std::vector<GalleryEntry>& entries = *gallery.getGalleryEntries().entries;
  const float raw = engines.front()->match(entries.front().dataPtr, 64);
  engines.front()->releaseProbe();
  EXPECT_NE(recorded.front().first, raw);

  // From debug level 3 each call reports on the error stream; from the third call on the phase times are means.
  auto report = [&](int levelA) {
    kqutl::CorvanaInformation::debugLevelS = levelA;
    testing::internal::CaptureStderr();
    identifier->identifyTemplate(probe.get(), gallery.getGalleryEntries(), unused, 0, engines, config, matchTime,
                                 selectTime);
    kqutl::CorvanaInformation::debugLevelS = 0;
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(report(2), "");
  const std::string second = report(3);
  ASSERT_EQ(second.rfind("missAn:off \n ", 0), 0u) << second;
  const unsigned calls = static_cast<unsigned>(std::stoul(second.substr(std::string("missAn:off \n ").size())));
  const std::string third = report(3);
  const std::string head = "missAn:off \n " + std::to_string(calls + 1) + " x \n1.) Create partitions       : ";
  ASSERT_EQ(third.rfind(head, 0), 0u) << third;
  std::size_t at = head.size();
  for (const char* phase : {"\n2.) DoThreadedWork (woSort) : ", "\n3.) Sort/threshold          : ",
                            "\n4.) Reselect Persons        : ", "\n(face,faceFrontal,hgm)\n"}) {
    at = third.find(phase, at);
    ASSERT_NE(at, std::string::npos) << phase << " in " << third;
  }
  EXPECT_EQ(third.size(), at + std::string("\n(face,faceFrontal,hgm)\n").size());
}

namespace {

TEST(StagePhaseTally, MeansStartWithTheThirdCallOfATriple) {
  struct Call {
    double given;
    unsigned calls;
    double reported;
  };
  // The first two calls report their own times; later ones the mean from the third on.
  const Call calls[] = {{100.0, 1, 100.0}, {50.0, 2, 50.0}, {2.0, 3, 2.0}, {4.0, 4, 3.0}, {9.0, 5, 5.0}};
  for (const Call& call : calls) {
    const double phases[4] = {call.given, 2 * call.given, 3 * call.given, 4 * call.given};
    const StagePhaseTimes times = tallyStagePhases(iris, irisRight, hgmPyrBit, phases);
    EXPECT_EQ(times.calls, call.calls);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(times.phases[i], (i + 1) * call.reported) << call.calls;
  }
  const double other[4] = {1.0, 1.0, 1.0, 1.0};
  EXPECT_EQ(tallyStagePhases(iris, irisLeft, hgmPyrBit, other).calls, 1u);  // each triple has its own tally
}

}  // namespace
