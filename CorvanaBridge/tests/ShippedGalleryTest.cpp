// The galleries of the shipped configuration through the C interface: every
// shipped pipeline searches only the records the gallery holds after single
// and whole deletes, and later calls work; a SID longer than the gallery's
// field is refused; a matcher has one pipeline, and a refused pipeline (one
// of a modality the storage does not keep among them) changes nothing.
#include "ShippedGallery.h"

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
