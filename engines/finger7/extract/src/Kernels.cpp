#include "wizard77/Kernels.h"

#include <atomic>

#include "wizard77/RidgeKernels.h"
#include "wizard77/SectorAccumulator.h"

namespace wizard77 {

namespace {

// No row is left to the kernel: the caller works out every pixel.
std::int32_t NoNarrowResponses(const NarrowKernels&, const std::uint8_t*, std::int32_t, std::int32_t, std::uint8_t*) {
  return 0;
}

constexpr KernelTable kPortable{"portable", false, &NoNarrowResponses, &AddNarrowSectorTerms, &AddRingPairTerms};
constexpr KernelTable kBaseline{"x86-64-v2", true, &NarrowResponsesSse41, &AddNarrowSectorTerms, &AddRingPairTerms};
constexpr KernelTable kAvx2{"avx2", true, &NarrowResponsesAvx2, &AddNarrowSectorTermsAvx2, &AddRingPairTermsAvx2};

std::atomic<const KernelTable*> activeOverride{nullptr};

}  // namespace

const KernelTable& PortableKernels() { return kPortable; }
const KernelTable& BaselineKernels() { return kBaseline; }

const KernelTable& ChosenKernels() {
  static const KernelTable& chosen = __builtin_cpu_supports("avx2") ? kAvx2 : kBaseline;
  return chosen;
}

const KernelTable& ActiveKernels() {
  const KernelTable* table = activeOverride.load(std::memory_order_acquire);
  return table != nullptr ? *table : ChosenKernels();
}

KernelOverride::KernelOverride(const KernelTable& table) { activeOverride.store(&table, std::memory_order_release); }
KernelOverride::~KernelOverride() { activeOverride.store(nullptr, std::memory_order_release); }

}  // namespace wizard77
