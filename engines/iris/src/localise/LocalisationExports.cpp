// The exported localisation and image enrolment functions. Nothing here
// throws.
#include <algorithm>
#include <memory>
#include <new>

#include "CodeLayout.h"
#include "EnrolSet.h"
#include "IrisEncoder.h"
#include "IsoImage.h"
#include "Localisation.h"
#include "Orlec2007.h"

using namespace orlec;

namespace {

// Work buffers that cannot be had end the call with 13 instead of an
// exception crossing the C interface.
template <typename Work>
int32_t WithoutThrowing(Work&& workA) {
  try {
    // The vectors and make_unique used during localisation report exhausted memory as bad_alloc,
    // which ends here as a result code.
    return workA();
  } catch (const std::bad_alloc&) {
    return HALVEK_NO_MEMORY;
  }
}

// The overlay is not tested because it is optional.
bool HaveRecords(const HalvekImage* imagesA, const HalvekSegmentParams* paramsA, const HalvekEye* eyeA) {
  return imagesA != nullptr && paramsA != nullptr && eyeA != nullptr && imagesA->eyeImage != nullptr &&
         imagesA->maskImage != nullptr;
}

// Localisation, encoding and enrolment of one image; a 512-byte code leaves
// in matcher order, whatever the result.
int32_t EnrolImage(HalvekImage* imagesA, HalvekSegmentParams* paramsA, HalvekEye* eyeA, HalvekEye* shiftedA,
                   HalvekIrisCode* codeA, HalvekEnrolState* stateA) {
  // The first failing step fixes the result and skips the rest. The steps after BeginEnrolment
  // dereference codeA and stateA, so they rely on it to turn null ones away.
  int32_t result = HaveRecords(imagesA, paramsA, eyeA) ? BeginEnrolment(codeA, stateA) : HALVEK_INVALID_ARGUMENT;
  if (result == HALVEK_OK) result = LocaliseAndExtract(*imagesA, *paramsA, *eyeA, shiftedA, *codeA);
  if (result == HALVEK_OK) result = EncodeIrisCode(*codeA);
  if (result == HALVEK_OK) result = AddEnrolCode(*codeA, *stateA);
  // Has to follow AddEnrolCode, which takes the order EncodeIrisCode leaves. It runs after a
  // refused call too, hence its own null checks.
  if (codeA != nullptr && codeA->code != nullptr && codeA->length == kHalfBytes) RearrangeInPlace(codeA->code);
  return result;
}

}  // namespace

extern "C" {

int32_t HalvekDLLEnrollImage(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye, HalvekIrisCode* code,
                             HalvekEnrolState* state) {
  return WithoutThrowing([&] { return EnrolImage(images, params, eye, nullptr, code, state); });
}

int32_t HalvekDLLEnrollImageOutputISO(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye,
                                      HalvekEye* shifted, HalvekIrisCode* code, HalvekEnrolState* state,
                                      int32_t imageType, int32_t* width, int32_t* height, uint8_t* buffer) {
  // Needed ahead of EnrolImage's own check because the image and the eye record are read below. A
  // refusal here leaves the code bytes as they were.
  if (!HaveRecords(images, params, eye)) return HALVEK_INVALID_ARGUMENT;
  // This allocation lies outside WithoutThrowing, so it uses nothrow and a null test.
  std::unique_ptr<uint8_t[]> saved(new (std::nothrow) uint8_t[size_t(kImageWidth) * kImageHeight]);
  if (!saved) return HALVEK_NO_MEMORY;
  // Localisation may repair interlace and paint over reflections in eyeImage, so the pixels for
  // the ISO image are saved first.
  std::copy(images->eyeImage, images->eyeImage + size_t(kImageWidth) * kImageHeight, saved.get());
  HalvekEye ownShifted;
  HalvekEye* target = shifted != nullptr ? shifted : &ownShifted;
  *target = *eye;
  return WithoutThrowing([&] {
    int32_t result = EnrolImage(images, params, eye, target, code, state);
    // The geometry comes from the shifted record because that one refers to the saved, unaltered
    // image.
    if (result == HALVEK_OK) result = WriteIsoImage(imageType, saved.get(), *target, width, height, buffer);
    return result;
  });
}


int32_t HalvekDLLLocateEye(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye) {
  if (!HaveRecords(images, params, eye)) return HALVEK_INVALID_ARGUMENT;
  return WithoutThrowing([&] { return LocateEye(*images, *params, *eye); });
}

// The code record receives the normalised image; no encoding or enrolment follows.
int32_t HalvekDLLPrepareIris(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye, HalvekIrisCode* code) {
  if (!HaveRecords(images, params, eye) || code == nullptr) return HALVEK_INVALID_ARGUMENT;
  return WithoutThrowing([&] { return PrepareIris(*images, *params, *eye, *code); });
}

// No search takes place: the rays come from the contours already in eye, so the record and the
// mask must hold an earlier localisation. The call clears lash pixels in that mask, and a repeated
// call starts from the reduced mask.
int32_t HalvekDLLExtractIris(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye,
                             int16_t* normalisedImage) {
  if (!HaveRecords(images, params, eye) || normalisedImage == nullptr) return HALVEK_INVALID_ARGUMENT;
  return WithoutThrowing([&] { return ExtractIris(*images, *params, *eye, normalisedImage); });
}

}  // extern "C"
