// The result codes both fingerprint engines' extraction chains fail with:
// a stage stores one in its Codex and throws, and the analysis returns it.
// Each engine maps them onto its own interface codes.
#pragma once

#include <cstdint>

namespace platform::extraction {

inline constexpr std::int32_t kNoMemory = -1;         // a work buffer, plane or table could not be had
inline constexpr std::int32_t kStageFault = -1;       // a stage's own bound check failed; the same code
inline constexpr std::int32_t kImageTooLarge = -2;    // the work image exceeds the largest side of its kind
inline constexpr std::int32_t kImageTooSmall = -3;    // the work image is below the smallest side, or empty
inline constexpr std::int32_t kMissingPlane = -5;     // a stage's input is not in its level's pool
inline constexpr std::int32_t kWalkSumMismatch = -9;  // the image walk sum differs from the stored one

}  // namespace platform::extraction
