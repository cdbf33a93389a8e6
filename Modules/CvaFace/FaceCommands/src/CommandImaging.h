// What the image commands share: imaging-primitive statuses turned into
// framework exceptions, and the float-to-byte conversion of their results.
#pragma once

#include "platform/ipp/types.h"

#include <cstdint>

namespace kqcmd::detail {

// Throws kqxcp::Exception "IPP (library version = <name> <version>) error: <status text>"
// (" warning: " for a warning status) naming sourceA, lineA and functionA; ok returns.
void checkIpp(platform::ipp::IppStatus statusA, const char* sourceA, unsigned lineA, const char* functionA);

// 0 below 0 and for NaN, 255 above 255, else rounded to nearest.
std::uint8_t saturatedByte(float valueA);

}  // namespace kqcmd::detail
