// The exported C functions: argument checks around the engine's operations.
// Nothing here throws; every result code is one of the header's.
#include <cstring>

#include "BitCount.h"
#include "CodeLayout.h"
#include "EnrolSet.h"
#include "ExportTransform.h"
#include "IrisProbe.h"
#include "MatchDrivers.h"
#include "Orlec2007.h"

using namespace orlec;

namespace {

bool IsLoaded(const HalvekIrisProbe* probeA) {
  return probeA != nullptr && probeA->plain != nullptr && probeA->rearranged != nullptr;
}

// The refusal of a comparison: nothing compared, similarity 0.
int32_t RefuseComparison(HalvekMatchResult* resultA) {
  if (resultA != nullptr) {
    resultA->comparedBits = 0;
    resultA->differingBits = 0;
    resultA->rotation = 0.0f;
    resultA->score = 0.0f;
  }
  return HALVEK_INVALID_ARGUMENT;
}

using Driver = void (*)(const HalvekIrisProbe&, const HalvekMatchRequest&, HalvekMatchResult&);

int32_t Compare(const HalvekIrisProbe* probeA, const HalvekMatchRequest* requestA, HalvekMatchResult* resultA,
                Driver driverA) {
  if (!IsLoaded(probeA) || requestA == nullptr || resultA == nullptr || requestA->code == nullptr ||
      !IsCodeLength(requestA->length)) {
    return RefuseComparison(resultA);
  }
  driverA(*probeA, *requestA, *resultA);
  resultA->score = 1.0f - resultA->score;
  return HALVEK_OK;
}

bool HasCode(const HalvekIrisCode* codeA) {
  return codeA != nullptr && codeA->code != nullptr && IsCodeLength(codeA->length);
}

using HalfTransform = void (*)(uint8_t*, const TransformTables&);

int32_t CopyTransformed(const HalvekIrisCode* sourceA, HalvekIrisCode* destinationA, HalfTransform transformA) {
  if (!HasCode(sourceA) || !HasCode(destinationA)) return HALVEK_INVALID_ARGUMENT;
  if (sourceA->length != destinationA->length) return HALVEK_LENGTH_MISMATCH;
  std::memmove(destinationA->code, sourceA->code, size_t(sourceA->length));
  transformA(destinationA->code, SharedTransformTables());
  return HALVEK_OK;
}

// Codes of any other length than 512 bytes are left as they are.
int32_t ReorderHalf(HalvekIrisCode* codeA, void (*reorderA)(uint8_t*)) {
  if (codeA == nullptr) return HALVEK_INVALID_ARGUMENT;
  if (codeA->length != kHalfBytes) return HALVEK_OK;
  if (codeA->code == nullptr) return HALVEK_INVALID_ARGUMENT;
  reorderA(codeA->code);
  return HALVEK_OK;
}

}  // namespace

extern "C" {

int32_t HalvekDLLVersion(int32_t* major, int32_t* minor, int32_t* revision) {
  if (major == nullptr || minor == nullptr || revision == nullptr) return HALVEK_INVALID_ARGUMENT;
  *major = 4;
  *minor = 2;
  *revision = 0;
  return HALVEK_OK;
}

int32_t HalvekDLLRecogLoadIrisProbe(const HalvekIrisCode* code, HalvekIrisProbe* probe) {
  if (probe == nullptr || !HasCode(code)) return HALVEK_INVALID_ARGUMENT;
  return LoadIrisProbe(*code, *probe, AllocateProbeBuffer);
}

int32_t HalvekDLLRecogDestroyIrisProbe(HalvekIrisProbe* probe) {
  if (probe == nullptr) return HALVEK_INVALID_ARGUMENT;
  DestroyIrisProbe(*probe);
  return HALVEK_OK;
}

int32_t HalvekDLLRecogIriscode(const HalvekIrisProbe* probe, const HalvekMatchRequest* plainGallery,
                               HalvekMatchResult* result) {
  return Compare(probe, plainGallery, result, CompareWithPlainGallery);
}

int32_t HalvekDLLRecogRearrangedIriscode(const HalvekIrisProbe* probe, const HalvekMatchRequest* rearrangedGallery,
                                         HalvekMatchResult* result) {
  return Compare(probe, rearrangedGallery, result, CompareWithRearrangedGallery);
}

int32_t HalvekDLLMatchAndAccumBits64(const uint8_t* codeA, const uint8_t* codeB, uint64_t* compared,
                                     uint64_t* differing) {
  if (codeA == nullptr || codeB == nullptr || compared == nullptr || differing == nullptr) {
    return HALVEK_INVALID_ARGUMENT;
  }
  const uint64_t mask = LoadWord(codeA + kBlockBytes) & LoadWord(codeB + kBlockBytes);
  *compared += uint64_t(PopCount(mask));
  *differing += uint64_t(PopCount((LoadWord(codeA) ^ LoadWord(codeB)) & mask));
  return HALVEK_OK;
}

int32_t HalvekDLLConvertIriscode(const HalvekIrisCode* source, HalvekIrisCode* destination) {
  if (source == nullptr || destination == nullptr || source->code == nullptr || destination->code == nullptr) {
    return HALVEK_INVALID_ARGUMENT;
  }
  if (source->length == kHalfBytes && destination->length == kFullBytes) {
    std::memmove(destination->code, source->code, kHalfBytes);
    std::memmove(destination->code + kHalfBytes, source->code, kHalfBytes);
    return HALVEK_OK;
  }
  if (source->length == kFullBytes && destination->length == kHalfBytes) {
    std::memmove(destination->code, source->code, kHalfBytes);
    return HALVEK_OK;
  }
  return HALVEK_INVALID_ARGUMENT;
}

int32_t HalvekDLLUntransformCode(HalvekIrisCode* code) { return ReorderHalf(code, RearrangeInPlace); }

int32_t HalvekDLLTransformCode(HalvekIrisCode* code) { return ReorderHalf(code, UnrearrangeInPlace); }

int32_t HalvekDLLExportTransformedCode(const HalvekIrisCode* source, HalvekIrisCode* destination) {
  return CopyTransformed(source, destination, TransformCodeForExport);
}

int32_t HalvekDLLImportTransformedCode(const HalvekIrisCode* source, HalvekIrisCode* destination) {
  return CopyTransformed(source, destination, TransformCodeForImport);
}

int32_t HalvekDLLEnrollIriscode(HalvekIrisCode* code, HalvekEnrolState* state) {
  int32_t result = BeginEnrolment(code, state);
  if (result == HALVEK_OK) result = AddEnrolCode(*code, *state);
  // A 512-byte code leaves in matcher order, whatever the result.
  if (code != nullptr && code->code != nullptr && code->length == kHalfBytes) RearrangeInPlace(code->code);
  return result;
}

}  // extern "C"
