#include "EyeGeometry.h"
#include "SearchVariants.h"

namespace orlec {

int32_t LocateEyeWithFinder(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                            HalvekEye* shiftedA, int minIrisRadiusA, int maxIrisRadiusA) {
  (void)paramsA, (void)eyeA, (void)shiftedA, (void)minIrisRadiusA, (void)maxIrisRadiusA;
  if (imagesA.eyeImage == nullptr || imagesA.maskImage == nullptr) return HALVEK_INVALID_ARGUMENT;
  return HALVEK_LOCALISATION_FAILED;
}

}  // namespace orlec
