// What the fingerprint template generator tests share: the configuration
// block of the generator, a registered creation module, a valid descriptor
// over a test image, and readers for what lands in the identity record.
// Not for concurrent use.
#pragma once

#include "TestFingerCreationModule.h"
#include "gallery/ConfigFixture.h"

#include "framework/FingerprintDescriptor.h"
#include "framework/FingerprintTemplateGenerator.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateMetaDataFinger.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace enroltest {

// The "FINGERPRINT_TEMPLATE_GENERATION" block. The rqm keys of finger f
// (0 thumb .. 4 little) hold: roll size factor 10 + f, roll extractor
// version 30 + f, slap size factor 20 + f, slap extractor version 40 + f.
inline std::string fingerBlock(const std::string& defaultsA, int rpbSourceA, int angleSourceA,
                               bool rqmKeysA = true) {
  std::string text = "[FINGERPRINT_TEMPLATE_GENERATION]\ndefaultFingerAlgorithms=" + defaultsA +
                     "\nRpbSourceTechnology=" + std::to_string(rpbSourceA) +
                     "\nRpvAngleSource=" + std::to_string(angleSourceA) + "\n";
  if (!rqmKeysA) return text;
  const char* fingers[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
  for (int f = 0; f < 5; ++f) {
    const std::string name = std::string("Rqm") + fingers[f];
    text += name + "RollTemplateSizeFactor=" + std::to_string(10 + f) + "\n";
    text += name + "RollTemplateExtractorVersion=" + std::to_string(30 + f) + "\n";
    text += name + "SlapTemplateSizeFactor=" + std::to_string(20 + f) + "\n";
    text += name + "SlapTemplateExtractorVersion=" + std::to_string(40 + f) + "\n";
  }
  return text;
}

// The minutiae of the standard test image.
inline std::vector<Minutia> imageMinutiae() { return {{3, 2, 210}, {7, 5, 220}, {1, 9, 250}}; }
// The same as an RqF template holds them: ascending, angles modulo 180.
inline std::vector<Minutia> imageRqFMinutiae() { return {{1, 9, 70}, {3, 2, 30}, {7, 5, 40}}; }

// The minutiae of a real RqF template as the test module reads them back;
// none for bytes that are no RqF template.
inline std::vector<Minutia> rqfMinutiaeOf(const Bytes& bytesA) {
  std::vector<Minutia> minutiae;
  if (!fingertest::rqfMinutiae(bytesA.data(), static_cast<unsigned>(bytesA.size()), minutiae)) minutiae.clear();
  return minutiae;
}
inline bool isRqFProbe(const Bytes& bytesA) { return !bytesA.empty() && (bytesA[0] & 0x08) != 0; }

// A valid right index descriptor over a 12 x 10 test image: quality 57,
// letter 'L' with confidence 0.83, rpv angle -12.
inline wtcva::FingerprintDescriptor imageDescriptor(bool withImageA = true) {
  wtcva::FingerprintDescriptor descriptor;
  descriptor.setValid(true);
  descriptor.setInstance(wtidy::fingerRightIndex);
  descriptor.setSampleId(KQuint128(0, 42));
  descriptor.setImpressionType(wtidy::liveRolled);
  descriptor.setResolution(500, 500, wtimg::unitPerInch);
  if (withImageA) descriptor.setWorkingImage(fingerImage(12, 10, 57, 'L', 83, -12, imageMinutiae()));
  return descriptor;
}

inline wtidy::TemplateKey keyOf(const wtcva::FingerprintDescriptor& descriptorA) {
  return wtidy::TemplateKey(wtidy::fingerprint, descriptorA.instance(), descriptorA.sampleId());
}

// The block of the sample, or null.
inline const wtidy::TemplateBlockImp* blockOf(const wtidy::IdRecordImp& recordA,
                                              const wtcva::FingerprintDescriptor& descriptorA,
                                              wtidy::Algorithm algorithmA) {
  return recordA.getTemplateBlock(keyOf(descriptorA), algorithmA, false);
}

inline Bytes galleryOf(const wtidy::TemplateBlockImp& blockA) {
  return Bytes(blockA.galleryDataPtr(), blockA.galleryDataPtr() + blockA.gallerySize());
}

inline Bytes probeOf(const wtidy::TemplateBlockImp& blockA) {
  return Bytes(blockA.probeDataPtr(), blockA.probeDataPtr() + blockA.probeSize());
}

inline wtidy::TemplateMetaDataFinger metaDataOf(const wtidy::TemplateBlockImp& blockA) {
  wtidy::TemplateMetaDataFinger metaData;
  metaData.setData(blockA.metaDataPtr(), blockA.metaDataSize());
  return metaData;
}

// The algorithms of the sample's template, ascending.
inline std::vector<wtidy::Algorithm> algorithmsOf(const wtidy::IdRecordImp& recordA,
                                                  const wtcva::FingerprintDescriptor& descriptorA) {
  std::vector<wtidy::Algorithm> result;
  for (const auto& entry : recordA.getTemplateByKey(keyOf(descriptorA))->templateBlockMap()) {
    result.push_back(entry.first);
  }
  return result;
}

// The framework exception actionA throws; fails the test when none.
inline kqxcp::Exception caughtFrom(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const kqxcp::Exception& caught) {
    return caught;
  }
  ADD_FAILURE() << "no framework exception";
  return kqxcp::Exception("none", nullptr, 0, nullptr, nullptr, 0);
}

inline std::string textOf(const kqxcp::Exception& exceptionA) {
  return exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : "";
}

// A configuration with the generator's block and a registered module.
class FingerGeneratorTest : public ::testing::Test {
protected:
  void configure(const std::string& defaultsA, int rpbSourceA, int angleSourceA, bool rqmKeysA = true) {
    config.reset();
    config = std::make_unique<gallerytest::ScopedConfiguration>(
        fingerBlock(defaultsA, rpbSourceA, angleSourceA, rqmKeysA));
  }

  // A generator set up with the algorithms (GalleryAndProbe each).
  wtcva::FingerprintTemplateGenerator generatorFor(std::vector<wtidy::Algorithm> algorithmsA, int rpbSourceA = 2,
                                                   int angleSourceA = 0) {
    configure("rqm", rpbSourceA, angleSourceA);
    wtcva::FingerprintTemplateGenerator generator;
    generator.init(1, wtcva::TemplateCreationModeAccurateC, algorithmsA.data(),
                   static_cast<unsigned>(algorithmsA.size()));
    return generator;
  }

  ScopedCreationModule registered;
  std::unique_ptr<gallerytest::ScopedConfiguration> config;
};

}  // namespace enroltest
