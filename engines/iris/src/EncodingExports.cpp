// The exported encoding and quality functions: argument checks around the
// encoder, the quality measures and the quality mapping. Nothing here throws.
#include <new>

#include "CodeLayout.h"
#include "EnrolSet.h"
#include "FocusFigures.h"
#include "IrisEncoder.h"
#include "IrisQuality.h"
#include "Orlec2007.h"
#include "QualityMeasures.h"

using namespace orlec;

namespace {

bool EncodingHasCode(const HalvekIrisCode* codeA) {
  return codeA != nullptr && codeA->code != nullptr && IsCodeLength(codeA->length);
}

}  // namespace

extern "C" {

int32_t HalvekDLLEncodeIris(HalvekIrisCode* code) {
  if (!EncodingHasCode(code)) return HALVEK_INVALID_ARGUMENT;
  return EncodeIrisCode(*code);
}

int32_t HalvekDLLEnrollIris(HalvekIrisCode* code, HalvekEnrolState* state) {
  int32_t result = BeginEnrolment(code, state);
  if (result == HALVEK_OK) result = EncodeIrisCode(*code);
  if (result == HALVEK_OK) result = AddEnrolCode(*code, *state);
  // A 512-byte code leaves in matcher order, whatever the result.
  if (EncodingHasCode(code) && code->length == kHalfBytes) RearrangeInPlace(code->code);
  return result;
}

double HalvekDLLQuality(const HalvekImage* images, const HalvekEye* eye, const HalvekIrisCode* code,
                        const HalvekEnrolState* state, HalvekQualityMeasures* measures) {
  if (images == nullptr || eye == nullptr || code == nullptr || measures == nullptr) return -1.0;
  ComputeQualityMeasures(*images, *eye, *code, state, *measures);
  return 1.0;
}

float HalvekDLLMapQualityScores(const HalvekQualityMeasures* raw, HalvekQualityMeasures* mapped) {
  if (raw == nullptr || mapped == nullptr) return -1.0f;
  try {
    return MapQualityScores(SharedQualityTables(), *raw, *mapped);
  } catch (const std::bad_alloc&) {
    return -1.0f;
  }
}

int32_t HalvekDLLFocus(const uint8_t* image) {
  if (image == nullptr) return -1;
  return ComputeFocusFigures(image).focus;
}

}  // extern "C"
