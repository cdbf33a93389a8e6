// The exported localisation functions. Nothing here throws.
#include "Localisation.h"
#include "Orlec2007.h"

using namespace orlec;

namespace {

bool HaveRecords(const HalvekImage* imagesA, const HalvekSegmentParams* paramsA, const HalvekEye* eyeA) {
  return imagesA != nullptr && paramsA != nullptr && eyeA != nullptr && imagesA->eyeImage != nullptr &&
         imagesA->maskImage != nullptr;
}

}  // namespace

extern "C" {

int32_t HalvekDLLLocateEye(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye) {
  if (!HaveRecords(images, params, eye)) return HALVEK_INVALID_ARGUMENT;
  return LocateEye(*images, *params, *eye);
}

int32_t HalvekDLLPrepareIris(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye, HalvekIrisCode* code) {
  if (!HaveRecords(images, params, eye) || code == nullptr) return HALVEK_INVALID_ARGUMENT;
  return PrepareIris(*images, *params, *eye, *code);
}

int32_t HalvekDLLExtractIris(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye,
                             int16_t* normalisedImage) {
  if (!HaveRecords(images, params, eye) || normalisedImage == nullptr) return HALVEK_INVALID_ARGUMENT;
  return ExtractIris(*images, *params, *eye, normalisedImage);
}

}  // extern "C"
