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
    auto* handle = cvb::liveHandleOrRefusal<FingerprintSegmentorStruct>(*variableA);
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
    // Set up apart and kept only when it succeeds: a failed Init changes
    // nothing (the segmentor keeps the quality settings it had, the defaults
    // before any Init), where a half-read file would mix old and new ones.
    auto locator = std::make_unique<wtcva::FingerprintLocator>();
    locator->init(0, wtcva::TemplateCreationModeAccurateC);
    segmentor.fingerprintLocatorM = std::move(locator);
  });
}

namespace {

// The caller's outputs and instance list of one segment call.
struct SegmentArguments {
  int* fingerCount;
  CvbFingerprintPositionHandle* positions;
  CvbImageHandle* images;
  int* firstResult;
  int* secondResult;
  int* perFinger;
  int valueCount;
  const int* values;
};

struct FoundFingers {
  wtcva::FingerCorners boxes[fingersC] = {};
  wtidy::Instance instances[fingersC] = {wtidy::fingerUnknown, wtidy::fingerUnknown, wtidy::fingerUnknown,
                                         wtidy::fingerUnknown};
  FingerImages images;
};

// The locator finds the fingers; their count, boxes, instances, results,
// per-finger values, the slap's angle and its quality go back to the caller.
// Returns whether a failure was reported.
bool segmentAutomatically(FingerprintSegmentorStruct& segmentorA, ImageDescriptorStruct& descriptorA,
                          wtimg::ByteImage& slapImageA, unsigned targetA, const SegmentArguments& argsA) {
  requireArgument(argsA.firstResult, "first result");
  requireArgument(argsA.secondResult, "second result");
  requireArgument(argsA.perFinger, "per-finger values");
  if (argsA.valueCount < 0 || argsA.valueCount > fingersC) refuse(1, "Invalid number of listed instances");
  if (argsA.valueCount > 0) requireArgument(argsA.values, "listed instances");
  wtidy::Instance listed[fingersC] = {};
  for (int i = 0; i < argsA.valueCount; ++i) listed[i] = static_cast<wtidy::Instance>(argsA.values[i]);
  FoundFingers found;
  int count = 0, first = 0, second = 0, angle = 0;
  int perFinger[fingersC] = {};
  wtcva::QualityResultStruct* quality = nullptr;
  const std::string report = segmentorA.fingerprintLocatorM->segmentFingerprintAuto(
      slapImageA, descriptorA.rotationToleranceM, static_cast<wtidy::Instance>(descriptorA.instanceM),
      static_cast<wtfpt::FingerSlapSegmenterType>(descriptorA.slapAlgorithmM),
      static_cast<wtidy::FingerImpressionType>(descriptorA.impressionTypeM), &count, found.boxes,
      segmentorA.workImagesM.data(), found.images.images.data(), found.instances, targetA, targetA,
      wtimg::unitPerInch, perFinger, &first, static_cast<wtcva::QualityProfile>(descriptorA.qualityProfileM), quality,
      &second, &angle, argsA.valueCount, listed);
  std::unique_ptr<wtcva::QualityResultStruct> qualityOwned(quality);
  if (reportedFailure(segmentorA, "Automatic segmentation failed.", report)) return true;
  // A search that finds nothing answers as the library does for a slap
  // without fingers, not as a success with nothing.
  if (count == 0) {
    return reportedFailure(segmentorA, "Automatic segmentation failed.", "no fingers were found in the slap image");
  }
  std::array<FingerprintPositionStruct*, fingersC> positions{};
  for (int i = 0; i < count; ++i)
    positions[std::size_t(i)] = &cvb::argumentHandle<FingerprintPositionStruct>(argsA.positions[i], "position");
  const auto outputs = outputImages(argsA.images, count);
  *argsA.fingerCount = count;
  *argsA.firstResult = first;
  *argsA.secondResult = second;
  descriptorA.rotationAngleM = angle;
  descriptorA.rotationAngleConfidenceM = 2;
  for (int i = 0; i < count; ++i) {
    argsA.perFinger[i] = perFinger[i];
    setBox(*positions[std::size_t(i)], found.boxes[i]);
    positions[std::size_t(i)]->instanceM = found.instances[i];
  }
  replaceQuality(descriptorA, qualityOwned.release());
  putFingerImages(outputs, found.images, count);
  return false;
}

// The caller's countA boxes and instances are cut out. Returns whether a
// failure was reported.
bool segmentManually(FingerprintSegmentorStruct& segmentorA, const ImageDescriptorStruct& descriptorA,
                     wtimg::ByteImage& slapImageA, unsigned targetA, int countA, const SegmentArguments& argsA) {
  if (countA < 1 || countA > fingersC) refuse(1, "Invalid number of fingers");
  FoundFingers found;
  for (int i = 0; i < countA; ++i) {
    const auto& position = cvb::argumentHandle<FingerprintPositionStruct>(argsA.positions[i], "position");
    found.boxes[i] = boxOf(position);
    found.instances[i] = static_cast<wtidy::Instance>(position.instanceM);
  }
  const auto outputs = outputImages(argsA.images, countA);
  const std::string report = segmentorA.fingerprintLocatorM->segmentFingerprintManual(
      slapImageA, descriptorA.rotationToleranceM, static_cast<wtidy::Instance>(descriptorA.instanceM), countA,
      found.boxes, segmentorA.workImagesM.data(), found.images.images.data(), found.instances, targetA, targetA,
      wtimg::unitPerInch);
  if (reportedFailure(segmentorA, "Manual segmentation failed.", report)) return true;
  putFingerImages(outputs, found.images, countA);
  return false;
}

}  // namespace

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

    const SegmentArguments arguments{fingerCountA,  positionsA, imagesA,     firstResultA,
                                     secondResultA, perFingerA, valueCountA, valuesA};
    const unsigned target = unsigned(targetResolutionA);
    reported = automatic ? segmentAutomatically(segmentor, descriptor, slapImage, target, arguments)
                         : segmentManually(segmentor, descriptor, slapImage, target, givenCount, arguments);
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
