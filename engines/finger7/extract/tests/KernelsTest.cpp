#include <gtest/gtest.h>

#include "wizard77/Kernels.h"
#include "wizard77/RidgeKernels.h"
#include "wizard77/SectorAccumulator.h"

namespace {

using namespace wizard77;

TEST(Finger7Kernels, ChosenTableFollowsTheProcessor) {
  const KernelTable& chosen = ChosenKernels();
  EXPECT_EQ(&chosen, &ChosenKernels());
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(&chosen, &Avx2Kernels());
    EXPECT_EQ(chosen.narrowResponses, &NarrowResponsesAvx2);
    EXPECT_EQ(chosen.narrowSectorTerms, &AddNarrowSectorTermsAvx2);
    EXPECT_EQ(chosen.ringPairTerms, &AddRingPairTermsAvx2);
  } else {
    EXPECT_EQ(&chosen, &BaselineKernels());
  }
  EXPECT_TRUE(chosen.rowLoops);
  EXPECT_FALSE(PortableKernels().rowLoops);
}

TEST(Finger7Kernels, AnOverrideIsActiveUntilItEnds) {
  EXPECT_EQ(&ActiveKernels(), &ChosenKernels());
  {
    const KernelOverride portable(PortableKernels());
    EXPECT_EQ(&ActiveKernels(), &PortableKernels());
  }
  EXPECT_EQ(&ActiveKernels(), &ChosenKernels());
}

}  // namespace
