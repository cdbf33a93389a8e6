// The processor probe and the process-wide kernel level that chooses among the
// equivalent portable and vector forms of the finder's inner loops: 4 (SSSE3
// and SSE4.1 forms) when the processor reports SSE4.1, else 2 (SSE2 forms)
// when it reports SSE2, else 0 (portable forms). The level is an atomic value:
// any thread may set or read it; finder parts copy it when they are created.
#pragma once

#include <cstdint>

namespace Calder {

inline constexpr uint32_t kCpuSse41 = 0x80000;     // CPUID leaf 1, ECX bit 19
inline constexpr uint32_t kCpuSse2 = 0x4000000;    // CPUID leaf 1, EDX bit 26

// CPUID leaf 1: (ECX & kCpuSse41) | (EDX & kCpuSse2); 0 on a processor
// without CPUID or outside x86.
uint32_t GetCpuFeatures();

// 4, 2 or 0 for a feature mask of GetCpuFeatures.
int32_t KernelLevelFromFeatures(uint32_t features);

// The current process-wide level (0 until the first AdjustSimdLevel).
int32_t SimdLevel();

// Sets the process-wide level from the processor (or from the level a test
// forced) and returns it.
int32_t AdjustSimdLevel();

}  // namespace Calder
