#include "core/Exception.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqxcp {

EnrollException::~EnrollException() = default;

}  // namespace kqxcp
