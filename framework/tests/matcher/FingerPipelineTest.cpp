// The finger pipeline end to end: multi-finger probes through configured
// rqm and rqf stages over an in-memory gallery (rqm scored by the test finger
// module, rqf by the RqF matcher on real templates), the stage identifiers
// the factory makes, and 1:1 verification.
#include "Failures.h"
#include "GalleryFixture.h"
#include "engines/TestFingerModule.h"
#include "framework/IdRecordFingerDecorator.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/ResultTree.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_Pipeline_Finger.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <map>
#include <set>

namespace {

using namespace wtidy;
using wtcva::TemplateMatcherMultipass;
using fingertest::Minutia;
using fingertest::syntheticTemplate;
using gallerytest::failureOf;

constexpr Instance fingersC[] = {fingerRightIndex, fingerRightMiddle};
constexpr unsigned galleryC = 300;
constexpr unsigned minutiaeC = 20;
constexpr unsigned poolC = 10;
// Where the gallery keeps its combined rpv templates; probes have no finger there.
constexpr Instance combinedC = fingerRightThumb;

using Features = std::array<signed char, 16>;
using FingerData = std::pair<std::vector<Minutia>, Features>;

struct StageLine {
  Algorithm algorithm;
  Instance instance;
  bool filterScore;
  std::string maxList;
};

std::string fingerXml(const std::vector<StageLine>& stagesA) {
  std::string xml = "<config><multipass id=\"fingers\"><common processing=\"sequential\"/>";
  for (const StageLine& s : stagesA) {
    xml += "<stage modality=\"fingerprint\" instance=\"" + Types::instance2Text(s.instance) + "\" algorithm=\"" +
           Types::algorithm2Text(s.algorithm) + "\" filterScore=\"" + (s.filterScore ? "true" : "false") +
           "\" globalWeight=\"1\" resultLengthMax=\"" + s.maxList +
           "\" resultLengthMin=\"" + s.maxList +
           "\" nThreads=\"3\" resultLengthLocalPercent=\"0\" "
           "resultLengthGlobalPercent=\"0\" useNormalization=\"false\" isRequired=\"true\"/>";
  }
  return xml + "</multipass></config>";
}

// Two rqm filter passes, then two rqf passes; a one-finger probe takes the
// second element of every list.
const std::vector<StageLine> twoAlgorithmsC = {
    {rqm, fingerRightIndex, true, "60,40"},
    {rqm, fingerRightMiddle, true, "60,40"},
    {rqf, fingerRightIndex, false, "10,5"},
    {rqf, fingerRightMiddle, false, "10,5"},
};

class FingerGallery {
 public:
  explicit FingerGallery(const std::vector<StageLine>& stagesA) {
    const std::string mapping = files.path("identity.txt");
    platform::testsupport::writeFile(mapping, "0 0 1\n1000 1000 1\n");
    const std::string xml = files.path("multipass.xml");
    platform::testsupport::writeFile(xml, fingerXml(stagesA));
    std::string memory;
    for (Instance finger : fingersC) {
      for (Algorithm algorithm : {rqm, rqf}) {
        memory += "<memory modality=\"fingerprint\" instance=\"" + Types::instance2Text(finger) + "\" algorithm=\"" +
                  Types::algorithm2Text(algorithm) + "\"/>";
      }
    }
    memory +=
        "<memory modality=\"fingerprint\" instance=\"" + Types::instance2Text(combinedC) + "\" algorithm=\"rpv\"/>";
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(storage, "<storages><storage id=\"fingerGallery\" reserveNumberOfTemplates=\"" +
                                                  std::to_string(galleryC + 10) + "\" folder=\"g\">" + memory +
                                                  "</storage></storages>");
    configuration = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, -1,
        "XmlFile=" + xml + "\nTemplateStorageXml=" + storage +
            "\nfingerprintScoreSize=8\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxRqfMatchCount=10\n"
            "maxRqf360MatchCount=10\n"
            "maxRqfiMatchCount=10\nmaxRqmMatchCount=10\nmaxMemoryChunkSize=1048576\nRqF_logFarScoreMappingFile=" +
            mapping + "\nRqF360_logFarScoreMappingFile=" + mapping +
            "\nrqfUseAngleEstimation=false\ndefaultAngleTolerance=30\nangleConfidenceThreshold=7\n"
            "fingerDisplaceMentSetting=5\nfvaImprovedMatching=true\n"
            "[MATCHING_DECORATOR_DEFINITION]\nRqfMaxMinutiaCountForProbe=64\nrpb=fingerRightIndex,fingerRightMiddle\n"
            "rpv=fingerRightIndex,fingerRightMiddle\nrqv=fingerRightIndex,fingerRightMiddle\nfva=fingerRightIndex\n"
            "useRpbClassifierAsMissingMask=false\nRpbClassifierAsMissingMaskConfidence=0.5\n"
            "[MATCHING_DECORATOR_SIZE]\nrqm=112\nrqf=400\nrpb=8\nrpv=16\nrqv=16\nfva=16\n"
            "[TEMPLATE_MATCHING]\nFingerRpbClassifyThreshold=0.25\n");
    matcher.init(nullptr, "fingerGallery", 0, false);
    matcher.addMatchingPipeline("fingers");
    std::mt19937_64 random(20261217);
    const auto randomMinutia = [&random] {
      return Minutia{static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                     static_cast<unsigned char>(random())};
    };
    for (unsigned m = 0; m < poolC; ++m) pool.push_back(randomMinutia());
    minutiae.resize(galleryC);
    features.resize(galleryC);
    for (unsigned g = 0; g < galleryC; ++g) {
      for (unsigned f = 0; f < 2; ++f) {
        for (unsigned m = 0; m < minutiaeC; ++m) minutiae[g][f].push_back(randomMinutia());
        // Non-mates share up to eight pool minutiae with every probe.
        minutiae[g][f].insert(minutiae[g][f].end(), pool.begin(), pool.begin() + sharedWithPool(g, f));
        for (signed char& value : features[g][f]) {
          value = static_cast<signed char>(static_cast<int>(random() % 41) - 20);
        }
      }
      matcher.addIdRecord(galleryRecord(g).get(), nullptr, false);
    }
  }

  static unsigned sharedWithPool(unsigned galleryA, unsigned fingerA) { return (galleryA * 7 + fingerA * 3) % 9; }

  // A record with each given finger's rqm, rqf and rpv blocks (a probe
  // without rqf); a finger without minutiae is left out.
  static std::unique_ptr<IdRecordImp> record(KQuint64 personA, const std::vector<FingerData>& fingersA, bool probeA) {
    auto made = std::make_unique<IdRecordImp>();
    made->setIdRecordKey(IdRecordKey(personA, personA + 5000));
    const auto add = [&made](Algorithm algorithmA, const unsigned char* dataA, std::size_t sizeA, Instance fingerA,
                             KQuint128 sampleA) {
      std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(algorithmA));
      block->setData(dataA, static_cast<unsigned>(sizeA), dataA, static_cast<unsigned>(sizeA), false);
      made->addTemplateBlock(block.release(), fingerprint, fingerA, sampleA);
    };
    for (std::size_t f = 0; f < fingersA.size(); ++f) {
      if (fingersA[f].first.empty()) continue;
      const KQuint128 sample(personA, f + 1);
      for (Algorithm algorithm : {rqm, rqf}) {
        if (probeA && algorithm == rqf) continue;
        const fingertest::Bytes bytes = algorithm == rqm ? syntheticTemplate("RM", fingersA[f].first)
                                                         : fingertest::rqfTemplate(fingersA[f].first, false);
        add(algorithm, bytes.data(), bytes.size(), fingersC[f], sample);
      }
      const Features& features = fingersA[f].second;
      add(rpv, reinterpret_cast<const unsigned char*>(features.data()), features.size(), fingersC[f], sample);
    }
    return made;
  }

  // A gallery record also holds the combined rpv template of its fingers.
  std::unique_ptr<IdRecordImp> galleryRecord(unsigned personA) const {
    std::unique_ptr<IdRecordImp> made =
        record(personA, {{minutiae[personA][0], features[personA][0]}, {minutiae[personA][1], features[personA][1]}},
               false);
    made->addTemplateBlock(IdRecordFingerDecorator(made.get()).createDecoratedTemplateBlock(rpv), fingerprint,
                           combinedC, KQuint128(personA, 9));
    return made;
  }

  // Of each finger, the mate's first countsA minutiae and the whole pool;
  // a finger with count 0 is left out.
  std::unique_ptr<IdRecordImp> probeOf(unsigned mateA, const std::vector<unsigned>& countsA) const {
    std::vector<FingerData> fingers(2);
    for (unsigned f = 0; f < 2; ++f) {
      if (countsA[f] == 0) continue;
      fingers[f].first.assign(minutiae[mateA][f].begin(), minutiae[mateA][f].begin() + countsA[f]);
      fingers[f].first.insert(fingers[f].first.end(), pool.begin(), pool.end());
      fingers[f].second = features[mateA][f];
    }
    return record(999999, fingers, true);
  }

  // The raw scores of the triple on slot 0 by person id, scored ones only.
  std::map<KQuint64, float> rawScores(Instance fingerA, Algorithm algorithmA) {
    std::map<KQuint64, float> scores;
    const KQuint64 hash = IdentityResult::calculateHashKey(fingerprint, fingerA, algorithmA);
    for (IdentityResult* result : matcher.getUniqueMetadataContainer()->getResultContainer(0).results()) {
      const float raw = result->getRawScore(hash);
      if (raw >= 0.0f) scores[result->identityMetadata()->key().personId()] = raw;
    }
    return scores;
  }

  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> configuration;
  fingertest::ScopedFingerModule testModule;
  TemplateMatcherMultipass matcher;
  std::vector<Minutia> pool;
  std::vector<std::array<std::vector<Minutia>, 2>> minutiae;
  std::vector<std::array<Features, 2>> features;
};

// The work functions the stages name at debug level 4, in order.
std::vector<std::string> workFunctions(const std::string& traceA) {
  std::vector<std::string> names;
  const std::string prefix = "\t-- matchThreadMultiFcn_";
  for (std::size_t at = traceA.find(prefix); at != std::string::npos; at = traceA.find(prefix, at + 1)) {
    const std::size_t begin = at + prefix.size();
    names.push_back(traceA.substr(begin, traceA.find(':', begin) - begin));
  }
  return names;
}

struct Identified {
  wtidy::ResultTreeList results;
  std::vector<std::string> functions;
};

Identified identify(FingerGallery& galleryA, const IdRecordImp& probeA) {
  Identified out;
  kqutl::CorvanaInformation::debugLevelS = 4;
  testing::internal::CaptureStderr();
  const std::string error = failureOf([&] { galleryA.matcher.identifyTransaction(&probeA, 0, out.results, nullptr); });
  out.functions = workFunctions(testing::internal::GetCapturedStderr());
  kqutl::CorvanaInformation::debugLevelS = 0;
  EXPECT_EQ(error, "no exception");
  return out;
}

}  // namespace

// Two fingers run the filter passes of rqm and then the real passes of
// rqf with the lists' first elements; one finger is a single-instance
// probe that takes the second elements and skips the other finger's stages.
TEST(FingerPipeline, ProbesFindTheirMateFirstWithTheLengthsOfTheirFingerCount) {
  FingerGallery gallery(twoAlgorithmsC);
  struct Case {
    std::vector<unsigned> counts;
    std::vector<std::string> functions;
    unsigned length;
    std::set<Instance> rqfScored;
  } cases[] = {
      {{20, 20},
       {"Finger2_FilterScores", "Finger2_FilterScores_PMF", "Finger2_RealScores_PM", "Finger2_RealScores_PM"},
       10,
       {fingerRightIndex, fingerRightMiddle}},
      {{20, 0}, {"Finger2_SingleInstance", "Finger2_SingleInstance_PMF"}, 5, {fingerRightIndex}},
      {{0, 14}, {"Finger2_SingleInstance", "Finger2_SingleInstance_PMF"}, 5, {fingerRightMiddle}},
  };
  for (const Case& c : cases) {
    for (unsigned mate : {7u, 150u, 299u}) {
      const Identified identified = identify(gallery, *gallery.probeOf(mate, c.counts));
      const wtidy::ResultTreeList& results = identified.results;
      const std::string label = std::to_string(c.counts[0]) + "/" + std::to_string(c.counts[1]) + " mate " +
                                std::to_string(mate);
      EXPECT_EQ(identified.functions, c.functions) << label;
      ASSERT_EQ(results.size(), c.length) << label;
      EXPECT_EQ(const_cast<wtidy::ResultTreeList&>(results)[0].personId(), mate) << label;
      for (Instance finger : fingersC) {
        EXPECT_EQ(gallery.rawScores(finger, rqf).size(), c.rqfScored.count(finger) ? c.length : 0u) << label;
      }
    }
  }
}

// Configurations that end with filter scores still in use, or whose stage
// gets a zero length from its list, over a two-finger probe.
TEST(FingerPipeline, FilterOnlyConfigurationsGiveNoResultAndZeroLengthStagesAreSkipped) {
  struct Case {
    const char* name;
    std::vector<StageLine> stages;
    std::vector<std::string> functions;
    unsigned length;
  } cases[] = {
      {"filter passes only",
       {{rqm, fingerRightIndex, true, "60"}, {rqm, fingerRightMiddle, true, "60"}},
       {"Finger2_FilterScores", "Finger2_FilterScores_PMF"},
       0},
      {"second rqf pass of length 0",
       {{rqm, fingerRightIndex, true, "60"},
        {rqm, fingerRightMiddle, true, "60"},
        {rqf, fingerRightIndex, false, "7"},
        {rqf, fingerRightMiddle, false, "0"}},
       {"Finger2_FilterScores", "Finger2_FilterScores_PMF", "Finger2_RealScores_PM"},
       7},
      // The probe has no template where the gallery keeps the combined rpv
      // ones: the pipeline combines the probe's fingers itself.
      {"combined rpv", {{rpv, combinedC, false, "5"}}, {"Finger2_SingleInstance"}, 5},
      // A skipped first pass hands its lists on: the second pass is skipped too.
      {"first rqf pass of length 0",
       {{rqm, fingerRightIndex, true, "60"},
        {rqm, fingerRightMiddle, true, "60"},
        {rqf, fingerRightIndex, false, "0"},
        {rqf, fingerRightMiddle, false, "7"}},
       {"Finger2_FilterScores", "Finger2_FilterScores_PMF"},
       0},
  };
  for (const Case& c : cases) {
    FingerGallery gallery(c.stages);
    const Identified identified = identify(gallery, *gallery.probeOf(42, {20, 20}));
    EXPECT_EQ(identified.functions, c.functions) << c.name;
    ASSERT_EQ(identified.results.size(), c.length) << c.name;
    if (c.length == 0) continue;
    if (c.stages.back().algorithm == rpv) {
      // rpv scores rank no result record: the mate holds the best raw score.
      const std::map<KQuint64, float> scores = gallery.rawScores(combinedC, rpv);
      ASSERT_EQ(scores.size(), c.length) << c.name;
      EXPECT_EQ(std::max_element(scores.begin(), scores.end(), [](const auto& aA, const auto& bA) {
                  return aA.second < bA.second;
                })->first,
                42u);
    } else {
      EXPECT_EQ(const_cast<wtidy::ResultTreeList&>(identified.results)[0].personId(), 42u) << c.name;
    }
  }
}

TEST(FingerPipeline, VerifiesOneToOneAndRefusesBundles) {
  FingerGallery gallery(twoAlgorithmsC);
  const auto mate = gallery.galleryRecord(3);
  const auto other = gallery.galleryRecord(4);
  wtidy::ResultIdRecord same = gallery.matcher.verify(mate.get(), mate.get(), nullptr);
  wtidy::ResultIdRecord different = gallery.matcher.verify(mate.get(), other.get(), nullptr);
  for (Instance finger : fingersC) {
    KQuint128 sample;
    // rqm counts shared minutiae: all of them against itself.
    EXPECT_EQ(same.getScore(fingerprint, finger, KQuint128(3, finger == fingerRightIndex ? 1 : 2), rqm),
              static_cast<float>(gallery.minutiae[3][finger == fingerRightIndex ? 0 : 1].size()));
    EXPECT_GT(same.getBestSampleScore(fingerprint, finger, sample),
              different.getBestSampleScore(fingerprint, finger, sample));
  }
  EXPECT_GT(same.getScore(), different.getScore());

  std::vector<const IdRecordImp*> probes{mate.get()};
  wtidy::ResultTreeList list;
  std::vector<wtidy::ResultTreeList*> lists{&list};
  EXPECT_NE(failureOf([&] { gallery.matcher.identifyProbeBundle(probes, 0, lists, nullptr); })
                .find("Not supported for this pipeline"),
            std::string::npos);
}

// The result list from the records' results: the n best admitted by fused
// score, n from the last stage that keeps results (its list element when
// the probe selects one).
TEST(FingerPipeline, ResultListFromTheRecordsFusedScores) {
  gallerytest::GalleryConfiguration configuration{
      36, 8, 2,
      "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxRqfMatchCount=10\nmaxRqf360MatchCount=10\n"
      "maxRqfiMatchCount=10\nmaxRqmMatchCount=10\n"};
  struct Case {
    const char* name;
    std::string maxList;
    KQuint32 listIndex;
    bool rqmPerformed;
    std::vector<float> fused;  // one record each; NaN: no rqm count
    std::vector<KQuint64> expected;
    float bestScore;
  };
  const float noCount = std::nanf("");
  const float unique = 12.0f;  // records in the container, with or without a result
  const std::vector<float> twelve = {3, 9, noCount, 1, -40000, 7, 12, 5, 11, noCount, 2, 8};
  const Case cases[] = {
      {"five of twelve", "5", 0, true, twelve, {7, 9, 2, 12, 6}, 12.1f},
      {"the list element", "5,3", 1, true, twelve, {7, 9, 2}, 12.1f},
      // None of rqm, rqfi, rqf360, rqf performed: counts are not asked and
      // the best scores log10(unique + 10).
      {"nothing performed", "3", 0, false, twelve, {7, 9, 2}, std::log10(unique + 10.0f)},
      // A negative best score is not scaled: scaling would reverse the order.
      {"negative best", "3", 0, false, {-5, -2, -9, -3}, {2, 4, 1}, -2.0f + 0.1f},
  };
  for (const Case& c : cases) {
    UniqueMetadataContainer container(fingerprint);
    container.initAddNewTripple(fingerprint, fingerRightIndex, rqm, 0);
    for (std::size_t i = 0; i < c.fused.size(); ++i) {
      const KQuint64 person = i + 1;
      IdentityMetadata* metadata = container.addIdRecordKey(IdRecordKey(person, person), nullptr, nullptr, 0, false);
      IdentityResult* result = metadata->identityResult(0);
      result->setFusedScore(std::isnan(c.fused[i]) ? 4.0f : c.fused[i]);
      if (!std::isnan(c.fused[i])) result->increaseCount(rqm);
    }
    wtcva::MultipassConfig config;
    wtcva::MultipassConfig::Matchmode stage;
    stage.modality = fingerprint;
    stage.instance = fingerRightIndex;
    stage.algorithm = rqm;
    for (std::size_t at = 0; at <= c.maxList.size(); at = c.maxList.find(',', at) + 1) {
      stage.resultLengthMaxList.push_back(static_cast<KQuint32>(std::stoul(c.maxList.substr(at))));
      if (c.maxList.find(',', at) == std::string::npos) break;
    }
    stage.resultLengthMax = stage.resultLengthMaxList.front();
    config.stages.push_back(stage);
    wtcva::TemplateMatcherMultipass_Pipeline_Finger pipeline("fingers");
    pipeline.init(config);
    wtcva::ThreadStruct slot;
    slot.resultLengthListIndex = c.listIndex;
    if (c.rqmPerformed) slot.performedStagesPerAlgorithm[rqm] = 1;
    wtidy::ResultTreeList list;
    pipeline.createNewResultListFromUniqueMetaDataState(&container, list, slot, config);
    std::vector<KQuint64> persons;
    for (unsigned i = 0; i < list.size(); ++i) persons.push_back(list[i].personId());
    EXPECT_EQ(persons, c.expected) << c.name;
    if (persons.empty()) continue;
    const Algorithm recorded = c.rqmPerformed ? rqm : unknownAlgorithm;
    const KQuint128 sample = container.getResultContainer(0).results().front()->getBestSample();
    EXPECT_NEAR(list[0].getScore(fingerprint, fingerUnknown, sample, recorded), c.bestScore, 1e-4) << c.name;
  }

  // No stage keeps results.
  UniqueMetadataContainer container(fingerprint);
  wtcva::MultipassConfig config;
  config.stages.emplace_back();
  config.stages.back().modality = fingerprint;
  config.stages.back().algorithm = rqm;
  config.stages.back().resultLengthMax = 0;
  wtcva::TemplateMatcherMultipass_Pipeline_Finger pipeline("fingers");
  wtcva::ThreadStruct slot;
  wtidy::ResultTreeList list;
  EXPECT_EQ(failureOf([&] { pipeline.createNewResultListFromUniqueMetaDataState(&container, list, slot, config); }),
            "createFingerNewResultListFromUniqueMetaDataState nStages <1 or all max results 0");
}

// The finger pipeline writes its performance log from the identification
// that reaches the warm-up count, one earlier than the common pipeline.
TEST(FingerPipeline, PerformanceLogFromTheThirdWarmUpIdentification) {
  FingerGallery gallery(twoAlgorithmsC);
  const std::filesystem::path logs = std::filesystem::path(std::getenv("WTRN_COMMON_DIR")) / "logs";
  std::filesystem::create_directories(logs);
  gallery.matcher.setPerflogFilename("fingers");
  const auto written = [&logs] {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) files.push_back(entry.path());
    return files;
  };
  const auto probe = gallery.probeOf(11, {20, 20});
  kqutl::CorvanaInformation::debugLevelS = 1;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(written().empty()) << i;
    wtidy::ResultTreeList results;
    testing::internal::CaptureStderr();
    gallery.matcher.identifyTransaction(probe.get(), 0, results, nullptr);
    testing::internal::GetCapturedStderr();
  }
  kqutl::CorvanaInformation::debugLevelS = 0;
  const std::vector<std::filesystem::path> files = written();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].filename().string().find("cvb.matchingPerformance.fingerprint."), std::string::npos);
  const std::string text = platform::testsupport::readFile(files[0].string());
  const std::string overall =
      "algorithm          =   \"Overall\"\n\t threads            =   \"0\"\n\t probeCount         =   \"1\"";
  EXPECT_NE(text.find(overall), std::string::npos) << text;
  if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout " + files[0].string()).c_str()), 0);
  }
}
