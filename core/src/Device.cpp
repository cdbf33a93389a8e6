#include "core/Notification.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqntc {

Device::~Device() = default;

}  // namespace kqntc
