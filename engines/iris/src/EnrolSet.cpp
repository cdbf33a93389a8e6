#include "EnrolSet.h"

#include <cmath>
#include <cstring>

#include "BitCount.h"
#include "CodeLayout.h"

namespace orlec {

int32_t BeginEnrolment(const HalvekIrisCode* codeA, HalvekEnrolState* stateA) {
  if (codeA == nullptr || codeA->code == nullptr || stateA == nullptr) return HALVEK_INVALID_ARGUMENT;
  if (!IsCodeLength(codeA->length)) return HALVEK_INVALID_ARGUMENT;
  if (stateA->index > kMaxSetSize || stateA->count > kMaxSetSize) return HALVEK_INVALID_ARGUMENT;
  if (stateA->count > 1) {
    if (stateA->buffer == nullptr) return HALVEK_INVALID_ARGUMENT;
    if (stateA->index < 0 || stateA->index >= stateA->count) return HALVEK_INVALID_ARGUMENT;
  }
  if (stateA->index == 0 && stateA->buffer != nullptr && stateA->count > 0) {
    std::memset(stateA->buffer, 0, size_t(stateA->count) * kSetSlotBytes);
  }
  return HALVEK_OK;
}

namespace {

int32_t UsableBitsOf(const uint8_t* codeA, int32_t lengthA) {
  int32_t bits = CountUsableBits(codeA);
  if (lengthA == kFullBytes) bits = (CountUsableBits(codeA + kHalfBytes) + bits) / 2;
  return bits;
}

uint16_t Unit(const uint8_t* blockA, int positionA) {
  return static_cast<uint16_t>(blockA[2 * positionA] | (blockA[2 * positionA + 1] << 8));
}

}  // namespace

double EnrolCodeDistance(const uint8_t* halfIA, const uint8_t* halfJA) {
  double smallest = 10.0;
  for (int shift = 3; shift >= -3; --shift) {
    int compared = 1;
    int differing = 0;
    for (int q = 0; q < kCodeUnits; ++q) {
      const int p = (q + shift + kCodeUnits) % kCodeUnits;
      const unsigned mask = Unit(halfIA + kBlockBytes, p) & Unit(halfJA + kBlockBytes, q);
      compared += __builtin_popcount(mask);
      differing += __builtin_popcount((Unit(halfIA, p) ^ Unit(halfJA, q)) & mask);
    }
    const double n = compared;
    const double distance = 0.5 - std::sqrt(n / 911.0) * (0.5 - differing / n);
    if (distance < smallest) smallest = distance;
  }
  return smallest;
}

int32_t SelectBestEnrolCode(int32_t countA, const uint8_t* bufferA, SetChoice& choiceA) {
  double matrix[kMaxSetSize][kMaxSetSize] = {};
  for (int i = 0; i < countA; ++i) {
    for (int j = 0; j < countA; ++j) {
      if (i != j) matrix[i][j] = EnrolCodeDistance(bufferA + i * kSetSlotBytes, bufferA + j * kSetSlotBytes);
    }
  }
  float bestProduct = 1.0f;
  int32_t bestIndex = 0;
  for (int i = 0; i < countA; ++i) {
    double product = 1.0;
    for (int j = 0; j < countA; ++j) {
      if (j == i) continue;
      if (matrix[i][j] < 0.01) matrix[i][j] = 0.01;
      product *= matrix[i][j];
      // Tested after every factor: a running product can win early.
      if (product < bestProduct) {
        bestProduct = static_cast<float>(product);
        bestIndex = i;
      }
    }
  }
  const double mean = std::pow(double(bestProduct), 1.0 / (countA - 1));
  choiceA.bestIndex = bestIndex;
  choiceA.meanDistance = static_cast<float>(mean);
  if (mean > 0.2) return HALVEK_SET_TOO_UNLIKE;
  for (int j = 0; j < countA; ++j) choiceA.distances[j] = static_cast<float>(matrix[bestIndex][j]);
  return HALVEK_OK;
}

int32_t AddEnrolCode(HalvekIrisCode& codeA, HalvekEnrolState& stateA) {
  if (stateA.count <= 1) {
    stateA.usableBits = UsableBitsOf(codeA.code, codeA.length);
    return HALVEK_OK;
  }
  const size_t codeBytes = codeA.length == kFullBytes ? kFullBytes : kHalfBytes;
  std::memcpy(stateA.buffer + size_t(stateA.index) * kSetSlotBytes, codeA.code, codeBytes);
  if (stateA.index != stateA.count - 1) return HALVEK_OK;

  SetChoice choice;
  const int32_t result = SelectBestEnrolCode(stateA.count, stateA.buffer, choice);
  stateA.bestIndex = choice.bestIndex;
  stateA.meanDistance = choice.meanDistance;
  if (result != HALVEK_OK) return result;
  for (int j = 0; j < stateA.count; ++j) stateA.distances[j] = choice.distances[j];
  const uint8_t* chosen = stateA.buffer + size_t(choice.bestIndex) * kSetSlotBytes;
  std::memcpy(codeA.code, chosen, codeBytes);
  stateA.usableBits = UsableBitsOf(chosen, codeA.length);
  return HALVEK_OK;
}

}  // namespace orlec
