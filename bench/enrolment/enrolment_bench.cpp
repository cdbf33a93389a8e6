// One MEDS booking photo through the face path with the station's scripts
// (tevlib detector, hgmRaw and sta, quality profile 2): the multibiometric
// generator's createTemplate against its steps called directly on an eye
// locator and a template generator of their own: locateEyes, the quality
// hand-over and createFaceTemplate into a fresh record.
#include <benchmark/benchmark.h>

#include "ConfigFixture.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "EGM/ImageQualityCheckResult.h"
#include "EGM/VultanQcheckResult.h"
#include "framework/BioDescriptorList.h"
#include "framework/EyeLocator.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/Quality.h"
#include "framework/TemplateGenerator.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr wtcva::QualityProfile profileC = wtcva::qualityProfileNuvxA;
// Both init calls pass the literal 2 beside this array, so adding or removing an algorithm means
// changing that count in both benchmarks as well.
const wtidy::Algorithm algorithmsC[] = {wtidy::hgmRaw, wtidy::sta};

const fs::path photoC = fs::path(STATION_SHARED_DATA_DIR) / "face" / "meds_ii" / "S001-01-t10_01.jpg";

// Exports the scripts folder to the process environment, replacing an earlier value, and returns
// the settings as ini text. Both take the folder from the same constant, so the variable and the
// XmlFile paths can't point to different places.
std::string configuration() {
  const std::string scripts = STATION_SCRIPTS_DIR;
  ::setenv("STATION_SCRIPTS", scripts.c_str(), 1);
  return "[FACE_FINDING_FRONTAL]\nminImageSize=32\nXmlFile=" + scripts + "/eyeLocator.xml\nXmlFile_fast=" + scripts +
         "/eyeLocator.xml\nFaceDetector=tevlib\nuseObjectGrabber=false\nuseDetectionConfidence=false\n"
         "tryOgDetectionConfidenceThreshold=4\nminDetectionConfidenceThreshold=1\n"
         "[TEMPLATE_GENERATION]\nXmlFile=" + scripts + "/faceTemplate.xml\nXmlFile_fast=" + scripts +
         "/faceTemplate_fast.xml\nXmlFile_3dIlm=" + scripts +
         "/faceTemplate_3dIlm.xml\nlfaUsesIlmEyepos=false\ndefaultFaceAlgorithms=sta\nLfaIlmStoredBasisFile=\n"
         "[TEMPLATE_MATCHING_MULTIPASS]\nlfaNofBits=8\nlfaBlurNorm=0\n";
}

// The configuration and the decoded photo, once per process.
struct Fixture {
  // Declared before image, so the configuration is in force before the constructor body decodes
  // the photo and is released only after the image is gone.
  gallerytest::ScopedConfiguration config{configuration()};
  std::unique_ptr<wtimg::Image> image;
  Fixture() {
    // A missing photo leaves image null instead of failing here; ready() turns that into a skipped
    // benchmark.
    if (fs::exists(photoC)) image.reset(kqioi::IOImageFactory::createFromFile(photoC.string()));
  }
};

// Built on the first call, not at program start, and shared by both benchmarks.
Fixture& fixture() {
  static Fixture made;
  return made;
}

// Has to come first in each benchmark: apart from testing for the photo, its call to fixture()
// installs the configuration, which must happen before a generator or locator is initialised.
bool ready(benchmark::State& stateA) {
  if (fixture().image) return true;
  stateA.SkipWithError(("no photo at " + photoC.string()).c_str());
  return false;
}

void BM_CreateTemplate(benchmark::State& state) {
  if (!ready(state)) return;
  wtcva::MultibiometricTemplateGenerator generator(0x8402);
  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, algorithmsC, 2, 1, 1.0f);
  KQuint64 sample = 0;
  for (auto _ : state) {
    // Input and record are new in each iteration, so nothing from the previous template is carried
    // over. The image pointer is borrowed from the fixture and must not be deleted with the other
    // input members.
    wtcva::MBTG_InputStruct input;
    input.modalityM = wtidy::face;
    input.instanceM = wtidy::faceFrontal;
    input.imagePtrM = fixture().image.get();
    input.qualityProfileM = profileC;
    input.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
    // Sample ids run 1, 2, 3 and so on, so no two iterations share one.
    input.sampleIdM = KQuint128(0, ++sample);
    wtidy::IdRecordImp record;
    const std::string failure = generator.createTemplate(input, record);
    // The caller frees what createTemplate left in these two members. This comes before the
    // failure test so that the early break doesn't leak them.
    delete input.foundLandmarksPtrM;
    delete input.qualityResultPtrM;
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    benchmark::DoNotOptimize(record.nBioRecords());
  }
}
BENCHMARK(BM_CreateTemplate)->Unit(benchmark::kMillisecond);

void BM_StepsCalledDirectly(benchmark::State& state) {
  if (!ready(state)) return;
  wtcva::EyeLocator locator;
  locator.init(nullptr, nullptr, 0x8403, true, wtcva::TemplateCreationModeAccurateC);
  wtcva::TemplateGenerator generator;
  generator.init(nullptr, 0x8403, wtcva::TemplateCreationModeAccurateC, algorithmsC, 2, 1.0f);
  KQuint64 sample = 0;
  for (auto _ : state) {
    wtcva::BioDescriptorList list;
    locator.locateEyes(*fixture().image, list, profileC, nullptr, 0);
    // The descriptor is reached through list and isn't deleted here, so list must stay alive until
    // createFaceTemplate has returned.
    wtcva::FaceDescriptor* face = list.getFaceDescriptor(0);
    wtcva::QualityResultStruct quality;
    // The report owns its four parts through unique_ptr, so each is a copy; handing over the
    // descriptor's own pointers would free them twice. quality isn't read afterwards: the copying
    // and adding are themselves part of the timed work.
    wtcva::ImageQualityCheckResult report;
    report.appliedM = std::make_unique<kqegm::ImageQualityCheckBitString>(*face->imageQualityCheckAppliedBitString());
    report.passedM = std::make_unique<kqegm::ImageQualityCheckBitString>(*face->imageQualityCheckPassedBitString());
    report.logDataM = std::make_unique<kqegm::ImageQualityCheckLogData>(*face->imageQualityCheckLogData());
    report.qualityResultM = std::make_unique<kqegm::VultanQcheckResult>(*face->vultanQcheckResult());
    quality.addFaceQualityResults(report);
    // Set before createFaceTemplate, which is given the id by no other argument.
    face->setSampleId(KQuint128(0, ++sample));
    wtidy::IdRecordImp record;
    generator.createFaceTemplate(*face, record, {});
    benchmark::DoNotOptimize(record.nBioRecords());
  }
}
BENCHMARK(BM_StepsCalledDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
