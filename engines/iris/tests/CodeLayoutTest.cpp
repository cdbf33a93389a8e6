// Code orders and the layout exports: the matcher order against the Python
// reference's table, its screening sample, round trips and length rules.
#include <gtest/gtest.h>
#include <platform/testsupport.h>

#include <algorithm>
#include <random>
#include <set>

#include "CodeLayout.h"
#include "Orlec2007.h"
#include "PythonReference.h"
#include "TestCodes.h"

namespace orlec {
namespace {

using testing::RandomCode;

TEST(MatcherOrder, IsThePythonReferencesPermutationWithTheLongerFilterSampleFirst) {
  const auto& table = MatcherOrderTable();
  // 256 distinct entries mean that no source byte is dropped or used twice. Entry j names the
  // source byte for output byte j, so byte 255 comes first and byte 0 lands at 101.
  EXPECT_EQ(std::set<int>(table.begin(), table.end()).size(), 256u);
  EXPECT_EQ(table[0], 255);
  EXPECT_EQ(table[101], 0);
  // Bytes 0..95 are longer-filter bytes of the positions 0..39 and 72..127, one each.
  std::set<int> positions;
  for (int j = 0; j < 96; ++j) {
    // An odd source index is the longer filter and half of it is the position: byte 255 belongs to
    // position 127. The expected set has 40 + 56 = 96 positions, so 96 bytes can fill it only
    // without a repeat.
    EXPECT_EQ(table[j] % 2, 1) << "matcher byte " << j;
    positions.insert(table[j] / 2);
  }
  std::set<int> expected;
  for (int p = 0; p < 128; ++p)
    if (p < 40 || p >= 72) expected.insert(p);
  EXPECT_EQ(positions, expected);

  // The skip ends the test here, so the checks above still run on machines without Python.
  if (!testing::HavePythonReference()) GTEST_SKIP() << "/usr/bin/python3 with numpy is missing";
  platform::testsupport::TempDir dir;
  ASSERT_EQ(testing::RunPythonReference("iris_code_reference.py", {"order", dir.path("order")}), 0);
  const std::string reference = platform::testsupport::readFile(dir.path("order"));
  ASSERT_EQ(reference.size(), 256u);
  // The reference file holds one raw byte per entry; the cast keeps values above 127 from turning
  // negative where char is signed.
  for (int j = 0; j < 256; ++j) EXPECT_EQ(table[j], uint8_t(reference[j])) << "matcher byte " << j;
}

// The shuffle forms against the byte-by-byte definitions: random bytes in
// both blocks, and every single byte on its own so that each lane is seen.
TEST(MatcherOrder, ShuffleFormsEqualTheByteWiseForms) {
  std::mt19937 random(11);
  std::vector<std::vector<uint8_t>> codes;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> code(kHalfBytes);
    for (uint8_t& byte : code) byte = uint8_t(random());
    codes.push_back(code);
  }
  for (int position = 0; position < kHalfBytes; ++position) {
    std::vector<uint8_t> code(kHalfBytes, 0);
    // The value runs from 1 to 255 and then starts again at 1, so the marked byte always stands
    // out from the zeros around it.
    code[position] = uint8_t(position % 255 + 1);
    codes.push_back(code);
  }
  for (const auto& code : codes) {
    std::vector<uint8_t> fast(kHalfBytes), reference(kHalfBytes);
    RearrangeIriscode(code.data(), fast.data());
    RearrangeIriscodeByteWise(code.data(), reference.data());
    ASSERT_EQ(fast, reference);
    // Source and destination are the same buffer here, so a form that reads a byte after
    // overwriting it would show up against the separate-buffer result.
    auto inPlace = code;
    RearrangeInPlace(inPlace.data());
    ASSERT_EQ(inPlace, reference);

    UnrearrangeIriscode(code.data(), fast.data());
    UnrearrangeIriscodeByteWise(code.data(), reference.data());
    ASSERT_EQ(fast, reference);
    inPlace = code;
    UnrearrangeInPlace(inPlace.data());
    ASSERT_EQ(inPlace, reference);
  }
}

TEST(MatcherOrder, RoundTripsAndKeepsUniformCodes) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const auto code = RandomCode(random, kHalfBytes);
    std::vector<uint8_t> rearranged(kHalfBytes), back(kHalfBytes);
    RearrangeIriscode(code.data(), rearranged.data());
    UnrearrangeIriscode(rearranged.data(), back.data());
    EXPECT_EQ(back, code);
    // Block by block: the mask block uses the same table.
    for (int j = 0; j < kBlockBytes; ++j) {
      ASSERT_EQ(rearranged[j], code[MatcherOrderTable()[j]]);
      ASSERT_EQ(rearranged[kBlockBytes + j], code[kBlockBytes + MatcherOrderTable()[j]]);
    }
  }
  // A permutation cannot change a code whose bytes are all equal, so any difference here would
  // mean that bytes were altered, not just moved.
  for (uint8_t fill : {0x00, 0xFF}) {
    std::vector<uint8_t> uniform(kHalfBytes, fill), out(kHalfBytes);
    RearrangeIriscode(uniform.data(), out.data());
    EXPECT_EQ(out, uniform);
    UnrearrangeIriscode(uniform.data(), out.data());
    EXPECT_EQ(out, uniform);
  }
}

TEST(LayoutExports, TransformAndUntransformConvertOnlyHalves) {
  std::mt19937 random(8);
  auto half = RandomCode(random, kHalfBytes);
  const auto original = half;
  HalvekIrisCode record{};
  record.code = half.data();
  record.length = kHalfBytes;
  // Despite its name, the untransform export produces the matcher order, the same result as
  // RearrangeIriscode, and the transform export undoes it.
  ASSERT_EQ(HalvekDLLUntransformCode(&record), 0);
  std::vector<uint8_t> expected(kHalfBytes);
  RearrangeIriscode(original.data(), expected.data());
  EXPECT_EQ(half, expected);
  ASSERT_EQ(HalvekDLLTransformCode(&record), 0);
  EXPECT_EQ(half, original);

  // A full code is no error: both calls report 0 and leave the bytes alone, so callers cannot tell
  // from the status whether a conversion took place.
  auto full = RandomCode(random, kFullBytes);
  const auto fullOriginal = full;
  record.code = full.data();
  record.length = kFullBytes;
  EXPECT_EQ(HalvekDLLUntransformCode(&record), 0);
  EXPECT_EQ(HalvekDLLTransformCode(&record), 0);
  EXPECT_EQ(full, fullOriginal);

  EXPECT_EQ(HalvekDLLTransformCode(nullptr), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLUntransformCode(nullptr), HALVEK_INVALID_ARGUMENT);
  record.code = nullptr;
  record.length = kHalfBytes;
  EXPECT_EQ(HalvekDLLTransformCode(&record), HALVEK_INVALID_ARGUMENT);
}

TEST(LayoutExports, ConvertIriscodeCopiesOnlyBetweenTheTwoLengths) {
  std::mt19937 random(9);
  const auto half = RandomCode(random, kHalfBytes);
  const auto full = RandomCode(random, kFullBytes);
  struct Case {
    int sourceLength;
    int destinationLength;
    int32_t result;
  };
  // Only the pairs 512 to 1024 and 1024 to 512 succeed; equal lengths are refused as well, so this
  // export is no plain copy. The 600 case is backed by a 512-byte buffer and relies on the refusal
  // coming before any read.
  for (const Case& c : {Case{512, 1024, 0}, Case{1024, 512, 0}, Case{512, 512, 8}, Case{1024, 1024, 8},
                        Case{600, 1024, 8}, Case{1024, 0, 8}}) {
    std::vector<uint8_t> source = c.sourceLength == 1024 ? full : half;
    // The buffer keeps its full size whatever length is declared, so a write past a declared 512
    // bytes lands in the fill pattern instead of outside the vector.
    std::vector<uint8_t> destination(1024, 0xA5);
    HalvekIrisCode from{}, to{};
    from.code = source.data();
    from.length = c.sourceLength;
    to.code = destination.data();
    to.length = c.destinationLength;
    ASSERT_EQ(HalvekDLLConvertIriscode(&from, &to), c.result) << c.sourceLength << " -> " << c.destinationLength;
    if (c.result != 0) {
      EXPECT_EQ(destination, std::vector<uint8_t>(1024, 0xA5));
      continue;
    }
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 512, destination.begin()));
    // Growing a code repeats its one half in both places, while shrinking keeps the first half and
    // drops the second.
    if (c.destinationLength == 1024) {
      EXPECT_TRUE(std::equal(source.begin(), source.begin() + 512, destination.begin() + 512));
    } else {
      EXPECT_EQ(destination[512], 0xA5);
    }
  }
  HalvekIrisCode valid{};
  // The record takes a mutable pointer, but half is const, so this is sound only because both
  // calls are refused without writing.
  valid.code = const_cast<uint8_t*>(half.data());
  valid.length = 512;
  EXPECT_EQ(HalvekDLLConvertIriscode(nullptr, &valid), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLConvertIriscode(&valid, nullptr), HALVEK_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace orlec
