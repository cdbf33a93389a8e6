/*
 * Tests the linear checks attached to the leaves: their lengths and shifts, the sharing between
 * twin leaves, and the file format. Format tests damage a valid file in one place at a time and
 * expect a TableError with a telling message, then feed in random damage.
 */
#include <gtest/gtest.h>

#include <random>

#include "SyntheticTables.h"
#include "face/cascades/LinearChecks.h"
#include "face/cascades/TableFile.h"

namespace Calder {
namespace {

using synthetic::SyntheticChecks;

TEST(LinearChecksTest, CountsAndShiftsPerLeaf) {
  const int32_t counts[15] = {18, 18, 18, 18, 20, 18, 20, 21, 20, 18, 20, 18, 18, 18, 18};
  const int32_t shifts[15] = {11, 11, 11, 11, 11, 11, 13, 13, 13, 11, 11, 11, 11, 11, 11};
  const LinearCheckData data = SyntheticChecks(1);
  const auto checks = LeafLinearChecks(data);
  for (int32_t leaf = 0; leaf < 15; ++leaf) {
    EXPECT_EQ(LeafPathLength(leaf), counts[leaf]) << leaf;
    EXPECT_EQ(checks[static_cast<size_t>(leaf)].count, counts[leaf]) << leaf;
    EXPECT_EQ(checks[static_cast<size_t>(leaf)].shift, shifts[leaf]) << leaf;
    // Twins share one record.
    EXPECT_EQ(checks[static_cast<size_t>(leaf)].weights, checks[static_cast<size_t>(leaf < 8 ? leaf : 14 - leaf)].weights);
  }
  EXPECT_NE(checks[7].weights, checks[6].weights);
}

TEST(LinearChecksTest, RoundTripAndBadFiles) {
  const LinearCheckData data = SyntheticChecks(2);
  const std::vector<uint8_t> bytes = WriteLinearChecks(data);
  const LinearCheckData read = ReadLinearChecks("checks.cvtb", bytes);
  EXPECT_EQ(read.thresholds, data.thresholds);
  EXPECT_EQ(read.weights, data.weights);
  EXPECT_EQ(WriteLinearChecks(read), bytes);
  // Eight records with 16 bytes ahead of their weights, plus 2 bytes per weight. Leaves 0..7 have
  // five paths of 18, two of 20 and one of 21: 151 weights, so 128 + 302 = 430 payload bytes.
  EXPECT_EQ(bytes.size(), kTableHeaderBytes + 8 * 16 + size_t{2} * (18 * 5 + 20 * 2 + 21));

  // Wraps the payload afresh so that its CRC fits again. Without this a damaged field would be
  // refused at the header and its own check would never run.
  const auto rewrap = [](std::vector<uint8_t> b) {
    return WrapTable(TableKind::kLinearChecks, std::span(b).subspan(kTableHeaderBytes));
  };
  // Takes the bytes by value, so the valid file stays intact for the next case. The number is
  // stored lowest byte first.
  const auto put = [](std::vector<uint8_t> b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  const size_t h = kTableHeaderBytes;
  // In a record the leaf number sits at offset 0, the count at 4 and the shift at 8. The truncated
  // case loses one byte of the last record: 21 weights need 42 bytes and 41 remain.
  const Case cases[] = {
      {"tree kind", WrapTable(TableKind::kTree, std::span(bytes).subspan(h)), "kind 1 where 2 is expected"},
      {"leaf order", rewrap(put(bytes, h, 1)), "check 0: leaf 1 where leaf 0 is due"},
      {"count", rewrap(put(bytes, h + 4, 19)), "check 0: count 19 is not the path length 18"},
      {"huge count", rewrap(put(bytes, h + 4, 0x7FFFFFFF)), "count 2147483647"},
      {"shift", rewrap(put(bytes, h + 8, 12)), "check 0: shift 12 is not 11"},
      {"truncated", rewrap(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)), "check 7 weights: needs 42 bytes, 41 left"},
      {"CRC", [&] { auto b = bytes; b.back() ^= 1; return b; }(), "CRC-32"},
  };
  for (const Case& c : cases) {
    try {
      ReadLinearChecks("checks.cvtb", c.file);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const TableError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
  std::mt19937 rng(3);
  for (int n = 0, rounds = synthetic::FuzzRounds(20000); n < rounds; ++n) {
    std::vector<uint8_t> b = bytes;
    // The new size is a remainder of the old one, so it is always shorter and may be 0, or less
    // than a header.
    if (rng() % 2) b.resize(rng() % b.size());
    else for (int k = 0; k < 3; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    // The size test comes first because taking a subspan past the end is undefined. Three in four
    // of the long enough inputs get a fitting CRC and reach the parser.
    if (b.size() >= h && rng() % 4) b = rewrap(b);
    try {
      ReadLinearChecks("fuzz.cvtb", b);
    } catch (const TableError&) {
    }
  }
}

}  // namespace
}  // namespace Calder
