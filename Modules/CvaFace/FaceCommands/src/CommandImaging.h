// What the image commands share: imaging-primitive statuses turned into
// framework exceptions, and the float-to-byte conversion of their results.
#pragma once

#include "core/Throw.h"
#include "platform/ipp/types.h"

#include <cstdint>
#include <source_location>

namespace kqcmd::detail {

// Throws kqxcp::Exception "IPP (library version = <name> <version>) error: <status text>"
// (" warning: " for a warning status) naming the calling function, its source
// and the line of the call, or what originA names in their place; ok returns.
void checkIpp(platform::ipp::IppStatus statusA, const kqxcp::ErrorOrigin& originA = {},
              std::source_location whereA = std::source_location::current());

// 0 below 0 and for NaN, 255 above 255, else rounded to nearest.
std::uint8_t saturatedByte(float valueA);

}  // namespace kqcmd::detail
