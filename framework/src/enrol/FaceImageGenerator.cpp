#include "framework/FaceImageGenerator.h"

#include "FrameworkError.h"
#include "framework/EnrolmentAvailability.h"

#include <string>

namespace wtcva {

namespace {

[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned notInitializedCodeC = 11001;

}  // namespace

// Nothing to release: without the face module no ISO image generator is ever made.
FaceImageGenerator::~FaceImageGenerator() { isoImageGeneratorPtrM = nullptr; }

bool FaceImageGenerator::init() {
  constexpr const char* functionC = "wtcva::FaceImageGenerator::init";
  try {
    throwFaceNotAvailable(functionC);
  } catch (const kqxcp::Exception& caught) {
    WT_THROW(std::string("kqxcp caught: ") + (caught.getMessage() != nullptr ? caught.getMessage() : ""), functionC);
  }
}

kqfrc::ISOImageGenerator& FaceImageGenerator::isoImageGenerator(const char* functionA) const {
  if (isoImageGeneratorPtrM == nullptr) WT_THROW_CODE("Object is not Initialized", functionA, notInitializedCodeC);
  return *isoImageGeneratorPtrM;
}

void FaceImageGenerator::performImageChecks(SIC_InputStruct&) {
  isoImageGenerator("wtcva::FaceImageGenerator::performImageChecks");
}

void FaceImageGenerator::createStandardImage(SIC_InputStruct&, kqiso::ImageType) {
  isoImageGenerator("wtcva::FaceImageGenerator::createStandardImage");
}

void FaceImageGenerator::calculateCropCoordinates(SIC_InputStruct&, kqiso::ImageType, wtimg::Roi&) {
  isoImageGenerator("wtcva::FaceImageGenerator::calculateCropCoordinates");
}

void FaceImageGenerator::setImageTypeAndStandard(kqiso::ImageType, kqiso::Standard) {
  isoImageGenerator("wtcva::FaceImageGenerator::setImageTypeAndStandard");
}

kqiso::Standard FaceImageGenerator::standard() const {
  isoImageGenerator("wtcva::FaceImageGenerator::standard");
  return kqiso::Standard(0);
}

void FaceImageGenerator::setImageDataType(kqiso::ImageDataType) {
  isoImageGenerator("wtcva::FaceImageGenerator::setImageDataType");
}

void FaceImageGenerator::setFullFrontalAspectratio(float) {
  isoImageGenerator("wtcva::FaceImageGenerator::setFullFrontalAspectratio");
}

float FaceImageGenerator::fullFrontalAspectratio() const {
  isoImageGenerator("wtcva::FaceImageGenerator::fullFrontalAspectratio");
  return 0.0f;
}

void FaceImageGenerator::setFullFrontalMaxDestWidthToEyeDistRatio(float) {
  isoImageGenerator("wtcva::FaceImageGenerator::setFullFrontalMaxDestWidthToEyeDistRatio");
}

float FaceImageGenerator::fullFrontalMaxDestWidthToEyeDistRatio() const {
  isoImageGenerator("wtcva::FaceImageGenerator::fullFrontalMaxDestWidthToEyeDistRatio");
  return 0.0f;
}

void FaceImageGenerator::setFullFrontalImageTargetWidth(unsigned) {
  isoImageGenerator("wtcva::FaceImageGenerator::setFullFrontalImageTargetWidth");
}

unsigned FaceImageGenerator::fullFrontalImageTargetWidth() const {
  isoImageGenerator("wtcva::FaceImageGenerator::fullFrontalImageTargetWidth");
  return 0;
}

void FaceImageGenerator::setTokenImageEyeDistance(unsigned) {
  isoImageGenerator("wtcva::FaceImageGenerator::setTokenImageEyeDistance");
}

void FaceImageGenerator::setMaxImageSize(unsigned) {
  isoImageGenerator("wtcva::FaceImageGenerator::setMaxImageSize");
}

}  // namespace wtcva
