// Face identification of MEDS photos through the flat C interface: records
// from the template creator with the station's scripts, one photo per
// subject enrolled in a template matcher, every other frontal photo a
// probe. Per face algorithm the matcher's candidate scores are the 1:1
// verifier's for the same pairs, so both rank the mates alike.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "MedsRecords.h"
#include "StationFaceConfiguration.h"
#include "SyntheticHgmMatrices.h"

#include "core/CorvanaInformation.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace faceidentificationroad {
namespace {

namespace fs = std::filesystem;
using bridgetest::lastError;

const fs::path medsFolderC = platform::testsupport::sampleData("face/meds_ii");

struct Photo {
  fs::path file;
  std::string subject;
};

// The frontal photos in file-name order.
std::vector<Photo> frontalPhotos() {
  std::vector<Photo> photos;
  for (const fs::path& file : enroltest::medsFrontalPhotos()) photos.push_back({file, file.filename().string().substr(0, 4)});
  return photos;
}

// A record of the photo's frontal face made by the creator, or null when
// the creator finds no face.
CvbIdRecordHandle recordOf(CvbTemplateCreatorHandle creatorA, const fs::path& photoA, uint64_t personA) {
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbImageHandle image = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  bool ok = cvbImageRead(image, photoA.c_str());
  ok = ok && cvbImageDescriptorSetModality(descriptor, 1) && cvbImageDescriptorSetInstance(descriptor, 11);
  ok = ok && cvbImageCollectionAddImage(collection, personA, &image, &descriptor);
  ok = ok && cvbTemplateCreatorCreateTemplates(creatorA, collection, 3, record, personA, personA);
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImageCollection(&collection);
  if (!ok) cvbDestroyIdRecord(&record);
  return record;
}

// One-stage pipelines named after their algorithm that return every
// candidate, and a gallery storage holding the algorithms in memory.
std::string matcherKeys(const platform::testsupport::TempDir& dirA, const std::vector<const char*>& algorithmsA) {
  std::string pipelines = "<config>";
  std::string memories;
  for (const char* algorithm : algorithmsA) {
    pipelines += std::string("<multipass id=\"") + algorithm +
                 "\"><common processing=\"sequential\"/><stage modality=\"face\" instance=\"faceFrontal\" "
                 "algorithm=\"" + algorithm +
                 "\" filterScore=\"false\" globalWeight=\"1\" resultLengthMax=\"200\" resultLengthMin=\"200\" "
                 "nThreads=\"2\" resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" "
                 "useNormalization=\"false\" isRequired=\"true\"/></multipass>";
    memories += std::string("<memory modality=\"face\" instance=\"faceFrontal\" algorithm=\"") + algorithm + "\"/>";
  }
  platform::testsupport::writeFile(dirA.path("multipass.xml"), pipelines + "</config>");
  platform::testsupport::writeFile(dirA.path("storage.xml"),
                                   "<storages><storage id=\"faceGallery\" reserveNumberOfTemplates=\"400\" "
                                   "folder=\"g\">" + memories + "</storage></storages>");
  return "XmlFile=" + dirA.path("multipass.xml") + "\nTemplateStorageXml=" + dirA.path("storage.xml") +
         "\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxMemoryChunkSize=1048576\n";
}

struct Scored {
  uint64_t person = 0;
  float score = 0;
};

// The 1-based rank of personA's score in the scores (ties rank the mate last).
std::size_t rankOf(const std::vector<Scored>& scoresA, uint64_t personA) {
  float mate = 0;
  bool found = false;
  for (const Scored& s : scoresA)
    if (s.person == personA) {
      mate = s.score;
      found = true;
    }
  if (!found) return 0;
  std::size_t rank = 0;
  for (const Scored& s : scoresA) rank += s.score >= mate;
  return rank;
}

// Per face algorithm, every frontal photo: the first of each of the 50
// subjects enrolled, the other 59 probes (under a minute on a loaded
// machine). hgm runs on synthetic projection matrices (none is shipped), so
// its ranks say nothing of trained hgm; its scores still must be the
// verifier's. Rank 1 of sta and lfa: at least 35 of the 58 probes.
struct Identification {
  const char* algorithm;
  int code;
  unsigned leastRankOne;
};

void PrintTo(const Identification& runA, std::ostream* outA) { *outA << runA.algorithm; }

class FaceIdentificationRoadTest : public ::testing::TestWithParam<Identification> {};

TEST_P(FaceIdentificationRoadTest, MatcherScoresEqualTheVerifiersOnMedsPhotos) {
  SKIP_WITHOUT_SAMPLE_DATA(medsFolderC / "images.csv");
  const Identification& run = GetParam();
  const char* const algorithm = run.algorithm;
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("sta", matcherKeys(dir, {algorithm}));
  adapt_test::writeSyntheticHgmMatrices(kqutl::CorvanaInformation::corvanaConfigDir() + "Face");

  // With hgmRaw beside it: the illumination-model step runs, and sta still
  // reads the located eyes (SameBlocksWhateverIsMadeBeside).
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  const int codes[] = {10, run.code};
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 1, 1, codes, 2, 1)) << lastError(creator).second;
  const std::vector<Photo> photos = frontalPhotos();
  ASSERT_EQ(photos.size(), 109u);
  std::map<std::string, uint64_t> personOf;  // subject → the person of its enrolled record
  std::map<uint64_t, CvbIdRecordHandle> gallery;
  std::vector<std::pair<CvbIdRecordHandle, uint64_t>> probes;  // record, the mate's person
  unsigned noFace = 0;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const auto known = personOf.find(photos[p].subject);
    const uint64_t person = known == personOf.end() ? personOf.size() + 1 : 1000 + p;
    CvbIdRecordHandle record = recordOf(creator, photos[p].file, person);
    if (record == nullptr) {
      ++noFace;
      continue;
    }
    if (known == personOf.end()) {
      personOf[photos[p].subject] = person;
      gallery[person] = record;
    } else {
      probes.emplace_back(record, known->second);
    }
  }
  cvbDestroyTemplateCreator(&creator);
  ASSERT_EQ(gallery.size(), 50u) << "a subject's first photo made no record";
  EXPECT_GE(probes.size(), 58u);

  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "faceGallery", dir.path("gallery").c_str(), 0))
      << lastError(matcher).second;
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, algorithm)) << lastError(matcher).second;
  for (const auto& [person, record] : gallery)
    ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
  CvbVerifierHandle verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, algorithm)) << lastError(verifier).second;
  CvbResultListHandle results = cvbCreateResultList();
  unsigned first = 0, differing = 0, rankDiffers = 0;
  for (const auto& [probe, mate] : probes) {
    ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, probe, nullptr, results, 0)) << lastError(matcher).second;
    std::vector<Scored> identified;
    for (const bridgetest::Candidate& c : bridgetest::candidatesOf(results)) identified.push_back({c.person, c.score});
    ASSERT_EQ(identified.size(), gallery.size());
    std::vector<Scored> verified;
    for (const auto& [person, record] : gallery) {
      ASSERT_TRUE(cvbVerifierVerify(verifier, probe, record, results)) << lastError(verifier).second;
      float score = 0;
      ASSERT_TRUE(cvbResultListGetScore(results, 0, 0, &score));
      verified.push_back({person, score});
    }
    for (const Scored& c : identified) {
      const auto same =
          std::find_if(verified.begin(), verified.end(), [&](const Scored& v) { return v.person == c.person; });
      ASSERT_NE(same, verified.end()) << "candidate " << c.person << " is not enrolled";
      if (std::memcmp(&same->score, &c.score, sizeof(float)) != 0 && ++differing <= 5)
        ADD_FAILURE() << "probe of person " << mate << " against " << c.person << ": identification " << c.score
                      << ", verifier " << same->score;
    }
    const std::size_t rank = rankOf(verified, mate);
    rankDiffers += rankOf(identified, mate) != rank;
    first += rank == 1;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(rankDiffers, 0u);
  EXPECT_GE(first, run.leastRankOne);
  std::printf("%s: rank 1 for %u of %zu probes (%.1f%%) against %zu enrolled subjects; %u scores differ from the "
              "verifier's; %u photos without a face\n",
              algorithm, first, probes.size(), 100.0 * first / double(probes.size()), gallery.size(), differing,
              noFace);
  cvbDestroyResultList(&results);
  cvbDestroyVerifier(&verifier);
  cvbDestroyTemplateMatcher(&matcher);
  for (auto& [person, record] : gallery) cvbDestroyIdRecord(&record);
  for (auto& [record, mate] : probes) cvbDestroyIdRecord(&record);
}

INSTANTIATE_TEST_SUITE_P(FaceStages, FaceIdentificationRoadTest,
                         ::testing::Values(Identification{"sta", 5, 35}, Identification{"lfa", 7, 35},
                                           Identification{"lfaLowRes", 8, 0}, Identification{"hgm", 1, 0}),
                         [](const ::testing::TestParamInfo<Identification>& infoA) {
                           return std::string(infoA.param.algorithm);
                         });

// A face algorithm's blocks do not depend on what else one creation call
// makes: sta and lfa alone, and beside hgmRaw (whose illumination-model step
// runs first and hands the eyes on), give the same bytes on MEDS photos.
TEST(FaceIdentificationRoad, SameBlocksWhateverIsMadeBeside) {
  SKIP_WITHOUT_SAMPLE_DATA(medsFolderC / "images.csv");
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("sta", matcherKeys(dir, {"sta"}));
  const std::vector<Photo> photos = frontalPhotos();
  ASSERT_GE(photos.size(), 6u);
  const int alone[] = {5, 7}, beside[] = {10, 5, 7};
  CvbTemplateCreatorHandle creators[2] = {cvbCreateTemplateCreator(), cvbCreateTemplateCreator()};
  ASSERT_TRUE(cvbTemplateCreatorInit(creators[0], 1, 1, alone, 2, 1)) << lastError(creators[0]).second;
  ASSERT_TRUE(cvbTemplateCreatorInit(creators[1], 1, 1, beside, 3, 1)) << lastError(creators[1]).second;
  unsigned compared = 0;
  for (std::size_t p = 0; p < 6; ++p) {
    SCOPED_TRACE(photos[p].file.filename().string());
    CvbIdRecordHandle records[2] = {recordOf(creators[0], photos[p].file, 1), recordOf(creators[1], photos[p].file, 1)};
    ASSERT_EQ(records[0] == nullptr, records[1] == nullptr);
    if (records[0] == nullptr) continue;
    std::string bytes[2];
    for (const int algorithm : alone)
      for (const int type : {1, 2}) {
        for (int r = 0; r < 2; ++r) {
          uint64_t sample = 0;
          CvbBlobHandle blob = cvbCreateBlob();
          ASSERT_TRUE(cvbIdRecordGetSampleIdByIndex(records[r], 1, 11, 0, &sample));
          ASSERT_TRUE(cvbIdRecordGetRawTemplateBlock(records[r], 1, 11, sample, algorithm, type, &blob))
              << lastError(records[r]).second;
          bytes[r] = bridgetest::blobBytes(blob);
          cvbDestroyBlob(&blob);
        }
        EXPECT_FALSE(bytes[0].empty());
        EXPECT_TRUE(bytes[0] == bytes[1]) << "algorithm " << algorithm << ", type " << type;
        ++compared;
      }
    for (CvbIdRecordHandle& record : records) cvbDestroyIdRecord(&record);
  }
  EXPECT_GE(compared, 20u);
  for (CvbTemplateCreatorHandle& creator : creators) cvbDestroyTemplateCreator(&creator);
}

// Each face algorithm alone, through a template creator in each creation
// mode (accurate, fast, aligned images: the station's three template
// scripts), on one MEDS photo, with synthetic hgm matrices in the
// configuration's Face folder: either the algorithm's block is made, or the
// creator refuses it (at set-up or creation) naming what is missing: a
// configuration key or trained data "not available". The algorithms the
// scripts and the shipped engines make must make their blocks.
TEST(FaceIdentificationRoad, EveryFaceAlgorithmAloneMakesItsBlockOrIsRefused) {
  const fs::path photo = medsFolderC / "S001-01-t10_01.jpg";
  SKIP_WITHOUT_SAMPLE_DATA(photo);
  const platform::testsupport::TempDir dir;
  // The pyramid engines' keys name an empty selector folder and no LDA file.
  fs::create_directories(dir.path("selectors"));
  const enroltest::StationFaceConfiguration config(
      "sta", "hgmPyr_useLDA=false\nhgmPyr_dataType=bit\nhgmPyr_selectorDir=" + dir.path("selectors") +
                 "/\nhgmPyr_selectorReject=none\nhgmPyr_ldaMatrixFile=" + dir.path("lda.bin") + "\n");
  adapt_test::writeSyntheticHgmMatrices(kqutl::CorvanaInformation::corvanaConfigDir() + "Face");
  const std::map<int, const char*> names = {
      {1, "hgm"},        {4, "fHgm"},         {5, "sta"},         {6, "vfa"},        {7, "lfa"},
      {8, "lfaLowRes"},  {9, "lfaIlmSb"},     {10, "hgmRaw"},     {11, "hgmFloat"},  {12, "hgmByte"},
      {13, "vfa2"},      {14, "cca"},         {15, "fHgmRaw"},    {16, "hgmPyr"},    {17, "vfa3"},
      {18, "hgmPyrRaw"}, {19, "hgmPyrByte"},  {20, "hgmPyrFloat"}, {21, "hgmPyrBit"}, {22, "rrZud"},
      {23, "rpZud"},     {24, "rqZud"},       {25, "hgmPyrBitSmwSb"}};
  const std::vector<int> mustMake = {1, 5, 7, 8, 10, 11, 12, 18};
  // The line of a failure text that says what is missing.
  const auto telling = [](const std::string& textA) {
    const std::string head = textA.substr(0, textA.find(':') + 1);
    for (const char* key : {"not available", "Key not found", "Can not open file", "not exist"}) {
      const std::size_t at = textA.find(key);
      if (at == std::string::npos) continue;
      const std::size_t from = textA.rfind('\n', at), start = from == std::string::npos ? 0 : from + 1;
      const std::size_t to = textA.find('\n', at);
      return head + " " + textA.substr(start, to == std::string::npos ? to : to - start);
    }
    return textA.substr(0, textA.find('\n'));
  };
  const auto namesWhatIsMissing = [](const std::string& textA) {
    return textA.find("not available") != std::string::npos || textA.find("Key not found") != std::string::npos ||
           textA.find("Can not open file") != std::string::npos;
  };
  for (const int mode : {1, 2, 4}) {
    for (const auto& [code, name] : names) {
      SCOPED_TRACE(std::string(name) + " in creation mode " + std::to_string(mode));
      CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
      std::string outcome;
      if (!cvbTemplateCreatorInit(creator, 1, mode, &code, 1, 1)) {
        outcome = "refused: " + lastError(creator).second;
        EXPECT_TRUE(namesWhatIsMissing(outcome)) << outcome;
        EXPECT_EQ(std::count(mustMake.begin(), mustMake.end(), code), 0) << outcome;
      } else {
        CvbIdRecordHandle record = recordOf(creator, photo, 1);
        if (record == nullptr) {
          outcome = "not made: " + lastError(creator).second;
          EXPECT_TRUE(namesWhatIsMissing(outcome)) << outcome;
          EXPECT_EQ(std::count(mustMake.begin(), mustMake.end(), code), 0) << outcome;
        } else {
          uint64_t sample = 0;
          bool exists = false;
          EXPECT_TRUE(cvbIdRecordGetSampleIdByIndex(record, 1, 11, 0, &sample));
          EXPECT_TRUE(cvbIdRecordExistAlgorithmOfSampleId(record, 1, 11, sample, code, &exists));
          CvbBlobHandle blob = nullptr;
          const bool read = cvbIdRecordGetTemplateBlockFeatures(record, 1, 11, sample, code, 1, &blob);
          const std::size_t size = read ? bridgetest::blobBytes(blob).size() : 0;
          if (blob != nullptr) cvbDestroyBlob(&blob);
          EXPECT_TRUE(exists);
          EXPECT_GT(size, 0u);
          outcome = exists && size > 0 ? "block of " + std::to_string(size) + " bytes" : "no block";
          cvbDestroyIdRecord(&record);
        }
      }
      std::printf("mode %d %-15s %s\n", mode, name, telling(outcome).c_str());
      cvbDestroyTemplateCreator(&creator);
    }
  }
}

}  // namespace
}  // namespace faceidentificationroad
