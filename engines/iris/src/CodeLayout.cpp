#include "CodeLayout.h"

#include <cstring>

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

}  // namespace

const std::array<uint8_t, kBlockBytes>& MatcherOrderTable() { return kMatcherOrder; }

void RearrangeIriscode(const uint8_t* sourceA, uint8_t* destinationA) {
  for (int j = 0; j < kBlockBytes; ++j) {
    destinationA[j] = sourceA[kMatcherOrder[j]];
    destinationA[kBlockBytes + j] = sourceA[kBlockBytes + kMatcherOrder[j]];
  }
}

void UnrearrangeIriscode(const uint8_t* sourceA, uint8_t* destinationA) {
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
