// Buffer sizes of the engine's template formats 0..13. Stateless.
#pragma once

#include <cstdint>

namespace finger6 {

inline constexpr std::int32_t kFormatCount = 14;

// Bytes a caller's buffer of the format holds; 0 for a number outside 0..13.
std::int32_t TemplateBufferSize(std::int32_t format);

}  // namespace finger6
