#include "CvaFinger/FingerSlapSegment.h"

#include <stdexcept>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

void require(const void* pointerA, const char* operationA, const char* nameA) {
  if (pointerA == nullptr) throw std::invalid_argument(std::string(operationA) + ": " + nameA + " is null");
}

wtfpt::SlapSegmentation places(const wtimg::ByteImage& greyImageA, int instanceA, wtfpt::FingerBox* fingerBoxesA,
                               wtimg::ByteImage* imageBuffersA, wtimg::ByteImage** fingerImagesA,
                               int* fingerInstancesA, unsigned xResolutionA, unsigned yResolutionA,
                               int unitResolutionA, const char* operationA) {
  require(fingerBoxesA, operationA, "finger boxes");
  require(imageBuffersA, operationA, "image buffers");
  require(fingerImagesA, operationA, "finger images");
  require(fingerInstancesA, operationA, "finger instances");
  return {&greyImageA, instanceA, fingerBoxesA, imageBuffersA, fingerImagesA, fingerInstancesA,
          xResolutionA, yResolutionA, unitResolutionA};
}
}  // namespace

namespace wtfpt {

FingerSlapSegment::FingerSlapSegment() : moduleM(detail::requireFingerImageModule()) {}

FingerSlapSegment::~FingerSlapSegment() = default;

void FingerSlapSegment::Init() { moduleM->initSlapSegmentation(); }

void FingerSlapSegment::Segment(const wtimg::ByteImage& greyImageA, int rotationToleranceA, int instanceA,
                                FingerSlapSegmenterType segmenterTypeA, int impressionTypeA, int* fingerCountA,
                                FingerBox* fingerBoxesA, wtimg::ByteImage* imageBuffersA,
                                wtimg::ByteImage** fingerImagesA, int* fingerInstancesA, unsigned xResolutionA,
                                unsigned yResolutionA, int unitResolutionA, int* fingerValuesA, int* outValueA,
                                bool qualityA, int* verdictsA, int* outValue2A, int* angleA, int missingCountA,
                                const int* missingFingersA) {
  constexpr const char* operation = "Slap segmentation";
  const SlapSegmentation where = places(greyImageA, instanceA, fingerBoxesA, imageBuffersA, fingerImagesA,
                                        fingerInstancesA, xResolutionA, yResolutionA, unitResolutionA, operation);
  require(fingerCountA, operation, "finger count");
  require(fingerValuesA, operation, "finger values");
  require(outValueA, operation, "first result");
  require(outValue2A, operation, "second result");
  require(angleA, operation, "angle");
  if (qualityA) require(verdictsA, operation, "verdicts");
  if (missingCountA < 0 || missingCountA > maxSlapFingersC)
    throw std::invalid_argument(std::string(operation) + ": " + std::to_string(missingCountA) +
                                " missing fingers given, at most 4 can be");
  if (missingCountA > 0) require(missingFingersA, operation, "missing fingers");
  const SlapAutoSegmentation how{rotationToleranceA, segmenterTypeA, impressionTypeA, fingerCountA,
                                 fingerValuesA,      outValueA,      qualityA,        verdictsA,
                                 outValue2A,         angleA,         missingCountA,   missingFingersA};
  moduleM->segmentSlap(where, how);
  // Callers size their arrays for four fingers.
  if (*fingerCountA < 0 || *fingerCountA > maxSlapFingersC)
    throw std::runtime_error(std::string(operation) + ": the module reported " + std::to_string(*fingerCountA) +
                             " fingers");
}

void FingerSlapSegment::ManualSegment(const wtimg::ByteImage& greyImageA, int instanceA, int fingerCountA,
                                      FingerBox* fingerBoxesA, wtimg::ByteImage* imageBuffersA,
                                      wtimg::ByteImage** fingerImagesA, int* fingerInstancesA, unsigned xResolutionA,
                                      unsigned yResolutionA, int unitResolutionA) {
  constexpr const char* operation = "Manual slap segmentation";
  if (fingerCountA < 1 || fingerCountA > maxSlapFingersC)
    throw std::invalid_argument(std::string(operation) + ": " + std::to_string(fingerCountA) +
                                " fingers given, 1 to 4 can be cut");
  moduleM->segmentSlapManually(places(greyImageA, instanceA, fingerBoxesA, imageBuffersA, fingerImagesA,
                                      fingerInstancesA, xResolutionA, yResolutionA, unitResolutionA, operation),
                               fingerCountA);
}

void FingerSlapSegment::CheckQuality(const wtimg::ByteImage& greyImageA, int* verdictsA) {
  require(verdictsA, "Slap quality checks", "verdicts");
  moduleM->checkSlapQuality(greyImageA, verdictsA);
}

}  // namespace wtfpt
