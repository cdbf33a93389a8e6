/*
 * Checks the yaw, nested and landmark table files in the same three steps. Synthetic data is
 * written, read back and written again, and must give equal values and identical bytes. Files with
 * one defect each must then be refused with a message that names the place, and random mutations
 * must be read or refused with TableError. Truncated and Extended renew the header after changing
 * the length, so that the table checks are reached and not just the header checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "SyntheticTables.h"
#include "face/cascades/LandmarkNetworks.h"
#include "face/cascades/NestedSet.h"
#include "face/cascades/TableFile.h"
#include "face/cascades/YawSet.h"

namespace Calder {
namespace {

using synthetic::BadFile;
using synthetic::ExpectRefused;

// Cuts bytes off the end of the payload; the fresh header matches what is left, so the reader
// stops at the table that has run short.
std::vector<uint8_t> Truncated(TableKind kind, const std::vector<uint8_t>& b, size_t by) {
  return synthetic::Rewrap(kind, std::vector<uint8_t>(b.begin(), b.end() - static_cast<ptrdiff_t>(by)));
}
std::vector<uint8_t> Extended(TableKind kind, std::vector<uint8_t> b) {
  b.insert(b.end(), {0, 0});
  return synthetic::Rewrap(kind, b);
}

TEST(YawSetTest, RoundTripAndBadFiles) {
  const YawSet set = synthetic::SyntheticYawSet(1);
  const std::vector<uint8_t> bytes = WriteYawSet(set);
  // 13 templates of 400 values, 196 yaw net words and 8 tables of 64 are 5908 words, or 11816
  // bytes.
  EXPECT_EQ(bytes.size(), kTableHeaderBytes + 2 * (13 * 400 + 196 + 8 * 64));
  const YawSet read = ReadYawSet("yaw.cvtb", bytes);
  EXPECT_EQ(read.yawNet, set.yawNet);
  EXPECT_EQ(read.quickCheck, set.quickCheck);
  EXPECT_EQ(WriteYawSet(read), bytes);
  for (size_t t = 0; t < kFaceTemplates; ++t) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read.templates[t].values) % 16, 0u);
    EXPECT_TRUE(std::equal(read.templates[t].values, read.templates[t].values + 400, set.templates[t].values));
  }
  const TableKind kind = TableKind::kYawSet;
  const size_t h = kTableHeaderBytes;
  // Values take two bytes, so h + 2 * (400 * 3 + 17) is value 17 of template 3. The values 128 and
  // -128 lie just outside the range on either side.
  const BadFile cases[] = {
      {"nested kind", WrapTable(TableKind::kNestedSet, std::span(bytes).subspan(h)), "kind 5 where 4 is expected"},
      {"template value 128", synthetic::Rewrap(kind, synthetic::PutI16At(bytes, h + 2 * (400 * 3 + 17), 128)),
       "template 3: value 17 is 128, outside -127..127"},
      {"template value -128", synthetic::Rewrap(kind, synthetic::PutI16At(bytes, h, -128)), "template 0: value 0 is -128"},
      {"truncated", Truncated(kind, bytes, 1), "quick-check table 7: needs 128 bytes, 127 left"},
      {"trailing", Extended(kind, bytes), "end: 2 bytes after the last quick-check table"},
  };
  for (const BadFile& c : cases) ExpectRefused(c, [](std::span<const uint8_t> b) { ReadYawSet("yaw.cvtb", b); });
  const int rounds = synthetic::FuzzRounds(2000);
  // Truncations and insertions change the length and so are refused with or without a fresh
  // header. They make up about two thirds of the rounds, near 1333 of 2000, well above the 500
  // asked for.
  EXPECT_GT(synthetic::FuzzTableFile(bytes, kind, rounds, 2, [](std::span<const uint8_t> b) { ReadYawSet("f", b); }),
            rounds / 4);
}

TEST(NestedSetTest, RoundTripAndBadFiles) {
  // The stages must share out the Haar features exactly, with none left over.
  EXPECT_EQ(std::accumulate(kNestedStageFeatures.begin(), kNestedStageFeatures.end(), size_t{0}), kNestedHaarFeatures);
  const NestedSet set = synthetic::SyntheticNestedSet(3);
  const std::vector<uint8_t> bytes = WriteNestedSet(set);
  EXPECT_EQ(bytes.size(), kTableHeaderBytes + 2 * (52 * 64 + 20 * 512));
  const NestedSet read = ReadNestedSet("nested.cvtb", bytes);
  EXPECT_EQ(read.haar, set.haar);
  EXPECT_EQ(read.census, set.census);
  EXPECT_EQ(WriteNestedSet(read), bytes);
  const TableKind kind = TableKind::kNestedSet;
  // The 20 census tables take 2 * 20 * 512 = 20480 bytes. Cutting one byte more reaches into the
  // last Haar table, feature 51, and leaves it 127 of its 128 bytes. The CRC case flips one
  // payload bit and keeps the old header.
  const BadFile cases[] = {
      {"truncated in the Haar tables", Truncated(kind, bytes, 2 * 20 * 512 + 1), "feature 51 table: needs 128 bytes, 127 left"},
      {"truncated", Truncated(kind, bytes, 2), "census feature 19 table: needs 1024 bytes, 1022 left"},
      {"trailing", Extended(kind, bytes), "end: 2 bytes after the last census table"},
      {"CRC", [&] { auto b = bytes; b[b.size() / 2] ^= 1; return b; }(), "CRC-32"},
  };
  for (const BadFile& c : cases) ExpectRefused(c, [](std::span<const uint8_t> b) { ReadNestedSet("nested.cvtb", b); });
  const int rounds = synthetic::FuzzRounds(2000);
  // The number refused is not checked here; the test asks only that nothing but TableError is
  // thrown.
  synthetic::FuzzTableFile(bytes, kind, rounds, 4, [](std::span<const uint8_t> b) { ReadNestedSet("f", b); });
}

TEST(LandmarkNetworksTest, RoundTripAndBadFiles) {
  EXPECT_EQ(sizeof(PatchNet), 6320u);
  EXPECT_EQ(kLandmarkNetworksPerClass[0] + kLandmarkNetworksPerClass[1] + kLandmarkNetworksPerClass[2], kLandmarkNetworks);
  std::vector<PatchNet> nets = synthetic::SyntheticLandmarkNets(5);
  nets[2].words[PatchNet::kLayer2 + 13] = 77;  // unread layer-2 entries may hold anything
  const std::vector<uint8_t> bytes = WriteLandmarkNetworks(nets);
  // Each network is stored as a 4-byte index followed by its 6320 bytes.
  EXPECT_EQ(bytes.size(), kTableHeaderBytes + 19 * (4 + 6320));
  const std::vector<PatchNet> read = ReadLandmarkNetworks("landmarks.cvtb", bytes);
  ASSERT_EQ(read.size(), kLandmarkNetworks);
  for (size_t n = 0; n < read.size(); ++n) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read[n].words) % 16, 0u);
    EXPECT_TRUE(std::equal(read[n].words, read[n].words + PatchNet::kWords, nets[n].words)) << n;
  }
  EXPECT_EQ(WriteLandmarkNetworks(read), bytes);
  const TableKind kind = TableKind::kLandmarkNetworks;
  // Start of record 3, where its index is stored. Its words begin 4 bytes later, so padding word
  // 3158 is at net3 + 4 + 2 * 3158.
  const size_t net3 = kTableHeaderBytes + 3 * (4 + 6320);
  // Cutting 6320 bytes leaves the index of network 18 without its words; cutting 6324 removes the
  // index as well, so the failure moves to the 4-byte read.
  const BadFile cases[] = {
      {"order", synthetic::Rewrap(kind, synthetic::PutI32At(bytes, net3, 4)), "network 3: network 4 where it is due"},
      {"padding", synthetic::Rewrap(kind, synthetic::PutI16At(bytes, net3 + 4 + 2 * 3158, 5)),
       "network 3: padding word 3158 is 5, not 0"},
      {"truncated", Truncated(kind, bytes, 6320), "network 18: needs 6320 bytes, 0 left"},
      {"one network short", Truncated(kind, bytes, 6324), "network 18: needs 4 bytes, 0 left"},
      {"trailing", Extended(kind, bytes), "end: 2 bytes after the last network"},
  };
  for (const BadFile& c : cases)
    ExpectRefused(c, [](std::span<const uint8_t> b) { ReadLandmarkNetworks("landmarks.cvtb", b); });
  const int rounds = synthetic::FuzzRounds(2000);
  EXPECT_GT(synthetic::FuzzTableFile(bytes, kind, rounds, 6,
                                     [](std::span<const uint8_t> b) { ReadLandmarkNetworks("f", b); }),
            rounds / 4);
}

}  // namespace
}  // namespace Calder
