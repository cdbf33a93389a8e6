#include "EGM/ImageQualityCheckLogData.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqegm {

ImageQualityCheckLogData::~ImageQualityCheckLogData() = default;

}  // namespace kqegm
