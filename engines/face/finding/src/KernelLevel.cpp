#include "face/finding/KernelLevel.h"

#include <atomic>

#include "face/finding/KernelLevelForTesting.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Calder {
namespace {

std::atomic<int32_t> simdLevel{0};
std::atomic<int32_t> forcedLevel{-1};

}  // namespace

uint32_t GetCpuFeatures() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  return (ecx & kCpuSse41) | (edx & kCpuSse2);
#else
  return 0;
#endif
}

int32_t KernelLevelFromFeatures(uint32_t features) {
  if ((features & kCpuSse41) != 0) return 4;
  if ((features & kCpuSse2) != 0) return 2;
  return 0;
}

int32_t SimdLevel() { return simdLevel.load(std::memory_order_relaxed); }

int32_t AdjustSimdLevel() {
  const int32_t forced = forcedLevel.load(std::memory_order_relaxed);
  const int32_t level = forced >= 0 ? forced : KernelLevelFromFeatures(GetCpuFeatures());
  simdLevel.store(level, std::memory_order_relaxed);
  return level;
}

namespace testing {

void ForceSimdLevel(int32_t level) {
  forcedLevel.store(level, std::memory_order_relaxed);
  AdjustSimdLevel();
}

}  // namespace testing
}  // namespace Calder
