// Helpers shared by the singular-point stages.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "finger6/extract/Codex.h"

namespace finger6 {

// Candidates that get a number and a record.
inline constexpr int kCandidateLimit = 240;

inline bool IsCandidateType(std::uint8_t type) { return type == 1 || type == 2 || type == 8; }

// 2 x the angle curve through the points at 0..90 degrees, smoothed.
inline std::array<std::int32_t, 91> DoubledAngleWeights(ToneCurve& tone, std::span<const CurvePoint> points,
                                                        int radius) {
  tone.AngleCurveFromPoints(points);
  tone.SmoothAngleTable(radius);
  std::array<std::int32_t, 91> w{};
  for (int k = 0; k <= 90; ++k) {
    w[k] = 2 * tone.angleTable[90 + k];
  }
  return w;
}

// Copies each level-3 pixel of the buffers into the pixels under it on the
// levels lowest..2.
inline void CopyDownFromLevel3(Codex& codex, std::initializer_list<int> keys, int lowest) {
  const int w3 = codex.level(3).width;
  for (int k = lowest; k < 3; ++k) {
    const int wk = codex.level(k).width;
    for (int key : keys) {
      const std::uint8_t* src = codex.FindWorkBuffer(3, key);
      std::uint8_t* dst = codex.AcquireWorkBuffer(k, key);
      std::uint8_t v = 0;
      codex.RunBlockPass(
          0, 3, k,
          [&](int x, int y, bool) {
            v = src[y * w3 + x];
            return true;
          },
          [&](int fx, int fy, bool) { dst[fy * wk + fx] = v; }, [](int, int, bool) {});
    }
  }
}

}  // namespace finger6
