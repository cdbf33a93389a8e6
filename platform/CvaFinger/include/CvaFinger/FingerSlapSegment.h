// Slap segmentation of the finger module: cuts a grey slap image into single
// finger images, automatically or at boxes the caller gives, and rates a
// slap's capture with seven verdicts (see SlapVerdict). The work is the
// registered FingerImageModule's (else the default module's); every failure is thrown. One object serves
// one thread at a time.
#pragma once

#include "CvaFinger/FingerImageModule.h"

#include <memory>

namespace wtfpt {

class FingerSlapSegment {
public:
  // Takes the registered finger image module, else the default one.
  FingerSlapSegment();
  FingerSlapSegment(const FingerSlapSegment&) = delete;
  FingerSlapSegment& operator=(const FingerSlapSegment&) = delete;
  ~FingerSlapSegment();

  void Init();

  // Every array has maxSlapFingersC entries (verdictsA slapVerdictCountC,
  // missingFingersA missingCountA); fingerCountA receives the fingers found,
  // and only their entries are written. verdictsA is written when qualityA.
  void Segment(const wtimg::ByteImage& greyImageA, int rotationToleranceA, int instanceA,
               FingerSlapSegmenterType segmenterTypeA, int impressionTypeA, int* fingerCountA, FingerBox* fingerBoxesA,
               wtimg::ByteImage* imageBuffersA, wtimg::ByteImage** fingerImagesA, int* fingerInstancesA,
               unsigned xResolutionA, unsigned yResolutionA, int unitResolutionA, int* fingerValuesA, int* outValueA,
               bool qualityA, int* verdictsA, int* outValue2A, int* angleA, int missingCountA,
               const int* missingFingersA);
  // Cuts the first fingerCountA (1 to maxSlapFingersC) fingers at their
  // boxes; fingerInstancesA holds their instances.
  void ManualSegment(const wtimg::ByteImage& greyImageA, int instanceA, int fingerCountA, FingerBox* fingerBoxesA,
                     wtimg::ByteImage* imageBuffersA, wtimg::ByteImage** fingerImagesA, int* fingerInstancesA,
                     unsigned xResolutionA, unsigned yResolutionA, int unitResolutionA);
  void CheckQuality(const wtimg::ByteImage& greyImageA, int* verdictsA);

private:
  std::shared_ptr<FingerImageModule> moduleM;
};

}  // namespace wtfpt
