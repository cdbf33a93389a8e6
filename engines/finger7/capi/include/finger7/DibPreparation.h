// The extraction driver's first half: an 8-bit packed DIB (40-byte header,
// 1,024-byte palette, rows of the width rounded up to 4) turned into a
// top-down 500 ppi grey image within the frame, with its walk checksum.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/common/CrtRandom.h"
#include "platform/common/DibLayout.h"

namespace finger7 {

inline constexpr std::int32_t kFingerFrame = 800;
inline constexpr std::int32_t kPalmFrame = 3000;

// Driver results of the preparation.
inline constexpr std::int32_t kUnsupportedDib = -210;
inline constexpr std::int32_t kImageOutsideFrame = -212;
inline constexpr std::int32_t kResolutionOutOfRange = -214;
inline constexpr std::int32_t kMissingEntry = -220;

// The fields of the header the driver reads (little-endian at their offsets).
struct DibHeader {
  std::int32_t width = 0, height = 0;  // height < 0: rows top-down
  std::uint16_t planes = 0, bitCount = 0;
  std::uint32_t compression = 0;
  std::int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  std::uint32_t coloursUsed = 0;
};

DibHeader ReadDibHeader(std::span<const std::uint8_t, platform::dib::kHeaderBytes> bytes);

// round(pixels per metre x 25.4 / 1000).
std::int32_t DotsPerInch(std::int32_t pixelsPerMeter);

// The pseudo-random generator of the Windows C runtime, seeded per use.
using CrtRandom = platform::CrtRandom;

// When one grey level covers more than half of the pixels, every pixel of
// that level (the lowest on ties) moves by rand() % 10 - 5 (seed 1101, in
// pixel order), clamped to 0..255. True when the image changed.
bool BreakUpBackground(std::span<std::uint8_t> pixels);

struct PreparedImage {
  std::int32_t result = 0;
  std::vector<std::uint8_t> pixels;  // width x height, top row first
  std::int32_t width = 0, height = 0;
  std::int16_t checksum = 0;
};

// Palette (applied through its green components unless it is the identity
// ramp), resolution (resampled to 500 ppi unless within 5 dpi of it) and row
// order. Results: 0, -210 unsupported header (also images narrower or lower
// than 2 pixels), -212 larger than the frame (800 px when the buffers are
// small), -214 resolution outside 100..1000 dpi, -220 too few bytes.
PreparedImage PrepareDib(std::span<const std::uint8_t> dib, std::int32_t frame, bool smallBuffers);

}  // namespace finger7
