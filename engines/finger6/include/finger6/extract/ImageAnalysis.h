// Analysis entry of the Codex: resets it, takes the request's settings,
// sizes the pyramid and the pools, resamples the input into the level-0 work
// image (work buffer 0) and stretches its contrast.
#pragma once

#include <cstdint>

#include "finger6/extract/Codex.h"

namespace finger6 {

// The request's fields (its byte layout is not kept: it is never stored).
struct AnalysisRequest {
  std::int16_t rotation = 0;
  std::uint8_t kind = 'F';
  std::uint8_t fingerPosition = 0;
  std::uint16_t width = 0, height = 0;
  std::uint16_t resolutionA = 500, resolutionB = 350;
  std::uint8_t templateSize = 17;
  std::uint8_t flag = 0;
  const std::uint8_t* pixels = nullptr;  // width x height, top-down
  std::uint16_t checksum = 0;
};

// 16-bit sampled sum over n pixels: from i = 0 while i < n - 255, j = i +
// p[i] adds p[j] and i = j + 1. 0 for null or n - 255 below 1.
std::uint16_t ImageChecksum(const std::uint8_t* image, std::int64_t n);

// 0, -6 (kind), or -1, -2, -3, -9 from the preparation. poolCounts null:
// preset 3. Rotation, resolution B and template size are written back.
std::int32_t AnalyseImage(Codex& codex, AnalysisRequest& request, const PoolCounts* poolCounts,
                          std::uint8_t flagA, std::uint8_t flagB);

}  // namespace finger6
