// The extractor's work layer: fixed-point tables built once per extractor,
// the scratch grid, the feature counts and the contrast histogram.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wizard77/CBase.h"
#include "wizard77/CHues.h"
#include "wizard77/TableTools.h"

namespace wizard77 {

class Coral : public CBase, public CHues {};

class Chain {};
class CRank {};

inline constexpr int kRadii = 255;
inline constexpr int kDistanceSide = 30;
inline constexpr int kKernels = 12;
inline constexpr std::int32_t kScratchGridBytes = 640000;

// A 3 x 3 directional kernel: weights in row order (centre 32) and divisor.
struct DirectionalKernel {
  std::array<std::int32_t, 9> weights{};
  std::int32_t divisor = 0;
};

// Threads: one thread at a time per object; each builds its own tables, so separate objects may run at once.
class CWork : public Chain, public Coral, public CRank {
 public:
  CWork();
  void ResetState() override;

  // 180 angles 0, 2, ..., 358 degrees.
  std::int16_t CoarseCos(int index) const { return coarseCos_[index]; }
  std::int16_t CoarseSin(int index) const { return coarseSin_[index]; }
  std::int8_t SmallCos(int index) const { return smallCos_[index]; }
  std::int8_t SmallSin(int index) const { return smallSin_[index]; }
  // End offsets of a line of radius r (0..254) at degree a (0..359).
  std::int16_t RadialX(int r, int a) const { return radialX_[r * 360 + a]; }
  std::int16_t RadialY(int r, int a) const { return radialY_[r * 360 + a]; }
  std::uint8_t Distance(int j, int k) const { return distance_[j * kDistanceSide + k]; }
  const DirectionalKernel& Kernel(int index) const { return kernels_[index]; }
  // round(Cos8192(a) * 64 / 8192) for a in -180..180.
  std::int32_t Cos64(int a) const { return cos64_[a + 180]; }

  std::int32_t integralCount = 0;
  std::int32_t minutiaCount = 0;
  std::int32_t settingA = 53, settingB = 17, settingC = 131;
  std::uint8_t markupStamping = 1;
  std::uint8_t markupOption = 0;  // impose the mark-up orientations (stage 11)
  std::uint8_t keepUnfiltered = 0;
  std::uint8_t raiseClip = 0;
  std::int32_t markupWidth = 0, markupHeight = 0;
  char kindLetter = 0;
  HistogramTables histogram;
  std::vector<std::uint8_t> scratchGrid;
  std::int32_t gridWidth = 0, gridHeight = 0;
  // Reference gradient magnitude M0 that the orientation field stage leaves
  // for the orientation vector pyramid (1..256).
  std::int32_t magnitudeReference = 1;

 private:
  std::array<std::int16_t, 180> coarseCos_{}, coarseSin_{};
  std::array<std::int8_t, 180> smallCos_{}, smallSin_{};
  std::vector<std::int16_t> radialX_, radialY_;
  std::array<std::uint8_t, kDistanceSide * kDistanceSide> distance_{};
  std::array<DirectionalKernel, kKernels> kernels_{};
  std::array<std::int32_t, 361> cos64_{};
};

}  // namespace wizard77
