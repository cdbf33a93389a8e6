// Standard image creators: standard face images, their crop rectangles and
// portrait checks through the face image generator, with the results
// written into the caller's image, descriptor and region handles.
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageDescriptorStruct.h"
#include "ImageStruct.h"
#include "RoiStruct.h"
#include "StandardImageCreatorStruct.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "core/Exception.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using cvb::ImageDescriptorStruct;
using cvb::ImageStruct;
using cvb::refuse;
using cvb::StandardImageCreatorStruct;

constexpr int faceModalityC = 1;
constexpr int fullFrontalImageTypeC = 1;
constexpr int tokenImageTypeC = 2;  // cvbStandardImageTypeFaceTokenC
constexpr const char* unknownParameterC = "Unknown CvbStandardImageCreationParameter.\n";

// The record of one call; what the generator left in it and no handle took
// over is freed with it.
struct Request {
  wtcva::SIC_InputStruct record;
  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() {
    delete record.outputImagePtrM;
    delete record.outputLandmarksPtrM;
    delete record.inputQualityResultPtrM;
    delete record.outputQualityResultPtrM;
  }
};

// The descriptor's manual landmarks, else its automatic ones; refused with
// code 150 when it holds no list.
wtimg::LandmarkList& landmarksOf(const ImageDescriptorStruct& descriptorA) {
  for (const cvb::HeldHandle<cvb::LandmarkListStruct>* held :
       {&descriptorA.manualLandmarkListM, &descriptorA.autoLandmarkListM}) {
    if (*held && held->get()->landmarkListPtrM) return *held->get()->landmarkListPtrM;
  }
  refuse(150, "Landmarks not present, please detect landmarks first.\n");
}

void fillInput(Request& requestA, ImageStruct& imageA, const ImageDescriptorStruct& descriptorA) {
  requestA.record.inputImagePtrM = imageA.imagePtrM.get();
  requestA.record.inputLandmarksPtrM = &landmarksOf(descriptorA);
  requestA.record.inputQualityProfileM = wtcva::QualityProfile(descriptorA.qualityProfileM);
}

// The input descriptor, checked; its quality is replaced, so a reference copy
// is refused (code 5) before anything runs.
ImageDescriptorStruct& writableDescriptor(CvbImageDescriptorHandle descriptorA) {
  auto& descriptor = cvb::checkedArgument<ImageDescriptorStruct>(descriptorA, "image descriptor");
  descriptor.modify();
  return descriptor;
}

// Replaces the descriptor's quality handle by a new face quality handle
// taking resultA over.
void putQuality(ImageDescriptorStruct& descriptorA, wtcva::QualityResultStruct*& resultA) {
  auto* quality = cvb::newHandle<cvb::QualityStruct>();
  quality->modalityM = faceModalityC;
  quality->qualityResultPtrM.reset(resultA);
  resultA = nullptr;
  descriptorA.qualityM.reset(quality);
}

// The portrait checks run for the token and full-frontal profiles only; any
// other profile (those asking for no check included) would report a run of
// no check as the result.
void requirePortraitProfile(int profileA) {
  const bool portrait = (profileA >= 20 && profileA <= 23) || (profileA >= 30 && profileA <= 34);
  if (!portrait) {
    refuse(3, "Quality profile " + std::to_string(profileA) +
                  " has no portrait checks: the image checks run the profiles 20 to 23 and 30 to 34.");
  }
}

// The standard image types: 1 full frontal, 2 face token. The generator's
// basic type 0 makes no standard image.
void requireStandardImageType(int imageTypeA) {
  if (imageTypeA == fullFrontalImageTypeC || imageTypeA == tokenImageTypeC) return;
  refuse(3, "Parameter out of range: standard image type " + std::to_string(imageTypeA) +
                "; the types are 1 (full frontal) and 2 (cvbStandardImageTypeFaceTokenC, face token).");
}

// The target width as the generator takes it: truncated toward zero, low 32 bits.
unsigned targetWidth(float valueA) {
  const double truncated = std::trunc(double(valueA));
  if (!(truncated >= -9.2e18 && truncated <= 9.2e18))
    refuse(1, "Invalid input parameter: the target width is not a finite number in range.");
  return static_cast<unsigned>(static_cast<std::uint64_t>(static_cast<std::int64_t>(truncated)));
}

// The frame of a creator's calls: the generator's "Object is not
// Initialized" (code 11001) after a failed Init names that failure too.
template <class Work>
bool runCreator(const void* creatorA, Work&& workA) {
  return cvb::runFrame<StandardImageCreatorStruct>(creatorA, [&](StandardImageCreatorStruct& creator) {
    try {
      workA(creator);
    } catch (const kqxcp::Exception& exceptionA) {
      if (int(exceptionA.errorCode()) != StandardImageCreatorStruct::notInitialisedCodeC || !creator.initM.failed()) throw;
      cvb::recordCaughtException(creator);
      refuse(creator.errorCodeM, creator.errorTextM + "\n" + creator.initM.notInitialisedText());
    }
  });
}

}  // namespace

extern "C" {

CvbStandardImageCreatorHandle cvbCreateStandardImageCreator(void) {
  return cvb::toC<CvbStandardImageCreator>(
      cvb::createInFrame<StandardImageCreatorStruct>([](StandardImageCreatorStruct&) {}));
}

bool cvbDestroyStandardImageCreator(CvbStandardImageCreatorHandle* variableA) {
  if (variableA == nullptr) return false;
  if (*variableA == nullptr) return true;
  auto* handle = cvb::liveHandleOrRefusal<StandardImageCreatorStruct>(*variableA);
  if (handle == nullptr || !cvb::releaseUnlessLastReferenceCopy(handle)) return false;
  *variableA = nullptr;
  return true;
}

bool cvbStandardImageCreatorInit(CvbStandardImageCreatorHandle creatorA, int modalityA) {
  return cvb::runFrame<StandardImageCreatorStruct>(creatorA, [&](StandardImageCreatorStruct& creator) {
    creator.resetError();
    creator.modify();
    creator.initM.run(
        creator,
        [&] {
          if (modalityA != faceModalityC) refuse(1, "Standard image creation only implemented for face currently.");
          creator.generatorPtrM->init();
        },
        [&] { creator.generatorPtrM = std::make_unique<wtcva::FaceImageGenerator>(); });
  });
}

bool cvbStandardImageCreatorSetParameter(CvbStandardImageCreatorHandle creatorA, int parameterA, float valueA) {
  return runCreator(creatorA, [&](StandardImageCreatorStruct& creator) {
    creator.resetError();
    creator.modify();
    wtcva::FaceImageGenerator& generator = *creator.generatorPtrM;
    switch (parameterA) {
      case 1: generator.setFullFrontalAspectratio(valueA); break;
      case 2: generator.setFullFrontalMaxDestWidthToEyeDistRatio(valueA); break;
      case 3: generator.setFullFrontalImageTargetWidth(targetWidth(valueA)); break;
      default: refuse(1, unknownParameterC);
    }
  });
}

bool cvbStandardImageCreatorGetParameter(CvbStandardImageCreatorHandle creatorA, int parameterA, float* valueA) {
  return runCreator(creatorA, [&](StandardImageCreatorStruct& creator) {
    creator.resetError();
    const wtcva::FaceImageGenerator& generator = *creator.generatorPtrM;
    float value = 0.0f;
    switch (parameterA) {
      case 1: value = generator.fullFrontalAspectratio(); break;
      case 2: value = generator.fullFrontalMaxDestWidthToEyeDistRatio(); break;
      case 3: value = float(generator.fullFrontalImageTargetWidth()); break;
      default: refuse(1, unknownParameterC);
    }
    cvb::requireArgument(valueA, "value");
    *valueA = value;
  });
}

bool cvbStandardImageCreatorCreateStandardImage(CvbStandardImageCreatorHandle creatorA, CvbImageHandle imageA,
                                                CvbImageDescriptorHandle descriptorA, CvbImageHandle outputImageA,
                                                CvbImageDescriptorHandle outputDescriptorA, int imageTypeA) {
  return runCreator(creatorA, [&](StandardImageCreatorStruct& creator) {
    creator.resetError();
    auto& image = cvb::checkedArgument<ImageStruct>(imageA, "image");
    auto& descriptor = writableDescriptor(descriptorA);
    auto& outputImage = cvb::argumentHandle<ImageStruct>(outputImageA, "output image");
    auto& outputDescriptor = cvb::argumentHandle<ImageDescriptorStruct>(outputDescriptorA, "output image descriptor");
    outputImage.modify();
    outputDescriptor.modify();
    outputDescriptor.resetErrorAndCheckConsistency();
    requireStandardImageType(imageTypeA);
    Request request;
    fillInput(request, image, descriptor);
    request.record.outputQualityProfileM = wtcva::QualityProfile(outputDescriptor.qualityProfileM);
    creator.generatorPtrM->createStandardImage(request.record, kqiso::ImageType(imageTypeA));
    putQuality(descriptor, request.record.inputQualityResultPtrM);
    putQuality(outputDescriptor, request.record.outputQualityResultPtrM);
    outputImage.imagePtrM.reset(request.record.outputImagePtrM);
    request.record.outputImagePtrM = nullptr;
    auto* landmarks = cvb::newHandle<cvb::LandmarkListStruct>();
    landmarks->landmarkListPtrM.reset(request.record.outputLandmarksPtrM);
    request.record.outputLandmarksPtrM = nullptr;
    outputDescriptor.autoLandmarkListM.reset(landmarks);
  });
}

bool cvbStandardImageCreatorPerformImageChecks(CvbStandardImageCreatorHandle creatorA, CvbImageHandle imageA,
                                               CvbImageDescriptorHandle descriptorA) {
  return runCreator(creatorA, [&](StandardImageCreatorStruct& creator) {
    creator.resetError();
    auto& image = cvb::checkedArgument<ImageStruct>(imageA, "image");
    auto& descriptor = writableDescriptor(descriptorA);
    Request request;
    fillInput(request, image, descriptor);
    // A creator that is not initialised says so first (code 11001).
    if (creator.initM.ready()) requirePortraitProfile(descriptor.qualityProfileM);
    creator.generatorPtrM->performImageChecks(request.record);
    putQuality(descriptor, request.record.inputQualityResultPtrM);
  });
}

bool cvbStandardImageCreatorCalculateCropCoordinates(CvbStandardImageCreatorHandle creatorA, CvbImageHandle imageA,
                                                     CvbImageDescriptorHandle descriptorA, CvbRoiHandle roiA,
                                                     int imageTypeA) {
  return runCreator(creatorA, [&](StandardImageCreatorStruct& creator) {
    creator.resetError();
    auto& image = cvb::checkedArgument<ImageStruct>(imageA, "image");
    auto& descriptor = writableDescriptor(descriptorA);
    auto& region = cvb::checkedArgument<cvb::RoiStruct>(roiA, "region of interest");
    requireStandardImageType(imageTypeA);
    if (imageTypeA == tokenImageTypeC)
      refuse(1, "Standard image type 'cvbStandardImageTypeFaceTokenC' not supported.\n");
    Request request;
    fillInput(request, image, descriptor);
    creator.generatorPtrM->calculateCropCoordinates(request.record, kqiso::ImageType(imageTypeA), *region.roiM);
    putQuality(descriptor, request.record.inputQualityResultPtrM);
  });
}

}  // extern "C"
