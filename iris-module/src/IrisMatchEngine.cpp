#include "iris/IrisMatchEngine.h"

#include "core/Exception.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// The matcher reads the two halves of a code interleaved byte by byte (an
// odd last byte stays where it is).
void interleave(unsigned char* dataA, int sizeA) {
  int half = sizeA / 2;
  std::vector<unsigned char> out(dataA, dataA + sizeA);
  for (int i = 0; i < half; ++i) {
    out[2 * i] = dataA[i];
    out[2 * i + 1] = dataA[half + i];
  }
  std::copy(out.begin(), out.end(), dataA);
}

void deinterleave(unsigned char* dataA, int sizeA) {
  int half = sizeA / 2;
  std::vector<unsigned char> out(dataA, dataA + sizeA);
  for (int i = 0; i < half; ++i) {
    out[i] = dataA[2 * i];
    out[half + i] = dataA[2 * i + 1];
  }
  std::copy(out.begin(), out.end(), dataA);
}

// The old and the new layout of a transformed code differ in the bit order
// within each byte.
void reverseBits(unsigned char* dataA, int sizeA) {
  for (int i = 0; i < sizeA; ++i) {
    unsigned char b = dataA[i], r = 0;
    for (int bit = 0; bit < 8; ++bit) r = static_cast<unsigned char>(r | (((b >> bit) & 1) << (7 - bit)));
    dataA[i] = r;
  }
}

[[noreturn]] void fail(const std::string& messageA, const char* functionA) {
  throw kqxcp::Exception(messageA.c_str(), __FILE__, __LINE__, functionA, revisionC, 0xFFFFFFFFu);
}

bool usable(const unsigned char* dataA, int sizeA) { return dataA != nullptr && sizeA > 0; }
}  // namespace

namespace kqegm {

IrisMatchEngine::IrisMatchEngine() = default;
IrisMatchEngine::~IrisMatchEngine() = default;

void IrisMatchEngine::init() { initialisedM = true; }

void IrisMatchEngine::transformIrisCode(unsigned char* dataA, int sizeA) {
  if (!usable(dataA, sizeA))
    fail("IrisMatchEngine::transformIrisCode failed to transform iris code...", "kqegm::IrisMatchEngine::transformIrisCode");
  interleave(dataA, sizeA);
}

void IrisMatchEngine::untransformIrisCode(unsigned char* dataA, int sizeA) {
  if (!usable(dataA, sizeA)) {
    fail("IrisMatchEngine::untransformIrisCode failed to transform iris code...",
         "kqegm::IrisMatchEngine::untransformIrisCode");
  }
  deinterleave(dataA, sizeA);
}

void IrisMatchEngine::convertOldToNew(unsigned char* dataA, int sizeA) {
  if (!usable(dataA, sizeA)) fail("HalvekDLLImportTransformedCode failed (-1). ", "kqegm::IrisMatchEngine::convertOldToNew");
  reverseBits(dataA, sizeA);
}

void IrisMatchEngine::convertNewToOld(unsigned char* dataA, int sizeA) {
  if (!usable(dataA, sizeA)) fail("HalvekDLLExportTransformedCode failed, code -1.", "kqegm::IrisMatchEngine::convertNewToOld");
  reverseBits(dataA, sizeA);
}

}  // namespace kqegm
