// Rotated mates through the C interface: a disk gallery of random masked
// codes, probes that are noisy copies of gallery codes turned by -3..+3
// units in plain order, and strangers. Single identification, a probe
// bundle and verification each find every mate first, with the score the
// engine's own comparison gives for the pair (engine search) or the score
// of the unturned probe (word matcher), and a restart with recovery gives
// the same lists. ROTATED_MATE_GALLERY sets the gallery size for longer runs.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "DiskGalleryConfig.h"
#include "GalleryFixture.h"
#include "IdRecordStruct.h"
#include "IrisCodes.h"
#include "Orlec2007.h"

#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace rotatedmate {

using Bytes = std::vector<unsigned char>;
using bridgetest::Candidate;
using bridgetest::candidatesOf;
using bridgetest::lastError;
constexpr unsigned halfC = 512;
constexpr int radiusC = 3;
constexpr unsigned matesC = 28;
constexpr unsigned strangersC = 4;

// Moves every code and mask unit (two bytes) of each plain-order half from
// position k to k + units (mod 128).
Bytes turned(const Bytes& codeA, int unitsA) {
  Bytes out(codeA.size());
  const unsigned shift = unsigned(((unitsA % 128) + 128) % 128) * 2;
  for (unsigned block = 0; block < codeA.size(); block += 256) {
    for (unsigned byte = 0; byte < 256; ++byte) out[block + (byte + shift) % 256] = codeA[block + byte];
  }
  return out;
}

Bytes randomCode(std::mt19937_64& randomA, unsigned bytesA) {
  Bytes code;
  for (unsigned half = 0; half < bytesA / halfC; ++half) {
    const Bytes one = gallerytest::randomIrisCode(randomA);
    code.insert(code.end(), one.begin(), one.end());
  }
  return code;
}

Bytes flipped(Bytes codeA, std::mt19937_64& randomA, int countA) {
  for (unsigned half = 0; half < codeA.size() / halfC; ++half) {
    Bytes one(codeA.begin() + half * halfC, codeA.begin() + (half + 1) * halfC);
    one = gallerytest::flipValidBits(one, randomA, countA);
    std::copy(one.begin(), one.end(), codeA.begin() + half * halfC);
  }
  return codeA;
}

// A record whose left-iris template holds the code as enrolment stores it
// (plain order): all of it as the probe part, its first half as the gallery part.
CvbIdRecordHandle irisRecord(uint64_t personA, uint64_t transactionA, const Bytes& codeA) {
  CvbIdRecordHandle handle = cvbCreateIdRecord();
  auto& record = *dynamic_cast<cvb::IdRecordStruct&>(*cvb::findHandle(handle)).idRecordPtrM;
  record.setIdRecordKey(wtidy::IdRecordKey(personA, transactionA));
  std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(wtidy::cldIrisHalvekSdk));
  block->setData(codeA.data(), unsigned(codeA.size()), codeA.data(), halfC, false);
  record.addTemplateBlock(block.release(), wtidy::iris, wtidy::irisLeft, KQuint128(0, transactionA));
  return handle;
}

// The engine's own comparison of a probe code with a plain gallery code
// (its first half, as the memory stage compares).
float engineScore(const Bytes& probeA, const Bytes& galleryA) {
  HalvekIrisCode code{};
  code.code = const_cast<unsigned char*>(probeA.data());
  code.length = int32_t(probeA.size());
  HalvekIrisProbe probe{};
  EXPECT_EQ(HalvekDLLRecogLoadIrisProbe(&code, &probe), HALVEK_OK);
  HalvekMatchRequest request{const_cast<unsigned char*>(galleryA.data()), int32_t(halfC), 1, 0, radiusC, 1};
  HalvekMatchResult result{};
  EXPECT_EQ(HalvekDLLRecogIriscode(&probe, &request, &result), HALVEK_OK);
  HalvekDLLRecogDestroyIrisProbe(&probe);
  return result.score;
}


struct Case {
  unsigned codeBytes;
  int searchMode;  // 1: the engine's search, 8: the word matcher
};

class RotatedMateTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const std::string xml = files.path("multipass.xml");
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(
        xml, "<config><multipass id=\"iris\"><common processing=\"sequential\"/>"
             "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" "
             "globalWeight=\"1\" resultLengthMax=\"5\" resultLengthMin=\"5\" nThreads=\"8\" "
             "resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
             "isRequired=\"true\">[Additional]\nsearchMode=" +
                 std::to_string(GetParam().searchMode) + "\n</stage></multipass></config>");
    gallerySize = gallerytest::recordsFromEnvironment("ROTATED_MATE_GALLERY", 500);
    platform::testsupport::writeFile(storage, gallerytest::leftEyeMemoryAndDiskStorage(gallerySize + 10, "unused"));
    gallery = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, 8, "XmlFile=" + xml + "\nTemplateStorageXml=" + storage + "\nmaxAlgorithmMatchCount=10\n" +
                       gallerytest::diskGalleryLines());
  }
  void TearDown() override {
    for (CvbIdRecordHandle& record : probes) cvbDestroyIdRecord(&record);
    for (CvbResultListHandle& list : lists) cvbDestroyResultList(&list);
    cvbDestroyVerifier(&verifier);
    cvbDestroyTemplateMatcher(&matcher);
  }

  CvbTemplateMatcherHandle openMatcher(uint8_t recoverA) {
    CvbTemplateMatcherHandle made = cvbCreateTemplateMatcher();
    EXPECT_TRUE(cvbTemplateMatcherInit(made, "irisGallery", gallery->folder().c_str(), recoverA))
        << lastError(made).second;
    EXPECT_TRUE(cvbTemplateMatcherAddMatchingPipeline(made, "iris")) << lastError(made).second;
    return made;
  }

  std::vector<std::vector<Candidate>> identifyEach() {
    std::vector<std::vector<Candidate>> found;
    for (CvbIdRecordHandle probe : probes) {
      EXPECT_TRUE(cvbTemplateMatcherIdentify(matcher, probe, nullptr, lists[0], 0)) << lastError(matcher).second;
      found.push_back(candidatesOf(lists[0]));
    }
    return found;
  }

  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> gallery;
  unsigned gallerySize = 0;
  CvbTemplateMatcherHandle matcher = nullptr;
  CvbVerifierHandle verifier = nullptr;
  std::vector<CvbIdRecordHandle> probes;
  std::vector<CvbResultListHandle> lists;
};

TEST_P(RotatedMateTest, EveryTurnedMateComesFirstWithItsPairScore) {
  const unsigned bytes = GetParam().codeBytes;
  std::mt19937_64 random(20261217 + bytes);
  std::vector<Bytes> codes;
  matcher = openMatcher(0);
  for (unsigned g = 0; g < gallerySize; ++g) {
    codes.push_back(randomCode(random, bytes));
    CvbIdRecordHandle record = irisRecord(g, 100000 + g, codes.back());
    ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
    cvbDestroyIdRecord(&record);
  }

  // Mates: 50..400 flipped bits, turned by -3..+3 units; then strangers.
  std::vector<uint64_t> mateOf;
  std::vector<Bytes> probeCodes, unturnedCodes;
  for (unsigned p = 0; p < matesC; ++p) {
    const uint64_t mate = (p * 7919u + 13u) % gallerySize;
    unturnedCodes.push_back(flipped(codes[mate], random, 50 + int(350 * p / (matesC - 1))));
    probeCodes.push_back(turned(unturnedCodes.back(), int(p % 7) - 3));
    mateOf.push_back(mate);
  }
  for (unsigned s = 0; s < strangersC; ++s) probeCodes.push_back(randomCode(random, bytes));
  for (unsigned p = 0; p < probeCodes.size(); ++p) {
    probes.push_back(irisRecord(900000 + p, 990000 + p, probeCodes[p]));
    lists.push_back(cvbCreateResultList());
  }

  // What each mate must score: the engine's comparison of the pair, or, for
  // the word matcher, the score of the same probe unturned.
  verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "iris")) << lastError(verifier).second;
  std::vector<float> expected;
  for (unsigned p = 0; p < matesC; ++p) {
    if (GetParam().searchMode == 1) {
      expected.push_back(engineScore(probeCodes[p], codes[mateOf[p]]));
      continue;
    }
    CvbIdRecordHandle unturned = irisRecord(800000 + p, 880000 + p, unturnedCodes[p]);
    CvbIdRecordHandle reference = irisRecord(mateOf[p], 100000 + mateOf[p], codes[mateOf[p]]);
    EXPECT_TRUE(cvbVerifierVerify(verifier, unturned, reference, lists[0])) << lastError(verifier).second;
    expected.push_back(candidatesOf(lists[0]).at(0).score);
    cvbDestroyIdRecord(&unturned);
    cvbDestroyIdRecord(&reference);
  }
  const float lowestMate = *std::min_element(expected.begin(), expected.end());
  EXPECT_GT(lowestMate, 0.5f);

  const auto single = identifyEach();
  ASSERT_TRUE(cvbTemplateMatcherIdentifyProbeBundle(matcher, unsigned(probes.size()), probes.data(), nullptr,
                                                    lists.data()))
      << lastError(matcher).second;
  for (unsigned p = 0; p < probes.size(); ++p) {
    SCOPED_TRACE("probe " + std::to_string(p) + (p < matesC ? ", turned " + std::to_string(int(p % 7) - 3) : ""));
    const std::vector<Candidate> bundled = candidatesOf(lists[p]);
    if (p >= matesC) {
      // A stranger scores below every mate.
      if (!single[p].empty()) {
        EXPECT_LT(single[p][0].score, lowestMate);
      }
      continue;
    }
    ASSERT_FALSE(single[p].empty());
    ASSERT_FALSE(bundled.empty());
    EXPECT_EQ(single[p][0], (Candidate{mateOf[p], expected[p]}));
    EXPECT_EQ(bundled[0], (Candidate{mateOf[p], expected[p]}));
    CvbIdRecordHandle reference = irisRecord(mateOf[p], 100000 + mateOf[p], codes[mateOf[p]]);
    ASSERT_TRUE(cvbVerifierVerify(verifier, probes[p], reference, lists[p])) << lastError(verifier).second;
    EXPECT_EQ(candidatesOf(lists[p]).at(0).score, expected[p]);
    cvbDestroyIdRecord(&reference);
  }

  ASSERT_TRUE(cvbDestroyTemplateMatcher(&matcher));
  matcher = openMatcher(1);
  unsigned count = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  EXPECT_EQ(count, gallerySize);
  EXPECT_EQ(identifyEach(), single);
}

INSTANTIATE_TEST_SUITE_P(CodesAndSearches, RotatedMateTest,
                         ::testing::Values(Case{512, 1}, Case{512, 8}, Case{1024, 1}, Case{1024, 8}),
                         [](const auto& infoA) {
                           return std::to_string(infoA.param.codeBytes) + "Bytes_Mode" +
                                  std::to_string(infoA.param.searchMode);
                         });

}  // namespace rotatedmate
