#include "finger6/TemplateSizes.h"

#include <array>

namespace finger6 {

std::int32_t TemplateBufferSize(std::int32_t format) {
  static constexpr std::array<std::int32_t, kFormatCount> kSizes = {
      16408, 13028, 1562, 7698, 7992, 1296, 786, 13020, 1275, 765, 7980, 1284, 774, 13028};
  if (format < 0 || format >= kFormatCount) return 0;
  return kSizes[static_cast<std::size_t>(format)];
}

}  // namespace finger6
