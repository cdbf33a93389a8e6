// What the transforms share: the primitive status check, the processor's
// denormal modes and the grey input. Internal to the feature library.
#pragma once

#include "platform/common/FloatingPointScope.h"
#include "platform/ipp/types.h"

#include <source_location>
#include <string>

namespace wtimg {
class Image;
}

namespace kqfea::detail {

// The source and revision text a transform's errors carry.
struct ErrorSource {
  const char* source;
  const char* revision;
};

// Throws kqxcp::Exception (code -1) from sourceA with the line and function
// text callers and logs know; a zero line or a null function: whereA's.
[[noreturn]] void raise(const ErrorSource& sourceA, const std::string& messageA, unsigned lineA = 0,
                        const char* functionA = nullptr, std::source_location whereA = std::source_location::current());

// Status 0 passes and warnings (> 0) are ignored; an error throws
// "IPP (library version = ...) error: ..." as raise does.
void checkIppStatus(const ErrorSource& sourceA, platform::ipp::IppStatus statusA, unsigned lineA,
                    const char* functionA, std::source_location whereA = std::source_location::current());

// Denormals-are-zero and flush-to-zero for the scope's work on the calling
// thread, which gets its own state back at the end; with logA and a debug
// level of at least 1 each mode's status goes to the log channel.
class DenormalsFlushed : platform::fp::FloatingPointScope {
 public:
  explicit DenormalsFlushed(bool logA);
};

enum class GrayInput { ok, notGray, notRgbOrBgr, badChannelCount };

// The 8-bit image as float grey values into dstA (width * height floats):
// grey bytes converted (conversionStatusA receives the primitive's status),
// RGB or BGR weighted 0.212671 R + 0.71516 G + 0.072169 B.
GrayInput toGray(const wtimg::Image& imageA, float* dstA, platform::ipp::IppStatus& conversionStatusA);

}  // namespace kqfea::detail
