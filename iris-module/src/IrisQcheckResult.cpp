#include "iris/IrisQcheckResult.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqegm {

IrisQcheckResult::~IrisQcheckResult() = default;

}  // namespace kqegm
