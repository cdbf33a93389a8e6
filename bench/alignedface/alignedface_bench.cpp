// One MEDS booking photo (marked eyes) to its aligned face image with the
// station's scripts: cvbAlignedFaceImageGeneratorCreateAlignedFaceImage
// against createTemplateEx of a multibiometric generator of its own in the
// illumination-model mode, on the same decoded photo and eyes.
#include <benchmark/benchmark.h>

#include "ConfigFixture.h"
#include "CorvanaBridge.h"
#include "ImageStruct.h"
#include "StationScripts.h"

#include "CvaImage/Geometry.h"
#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path photoC = fs::path(STATION_SHARED_DATA_DIR) / "face" / "meds_ii" / "S001-01-t10_01.jpg";
// S001-01-t10_01.jpg: marked (169.5, 295.4) and (273.7, 294.9).
constexpr int leftXC = 170, rightXC = 274, eyeYC = 295;

// The configuration and the photo in an image handle, once per process.
struct Fixture {
  gallerytest::ScopedConfiguration config{enroltest::stationFaceBlocks()};
  CvbImageHandle photo = cvbCreateImage();
  bool loaded = fs::exists(photoC) && cvbImageRead(photo, photoC.c_str());
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

bool ready(benchmark::State& stateA) {
  if (fixture().loaded) return true;
  stateA.SkipWithError(("no photo at " + photoC.string()).c_str());
  return false;
}

void BM_CApi(benchmark::State& state) {
  if (!ready(state)) return;
  CvbAlignedFaceImageGeneratorHandle generator = cvbCreateAlignedFaceImageGenerator();
  cvbAlignedFaceImageGeneratorInit(generator, 0);
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, 1);
  CvbLandmarkListHandle eyes = cvbCreateLandmarkListHandle();
  cvbLandmarkListAddFaceLandmark(eyes, leftXC, eyeYC, wtimg::Landmark::leftEyeCenterC);
  cvbLandmarkListAddFaceLandmark(eyes, rightXC, eyeYC, wtimg::Landmark::rightEyeCenterC);
  cvbImageDescriptorSetManualLandmarkList(descriptor, &eyes);
  CvbImageHandle output = cvbCreateImage();
  CvbImageDescriptorHandle outputDescriptor = cvbCreateImageDescriptor();
  for (auto _ : state) {
    if (!cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(generator, fixture().photo, descriptor, output,
                                                            outputDescriptor)) {
      state.SkipWithError(cvbGetLastErrorDetailedMessage(generator));
      break;
    }
  }
  cvbDestroyLandmarkListHandle(&eyes);
  cvbDestroyImage(&output);
  cvbDestroyImageDescriptor(&outputDescriptor);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyAlignedFaceImageGenerator(&generator);
}
BENCHMARK(BM_CApi)->Unit(benchmark::kMillisecond);

void BM_CreateTemplateEx(benchmark::State& state) {
  if (!ready(state)) return;
  wtcva::MultibiometricTemplateGenerator generator(0x8601);
  generator.init(wtidy::face, wtcva::TemplateCreationMode(4), nullptr, 0, 1, 0.0f);
  wtimg::Image* image = dynamic_cast<cvb::ImageStruct&>(*cvb::findHandle(fixture().photo)).imagePtrM.get();
  wtimg::LandmarkList eyes;
  eyes.push_back(wtimg::Landmark(wtimg::Landmark::leftEyeCenterC, {leftXC, eyeYC}));
  eyes.push_back(wtimg::Landmark(wtimg::Landmark::rightEyeCenterC, {rightXC, eyeYC}));
  for (auto _ : state) {
    std::vector<wtcva::MBTG_InputStruct> inputs(1);
    wtcva::MBTG_InputStruct& input = inputs.front();
    input.imagePtrM = image;
    input.modalityM = wtidy::face;
    input.instanceM = wtidy::faceFrontal;
    input.templateCreationTypeM = wtcva::TemplateCreationTypeGallery;
    input.manualLandmarksPtrM = &eyes;
    input.enableLandmarkModificationM = true;
    input.ilmDataCreationM = true;
    wtidy::IdRecordImp scratch;
    const std::vector<std::string> texts = generator.createTemplateEx(inputs, scratch, false);
    delete input.foundLandmarksPtrM;
    delete input.qualityResultPtrM;
    delete input.ilmLandmarksPtrM;
    delete input.ilmImagePtrM;
    if (texts.empty() || !texts.front().empty()) {
      state.SkipWithError(texts.empty() ? "no text" : texts.front().c_str());
      break;
    }
  }
}
BENCHMARK(BM_CreateTemplateEx)->Unit(benchmark::kMillisecond);

}  // namespace
