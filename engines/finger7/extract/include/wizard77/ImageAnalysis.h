// Image analysis: settings of one extraction, the work image and pyramid.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "wizard77/Codex.h"

namespace wizard77 {

struct ExtractionSettings {
  std::int16_t angle = 0;
  char kind = 'F';
  std::uint8_t requestByte = 1;
  std::uint16_t width = 0, height = 0;
  std::uint16_t sourceResolution = 500, targetResolution = 500;
  std::uint8_t templateSize = 17;
  std::uint8_t extraSetting = 0;
  const std::uint8_t* pixels = nullptr;  // width x height, top row first
  std::int16_t walkSum = 0;
};

// Analysis results: the shared codes (CBase.h) and this one.
inline constexpr std::int32_t kUnknownKind = -6;

// Keys of the planes the analysis leaves.
inline constexpr std::int32_t kKeyWorkImage = 0;
inline constexpr std::int32_t kKeyFlags = 128;
inline constexpr std::int32_t kKeyZero = 130;
inline constexpr std::int32_t kKeyFull = 131;

inline constexpr std::uint8_t kOutsideFill = 238;

// 16-bit walk sum over count pixels; 0 for null pixels.
std::int16_t ImageWalkSum(const std::uint8_t* pixels, std::int64_t count);
bool KindIn(char kind, std::string_view letters);

// Builds the work image and pyramid of the settings' image in the extractor;
// 0 or an analysis code. Writes the clamped angle, target resolution and
// template size back (not for an unknown kind). A null table takes preset C.
std::int32_t AnalyseImage(ExtractionSettings& settings, Codex& codex, const PoolSizes* poolSizes = nullptr);

}  // namespace wizard77
