#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "FingerprintPositionStruct.h"
#include "FingerprintSegmentorStruct.h"
#include "ImageDescriptorStruct.h"
#include "ImageStruct.h"
#include "QualityStruct.h"

#include "framework/Quality.h"

#include <array>
#include <memory>
#include <string>

namespace {

using cvb::FingerprintPositionStruct;
using cvb::FingerprintSegmentorStruct;
using cvb::ImageDescriptorStruct;
using cvb::ImageStruct;
using cvb::refuse;
using cvb::requireArgument;

constexpr int fingerModalityC = 2;
constexpr int fingersC = FingerprintSegmentorStruct::workImageCountC;

// The finger images the locator returned, freed whatever happens.
struct FingerImages {
  std::array<wtimg::ByteImage*, fingersC> images{};
  ~FingerImages() {
    for (wtimg::ByteImage* image : images) delete image;
  }
};

wtimg::ByteImage& byteImageOf(ImageStruct& imageA) {
  auto* image = dynamic_cast<wtimg::ByteImage*>(imageA.imagePtrM.get());
  if (image == nullptr) refuse(1, "The image is not an 8-bit image.");
  return *image;
}

// The descriptor of a segmentor call: reference-copy check, then its check.
ImageDescriptorStruct& modifiedDescriptor(const void* descriptorA) {
  auto& descriptor = cvb::argumentHandle<ImageDescriptorStruct>(descriptorA, "image descriptor");
  descriptor.modify();
  descriptor.resetErrorAndCheckConsistency();
  return descriptor;
}

void checkSegmentor(FingerprintSegmentorStruct& segmentorA) {
  segmentorA.modify();
  segmentorA.resetErrorAndCheckConsistency();
}

// A new fingerprint quality handle on the descriptor, holding resultA (taken
// over) when there is one.
void replaceQuality(ImageDescriptorStruct& descriptorA, wtcva::QualityResultStruct* resultA) {
  std::unique_ptr<wtcva::QualityResultStruct> result(resultA);
  auto* quality = cvb::newHandle<cvb::QualityStruct>();
  quality->modalityM = fingerModalityC;
  quality->qualityResultPtrM = std::move(result);
  descriptorA.qualityM.reset(quality);
}

// Working images at least as large as the slap image at the target
// resolution; kept while the slap images do not grow.
void prepareWorkImages(FingerprintSegmentorStruct& segmentorA, const wtimg::Image& slapA, int dpiA, int targetA) {
  if (int(slapA.width()) <= segmentorA.workImageWidthM && int(slapA.height()) <= segmentorA.workImageHeightM) return;
  int width = int(slapA.width());
  int height = int(slapA.height());
  if (targetA > dpiA) {
    const float scale = float(targetA) / float(dpiA);
    width = int(float(width) * scale);
    height = int(float(height) * scale);
  }
  for (wtimg::ByteImage& image : segmentorA.workImagesM) {
    image = wtimg::ByteImage(0, 0, 0, 0, nullptr, wtimg::unitNone, 0, 0);
    image = wtimg::ByteImage(unsigned(width), unsigned(height), 0, 0, nullptr, wtimg::unitPerInch, unsigned(targetA),
                             unsigned(targetA));
  }
  segmentorA.workImageWidthM = width;
  segmentorA.workImageHeightM = height;
}

// A position's corners in the locator's order and back: the position's
// second and third corners are the box's third and second.
wtcva::FingerCorners boxOf(const FingerprintPositionStruct& positionA) {
  return {positionA.firstCornerM, positionA.thirdCornerM, positionA.secondCornerM, positionA.fourthCornerM};
}

void setBox(FingerprintPositionStruct& positionA, const wtcva::FingerCorners& boxA) {
  positionA.firstCornerM = boxA[0];
  positionA.secondCornerM = boxA[2];
  positionA.thirdCornerM = boxA[1];
  positionA.fourthCornerM = boxA[3];
}

// The image handles that receive the fingers; refused, before anything is
// written, when one is not a live image handle or is a reference copy.
std::array<ImageStruct*, fingersC> outputImages(CvbImageHandle* imagesA, int countA) {
  std::array<ImageStruct*, fingersC> handles{};
  for (int i = 0; i < countA; ++i) {
    handles[std::size_t(i)] = &cvb::argumentHandle<ImageStruct>(imagesA[i], "finger image");
    handles[std::size_t(i)]->modify();
  }
  return handles;
}

void putFingerImages(const std::array<ImageStruct*, fingersC>& handlesA, FingerImages& imagesA, int countA) {
  for (int i = 0; i < countA; ++i) {
    ImageStruct& handle = *handlesA[std::size_t(i)];
    handle.imagePtrM.reset();
    wtimg::ByteImage*& image = imagesA.images[std::size_t(i)];
    if (image != nullptr) handle.imagePtrM.reset(image->deepCopy());
    delete image;
    image = nullptr;
  }
}

// The locator's report becomes the segmentor's error text; a non-empty one
// is a failure (true), told in the text, with the code left at 0.
bool reportedFailure(FingerprintSegmentorStruct& segmentorA, const char* whatA, const std::string& reportA) {
  if (reportA.empty()) {
    segmentorA.errorTextM.clear();
    return false;
  }
  segmentorA.errorTextM = std::string(whatA) + ".\n" + "Error Msg: " + reportA + ".\n";
  return true;
}

}  // namespace

extern "C" {

CvbFingerprintSegmentorHandle cvbCreateFingerprintSegmentor(void) {
  return cvb::toC<CvbFingerprintSegmentor>(
      cvb::createInFrame<FingerprintSegmentorStruct>([](FingerprintSegmentorStruct&) {}));
}

bool cvbDestroyFingerprintSegmentor(CvbFingerprintSegmentorHandle* variableA) {
  if (variableA == nullptr) return false;
  if (*variableA == nullptr) return true;
  try {
    auto* handle = cvb::handleToDestroy<FingerprintSegmentorStruct>(*variableA);
    if (handle == nullptr || handle->referenceCopyM) return false;
    cvb::releaseReference(handle);
  } catch (...) {
    return false;
  }
  *variableA = nullptr;
  return true;
}

bool cvbFingerprintSegmentorInit(CvbFingerprintSegmentorHandle segmentorA) {
  return cvb::runFrame<FingerprintSegmentorStruct>(segmentorA, [&](FingerprintSegmentorStruct& segmentor) {
    checkSegmentor(segmentor);
    segmentor.fingerprintLocatorM->init(0, wtcva::TemplateCreationModeAccurateC);
  });
}

bool cvbFingerprintSegmentorSegment(CvbFingerprintSegmentorHandle segmentorA, CvbImageHandle slapImageA,
                                    CvbImageDescriptorHandle descriptorA, int* fingerCountA,
                                    CvbFingerprintPositionHandle* positionsA, CvbImageHandle* imagesA,
                                    int targetResolutionA, int* firstResultA, int* secondResultA, int* perFingerA,
                                    int valueCountA, const int* valuesA) {
  bool reported = false;
  const bool ok = cvb::runFrame<FingerprintSegmentorStruct>(segmentorA, [&](FingerprintSegmentorStruct& segmentor) {
    ImageDescriptorStruct& descriptor = modifiedDescriptor(descriptorA);
    const bool automatic = descriptor.slapAlgorithmM != 0;
    checkSegmentor(segmentor);
    ImageStruct& slap = cvb::checkedArgument<ImageStruct>(slapImageA, "slap image");
    requireArgument(fingerCountA, "finger count");
    requireArgument(positionsA, "positions");
    requireArgument(imagesA, "images");
    const int givenCount = *fingerCountA;
    for (int i = 0; i < std::min(std::max(givenCount, 0), fingersC); ++i)
      cvb::argumentHandle<ImageStruct>(imagesA[i], "finger image").modify();
    // A resolution of 0 or below gives the working images no size.
    if (descriptor.dpiM <= 0) refuse(1, "Invalid image descriptor DPI: " + std::to_string(descriptor.dpiM) + ".");
    if (targetResolutionA <= 0) refuse(1, "Invalid target resolution: " + std::to_string(targetResolutionA) + ".");
    wtimg::ByteImage& slapImage = byteImageOf(slap);

    prepareWorkImages(segmentor, slapImage, descriptor.dpiM, targetResolutionA);
    slapImage.setXResolution(unsigned(descriptor.dpiM));
    slapImage.setYResolution(unsigned(descriptor.dpiM));
    slapImage.setUnitResolution(wtimg::unitPerInch);

    wtcva::FingerCorners boxes[fingersC] = {};
    wtidy::Instance instances[fingersC] = {wtidy::fingerUnknown, wtidy::fingerUnknown, wtidy::fingerUnknown,
                                           wtidy::fingerUnknown};
    FingerImages found;
    const unsigned target = unsigned(targetResolutionA);
    std::string report;
    int count = givenCount;
    if (automatic) {
      requireArgument(firstResultA, "first result");
      requireArgument(secondResultA, "second result");
      requireArgument(perFingerA, "per-finger values");
      if (valueCountA < 0 || valueCountA > fingersC) refuse(1, "Invalid number of listed instances");
      if (valueCountA > 0) requireArgument(valuesA, "listed instances");
      wtidy::Instance listed[fingersC] = {};
      for (int i = 0; i < valueCountA; ++i) listed[i] = static_cast<wtidy::Instance>(valuesA[i]);
      int fingersFound = 0, first = 0, second = 0, angle = 0;
      int perFinger[fingersC] = {};
      wtcva::QualityResultStruct* quality = nullptr;
      report = segmentor.fingerprintLocatorM->segmentFingerprintAuto(
          slapImage, descriptor.rotationToleranceM, static_cast<wtidy::Instance>(descriptor.instanceM),
          static_cast<wtfpt::FingerSlapSegmenterType>(descriptor.slapAlgorithmM),
          static_cast<wtidy::FingerImpressionType>(descriptor.impressionTypeM), &fingersFound, boxes,
          segmentor.workImagesM.data(), found.images.data(), instances, target, target, wtimg::unitPerInch,
          perFinger, &first, static_cast<wtcva::QualityProfile>(descriptor.qualityProfileM), quality, &second,
          &angle, valueCountA, listed);
      std::unique_ptr<wtcva::QualityResultStruct> qualityOwned(quality);
      reported = reportedFailure(segmentor, "Automatic segmentation failed.", report);
      if (reported) return;
      count = fingersFound;
      std::array<FingerprintPositionStruct*, fingersC> positions{};
      for (int i = 0; i < count; ++i)
        positions[std::size_t(i)] = &cvb::argumentHandle<FingerprintPositionStruct>(positionsA[i], "position");
      const auto outputs = outputImages(imagesA, count);
      *fingerCountA = count;
      *firstResultA = first;
      *secondResultA = second;
      descriptor.rotationAngleM = angle;
      descriptor.rotationAngleConfidenceM = 2;
      for (int i = 0; i < count; ++i) {
        perFingerA[i] = perFinger[i];
        setBox(*positions[std::size_t(i)], boxes[i]);
        positions[std::size_t(i)]->instanceM = instances[i];
      }
      replaceQuality(descriptor, qualityOwned.release());
      putFingerImages(outputs, found, count);
    } else {
      if (count < 1 || count > fingersC) refuse(1, "Invalid number of fingers");
      for (int i = 0; i < count; ++i) {
        const auto& position = cvb::argumentHandle<FingerprintPositionStruct>(positionsA[i], "position");
        boxes[i] = boxOf(position);
        instances[i] = static_cast<wtidy::Instance>(position.instanceM);
      }
      const auto outputs = outputImages(imagesA, count);
      report = segmentor.fingerprintLocatorM->segmentFingerprintManual(
          slapImage, descriptor.rotationToleranceM, static_cast<wtidy::Instance>(descriptor.instanceM), count, boxes,
          segmentor.workImagesM.data(), found.images.data(), instances, target, target, wtimg::unitPerInch);
      reported = reportedFailure(segmentor, "Manual segmentation failed.", report);
      if (reported) return;
      putFingerImages(outputs, found, count);
    }
  });
  return ok && !reported;
}

bool cvbFingerprintSegmentorCheckQuality(CvbFingerprintSegmentorHandle segmentorA, CvbImageHandle imageA,
                                         CvbImageDescriptorHandle descriptorA) {
  bool reported = false;
  const bool ok = cvb::runFrame<FingerprintSegmentorStruct>(segmentorA, [&](FingerprintSegmentorStruct& segmentor) {
    ImageDescriptorStruct& descriptor = modifiedDescriptor(descriptorA);
    checkSegmentor(segmentor);
    wtimg::ByteImage& image = byteImageOf(cvb::checkedArgument<ImageStruct>(imageA, "image"));
    image.setXResolution(unsigned(descriptor.dpiM));
    image.setYResolution(unsigned(descriptor.dpiM));
    image.setUnitResolution(wtimg::unitPerInch);
    wtcva::QualityResultStruct* quality = nullptr;
    const std::string report = segmentor.fingerprintLocatorM->checkFingerprintQuality(
        image, static_cast<wtcva::QualityProfile>(descriptor.qualityProfileM), quality);
    std::unique_ptr<wtcva::QualityResultStruct> qualityOwned(quality);
    reported = reportedFailure(segmentor, "Quality check failed.", report);
    if (reported) return;
    replaceQuality(descriptor, qualityOwned.release());
  });
  return ok && !reported;
}

}  // extern "C"
