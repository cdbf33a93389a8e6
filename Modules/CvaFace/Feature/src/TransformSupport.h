// What the transforms share: the primitive status check, the processor's
// denormal modes and the grey input. Internal to the feature library.
#pragma once

#include "platform/ipp/types.h"

namespace wtimg {
class Image;
}

namespace kqfea::detail {

// Status 0 passes and warnings (> 0) are ignored; an error throws
// kqxcp::Exception "IPP (library version = ...) error: ..." with the
// transform's source, line, function text and revision.
void checkIppStatus(platform::ipp::IppStatus statusA, const char* sourceA, unsigned lineA, const char* functionA,
                    const char* revisionA);

// Denormals-are-zero and flush-to-zero on the calling thread; with logA and
// a debug level of at least 1 each mode's status goes to the log channel.
void setDenormalModes(bool logA);

enum class GrayInput { ok, notGray, notRgbOrBgr, badChannelCount };

// The 8-bit image as float grey values into dstA (width * height floats):
// grey bytes converted (conversionStatusA receives the primitive's status),
// RGB or BGR weighted 0.212671 R + 0.71516 G + 0.072169 B.
GrayInput toGray(const wtimg::Image& imageA, float* dstA, platform::ipp::IppStatus& conversionStatusA);

}  // namespace kqfea::detail
