// The multipass matcher end to end over an in-memory iris gallery, and the
// refusals of its configuration and operations.
#include "GalleryFixture.h"
#include "IrisCodes.h"
#include "core/Exception.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/MultipassConfig.h"
#include "framework/ProbeDescriptor.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/ResultTree.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "iris/IrisMatchEngine.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

namespace {

using namespace wtidy;
using wtcva::MultipassConfig;
using wtcva::TemplateMatcherMultipass;
using wtcva::ThreadStruct;
using Bytes = gallerytest::IrisCode;
using gallerytest::flipValidBits;
// Length in bytes of each iris code the tests hand over, both to the template blocks and to the
// stage engine. flipBits changes bits 0 to 2047, which lie in the first 256 of these 512 bytes.
constexpr unsigned codeSizeC = 512;

// Turns a refusal into text that the tests compare by prefix. Only kqxcp::Exception is caught, so
// any other exception leaves here and fails the test. A null message becomes an empty string,
// while a call that returns normally gives the marker text, which matches none of the expected
// refusals.
std::string thrown(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() != nullptr ? e.getMessage() : "";
  }
  return "(nothing thrown)";
}

// Works on its own copy, so the caller's code stays as it was. A bit can be drawn twice and flip
// back, so countA is the largest possible distance, not the exact one. Bit 13, for example, is
// byte 1 with mask 0x20.
Bytes flipBits(Bytes codeA, std::mt19937_64& randomA, int countA) {
  for (int i = 0; i < countA; ++i) {
    const unsigned bit = static_cast<unsigned>(randomA() % 2048);
    codeA[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
  }
  return codeA;
}

// Builds the block in two steps: a plain block takes the code, then the decorator produces the
// stored layout from it. The decorator works on a raw pointer to plain, so plain has to live until
// the transformation is done. The result is released into the call that enters it in the record
// under the given eye and sample id.
void addIrisBlock(IdRecordImp& recordA, Instance eyeA, const Bytes& codeA, KQuint128 sampleA) {
  std::unique_ptr<TemplateBlockImp> plain(TemplateBlockImp::createTemplateBlock(cldIrisHalvekSdk));
  plain->setData(codeA.data(), codeSizeC, codeA.data(), codeSizeC, false);
  std::unique_ptr<TemplateBlockImp> stored(TemplateBlockIrisDecorator(plain.get(), false).transformIrisCode());
  recordA.addTemplateBlock(stored.release(), iris, eyeA, sampleA);
}

// A record with one left-iris template holding the code in stored (transformed) layout.
std::unique_ptr<IdRecordImp> irisRecord(KQuint64 personA, const Bytes& codeA) {
  auto record = std::make_unique<IdRecordImp>();
  // The transaction id is the person id plus 1000000. Restriction relies on this offset when it
  // builds queries for persons, so both places have to change together.
  record->setIdRecordKey(IdRecordKey(personA, personA + 1000000));
  // The sample id is the person id plus one, in the low half, so person 0 also gets a nonzero id.
  // The right-eye samples added elsewhere mostly use 1 in the high half, which keeps them apart
  // from these.
  addIrisBlock(*record, irisLeft, codeA, KQuint128(0, personA + 1));
  return record;
}

// Builds a section with a single left-eye stage. Minimum and maximum result length are the same
// and both percentages are 0, so the length asked for does not vary. The id goes into the XML as
// it is, so a caller must escape markup characters; the thread count is also passed through
// unchecked, which lets a test configure 0 or -3.
std::string multipassXml(int threadsA, int resultLengthA, const std::string& idA = "iris") {
  return "<config><multipass id=\"" + idA +
         "\"><common processing=\"sequential\"/>"
         "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" "
         "globalWeight=\"1\" resultLengthMax=\"" +
         std::to_string(resultLengthA) + "\" resultLengthMin=\"" + std::to_string(resultLengthA) + "\" nThreads=\"" +
         std::to_string(threadsA) +
         "\" resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
         "isRequired=\"true\"/></multipass></config>";
}

// Writes the pipeline and the storage description to a temporary folder and puts a configuration
// in force that names both. The tests declare it before their matcher, so that the matcher is
// destroyed first and the files exist for as long as it does.
class MatcherConfiguration {
 public:
  MatcherConfiguration(int threadsA, int resultLengthA, unsigned capacityA)
      : MatcherConfiguration(multipassXml(threadsA, resultLengthA), {irisLeft}, capacityA) {}
  // The eyes listed here decide which in-memory galleries exist. Each eye that a stage of the
  // pipeline matches, or that records are entered with, gets its own memory element; the capacity
  // is stated once for the whole storage.
  MatcherConfiguration(const std::string& multipassA, const std::vector<Instance>& eyesA, unsigned capacityA) {
    const std::string xml = files.path("multipass.xml");
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(xml, multipassA);
    std::string memory;
    for (Instance eye : eyesA) {
      memory +=
          "<memory modality=\"iris\" instance=\"" + Types::instance2Text(eye) + "\" algorithm=\"cldIrisHalvekSdk\"/>";
    }
    // The storage id has to be the name that the tests pass to the matcher's init, irisGallery.
    platform::testsupport::writeFile(storage, "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"" +
                                                  std::to_string(capacityA) + "\" folder=\"g\">" + memory +
                                                  "</storage></storages>");
    gallery = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, -1,
        "XmlFile=" + xml + "\nTemplateStorageXml=" + storage +
            "\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxMemoryChunkSize=1048576\n");
  }
  // Declared before gallery: the constructor needs the folder's paths first, and on destruction
  // the folder goes last, after the configuration that refers to its files.
  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> gallery;
};

// The three vectors run in parallel: entry p holds a probe's code, the person id of its mate, and
// the mate's code as it was entered in the gallery.
struct PlantedGallery {
  std::vector<Bytes> probes;
  std::vector<KQuint64> mates;
  std::vector<Bytes> mateCodes;
};

// The seed is fixed and the codes are drawn in a fixed order, probes first and then the gallery by
// person id. Two calls with the same sizes therefore give identical galleries, which is what lets
// runs with different thread counts be compared. Adding a random draw anywhere shifts all codes
// after it.
PlantedGallery fillGallery(TemplateMatcherMultipass& matcherA, unsigned sizeA, unsigned probesA) {
  std::mt19937_64 random(20261217);
  PlantedGallery planted;
  for (unsigned p = 0; p < probesA; ++p) planted.probes.push_back(gallerytest::randomIrisCode(random));
  // Spreads the mates over the gallery. Probe 0 gets person 0, and probe 13 of a gallery of
  // 100,000 gets 13 * 7919 = 102947, reduced to person 2947. Mates must be distinct, or the later
  // probe would take over the earlier one's entry in mateOf; 7919 and the gallery size must share
  // no factor for that.
  for (unsigned p = 0; p < probesA; ++p) planted.mates.push_back((p * 7919u) % sizeA);
  planted.mateCodes.resize(probesA);
  // The reverse of mates: for a person id the index of its probe, or -1 for a person who is
  // nobody's mate.
  std::vector<int> mateOf(sizeA, -1);
  for (unsigned p = 0; p < probesA; ++p) mateOf[planted.mates[p]] = static_cast<int>(p);
  for (unsigned g = 0; g < sizeA; ++g) {
    // Non-mates are distant relatives of probe 0 that pass the word
    // matcher's early checks; forty of them, spread over the gallery, are
    // closer with distinct distances, so the best candidates have distinct scores.
    const int elite = g % 2400 == 1000 ? static_cast<int>(g / 2400) : -1;
    // Three bands of distance keep the ranking predictable. Mates differ from their own probe in
    // at most 100 + p bits. Persons 1000, 3400, 5800 and so on differ from probe 0 in 200, 203,
    // 206 bits, reaching 323 in a gallery of 100,000. The rest start at 400 and end at 579. A
    // gallery of up to 1000 records has no middle band, so there only the mate stands out.
    const Bytes code = mateOf[g] >= 0 ? flipBits(planted.probes[mateOf[g]], random, 100 + mateOf[g])
                       : elite >= 0   ? flipValidBits(planted.probes[0], random, 200 + 3 * elite)
                                    : flipValidBits(planted.probes[0], random, 400 + static_cast<int>(random() % 180));
    // Kept because the tests compute the expected score from exactly this code.
    if (mateOf[g] >= 0) planted.mateCodes[mateOf[g]] = code;
    matcherA.addIdRecord(irisRecord(g, code).get(), nullptr, false);
  }
  return planted;
}

// The slot's candidates by descending raw score: (person id, raw score).
std::vector<std::pair<KQuint64, float>> rankedCandidates(TemplateMatcherMultipass& matcherA) {
  // A result can carry raw scores for several triples of modality, instance and algorithm; this
  // key picks the left-eye one.
  const KQuint64 hash = IdentityResult::calculateHashKey(iris, irisLeft, cldIrisHalvekSdk);
  std::vector<std::pair<KQuint64, float>> ranked;
  // Reads the container of slot 0, so the identification must have run on that slot. The container
  // is overwritten by later searches, hence the values are copied out here.
  for (IdentityResult* result : matcherA.getUniqueMetadataContainer()->getResultContainer(0).results()) {
    ranked.emplace_back(result->identityMetadata()->key().personId(), result->getRawScore(hash));
  }
  // The sort is not stable and looks at the score alone, so candidates with equal scores may come
  // out in any order. Comparing two such lists makes sense only when the scores are distinct.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return ranked;
}

// The word matcher's score of a probe and a gallery code given as irisRecord
// takes them: the engine loads the probe as stored (plain order) and meets
// the gallery code in the memory stage's order, which is the one given.
float wordMatcherScore(const Bytes& probeA, const Bytes& galleryA) {
  auto engine = StageMatchEngine_Base::createStageEngine(iris, irisLeft, cldIrisHalvekSdk);
  // The transformation works in place, so it runs on a copy and leaves the caller's probe as it
  // was. The gallery code is deliberately not transformed.
  Bytes stored = probeA;
  kqegm::IrisMatchEngine::transformIrisCode(stored.data(), int(codeSizeC));
  engine->setProbeForIdentification(stored.data(), codeSizeC);
  const float score = engine->match(galleryA.data(), codeSizeC);
  engine->releaseProbe();
  return score;
}

// Sets up a complete matcher for one run and lets the caller look at the outcome through checkA
// while it still exists. It returns the ranked list so that runs with different thread counts can
// be compared afterwards.
std::vector<std::pair<KQuint64, float>> identifyOnce(
    int threadsA, unsigned sizeA,
    const std::function<void(const PlantedGallery&, const std::vector<std::pair<KQuint64, float>>&)>& checkA) {
  MatcherConfiguration configuration(threadsA, 20, sizeA);
  TemplateMatcherMultipass matcher;
  matcher.init(nullptr, "irisGallery", 0, false);
  matcher.addMatchingPipeline("iris");
  const PlantedGallery planted = fillGallery(matcher, sizeA, 1);
  ResultTreeList results;
  // Slot 0 is the one rankedCandidates reads. The probe's person id lies far above the gallery's
  // ids, so it cannot be mistaken for a gallery record in the results.
  matcher.identifyTransaction(irisRecord(999999999, planted.probes[0]).get(), 0, results, nullptr);
  const auto ranked = rankedCandidates(matcher);
  checkA(planted, ranked);
  EXPECT_EQ(results[0].personId(), planted.mates[0]);
  return ranked;
}

}  // namespace

// 100,000 templates: the planted mate comes first with the word matcher's
// score, and one worker finds the same candidates as eight. The single
// worker sleeps 1 ms per 20 comparisons, so this runs about 5 s.
TEST(MultipassMatcher, PlantedMateFirstAndSameCandidatesForOneAndEightWorkers) {
  constexpr unsigned galleryC = 100000;
  std::vector<std::pair<KQuint64, float>> lists[2];
  int run = 0;
  for (int threads : {8, 1}) {
    // An ASSERT in this lambda leaves only the lambda, not the test; the size check protects the
    // indexing below it, and the comparison of the two lists still runs afterwards.
    lists[run++] = identifyOnce(threads, galleryC, [](const PlantedGallery& plantedA, const auto& rankedA) {
      ASSERT_EQ(rankedA.size(), 20u);
      // Demands strictly falling scores. With a tie the order of the two candidates would depend
      // on the sort, and the comparison of the two runs could differ without any difference in
      // matching.
      for (std::size_t i = 1; i < rankedA.size(); ++i) EXPECT_GT(rankedA[i - 1].second, rankedA[i].second) << i;
      EXPECT_EQ(rankedA[0].first, plantedA.mates[0]);
      // Exact float equality is intended: the raw score in the pipeline has to be the very number
      // the engine gives for the same pair of codes.
      EXPECT_EQ(rankedA[0].second, wordMatcherScore(plantedA.probes[0], plantedA.mateCodes[0]));
      EXPECT_GT(rankedA[0].second, rankedA[1].second);
    });
  }
  // Compares person ids and scores exactly, entry by entry, so splitting the gallery among eight
  // workers may change neither the selection nor a single score.
  EXPECT_EQ(lists[0], lists[1]);
}

// Sends fifty probes through slot 0 in one call, with one result list for each. Every probe has a
// mate of its own, while the other gallery codes are derived from probe 0, so a mix-up between
// probes shows as a wrong person id.
TEST(MultipassMatcher, BundleOfFiftyProbesFindsEachPlantedMateWithItsWordMatcherScore) {
  constexpr unsigned galleryC = 100000;
  constexpr unsigned probesC = 50;
  MatcherConfiguration configuration(8, 5, galleryC);
  TemplateMatcherMultipass matcher;
  matcher.init(nullptr, "irisGallery", 0, false);
  matcher.addMatchingPipeline("iris");
  const PlantedGallery planted = fillGallery(matcher, galleryC, probesC);
  // Owns the probe records while probes holds plain pointers to them. Growing this vector moves
  // the owning pointers but not the records, so the addresses stay valid.
  std::vector<std::unique_ptr<IdRecordImp>> owned;
  std::vector<const IdRecordImp*> probes;
  // Created at full size and not resized afterwards, because results stores the addresses of its
  // elements.
  std::vector<ResultTreeList> lists(probesC);
  std::vector<ResultTreeList*> results;
  for (unsigned p = 0; p < probesC; ++p) {
    owned.push_back(irisRecord(900000000 + p, planted.probes[p]));
    probes.push_back(owned.back().get());
    results.push_back(&lists[p]);
  }
  matcher.identifyProbeBundle(probes, 0, results, nullptr);
  for (unsigned p = 0; p < probesC; ++p) {
    ASSERT_GT(lists[p].size(), 0u) << p;
    EXPECT_EQ(lists[p][0].personId(), planted.mates[p]) << p;
    // This is the score in the result tree, not the raw one, so it is compared with the small
    // tolerance of EXPECT_FLOAT_EQ instead of exactly.
    EXPECT_FLOAT_EQ(lists[p][0].getScore(), wordMatcherScore(planted.probes[p], planted.mateCodes[p])) << p;
  }
}

// Checks the refusals in two groups, before and after a pipeline is added, because the same call
// can be refused for different reasons in the two states. Messages are compared by prefix, so text
// that follows the expected part is ignored.
TEST(MultipassMatcher, OperationRefusals) {
  MatcherConfiguration configuration(2, 20, 100);
  TemplateMatcherMultipass matcher;
  const std::unique_ptr<IdRecordImp> record = irisRecord(1, Bytes(codeSizeC, 0x5A));
  ResultTreeList results;
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* text;
  };
  matcher.init(nullptr, "irisGallery", 0, false);
  // The cases also fix the order of the checks: a null probe and a slot out of range are reported
  // as such even though no pipeline exists yet. The two slot messages differ on purpose of the
  // expected text: for slot 4, identification names the highest index, 3, while the query names
  // the number of slots, 4.
  const std::vector<Case> beforePipeline = {
      {"identify without pipeline", [&] { matcher.identifyTransaction(record.get(), 0, results, nullptr); },
       "Cannot perform identification (no pipeline was added)."},
      {"verify without pipeline", [&] { matcher.verify(record.get(), record.get(), nullptr); },
       "failed to verify, not initialized"},
      {"perf log threads without pipeline", [&] { matcher.setPerflogNumberOfMaxThreadsPerProbe(2); },
       "Cannot perform identification (no pipeline was added)."},
      {"null probe", [&] { matcher.identifyTransaction(nullptr, 0, results, nullptr); },
       "Probe or Gallery pointer is NULL"},
      {"slot out of range", [&] { matcher.identifyTransaction(record.get(), 4, results, nullptr); },
       "Given thread index is greater than number of specified threads (given/max) = (4/3)"},
      {"query slot out of range", [&] { matcher.processQueryLanguage(4, nullptr, queryFilterModeDefault); },
       "Given thread index > than number of specified threads (given/max) = (4/4)"},
      {"empty section", [&] { matcher.addMatchingPipeline("nothing"); },
       "No passes are configured in section : nothing."},
      {"null gallery record", [&] { matcher.verify(record.get(), nullptr, nullptr); },
       "Probe or Gallery pointer is NULL"},
  };
  // The expected text has to start at position 0. The call to thrown in the failure message is
  // evaluated only when the comparison fails, so normally each case runs once.
  for (const Case& c : beforePipeline)
    EXPECT_EQ(thrown(c.call).rfind(c.text, 0), 0u) << c.name << ": " << thrown(c.call);
  // Succeeds after the refused section above, so a failed attempt to add a pipeline leaves the
  // matcher usable.
  matcher.addMatchingPipeline("iris");
  IdRecordImp empty;
  ProbeDescriptor withPersons;
  // Person 7 is not in the gallery, which does not matter: the bundle is refused because there is
  // a person list at all.
  withPersons.personIds = {7};
  std::vector<const IdRecordImp*> bundle{record.get()};
  std::vector<ResultTreeList*> bundleResults{&results};
  const std::vector<Case> afterPipeline = {
      {"empty record", [&] { matcher.addIdRecord(&empty, nullptr, false); },
       "Failed to add IdRecord: IdRecord is empty."},
      {"bundle with person list", [&] { matcher.identifyProbeBundle(bundle, 0, bundleResults, &withPersons); },
       "\nkqxcp caught: person id lists not supported for bundled probes"},
      {"bundle with a null probe",
       [&] {
         std::vector<const IdRecordImp*> withNull{record.get(), nullptr};
         std::vector<ResultTreeList*> two{&results, &results};
         matcher.identifyProbeBundle(withNull, 0, two, nullptr);
       },
       "Probe or Gallery pointer is NULL"},
  };
  for (const Case& c : afterPipeline)
    EXPECT_EQ(thrown(c.call).rfind(c.text, 0), 0u) << c.name << ": " << thrown(c.call);
  matcher.addIdRecord(record.get(), nullptr, false);
  // Stays 0 if the second entry is accepted, which then fails the comparison with 500.
  unsigned duplicateCode = 0;
  try {
    matcher.addIdRecord(record.get(), nullptr, false);
  } catch (const kqxcp::Exception& e) {
    duplicateCode = e.errorCode();
  }
  EXPECT_EQ(duplicateCode, 500u);
  // One record after three attempts: neither the empty record nor the duplicate left anything
  // behind.
  EXPECT_EQ(matcher.numberOfIdRecords(), 1u);
  EXPECT_EQ(matcher.numberOfTemplates(iris, irisLeft, cldIrisHalvekSdk), 1u);
  const ResultIdRecord verified = matcher.verify(record.get(), record.get(), nullptr);
  EXPECT_EQ(verified.personId(), 1u);
  // Removal goes by the record's key and must take its templates along, which the template count
  // of 0 confirms.
  EXPECT_TRUE(matcher.destroyIdRecord(record->idRecordKey()));
  EXPECT_EQ(matcher.numberOfTemplates(iris, irisLeft, cldIrisHalvekSdk), 0u);
}

TEST(MultipassMatcher, HashKeyOfATriple) {
  // The key packs three numbers into 64 bits: 11 in the top 16, 1 in the 16 below them and 5 in
  // the low 32, together 0x000B000100000005. The ull suffix matters, since the shift by 32 needs a
  // 64-bit operand.
  EXPECT_EQ(TemplateMatcherMultipass::calculateHashKey(face, faceFrontal, sta), ((11ull * 65536 + 1) << 32) + 5);
}

TEST(MultipassConfig, ConfigurationErrors) {
  gallerytest::ScopedConfiguration configuration("");
  // The attributes of a valid stage without the tag around them, so that the cases can replace a
  // single value and the good file can give the stage a text body.
  const std::string stage =
      "modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" globalWeight=\"1\" "
      "resultLengthMax=\"500,100,50\" resultLengthMin=\"10\" nThreads=\"2\" resultLengthLocalPercent=\"100\" "
      "resultLengthGlobalPercent=\"100\" useNormalization=\"false\" isRequired=\"true\"";
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  };
  // The replace calls take the length of the old text: 16 characters for the algorithm name, and 6
  // for iris with its quotes. The quotes keep the search from hitting irisLeft. For the processing
  // attribute the message depends on the case: a wrong value lists queryFiltering among the
  // choices, a missing attribute does not.
  const std::vector<Case> cases = {
      {"missing nThreads",
       "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" "
       "filterScore=\"true\" globalWeight=\"1\" resultLengthMax=\"5\" resultLengthMin=\"5\" "
       "resultLengthLocalPercent=\"1\" resultLengthGlobalPercent=\"1\" useNormalization=\"true\" "
       "isRequired=\"true\"/>",
       "kqxcp exc caught:Missing parameter(s) in tag <stage> (1) : nThreads "},
      {"unknown algorithm", "<stage " + std::string(stage).replace(stage.find("cldIrisHalvekSdk"), 16, "nope") + "/>",
       "kqxcp exc caught:Missing parameter(s) in tag <stage> (1) : unknown algorithm"},
      {"unknown modality", "<stage " + std::string(stage).replace(stage.find("\"iris\""), 6, "\"eye\"") + "/>",
       "kqxcp exc caught:Missing parameter(s) in tag <stage> (1) : unknown modality"},
      {"bad processing", "<common processing=\"fast\"/>",
       "kqxcp exc caught:Missing parameter(s) in tag <common> :processing (set to "
       "parallel/sequential/queryFiltering) "},
      {"common without processing", "<common other=\"1\"/>",
       "kqxcp exc caught:Missing parameter(s) in tag <common> :processing (set to parallel/sequential) "},
  };
  for (const Case& c : cases) {
    const std::string path = configuration.file("case.xml", "<r><multipass id=\"s\">" + c.body + "</multipass></r>");
    // A new object for each case, so nothing read for one case can influence the next.
    MultipassConfig config;
    EXPECT_EQ(thrown([&] { config.read(path, "s"); }).rfind(c.text, 0), 0u)
        << c.name << ": " << thrown([&] { config.read(path, "s"); });
  }
  // All four texts fail to parse as XML and must give the same message as a file that cannot be
  // opened. The binary text states its length of 10 because it begins with a zero byte, where a
  // plain C string would end. Two roots are malformed since an XML document has exactly one.
  const std::vector<std::pair<const char*, std::string>> unreadable = {
      {"empty file", ""},
      {"cut off", "<r><multipass id=\"s\"><stage modality=\"iris\""},
      {"not xml", std::string("\x00\x01\xff binary", 10)},
      {"two roots", "<r/><r/>"},
  };
  for (const auto& [name, text] : unreadable) {
    const std::string path = configuration.file("bad.xml", text);
    MultipassConfig config;
    EXPECT_EQ(thrown([&] { config.read(path, "s"); }).rfind("Cannot open multipass config file : " + path + "\n", 0),
              0u)
        << name;
  }
  MultipassConfig config;
  EXPECT_EQ(thrown([&] {
              config.read(configuration.dir.path("absent.xml"), "s");
            }).rfind("Cannot open multipass config file : " + configuration.dir.path("absent.xml"), 0),
            0u);
  // The section to read comes second, so reading the first one, or both, would show up in the
  // stage count and the processing mode. The text inside the stage element has to arrive unchanged
  // as its additional parameters, line break included.
  const std::string good =
      configuration.file("good.xml", "<r><multipass id=\"other\"><stage " + stage +
                                         "/></multipass><multipass id=\"s\">"
                                         "<common processing=\"parallel\"/><stage " +
                                         stage + ">[Additional]\nsearchMode=8</stage></multipass></r>");
  config.read(good, "s");
  ASSERT_EQ(config.getNumberOfStages(), 1u);
  EXPECT_EQ(config.processing, wtcva::processingParallel);
  EXPECT_EQ(config.stages[0].resultLengthMax, 500u);
  // The comma-separated value is kept as a whole list, and its first number, 500, also serves as
  // the single maximum.
  EXPECT_EQ(config.stages[0].resultLengthMaxList, (std::vector<KQuint32>{500, 100, 50}));
  EXPECT_EQ(config.stages[0].additionalParameters, "[Additional]\nsearchMode=8");
  // A negative length is refused through the return value, not by an exception.
  EXPECT_FALSE(config.setData(0, MultipassConfig::changeResultLengthMax, -1.0f));
  // The value is passed as a float and cut off, not rounded: 7.9 becomes 7.
  EXPECT_TRUE(config.setData(0, MultipassConfig::changeResultLengthMax, 7.9f));
  EXPECT_EQ(config.stages[0].resultLengthMax, 7u);
  // The call succeeds, yet anything below 1 counts as off. Converting the float directly to bool
  // would turn 0.999 into true.
  EXPECT_TRUE(config.setData(0, MultipassConfig::changeUseNormalization, 0.999f));
  EXPECT_FALSE(config.stages[0].useNormalization);
  // The two any values and the unknown algorithm act as wildcards here, so the stage is reached
  // without naming its triple.
  EXPECT_TRUE(
      config.setData(anyModality, anyInstance, unknownAlgorithm, MultipassConfig::changeResultLengthLocalPercent, 50));
  EXPECT_EQ(config.stages[0].resultLengthLocalPercent, 50.0f);
  // Reading an id the file does not contain is no error for the configuration: it drops the stages
  // read before and ends up with none. The matcher's addMatchingPipeline is what refuses an empty
  // section.
  config.read(good, "none");
  EXPECT_EQ(config.getNumberOfStages(), 0u);
}

// After the warm-up the slot's performance log is written as XML that a
// standard XML checker accepts.
TEST(MultipassMatcher, PerformanceLogIsWellFormedXml) {
  // The section name reaches the log's text: markup characters in it are escaped.
  MatcherConfiguration configuration(multipassXml(2, 5, "iris &amp; &lt;eyes&gt;"), {irisLeft}, 200);
  TemplateMatcherMultipass matcher;
  matcher.init(nullptr, "irisGallery", 0, false);
  // The name without escapes, since the XML parser has already turned the entities back into
  // characters.
  matcher.addMatchingPipeline("iris & <eyes>");
  const PlantedGallery planted = fillGallery(matcher, 200, 1);
  // Each slot derives its own file name by adding _p and its number, so logs of different slots do
  // not collide.
  matcher.setPerflogFilename("run");
  EXPECT_EQ(matcher.slot(0).perflogFileName, "run_p0");
  EXPECT_EQ(matcher.slot(3).perflogFileName, "run_p3");
  const std::filesystem::path logs = std::filesystem::path(std::getenv("WTRN_COMMON_DIR")) / "logs";
  std::filesystem::create_directories(logs);
  // A process-wide setting that turns the performance log on for the loop below; it goes back to 0
  // afterwards so that later tests run without the log.
  kqutl::CorvanaInformation::debugLevelS = 1;
  const std::unique_ptr<IdRecordImp> probe = irisRecord(999999999, planted.probes[0]);
  // Five searches are needed because the first ones only count as warm-up. Afterwards the slot has
  // counted all 5, but its sums hold one probe and a gallery size of 200, so just one search
  // entered them.
  for (int i = 0; i < 5; ++i) {
    ResultTreeList results;
    matcher.identifyTransaction(probe.get(), 0, results, nullptr);
  }
  kqutl::CorvanaInformation::debugLevelS = 0;
  EXPECT_EQ(matcher.slot(0).perflogIdentifyCount, 5u);
  const ThreadStruct& slot = matcher.slot(0);
  // The last entry sums up the whole run and the first stage is at index 1, an order that
  // runSection also builds on.
  EXPECT_EQ(slot.perfEntries.back().algorithm, "Overall");
  EXPECT_EQ(slot.perfEntries.back().probeCount, 1u);
  EXPECT_EQ(slot.perfEntries[1].sumGallerySize, 200u);
  std::vector<std::filesystem::path> written;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) written.push_back(entry.path());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0].filename().string().find("cvb.matchingPerformance.iris."), std::string::npos);
  EXPECT_NE(written[0].filename().string().find(".run_p0_p00.xml"), std::string::npos);
  // Needs xmllint on the search path, since a missing tool gives a nonzero status too. With
  // --noout the tool checks the file without printing it, and the quotes keep the shell from
  // splitting the path.
  EXPECT_EQ(std::system(("xmllint --noout '" + written[0].string() + "'").c_str()), 0);
}

TEST(ProbeDescriptor, CopiesOwnTheirQueryConfigurationAndSamples) {
  gallerytest::GalleryConfiguration configuration(60, 16, -1);
  auto original = std::make_unique<ProbeDescriptor>();
  // A query has no length of its own: it is a row of four-word groups, closed by a 0 where the
  // next group would begin. The 0 inside the group does not end it, and the check of word 3 below
  // confirms that the words after it are kept.
  const KQuint32 query[] = {3, 1, 0, 5, 0};
  original->setQuery(query);
  MultipassConfig config;
  config.stages.resize(2);
  original->setConfig(&config);
  ProbeSampleDescriptor sample;
  sample.instance = irisLeft;
  sample.sampleId = KQuint128(1, 2);
  // The 9 after the first group stands where a closing 0 or another valid group should be, so
  // setQuery must refuse the array. It is tried on a temporary descriptor, which leaves original
  // untouched.
  const KQuint32 unterminated[] = {3, 1, 0, 5, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_NE(thrown([&] { ProbeDescriptor().setQuery(unterminated); }), "(nothing thrown)");
  EXPECT_TRUE(original->addSampleDescriptor(sample));
  // A second descriptor for the same sample is turned down through the return value, and the
  // stored set keeps its single entry.
  EXPECT_FALSE(original->addSampleDescriptor(sample));
  ProbeDescriptor copy(*original);
  ProbeDescriptor assigned;
  assigned = *original;
  // Destroys the source before the copies are read. Had they merely taken over its pointers, the
  // checks below would read freed memory.
  original.reset();
  for (const ProbeDescriptor* descriptor : {&copy, &assigned}) {
    ASSERT_NE(descriptor->query(), nullptr);
    EXPECT_EQ(descriptor->query()[3], 5u);
    ASSERT_NE(descriptor->config(), nullptr);
    EXPECT_EQ(descriptor->config()->getNumberOfStages(), 2u);
    EXPECT_EQ(descriptor->sampleDescriptors().size(), 1u);
    EXPECT_EQ(descriptor->sampleDescriptors().begin()->second->fingerMaxRotation, 50);
  }
}

namespace {

// Like the stage in multipassXml, but for either eye and fixed at two threads. A length of 0 makes
// the pipeline skip the stage.
std::string twoEyeStage(Instance eyeA, int lengthA) {
  return "<stage modality=\"iris\" instance=\"" + Types::instance2Text(eyeA) +
         "\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" globalWeight=\"1\" resultLengthMax=\"" +
         std::to_string(lengthA) + "\" resultLengthMin=\"" + std::to_string(lengthA) +
         "\" nThreads=\"2\" resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" "
         "useNormalization=\"false\" isRequired=\"true\"/>";
}

// The length applies to the left stage alone; the right stage, which follows it, keeps 10.
std::string twoEyeSection(const char* idA, const char* processingA, int leftLengthA) {
  return std::string("<multipass id=\"") + idA + "\"><common processing=\"" + processingA + "\"/>" +
         twoEyeStage(irisLeft, leftLengthA) + twoEyeStage(irisRight, 10) + "</multipass>";
}

// Per stage, the templates compared per identification and the candidates kept at the end.
struct StageCounts {
  std::vector<KQuint64> compared;
  unsigned kept;
};

// Runs one of three sections against 300 unrelated two-eye records and reports what each stage
// did. Codes are random, so the counts come from the pipeline's control flow and not from any
// similarity.
StageCounts runSection(const std::string& sectionA, bool bothEyesA) {
  MatcherConfiguration configuration("<c>" + twoEyeSection("sequential", "sequential", 10) +
                                         twoEyeSection("parallel", "parallel", 10) +
                                         twoEyeSection("skipLeft", "sequential", 0) + "</c>",
                                     {irisLeft, irisRight}, 300);
  TemplateMatcherMultipass matcher;
  matcher.init(nullptr, "irisGallery", 0, false);
  matcher.addMatchingPipeline(sectionA);
  std::mt19937_64 random(5);
  for (KQuint64 n = 0; n < 300; ++n) {
    auto record = irisRecord(n, gallerytest::randomIrisCode(random));
    addIrisBlock(*record, irisRight, gallerytest::randomIrisCode(random), KQuint128(1, n));
    matcher.addIdRecord(record.get(), nullptr, false);
  }
  auto probe = irisRecord(5000, gallerytest::randomIrisCode(random));
  if (bothEyesA) addIrisBlock(*probe, irisRight, gallerytest::randomIrisCode(random), KQuint128(1, 5000));
  kqutl::CorvanaInformation::debugLevelS = 1;
  // Repeated five times because the performance entries leave out the warm-up searches.
  for (int i = 0; i < 5; ++i) {
    ResultTreeList results;
    matcher.identifyTransaction(probe.get(), 0, results, nullptr);
  }
  kqutl::CorvanaInformation::debugLevelS = 0;
  StageCounts counts;
  const ThreadStruct& slot = matcher.slot(0);
  // Skips the entry at index 0 and the overall one at the end, leaving one entry per stage.
  // Writing stage + 1 on the left avoids an unsigned wrap if there are no entries.
  for (std::size_t stage = 1; stage + 1 < slot.perfEntries.size(); ++stage) {
    const wtcva::PerfLogEntry& entry = slot.perfEntries[stage];
    // The sum divided by the probes gives the comparisons per search. A stage that did not run has
    // no probes and is reported as 0, which also avoids dividing by zero.
    counts.compared.push_back(entry.probeCount == 0 ? 0 : entry.sumGallerySize / entry.probeCount);
  }
  counts.kept = matcher.getUniqueMetadataContainer()->getResultContainer(0).size();
  return counts;
}

}  // namespace

// Sequential stages score only what the stage before kept; parallel stages
// score the whole gallery and keep ten times the length; a probe with one
// eye runs parallel sections as filtering; a stage of length 0 is skipped.
TEST(CommonPipeline, ProcessingModesAndSkippedStages) {
  // The left stage scores all 300 records and keeps 10, and the right stage then scores just those
  // 10.
  const StageCounts sequential = runSection("sequential", true);
  EXPECT_EQ(sequential.compared, (std::vector<KQuint64>{300, 10}));
  EXPECT_EQ(sequential.kept, 10u);
  // With a length of 10 a parallel stage may keep up to 100 candidates; the 40 below are the 20
  // filler entries of each of its two workers.
  const StageCounts parallel = runSection("parallel", true);
  EXPECT_EQ(parallel.compared, (std::vector<KQuint64>{300, 300}));
  // Random codes fail the word matcher's early checks and score 0, so
  // each worker writes only the 20 entries that fill its buffer.
  EXPECT_EQ(parallel.kept, 40u);
  // Without a right-eye template the second stage has nothing to compare, and the plain length of
  // 10 applies instead of ten times that.
  const StageCounts oneEye = runSection("parallel", false);
  EXPECT_EQ(oneEye.compared, (std::vector<KQuint64>{300, 0}));
  EXPECT_EQ(oneEye.kept, 10u);
  // The skipped left stage passes on no selection, so the right stage must score the whole gallery
  // instead of an empty set.
  const StageCounts skipped = runSection("skipLeft", true);
  EXPECT_EQ(skipped.compared, (std::vector<KQuint64>{0, 300}));
  EXPECT_EQ(skipped.kept, 10u);
}

// A person list restricts the search to its records; miss analysis adds
// one tab-indented line per stage inside the analysis element.
TEST(CommonPipeline, PersonListAndMissAnalysis) {
  MatcherConfiguration configuration(2, 5, 100);
  TemplateMatcherMultipass matcher;
  matcher.init(nullptr, "irisGallery", 0, false);
  matcher.addMatchingPipeline("iris");
  const PlantedGallery planted = fillGallery(matcher, 60, 1);
  const std::unique_ptr<IdRecordImp> probe = irisRecord(999999, planted.probes[0]);
  ProbeDescriptor descriptor;
  // The list leaves out the planted mate, person 0, so a search that ignored it would show at
  // once. With three persons and a length of 5, nobody is cut off by the result length.
  descriptor.personIds = {11, 17, 23};
  descriptor.missAnalysis = true;
  descriptor.missAnalysisPersonId = 17;
  ResultTreeList results;
  // Runs on slot 1, so the candidates have to be read from container 1 below.
  matcher.identifyTransaction(probe.get(), 1, results, &descriptor);
  std::vector<KQuint64> found;
  for (IdentityResult* result : matcher.getUniqueMetadataContainer()->getResultContainer(1).results()) {
    found.push_back(result->identityMetadata()->key().personId());
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<KQuint64>{11, 17, 23}));
  for (unsigned i = 0; i < results.size(); ++i)
    EXPECT_TRUE(std::count(found.begin(), found.end(), results[i].personId()));
  const std::string& text = results.missAnalysisResult();
  EXPECT_EQ(
      text.rfind("<missAnalysisResult personId = \"17\">\n\t<stage modality = \"iris\" instance = \"irisLeft\"", 0), 0u)
      << text;
  EXPECT_NE(text.find("localGallerySize = \"3\""), std::string::npos) << text;
  // The closing tag with its line break is exactly 22 characters long.
  EXPECT_EQ(text.substr(text.size() - 22), "</missAnalysisResult>\n");
}

// Verification keeps the best pair per stage, the later gallery sample on a
// tie, and gives no score for a stage the records have no templates of.
TEST(MultipassMatcher, VerifyKeepsTheLaterOfEqualSamples) {
  MatcherConfiguration configuration(2, 5, 100);
  TemplateMatcherMultipass matcher;
  // Set up for verification alone: no storage is named and there is no result container, yet
  // verify works because both records are passed to it.
  matcher.init(nullptr, nullptr, 0, true);
  EXPECT_EQ(matcher.getUniqueMetadataContainer(), nullptr);
  matcher.addMatchingPipeline("iris");
  std::mt19937_64 random(3);
  const Bytes code = gallerytest::randomIrisCode(random);
  const std::unique_ptr<IdRecordImp> probe = irisRecord(1, code);
  IdRecordImp gallery;
  gallery.setIdRecordKey(IdRecordKey(2, 3));
  addIrisBlock(gallery, irisLeft, code, KQuint128(0, 5));
  // The same code as the sample before it, so both score equally against the probe, and only the
  // rule for ties can decide between ids 5 and 9.
  addIrisBlock(gallery, irisLeft, code, KQuint128(0, 9));
  const ResultIdRecord result = matcher.verify(probe.get(), &gallery, nullptr);
  EXPECT_EQ(result.personId(), 2u);
  EXPECT_EQ(result.transactionId(), 3u);
  ASSERT_EQ(result.bioRecords().size(), 1u);
  const auto& templates = result.bioRecords().begin()->second.templates();
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates.begin()->first, KQuint128(0, 9));
  // Has no eye in common with the probe. The result still names the gallery person, but holds no
  // biometric record, which tells this case apart from a poor score.
  IdRecordImp right;
  right.setIdRecordKey(IdRecordKey(4, 5));
  addIrisBlock(right, irisRight, code, KQuint128(0, 1));
  const ResultIdRecord none = matcher.verify(probe.get(), &right, nullptr);
  EXPECT_EQ(none.personId(), 4u);
  EXPECT_TRUE(none.bioRecords().empty());
}

// Records what reaches the log channel while it lives.
class LogCapture : public kqntc::Device {
 public:
  LogCapture() { kqntc::log.setDevice(this); }
  // Detaches the log instead of putting back an earlier device, so captures must not be nested:
  // the end of the inner one would silence the outer one.
  ~LogCapture() override { kqntc::log.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override {
    std::string text = textA;
    // Removes one closing zero character from the message. The line break before it stays, and the
    // log test checks for it.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    lines.push_back(text);
  }
  std::vector<std::string> lines;
};

// Above debug level 3 verification logs each compared pair of samples, the
// ids as 32 hex digits with the high half first.
TEST(MultipassMatcher, VerifyLogsEachPairsScoreAboveLevelThree) {
  MatcherConfiguration configuration(2, 5, 100);
  TemplateMatcherMultipass matcher;
  matcher.init(nullptr, nullptr, 0, true);
  matcher.addMatchingPipeline("iris");
  std::mt19937_64 random(5);
  const Bytes code = gallerytest::randomIrisCode(random);
  const std::unique_ptr<IdRecordImp> probe = irisRecord(1, code);
  IdRecordImp gallery;
  gallery.setIdRecordKey(IdRecordKey(2, 3));
  addIrisBlock(gallery, irisLeft, code, KQuint128(0xA, 0x1F));
  // Fills the low half with ones while the high half is 0, so swapped halves or missing zero
  // padding would be visible in the logged id.
  addIrisBlock(gallery, irisLeft, gallerytest::randomIrisCode(random), KQuint128(0, 0xFFFFFFFFFFFFFFFFull));
  // Each call has its own capture, so the lines of one level cannot mix with those of another. The
  // earlier debug level is put back before the lines are filtered.
  auto scoreLines = [&](KQuint32 levelA) {
    LogCapture capture;
    const KQuint32 previous = kqutl::CorvanaInformation::debugLevelS;
    kqutl::CorvanaInformation::debugLevelS = levelA;
    matcher.verify(probe.get(), &gallery, nullptr);
    kqutl::CorvanaInformation::debugLevelS = previous;
    std::vector<std::string> scores;
    for (const std::string& line : capture.lines) {
      if (line.rfind("   - score", 0) == 0) scores.push_back(line);
    }
    return scores;
  };
  EXPECT_TRUE(scoreLines(3).empty());
  std::vector<std::string> lines = scoreLines(4);
  ASSERT_EQ(lines.size(), 2u);
  // The order in which pairs are logged is not assumed. Sorting puts the unrelated sample first,
  // because its id has a 0 at the digit where the other one has an a.
  std::sort(lines.begin(), lines.end());
  // The probe is person 1, and irisRecord gives it sample id 2.
  const std::string probeId = "00000000000000000000000000000002";
  const std::vector<std::string> prefixes = {
      "   - score     : (" + probeId + "/0000000000000000ffffffffffffffff) :",
      "   - score     : (" + probeId + "/000000000000000a000000000000001f) :"};
  std::vector<float> scores;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Must stop the test on a mismatch, as the number is parsed from the text right after this
    // prefix.
    ASSERT_EQ(lines[i].rfind(prefixes[i], 0), 0u) << lines[i];
    ASSERT_EQ(lines[i].back(), '\n') << lines[i];
    scores.push_back(std::stof(lines[i].substr(prefixes[i].size())));
  }
  // The identical code scores better than the unrelated one.
  EXPECT_LT(scores[0], scores[1]) << lines[0] << lines[1];
}

// Tries both zero and a negative count, which must not turn into a huge number on conversion. The
// refusal comes when the pipeline is added, before any search could wait for workers that do not
// exist.
TEST(MultipassMatcher, RefusesAStageWithoutMatchingThreads) {
  for (int threads : {0, -3}) {
    MatcherConfiguration configuration(threads, 5, 10);
    TemplateMatcherMultipass matcher;
    matcher.init(nullptr, "irisGallery", 0, false);
    EXPECT_EQ(thrown([&] { matcher.addMatchingPipeline("iris"); })
                  .rfind("Stage 0 " + Types::bioTriple2Text({iris, irisLeft, cldIrisHalvekSdk}) +
                             ": nThreads must be 1 to 1024",
                         0),
              0u)
        << threads;
  }
}

namespace {

// A gallery of two-eye records around one probe: the mate is close on both
// eyes, a few relatives closer than the rest at distinct distances.
struct TwoEyeGallery {
  std::unique_ptr<IdRecordImp> probe;
  KQuint64 mate = 0;
};

TwoEyeGallery fillTwoEyeGallery(TemplateMatcherMultipass& matcherA, unsigned sizeA) {
  std::mt19937_64 random(20261218);
  const Bytes left = gallerytest::randomIrisCode(random);
  const Bytes right = gallerytest::randomIrisCode(random);
  TwoEyeGallery planted;
  planted.mate = sizeA / 3;
  for (unsigned g = 0; g < sizeA; ++g) {
    // For 3000 records the mate is person 1000 at 60 flipped bits. Persons 5, 102, 199 and so on
    // follow at 150, 153, 156, up to 240, and all others start at 400. The right eye uses the same
    // distance plus 20, so both eyes rank these persons alike.
    const int distance = g == planted.mate ? 60 : g % 97 == 5 ? 150 + static_cast<int>(g / 97) * 3
                                                             : 400 + static_cast<int>(random() % 180);
    auto record = irisRecord(g, flipValidBits(left, random, distance));
    addIrisBlock(*record, irisRight, flipValidBits(right, random, distance + 20), KQuint128(1, g));
    matcherA.addIdRecord(record.get(), nullptr, false);
  }
  planted.probe = irisRecord(999999, left);
  addIrisBlock(*planted.probe, irisRight, right, KQuint128(1, 999999));
  return planted;
}

// A result list as (person id, score), best first, ties by person id.
std::vector<std::pair<KQuint64, float>> candidateList(const ResultTreeList& resultsA) {
  std::vector<std::pair<KQuint64, float>> list;
  for (unsigned i = 0; i < resultsA.size(); ++i) list.emplace_back(resultsA[i].personId(), resultsA[i].getScore());
  // Breaking ties by person id makes the order complete, so two lists can be compared directly
  // even where scores are equal.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return list;
}

}  // namespace

// The records' selection state is shared by the probe slots: whatever slot
// identified before, the same probe gives the same candidates on every slot,
// for one stage, for a second stage that scores only what the first kept,
// and for a person list.
TEST(MultipassMatcher, SameCandidatesOnEverySlotInAnyOrder) {
  const std::string sections = "<c><multipass id=\"left\"><common processing=\"sequential\"/>" +
                               twoEyeStage(irisLeft, 20) + "</multipass>" +
                               twoEyeSection("both", "sequential", 30) + "</c>";
  MatcherConfiguration configuration(sections, {irisLeft, irisRight}, 3000);
  // Rising and falling order, then one that returns to slots already used, including slot 3 twice
  // in a row.
  const std::vector<std::vector<unsigned>> orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 2, 1, 3, 3, 0, 1}};
  struct Case {
    const char* section;
    std::vector<KQuint64> persons;
    std::size_t length;
  };
  // The third number is the expected list length: 20 from the single stage, 10 from the right
  // stage after 30 were kept by the left, and 6 for the person list, which is shorter than the
  // stage's 20. The list names the mate and the five closest relatives.
  for (const Case& c : {Case{"left", {}, 20}, Case{"both", {}, 10}, Case{"left", {1000, 5, 102, 199, 296, 393}, 6}}) {
    // One matcher serves all the orders of a case, so whatever earlier searches leave in the
    // shared state is still there for the later ones.
    TemplateMatcherMultipass matcher;
    matcher.init(nullptr, "irisGallery", 0, false);
    matcher.addMatchingPipeline(c.section);
    const TwoEyeGallery planted = fillTwoEyeGallery(matcher, 3000);
    ProbeDescriptor descriptor;
    descriptor.personIds = c.persons;
    ProbeDescriptor* withList = c.persons.empty() ? nullptr : &descriptor;
    std::vector<std::pair<KQuint64, float>> first;
    for (const std::vector<unsigned>& order : orders) {
      for (unsigned slot : order) {
        ResultTreeList results;
        matcher.identifyTransaction(planted.probe.get(), slot, results, withList);
        const auto list = candidateList(results);
        // The very first search sets the reference, which is checked once for length and mate;
        // each search is then compared with it.
        if (first.empty()) {
          first = list;
          ASSERT_EQ(first.size(), c.length) << c.section;
          EXPECT_EQ(first[0].first, planted.mate) << c.section;
          for (const auto& [person, score] : first) {
            if (!c.persons.empty()) {
              EXPECT_EQ(std::count(c.persons.begin(), c.persons.end(), person), 1) << person;
            }
          }
        }
        EXPECT_EQ(list, first) << c.section << " slot " << slot;
        EXPECT_EQ(matcher.getUniqueMetadataContainer()->getResultContainer(slot).results().size(), first.size())
            << c.section << " slot " << slot;
      }
    }
  }
}

namespace {

// Two-eye records around one probe, plus one record with only a right-eye
// template close to the probe's right eye: the left stage never scores it.
struct RightOnlyGallery {
  // Both probes have the same left-eye code. This one lacks the right eye, so a search with it
  // cannot score the right-only record.
  std::unique_ptr<IdRecordImp> leftProbe;
  std::unique_ptr<IdRecordImp> bothProbe;
};
// Lies outside the person ids 0 to 199 of the two-eye records, so the keys cannot clash.
constexpr KQuint64 rightOnlyC = 7000;
constexpr KQuint64 mateC = 50;

// Enters the record with query attributes that hold its transaction id.
void addQueryable(TemplateMatcherMultipass& matcherA, const IdRecordImp& recordA) {
  QueryLanguage attributes;
  const std::vector<KQuint32> values(QueryLanguage::attributeSize(), 0);
  attributes.setAttributes(recordA.idRecordKey().transactionId(), values.data());
  matcherA.addIdRecord(&recordA, &attributes, false);
}

RightOnlyGallery fillRightOnlyGallery(TemplateMatcherMultipass& matcherA) {
  std::mt19937_64 random(20261219);
  const Bytes left = gallerytest::randomIrisCode(random);
  const Bytes right = gallerytest::randomIrisCode(random);
  for (KQuint64 g = 0; g < 200; ++g) {
    const int distance = g == mateC ? 60 : 400 + static_cast<int>(random() % 180);
    auto record = irisRecord(g, flipValidBits(left, random, distance));
    addIrisBlock(*record, irisRight, flipValidBits(right, random, distance + 20), KQuint128(1, g));
    addQueryable(matcherA, *record);
  }
  auto rightOnly = std::make_unique<IdRecordImp>();
  rightOnly->setIdRecordKey(IdRecordKey(rightOnlyC, rightOnlyC + 1000000));
  // At 90 flipped bits it is almost as close as the mate's right eye at 80, while the others start
  // at 420. If the right stage ever scored this record, it would rank near the top and be noticed.
  addIrisBlock(*rightOnly, irisRight, flipValidBits(right, random, 90), KQuint128(1, rightOnlyC));
  addQueryable(matcherA, *rightOnly);
  RightOnlyGallery planted;
  planted.leftProbe = irisRecord(999999, left);
  planted.bothProbe = irisRecord(999999, left);
  addIrisBlock(*planted.bothProbe, irisRight, right, KQuint128(1, 999999));
  return planted;
}

// A search restriction: a person list, a query on transaction ids, or none.
struct Restriction {
  std::vector<KQuint64> persons;
  std::vector<KQuint64> queryPersons;
  std::unique_ptr<ProbeDescriptor> descriptor() const {
    // No restriction means no descriptor at all, not an empty one.
    if (persons.empty() && queryPersons.empty()) return nullptr;
    auto made = std::make_unique<ProbeDescriptor>();
    made->personIds = persons;
    if (!queryPersons.empty()) {
      std::vector<KQuint32> query;
      for (KQuint64 person : queryPersons) {
        // One group per person that asks for an equal transaction id. Person 50 is looked up as
        // 1000050, using the offset that irisRecord and the right-only record put into their keys.
        query.insert(query.end(), {3, 0, QueryLanguage::equalC, static_cast<KQuint32>(person + 1000000)});
      }
      // Closes the query; setQuery gets just a pointer and finds the end by this 0.
      query.push_back(0);
      made->setQuery(query.data());
    }
    return made;
  }
};

std::vector<std::pair<KQuint64, float>> identifyWith(TemplateMatcherMultipass& matcherA, const IdRecordImp& probeA,
                                                     unsigned slotA, const Restriction& restrictionA) {
  const std::unique_ptr<ProbeDescriptor> descriptor = restrictionA.descriptor();
  ResultTreeList results;
  matcherA.identifyTransaction(&probeA, slotA, results, descriptor.get());
  return candidateList(results);
}

}  // namespace

// A restricted left-eye search leaves the right-only record it listed
// unscored; a later two-eye search, on the same slot or another, finds what
// it finds on a fresh matcher: the right-only record is neither carried
// over into another list nor into a plain search, whose right stage only
// scores what the left stage kept.
TEST(CommonPipeline, NoSelectionCarriesOverToTheNextIdentification) {
  const std::string sections = "<c>" + twoEyeSection("both", "sequential", 20) + "</c>";
  MatcherConfiguration configuration(sections, {irisLeft, irisRight}, 300);
  // Names the right-only record on purpose, so the first search selects it but cannot score it.
  // listB shares just the mate with this list, so a selection left over from the first search
  // would add persons to the second.
  const Restriction listA{{mateC, rightOnlyC, 3}, {}};
  const Restriction listB{{mateC, 4}, {}};
  const Restriction none{};
  const Restriction query{{}, {mateC, rightOnlyC}};
  struct Case {
    const char* name;
    const Restriction& first;
    const Restriction& second;
  };
  const Case cases[] = {{"list then list", listA, listB},
                        {"list then none", listA, none},
                        {"query then list", query, listB},
                        {"query then none", query, none}};
  // Covers the same slot twice, a higher slot after a lower one, and a lower slot after a higher
  // one.
  const std::vector<std::pair<unsigned, unsigned>> slotPairs = {{0, 0}, {0, 1}, {2, 0}};
  for (const Case& c : cases) {
    TemplateMatcherMultipass fresh;
    fresh.init(nullptr, "irisGallery", 0, false);
    fresh.addMatchingPipeline("both");
    const RightOnlyGallery freshGallery = fillRightOnlyGallery(fresh);
    // The reference comes from a matcher that has not searched before, so nothing can have been
    // carried over into it.
    const auto expected = identifyWith(fresh, *freshGallery.bothProbe, 0, c.second);
    ASSERT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(expected[0].first, mateC) << c.name;
    for (const auto& [person, score] : expected) EXPECT_NE(person, rightOnlyC) << c.name;
    for (const auto& [firstSlot, secondSlot] : slotPairs) {
      TemplateMatcherMultipass matcher;
      matcher.init(nullptr, "irisGallery", 0, false);
      matcher.addMatchingPipeline("both");
      const RightOnlyGallery planted = fillRightOnlyGallery(matcher);
      // Leaves the state that the second search must not see; the check that follows makes sure
      // this first search really found something.
      const auto first = identifyWith(matcher, *planted.leftProbe, firstSlot, c.first);
      ASSERT_FALSE(first.empty()) << c.name;
      EXPECT_EQ(identifyWith(matcher, *planted.bothProbe, secondSlot, c.second), expected)
          << c.name << " on slot " << firstSlot << " then " << secondSlot;
    }
  }
}
