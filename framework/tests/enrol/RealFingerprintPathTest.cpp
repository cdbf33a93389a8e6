// The fingerprint path with the framework's own locator and template
// generator over a registered test finger module: the parallel path makes
// the templates the sequential path makes.
#include "EnrolConfig.h"
#include "FingerGeneratorFixture.h"

#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using wtcva::MBTG_InputStruct;
using wtcva::MultibiometricTemplateGenerator;

// Every block's algorithm with its probe and gallery bytes, per template key.
std::map<std::string, std::string> blocksOf(const wtidy::IdRecordImp& recordA) {
  std::map<std::string, std::string> blocks;
  for (int instance = wtidy::fingerRightThumb; instance <= wtidy::fingerLeftLittle; ++instance) {
    for (const wtidy::TemplateKey& key : recordA.getTemplateKeys(wtidy::fingerprint, wtidy::Instance(instance))) {
      for (const auto& [algorithm, block] : recordA.getTemplateByKey(key)->templateBlockMap()) {
        const std::string name = std::to_string(instance) + "/" + std::to_string(key.sampleId.low) + "/" +
                                 wtidy::Types::algorithm2Text(algorithm);
        blocks[name] = std::string(reinterpret_cast<const char*>(block->probeDataPtr()), block->probeSize()) + "|" +
                       std::string(reinterpret_cast<const char*>(block->galleryDataPtr()), block->gallerySize());
      }
    }
  }
  return blocks;
}

class RealFingerprintPathTest : public testing::Test {
protected:
  static std::string blocks(const platform::testsupport::TempDir& dirA) {
    platform::testsupport::writeFile(dirA.path("finger-quality.ini"), "[Thresholds]\n");
    return enroltest::fingerBlock("rpb,rqm,rqf,rqv", 0, 1) + "QualityIniFile=" + dirA.path("finger-quality.ini") +
           "\n";
  }
  // Ten fingers of one hand pair, each its own test image.
  std::vector<MBTG_InputStruct> fingers(wtcva::TemplateCreationType typeA) {
    std::vector<MBTG_InputStruct> inputs;
    for (int i = 0; i < 10; ++i) {
      images.push_back(std::make_unique<wtimg::ByteImage>(enroltest::fingerImage(
          12, 10, static_cast<unsigned char>(40 + i), 'L', 83, static_cast<signed char>(i - 5),
          enroltest::imageMinutiae())));
      MBTG_InputStruct input;
      input.imagePtrM = images.back().get();
      input.modalityM = wtidy::fingerprint;
      input.instanceM = wtidy::Instance(wtidy::fingerRightThumb + i);
      input.sampleIdM = KQuint128(0, 100 + i);
      input.dpiM = 500;
      input.templateCreationTypeM = typeA;
      inputs.push_back(input);
    }
    return inputs;
  }
  std::map<std::string, std::string> run(unsigned threadsA, wtcva::TemplateCreationType typeA) {
    MultibiometricTemplateGenerator generator(1);
    generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, nullptr, 0, threadsA, 0.0f);
    std::vector<MBTG_InputStruct> inputs = fingers(typeA);
    wtidy::IdRecordImp record;
    const std::vector<std::string> texts = generator.createTemplateEx(inputs, record, false);
    for (MBTG_InputStruct& input : inputs) {
      delete input.qualityResultPtrM;
      delete input.foundLandmarksPtrM;
    }
    EXPECT_EQ(std::vector<std::string>(10, ""), texts);
    return blocksOf(record);
  }

  platform::testsupport::TempDir dir;
  enroltest::EnrolConfiguration config{8, blocks(dir)};
  enroltest::ScopedCreationModule module;
  std::vector<std::unique_ptr<wtimg::ByteImage>> images;
};

TEST_F(RealFingerprintPathTest, FourWorkersMakeTheTemplatesOfTheSequentialPath) {
  for (wtcva::TemplateCreationType type : {wtcva::TemplateCreationTypeGallery, wtcva::TemplateCreationTypeProbe,
                                           wtcva::TemplateCreationTypeGalleryAndProbe}) {
    const std::map<std::string, std::string> sequential = run(1, type);
    ASSERT_EQ(40u, sequential.size());
    for (int round = 0; round < 3; ++round) EXPECT_EQ(sequential, run(4, type)) << "type " << type << ", round " << round;
  }
}

}  // namespace
