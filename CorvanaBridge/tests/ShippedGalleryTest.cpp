// The galleries of the shipped configuration through the C interface: every
// shipped pipeline searches only the records the gallery holds after single
// and whole deletes, and later calls work; a SID longer than the gallery's
// field is refused; a matcher has one pipeline, and a refused pipeline (one
// of a modality the storage does not keep among them) changes nothing; a
// reopen takes a record whose stored entry is damaged out of the gallery and
// says which; the record past the shipped reserve is refused.
#include "ShippedGallery.h"

#include <gtest/gtest.h>

#include "CorvanaBridgeConstants.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bridgetest::lastError;
using shippedgallery::candidatePersons;
using shippedgallery::Kind;
using shippedgallery::recordCount;

struct Pipeline {
  const char* name;
  Kind kind;
};

void PrintTo(const Pipeline& pipelineA, std::ostream* outA) { *outA << pipelineA.name; }

const Pipeline shippedPipelinesC[] = {{"face", Kind::face},          {"sta", Kind::face},
                                      {"lfa", Kind::face},           {"rqm", Kind::fingerprint},
                                      {"rqf", Kind::fingerprint},    {"rqf360", Kind::fingerprint},
                                      {"rqfi", Kind::fingerprint},   {"iris", Kind::iris}};

class ShippedPipelineDeleteTest : public ::testing::TestWithParam<Pipeline> {
 protected:
  void SetUp() override {
    const shippedgallery::fs::path samples = shippedgallery::samplesOf(GetParam().kind);
    if (!samples.empty()) {
      SKIP_WITHOUT_SAMPLE_DATA(samples);
    }
    client = std::make_unique<shippedgallery::ShippedClient>();
    for (unsigned i = 0; i < 4; ++i) records.push_back(client->record(GetParam().kind, i, i + 1));
    probe = client->record(GetParam().kind, 0, 900, true);
    matcher = open(0);
  }
  void TearDown() override {
    cvbDestroyTemplateMatcher(&matcher);
    for (CvbIdRecordHandle& record : records) cvbDestroyIdRecord(&record);
    cvbDestroyIdRecord(&probe);
  }

  CvbTemplateMatcherHandle open(uint8_t recoverA) {
    CvbTemplateMatcherHandle made = cvbCreateTemplateMatcher();
    EXPECT_TRUE(cvbTemplateMatcherInit(made, shippedgallery::storageOf(GetParam().kind), client->folder().c_str(),
                                       recoverA))
        << lastError(made).second;
    EXPECT_TRUE(cvbTemplateMatcherAddMatchingPipeline(made, GetParam().name)) << lastError(made).second;
    return made;
  }
  void add(unsigned indexA) {
    ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, records[indexA], nullptr)) << lastError(matcher).second;
  }
  // Candidates must be enrolled persons; the probe's mate (person 1) comes first when enrolled.
  void expectSearchOf(const std::vector<uint64_t>& enrolledA) {
    ASSERT_EQ(recordCount(matcher), enrolledA.size());
    const std::vector<uint64_t> found = candidatePersons(matcher, probe);
    for (uint64_t person : found) {
      EXPECT_NE(std::find(enrolledA.begin(), enrolledA.end(), person), enrolledA.end())
          << "candidate " << person << " is not enrolled";
    }
    if (std::find(enrolledA.begin(), enrolledA.end(), 1u) != enrolledA.end()) {
      ASSERT_FALSE(found.empty());
      EXPECT_EQ(found.front(), 1u);
    }
  }

  std::unique_ptr<shippedgallery::ShippedClient> client;
  std::vector<CvbIdRecordHandle> records;
  CvbIdRecordHandle probe = nullptr;
  CvbTemplateMatcherHandle matcher = nullptr;
};

// Delete-all, then identify, add and identify again; a single delete, then
// identify; a reopen with recovery holds what the gallery held.
TEST_P(ShippedPipelineDeleteTest, SearchesOnlyWhatTheGalleryHoldsAfterDeletes) {
  for (unsigned i = 0; i < 3; ++i) add(i);
  expectSearchOf({1, 2, 3});

  ASSERT_TRUE(cvbTemplateMatcherDeleteAllIdRecords(matcher)) << lastError(matcher).second;
  expectSearchOf({});
  expectSearchOf({});

  add(1);
  add(0);
  add(3);
  expectSearchOf({2, 1, 4});
  ASSERT_TRUE(cvbTemplateMatcherDeleteIdRecord(matcher, 1)) << lastError(matcher).second;
  expectSearchOf({2, 4});
  add(0);
  expectSearchOf({2, 4, 1});

  cvbDestroyTemplateMatcher(&matcher);
  matcher = open(1);
  expectSearchOf({2, 4, 1});
  ASSERT_TRUE(cvbTemplateMatcherDeleteAllIdRecords(matcher)) << lastError(matcher).second;
  cvbDestroyTemplateMatcher(&matcher);
  matcher = open(1);
  expectSearchOf({});
  add(2);
  expectSearchOf({3});
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPipelineDeleteTest, ::testing::ValuesIn(shippedPipelinesC),
                         [](const auto& infoA) { return std::string(infoA.param.name); });

// A matcher on a shipped storage of the client (the configuration is read
// once per process), in a folder of the storage's name, with records 0 to
// recordsA - 1 of its kind enrolled.
class ShippedMatcher {
 public:
  ShippedMatcher(shippedgallery::ShippedClient& clientA, Kind kindA, unsigned recordsA = 3)
      : client(clientA), kind(kindA), folder(clientA.folder(shippedgallery::storageOf(kindA))) {
    matcher = cvbCreateTemplateMatcher();
    EXPECT_TRUE(cvbTemplateMatcherInit(matcher, shippedgallery::storageOf(kindA), folder.c_str(), 0))
        << lastError(matcher).second;
    for (unsigned i = 0; i < recordsA; ++i) {
      CvbIdRecordHandle record = client.record(kindA, i, i + 1);
      EXPECT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
      cvbDestroyIdRecord(&record);
    }
  }
  ~ShippedMatcher() { cvbDestroyTemplateMatcher(&matcher); }
  ShippedMatcher(const ShippedMatcher&) = delete;
  ShippedMatcher& operator=(const ShippedMatcher&) = delete;

  void reopen() {
    cvbDestroyTemplateMatcher(&matcher);
    matcher = cvbCreateTemplateMatcher();
    EXPECT_TRUE(cvbTemplateMatcherInit(matcher, shippedgallery::storageOf(kind), folder.c_str(), 1))
        << lastError(matcher).second;
  }

  shippedgallery::ShippedClient& client;
  Kind kind;
  std::string folder;
  CvbTemplateMatcherHandle matcher = nullptr;
};

// The candidates of an identification (person and first score), best first.
std::vector<bridgetest::Candidate> candidates(CvbTemplateMatcherHandle matcherA, CvbIdRecordHandle probeA) {
  CvbResultListHandle results = cvbCreateResultList();
  EXPECT_TRUE(cvbTemplateMatcherIdentify(matcherA, probeA, nullptr, results, 0)) << lastError(matcherA).second;
  std::vector<bridgetest::Candidate> found = bridgetest::candidatesOf(results);
  cvbDestroyResultList(&results);
  return found;
}

// The shipped SID field holds 64 bytes: 64 are kept whole through a reopen;
// 65 and 200 are refused at Add and AddMerge, naming the limit, and nothing
// is added.
TEST(ShippedGallerySid, ALongerSidThanTheFieldIsRefusedAtAdd) {
  shippedgallery::ShippedClient client;
  ShippedMatcher gallery(client, Kind::iris, 0);
  int field = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetSIDSize(gallery.matcher, &field));
  ASSERT_EQ(field, 64);
  const std::string whole(64, 'w');
  CvbIdRecordHandle kept = gallery.client.record(Kind::iris, 0, 1);
  ASSERT_TRUE(cvbIdRecordSetSID(kept, whole.data(), int(whole.size())));
  ASSERT_TRUE(cvbTemplateMatcherAdd(gallery.matcher, kept, nullptr)) << lastError(gallery.matcher).second;
  cvbDestroyIdRecord(&kept);

  for (const std::size_t length : {65u, 200u}) {
    const std::string sid(length, 's');
    CvbIdRecordHandle record = gallery.client.record(Kind::iris, 1, 2);
    ASSERT_TRUE(cvbIdRecordSetSID(record, sid.data(), int(sid.size())));
    for (const bool merge : {false, true}) {
      EXPECT_FALSE(merge ? cvbTemplateMatcherAddMerge(gallery.matcher, record, nullptr)
                         : cvbTemplateMatcherAdd(gallery.matcher, record, nullptr));
      const auto [code, text] = lastError(gallery.matcher);
      EXPECT_EQ(code, 1) << text;
      EXPECT_NE(text.find("SID of " + std::to_string(length) + " bytes; the gallery keeps at most 64"),
                std::string::npos)
          << text;
    }
    cvbDestroyIdRecord(&record);
    EXPECT_EQ(recordCount(gallery.matcher), 1u);
  }

  gallery.reopen();
  ASSERT_EQ(recordCount(gallery.matcher), 1u);
  uint64_t transaction = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetTransactionIDFromSID(gallery.matcher, whole.data(), int(whole.size()), &transaction))
      << lastError(gallery.matcher).second;
  EXPECT_EQ(transaction, 1u);
  char buffer[64] = {};
  int size = int(sizeof buffer);
  ASSERT_TRUE(cvbTemplateMatcherGetSIDFromTransactionID(gallery.matcher, 1, buffer, &size));
  EXPECT_EQ(std::string(buffer, std::size_t(size)), whole);
}

// Each storage refuses the shipped pipelines of the other modalities, naming
// both; the matcher keeps the pipeline it had (none or the storage's own).
TEST(ShippedGalleryPipeline, APipelineOfAModalityTheStorageDoesNotKeepIsRefused) {
  struct Case {
    Kind kind;
    const char* own;
    std::vector<const char*> refused;
    const char* kept;
  };
  const Case cases[] = {{Kind::face, "sta", {"rqfi", "rqm", "iris"}, "face"},
                        {Kind::fingerprint, "rqm", {"face", "sta", "lfa", "iris"}, "fingerprint"},
                        {Kind::iris, "iris", {"face", "rqf"}, "iris"}};
  shippedgallery::ShippedClient client;
  for (const Case& test : cases) {
    ShippedMatcher gallery(client, test.kind, 0);
    for (const bool withOwn : {false, true}) {
      if (withOwn) {
        ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, test.own));
      }
      for (const char* pipeline : test.refused) {
        EXPECT_FALSE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, pipeline)) << pipeline;
        const auto [code, text] = lastError(gallery.matcher);
        EXPECT_EQ(code, 1) << text;
        EXPECT_EQ(text.rfind(std::string("Pipeline '") + pipeline + "' compares ", 0), 0u) << text;
        EXPECT_NE(text.find(std::string("; storage '") + shippedgallery::storageOf(test.kind) + "' keeps " +
                            test.kept + " templates"),
                  std::string::npos)
            << text;
        CvbTemplateMatcherConfigurationHandle config = nullptr;
        ASSERT_TRUE(cvbTemplateMatcherGetConfiguration(gallery.matcher, &config));
        unsigned passes = 99;
        ASSERT_TRUE(cvbTemplateMatcherConfigurationGetNumberOfPasses(config, &passes));
        EXPECT_EQ(passes != 0, withOwn) << pipeline << " after " << (withOwn ? test.own : "no pipeline");
        cvbDestroyCvbTemplateMatcherConfigurationHandle(&config);
      }
    }
  }
}

// One pipeline at a time: "sta" after "face" replaces it (the scores are the
// sta verifier's), and refused calls after it (an unknown name, a null name,
// a fingerprint pipeline) leave the sta scores as they were.
TEST(ShippedGalleryPipeline, ASecondPipelineReplacesTheFirstAndARefusedOneChangesNothing) {
  SKIP_WITHOUT_SAMPLE_DATA(shippedgallery::samplesOf(Kind::face));
  shippedgallery::ShippedClient client;
  ShippedMatcher gallery(client, Kind::face);
  CvbIdRecordHandle probe = gallery.client.record(Kind::face, 0, 900, true);
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, "face")) << lastError(gallery.matcher).second;
  const std::vector<bridgetest::Candidate> face = candidates(gallery.matcher, probe);
  ASSERT_FALSE(face.empty());
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, "sta")) << lastError(gallery.matcher).second;
  const std::vector<bridgetest::Candidate> sta = candidates(gallery.matcher, probe);
  ASSERT_FALSE(sta.empty());
  EXPECT_NE(face.front().score, sta.front().score);

  CvbVerifierHandle verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "sta")) << lastError(verifier).second;
  CvbResultListHandle verified = cvbCreateResultList();
  for (const bridgetest::Candidate& candidate : sta) {
    CvbIdRecordHandle stored = nullptr;
    ASSERT_TRUE(cvbTemplateMatcherGetIdRecord(gallery.matcher, &stored, candidate.person));
    ASSERT_TRUE(cvbVerifierVerify(verifier, probe, stored, verified)) << lastError(verifier).second;
    float expected = 0;
    ASSERT_TRUE(cvbResultListGetScore(verified, 0, 0, &expected));
    EXPECT_EQ(candidate.score, expected) << "person " << candidate.person;
    cvbDestroyIdRecord(&stored);
  }
  cvbDestroyResultList(&verified);
  cvbDestroyVerifier(&verifier);

  EXPECT_FALSE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, "nosuch"));
  EXPECT_EQ(lastError(gallery.matcher).first, 401) << lastError(gallery.matcher).second;
  EXPECT_EQ(candidates(gallery.matcher, probe), sta);
  EXPECT_FALSE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, nullptr));
  EXPECT_EQ(lastError(gallery.matcher).first, 1);
  EXPECT_EQ(candidates(gallery.matcher, probe), sta);
  EXPECT_FALSE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, "rqfi"));
  EXPECT_EQ(lastError(gallery.matcher).first, 1);
  EXPECT_EQ(candidates(gallery.matcher, probe), sta);
  cvbDestroyIdRecord(&probe);
}

// The gallery bytes of a face record's block.
std::string galleryPart(CvbIdRecordHandle recordA, uint64_t sampleA, int algorithmA) {
  CvbBlobHandle blob = cvbCreateBlob();
  EXPECT_TRUE(cvbIdRecordGetRawTemplateBlock(recordA, 1, 11, sampleA, algorithmA, 1, &blob))
      << lastError(recordA).second;
  const std::string bytes = bridgetest::blobBytes(blob);
  cvbDestroyBlob(&blob);
  return bytes;
}

// Changes the stored copy of partA in the gallery's data files under
// folderA: the longest run of its first bytes found there (the files keep an
// entry as it was written, and a block may be written with other trailing
// bytes than the record gives); false when no file holds its first 64.
bool damageStored(const std::string& folderA, const std::string& partA,
                  const std::function<void(std::string::iterator, std::string::iterator)>& damageA) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folderA)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.rfind("faceStore_", 0) != 0) continue;
    std::string bytes = platform::testsupport::readFile(entry.path());
    const std::size_t at = bytes.find(partA.substr(0, 64));
    if (at == std::string::npos) continue;
    std::size_t length = 64;
    while (length < partA.size() && at + length < bytes.size() && bytes[at + length] == partA[length]) ++length;
    damageA(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
    platform::testsupport::writeFile(entry.path(), bytes);
    return true;
  }
  return false;
}

// Person 2's stored entry damaged in four ways: the reopen with recovery
// succeeds, takes the record out (count, index and search agree) and says
// so in the init's text (code 0); the next reopen names nothing, and the
// record enrolled again is found.
TEST(ShippedGalleryRecovery, ARecordWhoseStoredEntryIsDamagedIsNotCountedAndIsNamed) {
  SKIP_WITHOUT_SAMPLE_DATA(shippedgallery::samplesOf(Kind::face));
  struct Damage {
    const char* name;
    int algorithm;
    std::function<void(std::string::iterator, std::string::iterator)> apply;
  };
  const Damage damages[] = {
      {"100 flipped bytes", CVB_ALGORITHM_LFA,
       [](auto fromA, auto) { std::for_each(fromA + 40, fromA + 140, [](char& c) { c = char(~c); }); }},
      {"one flipped bit", CVB_ALGORITHM_STA, [](auto fromA, auto toA) { fromA[(toA - fromA) / 2] ^= 0x10; }},
      {"lfa part zeroed", CVB_ALGORITHM_LFA, [](auto fromA, auto toA) { std::fill(fromA, toA, '\0'); }},
      {"sta part zeroed", CVB_ALGORITHM_STA, [](auto fromA, auto toA) { std::fill(fromA, toA, '\0'); }}};
  shippedgallery::ShippedClient client;
  std::vector<CvbIdRecordHandle> records;
  for (unsigned i = 0; i < 3; ++i) records.push_back(client.record(Kind::face, i, i + 1));
  ASSERT_TRUE(cvbIdRecordSetSID(records[1], "resident-2", 10));
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ShippedMatcher gallery(client, Kind::face, 0);
    for (CvbIdRecordHandle record : records)
      ASSERT_TRUE(cvbTemplateMatcherAdd(gallery.matcher, record, nullptr)) << lastError(gallery.matcher).second;
    ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, "face"));
    ASSERT_EQ(candidatePersons(gallery.matcher, records[1]).front(), 2u);
    cvbDestroyTemplateMatcher(&gallery.matcher);
    ASSERT_TRUE(damageStored(gallery.folder, galleryPart(records[1], 2, damage.algorithm), damage.apply));

    gallery.reopen();
    const auto [code, text] = lastError(gallery.matcher);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "Recovery removed 1 record from the gallery (not counted, not searched; enrol again to keep):\n"
                    "   person 2, transaction 2, SID \"resident-2\": its stored entry cannot be loaded");
    ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, "face"));
    EXPECT_EQ(recordCount(gallery.matcher), 2u);
    unsigned persons = 0;
    EXPECT_TRUE(cvbTemplateMatcherGetNumberOfPersons(gallery.matcher, &persons));
    EXPECT_EQ(persons, 2u);
    std::vector<uint64_t> listed;
    for (unsigned i = 0; i < 3; ++i) {
      uint64_t transaction = 0;
      if (cvbTemplateMatcherGetTransactionIDByIndex(gallery.matcher, i, &transaction)) listed.push_back(transaction);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<uint64_t>{1, 3}));
    const std::vector<uint64_t> found = candidatePersons(gallery.matcher, records[1]);
    EXPECT_EQ(std::count(found.begin(), found.end(), 2u), 0);

    gallery.reopen();
    EXPECT_EQ(lastError(gallery.matcher), std::make_pair(0, std::string()));
    ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(gallery.matcher, "face"));
    EXPECT_EQ(recordCount(gallery.matcher), 2u);
    ASSERT_TRUE(cvbTemplateMatcherAdd(gallery.matcher, records[1], nullptr)) << lastError(gallery.matcher).second;
    EXPECT_EQ(recordCount(gallery.matcher), 3u);
    EXPECT_EQ(candidatePersons(gallery.matcher, records[1]).front(), 2u);
  }
  for (CvbIdRecordHandle& record : records) cvbDestroyIdRecord(&record);
}

// The shipped storages reserve 10,000 templates per stage: the 10,001st iris
// record is refused before anything changes, naming the reserve; with one
// record deleted it goes in.
TEST(ShippedGalleryReserve, TheRecordPastTheShippedReserveIsRefusedAndNamesTheReserve) {
  shippedgallery::ShippedClient client;
  ShippedMatcher gallery(client, Kind::iris, 0);
  for (unsigned person = 1; person <= 10000; ++person) {
    CvbIdRecordHandle record = client.record(Kind::iris, person, person);
    ASSERT_TRUE(cvbTemplateMatcherAdd(gallery.matcher, record, nullptr))
        << "person " << person << ": " << lastError(gallery.matcher).second;
    cvbDestroyIdRecord(&record);
  }
  CvbIdRecordHandle last = client.record(Kind::iris, 10001, 10001);
  EXPECT_FALSE(cvbTemplateMatcherAdd(gallery.matcher, last, nullptr));
  const auto [code, text] = lastError(gallery.matcher);
  EXPECT_EQ(code, 200) << text;
  EXPECT_EQ(text.rfind("The gallery is full: its ", 0), 0u) << text;
  EXPECT_NE(text.find(" stage holds 10000 templates, the storage's reserve (reserveNumberOfTemplates"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("person 10001, transaction 10001 was not added."), std::string::npos) << text;
  EXPECT_EQ(recordCount(gallery.matcher), 10000u);
  ASSERT_TRUE(cvbTemplateMatcherDeleteIdRecord(gallery.matcher, 1)) << lastError(gallery.matcher).second;
  EXPECT_TRUE(cvbTemplateMatcherAdd(gallery.matcher, last, nullptr)) << lastError(gallery.matcher).second;
  EXPECT_EQ(recordCount(gallery.matcher), 10000u);
  cvbDestroyIdRecord(&last);
}

}  // namespace
