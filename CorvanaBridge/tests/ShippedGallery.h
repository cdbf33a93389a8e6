// A client folder with the shipped configuration and records for its three
// storages: face records made by the shipped "face" creator from MEDS
// photos, fingerprint records made by the shipped "fingerprint" creator from
// the SFinGe prints, and iris records of random codes (the shared data holds
// no iris image that encodes). Person p has transaction id p.
#pragma once

#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "IdRecordStruct.h"
#include "IrisCodes.h"

#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace shippedgallery {

namespace fs = std::filesystem;

inline const fs::path medsC = platform::testsupport::sampleData("face/meds_ii");
inline const fs::path sfingeC = platform::testsupport::sampleData("fingerprint/nfiq2_sfinge");

enum class Kind { face, fingerprint, iris };

// The storage id of the kind's shipped storage.
inline const char* storageOf(Kind kindA) {
  return kindA == Kind::face ? "face" : kindA == Kind::fingerprint ? "fingerprint" : "iris";
}

// The sample folder a kind's records come from (none for iris).
inline fs::path samplesOf(Kind kindA) {
  return kindA == Kind::face ? medsC / "images.csv" : kindA == Kind::fingerprint ? sfingeC : fs::path();
}

class ShippedClient {
 public:
  ShippedClient() {
    platform::testsupport::installShippedConfiguration(client.path());
    EXPECT_TRUE(cvbSetGlobalConfigurationPath(client.path().c_str()));
  }
  ~ShippedClient() {
    for (CvbTemplateCreatorHandle& creator : creators) cvbDestroyTemplateCreator(&creator);
  }
  ShippedClient(const ShippedClient&) = delete;
  ShippedClient& operator=(const ShippedClient&) = delete;

  std::string folder(const std::string& nameA = "gallery") const { return client.path(nameA); }

  // Record i (0 to 3) of the kind, of person personA: for faces the first
  // photo of subject S00(i+1), for fingerprints SFinGe print i+1. A probe
  // (probeA) of face record 0 is the subject's second photo; other probes
  // are the gallery samples themselves (an iris probe 30 bits off).
  CvbIdRecordHandle record(Kind kindA, unsigned indexA, uint64_t personA, bool probeA = false) {
    switch (kindA) {
      case Kind::face: {
        const std::string photo = "S00" + std::to_string(indexA + 1) + (probeA && indexA == 0 ? "-02" : "-01") +
                                  "-t10_01.jpg";
        return created(creator("face"), medsC / photo, 1, 11, personA);
      }
      case Kind::fingerprint: {
        int instance = 0;
        EXPECT_TRUE(Text2CvbInstance("cvbInstanceFingerRightIndex", &instance));
        return created(creator("fingerprint"), sfingeC / ("SFinGe_Test0" + std::to_string(indexA + 1) + ".pgm"), 2,
                       instance, personA);
      }
      case Kind::iris:
        return irisRecord(indexA, personA, probeA);
    }
    return nullptr;
  }

  platform::testsupport::TempDir client;

 private:
  CvbTemplateCreatorHandle creator(const char* sectionA) {
    const std::size_t at = std::string(sectionA) == "face" ? 0 : 1;
    if (creators[at] == nullptr) {
      creators[at] = cvbCreateTemplateCreator();
      EXPECT_TRUE(cvbTemplateCreatorInitString(creators[at], sectionA)) << bridgetest::lastError(creators[at]).second;
    }
    return creators[at];
  }

  // Gallery and probe blocks of the image's one sample.
  static CvbIdRecordHandle created(CvbTemplateCreatorHandle creatorA, const fs::path& fileA, int modalityA,
                                   int instanceA, uint64_t personA) {
    CvbImageHandle image = cvbCreateImage();
    EXPECT_TRUE(cvbImageRead(image, fileA.c_str())) << fileA << ": " << bridgetest::lastError(image).second;
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    EXPECT_TRUE(cvbImageDescriptorSetModality(descriptor, modalityA));
    EXPECT_TRUE(cvbImageDescriptorSetInstance(descriptor, instanceA));
    if (modalityA == 2) {
      EXPECT_TRUE(cvbImageDescriptorSetDPI(descriptor, 500));
    }
    CvbImageCollectionHandle collection = cvbCreateImageCollection();
    EXPECT_TRUE(cvbImageCollectionAddImage(collection, personA, &image, &descriptor))
        << bridgetest::lastError(collection).second;
    CvbIdRecordHandle made = cvbCreateIdRecord();
    EXPECT_TRUE(cvbTemplateCreatorCreateTemplates(creatorA, collection, 3, made, personA, personA))
        << fileA << ": " << bridgetest::lastError(creatorA).second;
    if (image != nullptr) cvbDestroyImage(&image);
    if (descriptor != nullptr) cvbDestroyImageDescriptor(&descriptor);
    cvbDestroyImageCollection(&collection);
    return made;
  }

  static CvbIdRecordHandle irisRecord(unsigned indexA, uint64_t personA, bool probeA) {
    std::mt19937_64 random(7000 + indexA);
    gallerytest::IrisCode code = gallerytest::randomIrisCode(random);
    if (probeA) code = gallerytest::flipValidBits(code, random, 30);
    CvbIdRecordHandle handle = cvbCreateIdRecord();
    auto& made = *dynamic_cast<cvb::IdRecordStruct&>(*cvb::findHandle(handle)).idRecordPtrM;
    made.setIdRecordKey(wtidy::IdRecordKey(personA, personA));
    std::unique_ptr<wtidy::TemplateBlockImp> plain(
        wtidy::TemplateBlockImp::createTemplateBlock(wtidy::cldIrisHalvekSdk));
    plain->setData(code.data(), gallerytest::irisCodeSizeC, code.data(), gallerytest::irisCodeSizeC, false);
    made.addTemplateBlock(wtidy::TemplateBlockIrisDecorator(plain.get(), false).transformIrisCode(), wtidy::iris,
                          wtidy::irisLeft, KQuint128(0, 3000 + personA));
    return handle;
  }

  CvbTemplateCreatorHandle creators[2] = {nullptr, nullptr};
};

// The persons of an identification's candidates, best first; the call must succeed.
inline std::vector<uint64_t> candidatePersons(CvbTemplateMatcherHandle matcherA, CvbIdRecordHandle probeA) {
  CvbResultListHandle results = cvbCreateResultList();
  EXPECT_TRUE(cvbTemplateMatcherIdentify(matcherA, probeA, nullptr, results, 0))
      << bridgetest::lastError(matcherA).second;
  std::vector<uint64_t> persons;
  for (const bridgetest::Candidate& candidate : bridgetest::candidatesOf(results)) persons.push_back(candidate.person);
  cvbDestroyResultList(&results);
  return persons;
}

inline unsigned recordCount(CvbTemplateMatcherHandle matcherA) {
  unsigned count = ~0u;
  EXPECT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcherA, &count)) << bridgetest::lastError(matcherA).second;
  return count;
}

}  // namespace shippedgallery
