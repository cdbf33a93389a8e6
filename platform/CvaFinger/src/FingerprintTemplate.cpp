#include "CvaFinger/FingerprintTemplate.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtfpt {

FingerprintTemplate::~FingerprintTemplate() = default;

void FingerprintTemplate::setFeatures(const unsigned char* bytesA, unsigned sizeA, bool adoptA) {
  if (bytesA == nullptr) {
    bytesM.clear();
    return;
  }
  // Copied first: the bytes may be this template's own.
  std::vector<std::uint8_t> copy(bytesA, bytesA + sizeA);
  bytesM.swap(copy);
  if (adoptA) delete[] bytesA;
}

}  // namespace wtfpt
