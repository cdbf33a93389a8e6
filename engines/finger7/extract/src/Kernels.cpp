/*
 * Gathers the image kernels into constant tables of function pointers, one portable, one for
 * x86-64-v2 and one that adds AVX2 forms, so that callers can switch instruction sets by switching
 * tables. A shared atomic pointer lets a KernelOverride object put one table in force for its
 * lifetime. Nothing here tests the processor, so a table may be used only where its instructions
 * exist.
 */
#include "wizard77/Kernels.h"

#include "wizard77/Angles.h"
#include "wizard77/OrientationField.h"
#include "wizard77/PeriodProfiles.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgeKernels.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/SectorAccumulator.h"
#include "wizard77/VectorAngles.h"

namespace wizard77 {

namespace {

// No row is left to the kernel: the caller works out every pixel.
std::int32_t NoNarrowResponses(const NarrowKernels&, const std::uint8_t*, std::int32_t, std::int32_t, std::uint8_t*) {
  return 0;
}

// With rowLoops off and NoNarrowResponses reporting 0 rows, the per-pixel work falls to the
// caller.
constexpr KernelTable kPortable{.name = "portable",
                                .rowLoops = false,
                                .narrowResponses = &NoNarrowResponses,
                                .narrowSectorTerms = &AddNarrowSectorTerms,
                                .ringPairTerms = &AddRingPairTerms,
                                .steeredSmoothRow = &SteeredSmoothRowPortable,
                                .fourthLargestOf8x8 = &FourthLargestOf8x8Portable,
                                .gradientRoots = &GradientRootsPortable,
                                .doubleBytes = &DoubleBytesPortable,
                                .halfAnglesOfVectors = &HalfAnglesOfVectorsPortable,
                                .halfAnglesOrDefault = &HalfAnglesOrDefaultPortable,
                                .runningCounts = &RunningCountsPortable,
                                .meansDown = &NoMeansDown,
                                .profileRoots = &NoProfileRoots,
                                .suppressPeriods = &NoSuppressedPeriods};
// The two sector term kernels are the same functions as in the portable table; the others are
// SSE4.1 forms.
constexpr KernelTable kBaseline{.name = "x86-64-v2",
                                .rowLoops = true,
                                .narrowResponses = &NarrowResponsesSse41,
                                .narrowSectorTerms = &AddNarrowSectorTerms,
                                .ringPairTerms = &AddRingPairTerms,
                                .steeredSmoothRow = &SteeredSmoothRowSse41,
                                .fourthLargestOf8x8 = &FourthLargestOf8x8Sse41,
                                .gradientRoots = &GradientRootsSse41,
                                .doubleBytes = &DoubleBytesSse41,
                                .halfAnglesOfVectors = &HalfAnglesOfVectorsSse41,
                                .halfAnglesOrDefault = &HalfAnglesOrDefaultSse41,
                                .runningCounts = &RunningCountsSse41,
                                .meansDown = &MeansDownSse41,
                                .profileRoots = &ProfileRootsSse41,
                                .suppressPeriods = &SuppressPeriodsSse41};
// The baseline with the AVX2 forms of the ridge and sector kernels; the
// others have none.
constexpr KernelTable WithAvx2Kernels(KernelTable table) {
  // The table arrives by value, so these changes leave kBaseline as it is, and entries not named
  // here, rowLoops included, carry over.
  table.name = "avx2";
  table.narrowResponses = &NarrowResponsesAvx2;
  table.narrowSectorTerms = &AddNarrowSectorTermsAvx2;
  table.ringPairTerms = &AddRingPairTermsAvx2;
  return table;
}
constexpr KernelTable kAvx2 = WithAvx2Kernels(kBaseline);

}  // namespace

// Null stands for no override. The initialiser is constant, so the pointer is valid before any
// dynamic initialisation runs.
std::atomic<const KernelTable*> detail::kernelOverride{nullptr};

// These references point to constants of static storage, so their addresses remain usable for the
// whole run.
const KernelTable& PortableKernels() { return kPortable; }
const KernelTable& BaselineKernels() { return kBaseline; }
const KernelTable& Avx2Kernels() { return kAvx2; }

// Keeps the address, not a copy, so the table has to outlive the override. The release store pairs
// with an acquiring load in a reader.
KernelOverride::KernelOverride(const KernelTable& table) { detail::kernelOverride.store(&table, std::memory_order_release); }
// Resets to null and not to the previous table, so when overrides are nested, the end of the inner
// one also ends the outer one's effect.
KernelOverride::~KernelOverride() { detail::kernelOverride.store(nullptr, std::memory_order_release); }

}  // namespace wizard77
