#include "wizard77/Kernels.h"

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

}  // namespace

std::atomic<const KernelTable*> detail::kernelOverride{nullptr};

const KernelTable& PortableKernels() { return kPortable; }
const KernelTable& BaselineKernels() { return kBaseline; }
const KernelTable& Avx2Kernels() { return kAvx2; }

KernelOverride::KernelOverride(const KernelTable& table) { detail::kernelOverride.store(&table, std::memory_order_release); }
KernelOverride::~KernelOverride() { detail::kernelOverride.store(nullptr, std::memory_order_release); }

}  // namespace wizard77
