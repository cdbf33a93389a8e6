/*
 * Fills the lookup tables for angles, radii, distances and directional kernels once, at
 * construction; ResetState clears only the two counts, so the tables outlast it.
 */
#include "wizard77/CWork.h"

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"

namespace wizard77 {
namespace {

// Rescales from 8192 to 64 as the unit. The smaller bias for negative values rounds halves away
// from zero, so 64 gives 1 and -64 gives -1.
std::int8_t Scale64(std::int32_t v) {
  return static_cast<std::int8_t>(v >= 0 ? (v * 64 + 4096) >> 13 : (v * 64 + 4095) >> 13);
}

DirectionalKernel MakeKernel(std::int32_t theta) {
  std::int32_t w[4];
  for (int k = 0; k < 4; ++k)
    w[k] = Round8192(std::int64_t{finger7::CosSquaredSigned(AxialAngleDistance(45 * k, theta))} * 32);
  // Row order: NW N NE / W C E / SW S SE; axes 0 (E-W), 45 (SE-NW), 90 (S-N), 135 (SW-NE).
  DirectionalKernel kernel;
  kernel.weights = {w[1], w[2], w[3], w[0], 32, w[0], w[3], w[2], w[1]};
  // This is the sum of all nine weights, as each axis weight occurs twice, on opposite sides of
  // the centre.
  kernel.divisor = 2 * (w[0] + w[1] + w[2] + w[3]) + 32;
  return kernel;
}

}  // namespace

CWork::CWork() : scratchGrid(kScratchGridBytes, 0), radialX_(kRadii * 360), radialY_(kRadii * 360) {
  for (int i = 0; i < 180; ++i) {
    // Entry i stands for 2 * i degrees, so 180 entries cover the full circle.
    coarseCos_[i] = static_cast<std::int16_t>(Cos8192(2 * i));
    coarseSin_[i] = static_cast<std::int16_t>(Sin8192(2 * i));
    smallCos_[i] = Scale64(coarseCos_[i]);
    smallSin_[i] = Scale64(coarseSin_[i]);
  }
  for (int r = 0; r < kRadii; ++r) {
    for (int a = 0; a < 360; ++a) {
      radialX_[r * 360 + a] = static_cast<std::int16_t>(Round8192(std::int64_t{Cos8192(a)} * r));
      radialY_[r * 360 + a] = static_cast<std::int16_t>(Round8192(std::int64_t{Sin8192(a)} * r));
    }
  }
  for (int j = 0; j < kDistanceSide; ++j)
    for (int k = 0; k < kDistanceSide; ++k)
      distance_[j * kDistanceSide + k] = static_cast<std::uint8_t>(finger7::IntSqrt(j * j + k * k));
  for (int i = 0; i < kKernels; ++i) kernels_[i] = MakeKernel(15 * i);
  // The shift by 180 lets signed angles from -180 to 180 index the table directly.
  for (int a = -180; a <= 180; ++a) cos64_[a + 180] = Round8192(std::int64_t{Cos8192(a)} * 64);
}

void CWork::ResetState() {
  integralCount = 0;
  minutiaCount = 0;
}

}  // namespace wizard77
