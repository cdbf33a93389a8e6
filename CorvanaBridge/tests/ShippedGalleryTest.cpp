// The galleries of the shipped configuration through the C interface: every
// shipped pipeline searches only the records the gallery holds after single
// and whole deletes, and later calls work.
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

}  // namespace
