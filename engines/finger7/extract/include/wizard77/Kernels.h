// The extraction's kernel table: the dispatched kernels, and whether the
// stages with a pixel-at-a-time form run their row loops. Three tables give
// the same bytes: the portable one (the stages a pixel at a time, the
// sector kernels on four-lane vectors, the others in plain C++), the
// x86-64-v2 one (SSE4.1 kernels, in the *Kernels.cpp files, VectorAngles.cpp,
// RidgeFilter.cpp and SectorAccumulator.cpp) and the AVX2 one. A kernel that
// returns a count takes that many pixels from the start of the row and
// leaves the rest to its stage; the portable ones of that kind take none.
// The chosen table is picked once per process from the processor; tests may
// make another one active to compare it with the chosen one.
// Threads: ActiveKernels() is safe from any thread. KernelOverride is for
// tests and must not be made or ended while an extraction runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace wizard77 {

struct NarrowKernels;
struct NarrowSectorTerms;
struct RingPairTerms;

// The least responses of pixels p[0..n) into out, as many as the kernel
// takes; returns how many (RidgeKernels.h).
using NarrowResponseKernel = std::int32_t (*)(const NarrowKernels& kernels, const std::uint8_t* p, std::int32_t w,
                                              std::int32_t n, std::uint8_t* out);
// Sector sums of ring positions (SectorAccumulator.h).
using NarrowSectorKernel = void (*)(const NarrowSectorTerms& terms, std::int32_t* x, std::int32_t* y,
                                    std::int32_t* weight);
using RingPairKernel = void (*)(const RingPairTerms& terms, std::int32_t* x, std::int32_t* y, std::int32_t* weight);
// The orientation stages' row kernels (Angles.h, OrientationField.h).
using SteeredSmoothRowKernel = void (*)(const std::uint8_t* orientation, const std::uint8_t* p, std::int32_t stride,
                                        std::int16_t* out, std::size_t n);
using FourthLargestKernel = std::uint8_t (*)(const std::uint8_t* p, std::ptrdiff_t stride);
using GradientRootsKernel = void (*)(const std::int16_t* gx, const std::int16_t* gy, std::uint8_t* out, std::size_t n,
                                     std::size_t* beyond, std::int32_t shift);
using DoubleBytesKernel = void (*)(const std::uint8_t* in, std::uint8_t* out, std::int32_t n);
// Running counts of flag bits (RidgeBinarisation.h).
using RunningCountsKernel = void (*)(const std::uint8_t* flags, std::int32_t w, std::uint8_t bits, std::uint32_t* row);
// Means down and gradient roots of the profiles (PeriodProfiles.h).
using MeansDownKernel = std::int32_t (*)(const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t fw,
                                         std::uint8_t* coarse, std::int32_t w);
using ProfileRootsKernel = std::size_t (*)(const std::int16_t* gx, const std::int16_t* gy, std::int16_t* out,
                                           std::size_t n);
// Suppressed profiles and strongest periods of blocks (RidgePeriod.h).
using SuppressPeriodsKernel = std::int32_t (*)(const std::uint8_t* const* profiles, std::uint8_t* const* suppressed,
                                               std::int32_t blocks, std::uint8_t* period, std::uint8_t* strength);
// Directions of vectors (VectorAngles.h).
using HalfAnglesKernel = void (*)(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out,
                                  std::size_t n);
using HalfAnglesOrDefaultKernel = void (*)(const std::int32_t* x, const std::int32_t* y, std::int32_t otherwise,
                                           std::int32_t* out);

struct KernelTable {
  const char* name;
  // The stages' vector row loops; false: their pixel-at-a-time forms.
  bool rowLoops;
  NarrowResponseKernel narrowResponses;
  NarrowSectorKernel narrowSectorTerms;
  RingPairKernel ringPairTerms;
  SteeredSmoothRowKernel steeredSmoothRow;
  FourthLargestKernel fourthLargestOf8x8;
  GradientRootsKernel gradientRoots;
  DoubleBytesKernel doubleBytes;
  HalfAnglesKernel halfAnglesOfVectors;
  HalfAnglesOrDefaultKernel halfAnglesOrDefault;
  RunningCountsKernel runningCounts;
  MeansDownKernel meansDown;
  ProfileRootsKernel profileRoots;
  SuppressPeriodsKernel suppressPeriods;
};

const KernelTable& PortableKernels();
const KernelTable& BaselineKernels();  // x86-64-v2
const KernelTable& Avx2Kernels();

// AVX2 where the processor has it, else the baseline; chosen on the first
// call.
inline const KernelTable& ChosenKernels() {
  static const KernelTable& chosen = __builtin_cpu_supports("avx2") ? Avx2Kernels() : BaselineKernels();
  return chosen;
}

namespace detail {
extern std::atomic<const KernelTable*> kernelOverride;
}

// The override's table while one is alive, else the chosen one.
inline const KernelTable& ActiveKernels() {
  const KernelTable* table = detail::kernelOverride.load(std::memory_order_acquire);
  return table != nullptr ? *table : ChosenKernels();
}

// Test-only: makes `table` active until destroyed; overrides do not nest.
class KernelOverride {
 public:
  explicit KernelOverride(const KernelTable& table);
  ~KernelOverride();
  KernelOverride(const KernelOverride&) = delete;
  KernelOverride& operator=(const KernelOverride&) = delete;
};

}  // namespace wizard77
