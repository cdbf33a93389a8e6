// Template type 2 written straight from the extractor's minutiae: an ANSI
// INCITS 378 record without extended data, at most 250 minutiae chosen by
// ascending angle about their centroid.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "finger7/BitStream.h"

namespace finger7 {

inline constexpr std::size_t kMaxAnsiMinutiae = 250;

struct AnsiView {
  int width = 0, height = 0, fingerPosition = 0, impressionType = 0;
  std::uint8_t quality = 0;
};

// Minutiae: x, y, b[0] non-zero for a ridge ending, b[3] direction in 2-degree units.
std::vector<std::uint8_t> WriteAnsiRecord(std::span<const FeatureRecord> minutiae, const AnsiView& view);

}  // namespace finger7
