#include "CodeLayout.h"

#include <cstring>
#include <utility>

#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

namespace orlec {

namespace {

struct Run {
  int first;  // first matcher byte of the run
  int count;
  int start;  // plain byte of the first matcher byte
  int step;
};

// The matcher order as runs of evenly spaced plain bytes.
constexpr Run kRuns[] = {
    {0, 1, 255, 0},   {1, 3, 11, 24},   {4, 4, 159, 24},  {8, 1, 243, 0},    {9, 3, 23, 24},
    {12, 4, 147, 24}, {16, 1, 247, 0},  {17, 7, 3, 12},   {24, 1, 251, 0},   {25, 7, 7, 12},
    {32, 8, 151, 12}, {40, 8, 155, 12}, {48, 4, 241, 4},  {52, 20, 1, 4},    {72, 24, 145, 4},
    {96, 5, 246, 2},  {101, 59, 0, 2},  {160, 16, 81, 2}, {176, 64, 118, 2}, {240, 16, 113, 2},
};

constexpr std::array<uint8_t, kBlockBytes> BuildMatcherOrder() {
  std::array<uint8_t, kBlockBytes> table{};
  for (const Run& run : kRuns) {
    for (int i = 0; i < run.count; ++i) table[run.first + i] = static_cast<uint8_t>(run.start + i * run.step);
  }
  return table;
}

constexpr std::array<uint8_t, kBlockBytes> kMatcherOrder = BuildMatcherOrder();

constexpr bool IsPermutation(const std::array<uint8_t, kBlockBytes>& tableA) {
  std::array<bool, kBlockBytes> seen{};
  for (uint8_t value : tableA) {
    if (seen[value]) return false;
    seen[value] = true;
  }
  return true;
}
static_assert(IsPermutation(kMatcherOrder), "the matcher order must be a permutation");

constexpr std::array<uint8_t, kBlockBytes> Inverse(const std::array<uint8_t, kBlockBytes>& tableA) {
  std::array<uint8_t, kBlockBytes> inverse{};
  for (int j = 0; j < kBlockBytes; ++j) inverse[tableA[j]] = static_cast<uint8_t>(j);
  return inverse;
}

// A gather of one 256-byte block (out[j] = in[table[j]]) as byte shuffles:
// each 16-byte output vector is the OR of one shuffle per input vector it
// draws from; a shuffle lane of 0x80 gives zero.
constexpr int kVectors = kBlockBytes / 16;

struct ShufflePlan {
  struct Step {
    uint8_t lanes[16];
    int source;  // input vector
  };
  std::array<Step, kVectors * kVectors> steps{};
  std::array<int, kVectors + 1> first{};  // steps of output vector o: first[o] .. first[o + 1] - 1
};

constexpr ShufflePlan BuildShufflePlan(const std::array<uint8_t, kBlockBytes>& gatherA) {
  ShufflePlan plan{};
  int count = 0;
  for (int out = 0; out < kVectors; ++out) {
    plan.first[out] = count;
    for (int source = 0; source < kVectors; ++source) {
      ShufflePlan::Step step{};
      bool used = false;
      for (int lane = 0; lane < 16; ++lane) {
        const int from = gatherA[out * 16 + lane];
        const bool here = from / 16 == source;
        step.lanes[lane] = here ? static_cast<uint8_t>(from % 16) : uint8_t{0x80};
        used = used || here;
      }
      if (!used) continue;
      step.source = source;
      plan.steps[count++] = step;
    }
  }
  plan.first[kVectors] = count;
  return plan;
}

constexpr ShufflePlan kToMatcherPlan = BuildShufflePlan(kMatcherOrder);
constexpr ShufflePlan kToPlainPlan = BuildShufflePlan(Inverse(kMatcherOrder));

// out[j] = in[gather[j]] for j < 256, for the gather the plan was built from;
// unrolled at compile time, so each step is a load, a shuffle and an OR.
#if defined(__SSSE3__)
template <const ShufflePlan& PlanA, int StepA>
inline __m128i ShuffledStep(const uint8_t* inA) {
  constexpr const ShufflePlan::Step& step = PlanA.steps[StepA];
  const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inA + 16 * step.source));
  return _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(step.lanes)));
}

template <const ShufflePlan& PlanA, int OutA, int... StepsA>
inline void GatherVector(const uint8_t* inA, uint8_t* outA, std::integer_sequence<int, StepsA...>) {
  __m128i bytes = _mm_setzero_si128();
  ((bytes = _mm_or_si128(bytes, ShuffledStep<PlanA, PlanA.first[OutA] + StepsA>(inA))), ...);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + 16 * OutA), bytes);
}

template <const ShufflePlan& PlanA, int... OutsA>
inline void GatherVectors(const uint8_t* inA, uint8_t* outA, std::integer_sequence<int, OutsA...>) {
  (GatherVector<PlanA, OutsA>(inA, outA, std::make_integer_sequence<int, PlanA.first[OutsA + 1] - PlanA.first[OutsA]>{}),
   ...);
}

template <const ShufflePlan& PlanA>
void GatherBlock(const uint8_t* inA, uint8_t* outA) {
  GatherVectors<PlanA>(inA, outA, std::make_integer_sequence<int, kVectors>{});
}
#else
template <const ShufflePlan& PlanA>
void GatherBlock(const uint8_t* inA, uint8_t* outA) {
  for (int out = 0; out < kVectors; ++out) {
    for (int lane = 0; lane < 16; ++lane) outA[out * 16 + lane] = 0;
    for (int k = PlanA.first[out]; k < PlanA.first[out + 1]; ++k) {
      const ShufflePlan::Step& step = PlanA.steps[k];
      for (int lane = 0; lane < 16; ++lane) {
        if (step.lanes[lane] < 16) outA[out * 16 + lane] = inA[16 * step.source + step.lanes[lane]];
      }
    }
  }
}
#endif

}  // namespace

const std::array<uint8_t, kBlockBytes>& MatcherOrderTable() { return kMatcherOrder; }

void RearrangeIriscode(const uint8_t* sourceA, uint8_t* destinationA) {
  GatherBlock<kToMatcherPlan>(sourceA, destinationA);
  GatherBlock<kToMatcherPlan>(sourceA + kBlockBytes, destinationA + kBlockBytes);
}

void UnrearrangeIriscode(const uint8_t* sourceA, uint8_t* destinationA) {
  GatherBlock<kToPlainPlan>(sourceA, destinationA);
  GatherBlock<kToPlainPlan>(sourceA + kBlockBytes, destinationA + kBlockBytes);
}

void RearrangeIriscodeByteWise(const uint8_t* sourceA, uint8_t* destinationA) {
  for (int j = 0; j < kBlockBytes; ++j) {
    destinationA[j] = sourceA[kMatcherOrder[j]];
    destinationA[kBlockBytes + j] = sourceA[kBlockBytes + kMatcherOrder[j]];
  }
}

void UnrearrangeIriscodeByteWise(const uint8_t* sourceA, uint8_t* destinationA) {
  for (int j = 0; j < kBlockBytes; ++j) {
    destinationA[kMatcherOrder[j]] = sourceA[j];
    destinationA[kBlockBytes + kMatcherOrder[j]] = sourceA[kBlockBytes + j];
  }
}

void RearrangeInPlace(uint8_t* halfA) {
  uint8_t copy[kHalfBytes];
  std::memcpy(copy, halfA, kHalfBytes);
  RearrangeIriscode(copy, halfA);
}

void UnrearrangeInPlace(uint8_t* halfA) {
  uint8_t copy[kHalfBytes];
  std::memcpy(copy, halfA, kHalfBytes);
  UnrearrangeIriscode(copy, halfA);
}

void RotateHalf(const uint8_t* sourceA, int unitsA, uint8_t* destinationA) {
  const int shift = ((unitsA % kCodeUnits) + kCodeUnits) % kCodeUnits;
  for (int block = 0; block < kHalfBytes; block += kBlockBytes) {
    const int bytes = 2 * shift;
    std::memcpy(destinationA + block + bytes, sourceA + block, kBlockBytes - bytes);
    std::memcpy(destinationA + block, sourceA + block + kBlockBytes - bytes, bytes);
  }
}

}  // namespace orlec
