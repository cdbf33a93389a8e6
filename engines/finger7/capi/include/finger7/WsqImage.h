// WSQ fingerprint images decoded for the engine (codec 900).
#pragma once

#include <cstdint>
#include <span>

#include "finger7/SkeletonRescale.h"

namespace finger7 {

inline constexpr int kCodecPng = 700, kCodecWsq = 900;

// True with the grey image; false (image untouched) when the stream does not
// decode or its pixels do not fill width x height.
bool DecodeWsq(std::span<const std::uint8_t> source, GreyImage& image);

}  // namespace finger7
