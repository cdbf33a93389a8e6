// Code enrolment through the export: single codes, sets with the best code
// chosen or refused, the argument refusals, and the order of returned codes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "BitCount.h"
#include "CodeLayout.h"
#include "EnrolSet.h"
#include "Orlec2007.h"
#include "TestCodes.h"

namespace orlec {
namespace {

using testing::Mate;
using testing::RandomCode;

// Enrols the codes as one set through the export; the last call's result.
struct SetOutcome {
  int32_t result;
  HalvekEnrolState state;
  std::vector<uint8_t> code;  // the code record's bytes after the last call
};

SetOutcome EnrolSet(const std::vector<std::vector<uint8_t>>& codesA, std::vector<uint8_t>& bufferA) {
  SetOutcome outcome{};
  outcome.state.count = int32_t(codesA.size());
  outcome.state.buffer = bufferA.data();
  outcome.state.bestIndex = -7;
  outcome.state.meanDistance = -7.0f;
  for (float& distance : outcome.state.distances) distance = -7.0f;
  for (size_t i = 0; i < codesA.size(); ++i) {
    outcome.code = codesA[i];
    HalvekIrisCode record{};
    record.code = outcome.code.data();
    record.length = int32_t(outcome.code.size());
    outcome.state.index = int32_t(i);
    outcome.result = HalvekDLLEnrollIriscode(&record, &outcome.state);
    if (i + 1 < codesA.size()) {
      EXPECT_EQ(outcome.result, 0) << "member " << i;
    }
  }
  return outcome;
}

std::vector<uint8_t> InMatcherOrder(const std::vector<uint8_t>& plainA) {
  std::vector<uint8_t> out(plainA.size());
  RearrangeIriscode(plainA.data(), out.data());
  return out;
}

TEST(EnrolSingleCode, SetsUsableBitsAndReturnsHalvesInMatcherOrder) {
  std::mt19937 random(41);
  for (int length : {kHalfBytes, kFullBytes}) {
    const auto code = RandomCode(random, length, 0.3);
    auto bytes = code;
    HalvekIrisCode record{};
    record.code = bytes.data();
    record.length = length;
    HalvekEnrolState state{};
    state.count = 1;
    state.bestIndex = -7;
    state.meanDistance = -7.0f;
    ASSERT_EQ(HalvekDLLEnrollIriscode(&record, &state), 0);
    int32_t expectedBits = CountUsableBits(code.data());
    if (length == kFullBytes) expectedBits = (CountUsableBits(code.data() + 512) + expectedBits) / 2;
    EXPECT_EQ(state.usableBits, expectedBits);
    EXPECT_EQ(state.bestIndex, -7);
    EXPECT_EQ(state.meanDistance, -7.0f);
    EXPECT_EQ(bytes, length == kHalfBytes ? InMatcherOrder(code) : code);
  }
}

TEST(EnrolSet, TwoIdenticalCodesPassAtTheFloor) {
  std::mt19937 random(42);
  const auto code = RandomCode(random, kHalfBytes, 0.0);
  std::vector<uint8_t> buffer(2 * 1024, 0xEE);
  const SetOutcome outcome = EnrolSet({code, code}, buffer);
  ASSERT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.state.bestIndex, 0);
  EXPECT_FLOAT_EQ(outcome.state.meanDistance, 0.01f);
  EXPECT_EQ(outcome.state.distances[0], 0.0f);
  EXPECT_FLOAT_EQ(outcome.state.distances[1], 0.01f);
  EXPECT_EQ(outcome.state.distances[2], -7.0f);
  EXPECT_EQ(outcome.state.usableBits, 2048);
  EXPECT_EQ(outcome.code, InMatcherOrder(code));
  // The buffer holds the set in plain order; a 512-byte code leaves its second half zero.
  EXPECT_TRUE(std::equal(code.begin(), code.end(), buffer.begin() + 1024));
  EXPECT_EQ(buffer[1024 + 600], 0);
}

TEST(EnrolSet, TwoUnrelatedCodesAreRefused) {
  std::mt19937 random(43);
  std::vector<uint8_t> buffer(2 * 1024);
  const auto last = RandomCode(random, kHalfBytes);
  const SetOutcome outcome = EnrolSet({RandomCode(random, kHalfBytes), last}, buffer);
  EXPECT_EQ(outcome.result, HALVEK_SET_TOO_UNLIKE);
  EXPECT_GT(outcome.state.meanDistance, 0.2f);
  EXPECT_EQ(outcome.state.distances[0], -7.0f);
  // The record keeps the last code (in matcher order, as every result leaves it).
  EXPECT_EQ(outcome.code, InMatcherOrder(last));
}

TEST(EnrolSet, FourCodesWithTwoAgreeingPassAndChooseOneOfThePair) {
  std::mt19937 random(44);
  const auto agreeing = RandomCode(random, kFullBytes);
  std::vector<uint8_t> buffer(4 * 1024);
  const auto mate = Mate(random, agreeing, 2, 0.01);
  const SetOutcome outcome =
      EnrolSet({RandomCode(random, kFullBytes), agreeing, RandomCode(random, kFullBytes), mate}, buffer);
  ASSERT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.state.bestIndex == 1 || outcome.state.bestIndex == 3);
  EXPECT_GT(outcome.state.meanDistance, 0.05f);
  EXPECT_LT(outcome.state.meanDistance, 0.2f);
  EXPECT_EQ(outcome.state.distances[outcome.state.bestIndex], 0.0f);
  EXPECT_FLOAT_EQ(outcome.state.distances[outcome.state.bestIndex == 1 ? 3 : 1], 0.01f);
  // A 1024-byte code returns in plain order: the chosen slot, both halves.
  const auto& chosen = outcome.state.bestIndex == 1 ? agreeing : mate;
  EXPECT_EQ(outcome.code, chosen);
}

TEST(EnrolSet, RunningProductsWinAfterAnyFactor) {
  // Two all-zero codes and an all-ones code (full masks): code 0's product
  // is 0.01 after its first factor and about 0.0125 after the second (1.249,
  // every compared bit differing); the early 0.01 is the one kept.
  std::vector<uint8_t> buffer(3 * 1024, 0);
  for (int slot = 0; slot < 3; ++slot) std::fill_n(buffer.begin() + slot * 1024 + 256, 256, 0xFF);
  std::fill_n(buffer.begin() + 2048, 256, 0xFF);
  EXPECT_NEAR(EnrolCodeDistance(buffer.data(), buffer.data() + 2048),
              0.5 - std::sqrt(2049.0 / 911.0) * (0.5 - 2048.0 / 2049.0), 1e-12);
  SetChoice choice;
  EXPECT_EQ(SelectBestEnrolCode(3, buffer.data(), choice), 0);
  EXPECT_EQ(choice.bestIndex, 0);
  EXPECT_FLOAT_EQ(choice.meanDistance, float(std::sqrt(double(0.01f))));
  EXPECT_GT(choice.distances[2], 1.2f);
}

TEST(EnrolArguments, RefusalsLeaveBufferAndStateAlone) {
  std::vector<uint8_t> code(512, 0x33);
  struct Case {
    const char* name;
    int32_t count;
    int32_t index;
    bool buffer;
    int32_t length;
    int32_t result;
  };
  const Case cases[] = {
      {"index 9", 1, 9, true, 512, 8},
      {"count 9", 9, 0, true, 512, 8},
      {"index past the set", 3, 3, true, 512, 8},
      {"negative index in a set", 3, -1, true, 512, 8},
      {"set without buffer", 2, 0, false, 512, 8},
      {"unsupported length", 1, 0, true, 700, 8},
      {"count 0 clears nothing", 0, 0, true, 512, 0},
      {"negative count clears nothing", -4, 0, true, 512, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(9 * 1024, 0x5A);
    std::vector<uint8_t> bytes = code;
    HalvekIrisCode record{};
    record.code = bytes.data();
    record.length = c.length;
    HalvekEnrolState state{};
    state.count = c.count;
    state.index = c.index;
    state.buffer = c.buffer ? buffer.data() : nullptr;
    state.bestIndex = -7;
    EXPECT_EQ(HalvekDLLEnrollIriscode(&record, &state), c.result) << c.name;
    EXPECT_EQ(buffer, std::vector<uint8_t>(9 * 1024, 0x5A)) << c.name;
    EXPECT_EQ(state.bestIndex, -7) << c.name;
  }
  HalvekEnrolState state{};
  state.count = 1;
  HalvekIrisCode noBytes{};
  noBytes.length = 512;
  EXPECT_EQ(HalvekDLLEnrollIriscode(&noBytes, &state), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLEnrollIriscode(nullptr, &state), HALVEK_INVALID_ARGUMENT);
  HalvekIrisCode record{};
  record.code = code.data();
  record.length = 512;
  EXPECT_EQ(HalvekDLLEnrollIriscode(&record, nullptr), HALVEK_INVALID_ARGUMENT);
}

TEST(EnrolArguments, IndexZeroClearsTheSetsSlots) {
  std::vector<uint8_t> buffer(3 * 1024, 0x5A);
  std::vector<uint8_t> code(1024, 0);
  HalvekIrisCode record{};
  record.code = code.data();
  record.length = 512;
  HalvekEnrolState state{};
  state.count = 2;
  state.buffer = buffer.data();
  ASSERT_EQ(HalvekDLLEnrollIriscode(&record, &state), 0);
  EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 2048, 0), 2048);
  EXPECT_EQ(buffer[2048], 0x5A);
}

}  // namespace
}  // namespace orlec
