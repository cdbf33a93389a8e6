// The station's face search through the flat C interface with the shipped
// configuration: MEDS records from the shipped template section, the first
// photo of each subject enrolled in the "face" storage beside filler records
// (photos of the subjects no probe is of, mirrored, cropped and shifted),
// every other frontal photo a probe identified with the shipped "face"
// pipeline. The mate must come first for most probes, and every candidate's
// score must be the verifier's for the same pair.
#include "MedsFaceSearch.h"

#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace facesearchroad {
namespace {

using namespace facesearch;

// Fillers made here (a creator's gallery template each): more records than
// the lfa stage passes on, so its cut is part of the search. The gallery of
// the speed figures holds 10,000 (bench_face_search).
constexpr unsigned fillersC = 200;
// Rank 1 of the pipeline on this gallery: 34 of the 59 probes when written
// (34 also with 10,000 fillers).
constexpr unsigned leastRankOneC = 34;

TEST(FaceSearchRoad, ShippedFacePipelineRanksMatesFirstWithTheVerifiersScores) {
  SKIP_WITHOUT_SAMPLE_DATA(platform::testsupport::sampleData("face/meds_ii/images.csv"));
  const platform::testsupport::TempDir client;
  platform::testsupport::installShippedConfiguration(client.path());
  ASSERT_TRUE(cvbSetGlobalConfigurationPath(client.path().c_str()));
  ASSERT_TRUE(cvbSetQueryLanguageSize(8));
  SearchSet set = medsSearchSet();
  ASSERT_EQ(set.enrolled.size(), 50u) << "a subject's first photo made no record";
  ASSERT_EQ(set.probes.size(), 59u);
  std::vector<CvbIdRecordHandle> fillers = fillerRecords(set.fillerPhotos, fillersC, 2);
  ASSERT_EQ(fillers.size(), fillersC);

  std::map<uint64_t, CvbIdRecordHandle> gallery = set.enrolled;
  for (std::size_t i = 0; i < fillers.size(); ++i) {
    uint64_t person = 0;
    ASSERT_TRUE(cvbIdRecordGetPersonId(fillers[i], &person));
    gallery[person] = fillers[i];
  }
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "face", client.path("gallery").c_str(), 0)) << lastErrorOf(matcher);
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, "face")) << lastErrorOf(matcher);
  for (const auto& [person, record] : gallery) ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr));
  CvbVerifierHandle verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "face")) << lastErrorOf(verifier);

  CvbResultListHandle results = cvbCreateResultList();
  CvbResultListHandle verified = cvbCreateResultList();
  unsigned rankOne = 0, differing = 0, candidates = 0;
  for (const Probe& probe : set.probes) {
    ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, probe.record, nullptr, results, 0)) << lastErrorOf(matcher);
    int count = 0;
    ASSERT_TRUE(cvbResultListNumberResults(results, &count));
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
      uint64_t person = 0, transaction = 0;
      float score = 0, expected = 0;
      ASSERT_TRUE(cvbResultListGetIds(results, unsigned(i), &person, &transaction));
      ASSERT_TRUE(cvbResultListGetScore(results, unsigned(i), 0, &score));
      if (i == 0 && person == probe.mate) ++rankOne;
      ASSERT_EQ(gallery.count(person), 1u) << "candidate " << person << " is not enrolled";
      ASSERT_TRUE(cvbVerifierVerify(verifier, probe.record, gallery[person], verified)) << lastErrorOf(verifier);
      ASSERT_TRUE(cvbResultListGetScore(verified, 0, 0, &expected));
      ++candidates;
      if (std::memcmp(&score, &expected, sizeof score) != 0 && ++differing <= 5)
        ADD_FAILURE() << "probe of " << probe.mate << " against " << person << ": identification " << score
                      << ", verifier " << expected;
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GE(rankOne, leastRankOneC);
  std::printf("face pipeline: rank 1 for %u of %zu probes against %zu records (%u fillers); %u of %u candidate "
              "scores differ from the verifier's\n",
              rankOne, set.probes.size(), gallery.size(), fillersC, differing, candidates);
  cvbDestroyResultList(&verified);
  cvbDestroyResultList(&results);
  cvbDestroyVerifier(&verifier);
  cvbDestroyTemplateMatcher(&matcher);
  destroyAll(set, fillers);
}

}  // namespace
}  // namespace facesearchroad
