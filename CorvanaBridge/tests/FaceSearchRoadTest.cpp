// The station's face search through the flat C interface with the shipped
// configuration: MEDS records from the shipped template section, the first
// photo of each subject enrolled in the "face" storage beside filler records
// made from photos of the subjects no probe is of (and, in the varied set,
// of other people), every other frontal photo a probe identified with the
// shipped pipelines. The mate must come first for most probes, every
// candidate's score must be the verifier's for the same pair, and the
// shipped "face" search must rank at least as many mates first as either of
// its stages alone.
#include "MedsFaceSearch.h"

#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The gallery: the enrolled subjects and the fillers, by person id.
std::map<uint64_t, CvbIdRecordHandle> galleryOf(const SearchSet& setA, const std::vector<CvbIdRecordHandle>& fillersA) {
  std::map<uint64_t, CvbIdRecordHandle> gallery = setA.enrolled;
  for (CvbIdRecordHandle filler : fillersA) {
    uint64_t person = 0;
    require(cvbIdRecordGetPersonId(filler, &person), filler, "filler person id");
    gallery[person] = filler;
  }
  return gallery;
}

// A matcher of the shipped "face" storage in its own folder of the client,
// searching with one shipped pipeline, the gallery added.
CvbTemplateMatcherHandle shippedMatcher(const platform::testsupport::TempDir& clientA, const char* pipelineA,
                                        const std::map<uint64_t, CvbIdRecordHandle>& galleryA) {
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  const std::string folder = clientA.path(std::string("gallery-") + pipelineA);
  require(cvbTemplateMatcherInit(matcher, "face", folder.c_str(), 0), matcher, "matcher");
  require(cvbTemplateMatcherAddMatchingPipeline(matcher, pipelineA), matcher, pipelineA);
  for (const auto& [person, record] : galleryA) require(cvbTemplateMatcherAdd(matcher, record, nullptr), matcher, "add");
  return matcher;
}

// Identifies every probe; counts the probes whose mate comes first and the
// candidates whose score is not the verifier's for the same pair.
struct SearchCount {
  unsigned rankOne = 0, candidates = 0, differing = 0;
};

SearchCount searchAll(CvbTemplateMatcherHandle matcherA, CvbVerifierHandle verifierA, const SearchSet& setA,
                      std::map<uint64_t, CvbIdRecordHandle>& galleryA) {
  SearchCount count;
  CvbResultListHandle results = cvbCreateResultList();
  CvbResultListHandle verified = cvbCreateResultList();
  for (const Probe& probe : setA.probes) {
    require(cvbTemplateMatcherIdentify(matcherA, probe.record, nullptr, results, 0), matcherA, "identify");
    int listed = 0;
    require(cvbResultListNumberResults(results, &listed), results, "result count");
    EXPECT_GT(listed, 0) << "no candidate for a probe of " << probe.mate;
    for (int i = 0; i < listed; ++i) {
      uint64_t person = 0, transaction = 0;
      float score = 0, expected = 0;
      require(cvbResultListGetIds(results, unsigned(i), &person, &transaction) &&
                  cvbResultListGetScore(results, unsigned(i), 0, &score),
              results, "candidate");
      if (i == 0 && person == probe.mate) ++count.rankOne;
      if (verifierA == nullptr) continue;
      EXPECT_EQ(galleryA.count(person), 1u) << "candidate " << person << " is not enrolled";
      if (galleryA.count(person) == 0) continue;
      require(cvbVerifierVerify(verifierA, probe.record, galleryA[person], verified), verifierA, "verify");
      require(cvbResultListGetScore(verified, 0, 0, &expected), verified, "verified score");
      ++count.candidates;
      if (std::memcmp(&score, &expected, sizeof score) != 0 && ++count.differing <= 5)
        ADD_FAILURE() << "probe of " << probe.mate << " against " << person << ": identification " << score
                      << ", verifier " << expected;
    }
  }
  cvbDestroyResultList(&verified);
  cvbDestroyResultList(&results);
  return count;
}

// The shipped configuration in a client folder, and the MEDS search set.
struct ShippedSearch {
  platform::testsupport::TempDir client;
  SearchSet set;

  ShippedSearch() {
    platform::testsupport::installShippedConfiguration(client.path());
    require(cvbSetGlobalConfigurationPath(client.path().c_str()) && cvbSetQueryLanguageSize(8), nullptr,
            "configuration");
    set = medsSearchSet();
  }
};

TEST(FaceSearchRoad, ShippedFacePipelineRanksMatesFirstWithTheVerifiersScores) {
  SKIP_WITHOUT_SAMPLE_DATA(platform::testsupport::sampleData("face/meds_ii/images.csv"));
  ShippedSearch search;
  SearchSet& set = search.set;
  ASSERT_EQ(set.enrolled.size(), 50u) << "a subject's first photo made no record";
  ASSERT_EQ(set.probes.size(), 59u);
  std::vector<CvbIdRecordHandle> fillers = fillerRecords(set.fillerPhotos, fillersC, 2);
  ASSERT_EQ(fillers.size(), fillersC);

  std::map<uint64_t, CvbIdRecordHandle> gallery = galleryOf(set, fillers);
  CvbTemplateMatcherHandle matcher = shippedMatcher(search.client, "face", gallery);
  CvbVerifierHandle verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "face")) << lastErrorOf(verifier);
  const SearchCount count = searchAll(matcher, verifier, set, gallery);
  EXPECT_EQ(count.differing, 0u);
  EXPECT_GE(count.rankOne, leastRankOneC);
  std::printf("face pipeline: rank 1 for %u of %zu probes against %zu records (%u fillers); %u of %u candidate "
              "scores differ from the verifier's\n",
              count.rankOne, set.probes.size(), gallery.size(), fillersC, count.differing, count.candidates);
  cvbDestroyVerifier(&verifier);
  cvbDestroyTemplateMatcher(&matcher);
  destroyAll(set, fillers);
}

// Varied fillers: other people's portraits besides the subjects' photos,
// mirrored, turned, scaled, relit and JPEG-compressed. 200 of them run in
// about a minute; lfa alone then ranks 35 mates first, sta alone 34, and the
// former shipped search (lfa's best 5 to sta, raw scores summed) only 34.
constexpr unsigned variedFillersC = 200;

TEST(FaceSearchRoad, ShippedFaceSearchRanksAsManyMatesFirstAsEitherStageAloneOnVariedFillers) {
  SKIP_WITHOUT_SAMPLE_DATA(platform::testsupport::sampleData("face/meds_ii/images.csv"));
  for (const fs::path& portrait : otherPortraits()) SKIP_WITHOUT_SAMPLE_DATA(portrait);
  ShippedSearch search;
  SearchSet& set = search.set;
  ASSERT_EQ(set.enrolled.size(), 50u) << "a subject's first photo made no record";
  ASSERT_EQ(set.probes.size(), 59u);
  std::vector<fs::path> photos = set.fillerPhotos;
  for (const fs::path& portrait : otherPortraits()) photos.push_back(portrait);
  std::vector<CvbIdRecordHandle> fillers = fillerRecords(photos, variedFillersC, 2, FillerSet::varied);
  ASSERT_EQ(fillers.size(), variedFillersC);
  std::map<uint64_t, CvbIdRecordHandle> gallery = galleryOf(set, fillers);

  std::map<std::string, SearchCount> counts;
  for (const char* pipeline : {"face", "lfa", "sta"}) {
    CvbTemplateMatcherHandle matcher = shippedMatcher(search.client, pipeline, gallery);
    CvbVerifierHandle verifier = nullptr;
    if (std::strcmp(pipeline, "face") == 0) {
      verifier = cvbCreateVerifier();
      ASSERT_TRUE(cvbVerifierInit(verifier, pipeline)) << lastErrorOf(verifier);
    }
    counts[pipeline] = searchAll(matcher, verifier, set, gallery);
    if (verifier != nullptr) cvbDestroyVerifier(&verifier);
    cvbDestroyTemplateMatcher(&matcher);
  }
  const unsigned bestStage = std::max(counts["lfa"].rankOne, counts["sta"].rankOne);
  EXPECT_GE(counts["face"].rankOne, bestStage);
  EXPECT_GT(counts["face"].candidates, 0u);
  EXPECT_EQ(counts["face"].differing, 0u);
  std::printf("varied fillers (%u): rank 1 of 59 probes: face %u, lfa %u, sta %u; %u of %u face candidate scores "
              "differ from the verifier's\n",
              variedFillersC, counts["face"].rankOne, counts["lfa"].rankOne, counts["sta"].rankOne,
              counts["face"].differing, counts["face"].candidates);
  destroyAll(set, fillers);
}

}  // namespace
}  // namespace facesearchroad
