// The finger image module used when the host registers none: slap work over
// the slap library's C functions; NFIQ ratings and the NFSEG path through
// NBIS's installed programs (NBIS_BIN).
#pragma once

#include "CvaFinger/FingerImageModule.h"

namespace wtfpt::detail {

class SlapLibraryModule final : public FingerImageModule {
public:
  void segmentSlap(const SlapSegmentation& placesA, const SlapAutoSegmentation& autoA) override;
  void segmentSlapManually(const SlapSegmentation& placesA, int fingerCountA) override;
  void checkSlapQuality(const wtimg::ByteImage& greyImageA, int* verdictsA) override;
  void rateFingerImage(const wtimg::Image& imageA, int& nfiqA, float& confidenceA, unsigned xResolutionA,
                       unsigned yResolutionA, int unitResolutionA) override;
};

}  // namespace wtfpt::detail
