#include "CvaFinger/FingerprintTemplate.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtfpt {

FingerprintTemplate::~FingerprintTemplate() = default;

}  // namespace wtfpt
