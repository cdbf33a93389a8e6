/*
 * Checks the buffer pools, pyramid level sizes, resets, 16-bit planes, checksum and hue tables of
 * Codex. The pool tests get their object from one helper that sets pool sizes, then levels, then
 * allocates; the checksum and hue tests use a bare Codex with no pools. Buffers are looked up by
 * level and key, and the current stage number decides which of them outlive the next BeginStage.
 * The tests compare raw pointers to prove that a buffer was reused and not merely replaced by an
 * equal one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "wizard77/Codex.h"

namespace {

using namespace wizard77;

// The order matters: slot counts and level dimensions together give the bytes to allocate, so
// AllocateWorkBuffers comes last. Acquiring from a Codex that skipped it throws, as the
// exhausted-pool test shows.
std::unique_ptr<Codex> CodexWithLevels(const PoolSizes& sizes, int width = 64, int height = 48) {
  auto codex = std::make_unique<Codex>();
  codex->SetBufferPoolSizes(sizes);
  codex->SetupLevels(width, height);
  codex->AllocateWorkBuffers();
  return codex;
}

TEST(Finger7ExtractPools, SizesLevelsAndCap) {
  auto codex = CodexWithLevels({70, 27, 27, 65, 0}, 101, 75);
  // Level 0 asks for 70 slots and gets 68, the cap, while the 27 and 65 asked for on other levels
  // stay as they are.
  EXPECT_EQ(codex->SlotCount(0), 68);
  EXPECT_EQ(codex->SlotCount(4), 0);
  // Halving rounds up, so an odd edge keeps its last pixel: 101 gives 51, 26, 13 and 7, and 75
  // gives 38, 19, 10 and 5.
  const int widths[] = {101, 51, 26, 13, 7}, heights[] = {75, 38, 19, 10, 5};
  for (int level = 0; level < kLevels; ++level) {
    EXPECT_EQ(codex->LevelWidth(level), widths[level]);
    EXPECT_EQ(codex->LevelHeight(level), heights[level]);
    EXPECT_EQ(codex->LevelScale(level), 1 << level);
  }
  // Slots times pixels, summed over levels 0 to 3. Level 4 has no slots and adds nothing, and
  // level 0 counts the capped 68.
  EXPECT_EQ(codex->PoolBytesNeeded(), 68 * 101 * 75 + 27 * 51 * 38 + 27 * 26 * 19 + 65 * 13 * 10);
  // A step is an index offset plus the coordinates at which it may not be taken. South-west on the
  // 51 x 38 level is one row down and one column left, 51 - 1 = 50, and is barred at x = 0 and at
  // the last row, y = 37.
  const NeighbourStep& south_west = codex->Step(1, 3);
  EXPECT_EQ(south_west.offset, 50);
  EXPECT_EQ(south_west.xLimit, 0);
  EXPECT_EQ(south_west.yLimit, 37);
  EXPECT_EQ(codex->Step(0, 0).yLimit, kNoLimit);
  // Step 7 goes one row up and one column right, hence 1 - 101 on the level that is 101 wide.
  EXPECT_EQ(codex->Step(0, 7).offset, 1 - 101);
}

TEST(Finger7ExtractPools, AcquireReleaseAndStamps) {
  auto codex = CodexWithLevels(kPresetD);
  codex->BeginStage(2);
  std::uint8_t* a = codex->AcquireWorkBuffer(1, 34);
  std::uint8_t* b = codex->AcquireWorkBuffer(1, 35);
  EXPECT_EQ(codex->HighWater(1), 2);
  EXPECT_EQ(codex->AcquireWorkBuffer(1, 34), a);  // same key, same buffer, no new mark
  EXPECT_EQ(codex->HighWater(1), 2);
  EXPECT_EQ(codex->FreshBuffers(), 2);
  // Marks the whole buffer so that the checks after the stage changes can tell kept contents from
  // a buffer that was cleared or handed out anew.
  std::memset(a, 0x5A, static_cast<std::size_t>(codex->LevelPixels(1)));

  codex->BeginStage(5);
  std::uint8_t* c = codex->AcquireWorkBuffer(1, 40);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  codex->BeginStage(3);  // frees what stage 5 made, keeps stage 2's buffers and contents
  EXPECT_EQ(codex->Slot(1, 2).key, -1);
  EXPECT_EQ(codex->AcquireWorkBuffer(1, 34), a);
  EXPECT_EQ(a[0], 0x5A);
  EXPECT_EQ(a[codex->LevelPixels(1) - 1], 0x5A);
  // Finding an existing key does not restamp it: the buffer was asked for again during stage 3 but
  // still carries stage 2. A buffer's lifetime therefore follows the stage that first made it.
  EXPECT_EQ(codex->Slot(1, 0).stamp, 2);

  codex->ReleaseWorkBuffer(1, 35);
  EXPECT_EQ(codex->Slot(1, 1).key, -1);
  EXPECT_EQ(codex->Slot(1, 1).stamp, -1);
  // Slots 1 and 2 are both free here, one by release and one by the stage change; the lower one
  // wins, so the pointer equals b.
  EXPECT_EQ(codex->AcquireWorkBuffer(1, 99), b);  // first free slot
}

TEST(Finger7ExtractPools, ExhaustedPoolIsAnAnalysisError) {
  auto codex = CodexWithLevels(kPresetE);
  codex->AcquireWorkBuffer(1, 7);
  try {
    codex->AcquireWorkBuffer(1, 8);
    FAIL() << "a full pool handed out a buffer";
  } catch (const ExtractionError& error) {
    EXPECT_EQ(error.code(), -1);
    EXPECT_NE(std::string(error.what()).find("key 8"), std::string::npos) << error.what();
  }
  // The failure is recorded in the object as well as thrown, so a caller that has lost the
  // exception can still read the code.
  EXPECT_EQ(codex->LastError(), -1);
  EXPECT_THROW(codex->AcquireWorkBuffer(4, 1), ExtractionError);  // preset E has no level 4 slot
  EXPECT_THROW(codex->AcquireWorkBuffer(5, 1), ExtractionError);
  Codex fresh;  // no work buffers allocated yet
  EXPECT_THROW(fresh.AcquireWorkBuffer(0, 0), ExtractionError);
}

TEST(Finger7ExtractPools, ResetStateKeepsPoolsUnlessTheBaseResetRuns) {
  auto codex = CodexWithLevels(kPresetD);
  std::uint8_t* a = codex->AcquireWorkBuffer(0, 3);
  codex->integralCount = 4;
  codex->templateSize = 9;
  // The three resets do not chain. Each clears its own layer's state, so code that wants a
  // complete reset has to run all of them.
  codex->ResetState();  // Codex's own reset
  EXPECT_EQ(codex->templateSize, 17);
  EXPECT_EQ(codex->integralCount, 4);  // only the most derived reset runs
  EXPECT_EQ(codex->AcquireWorkBuffer(0, 3), a);
  // The qualified name picks that class's version directly, which is how a reset hidden by the
  // derived one is reached.
  codex->CWork::ResetState();
  EXPECT_EQ(codex->integralCount, 0);
  // This is the reset that lets go of the pools: the slot loses its key and buffer and the level
  // sizes drop to 0, so pointers such as a must not be used afterwards.
  codex->CBase::ResetState();
  EXPECT_EQ(codex->Slot(0, 0).key, -1);
  EXPECT_EQ(codex->Slot(0, 0).buffer, nullptr);
  EXPECT_EQ(codex->LevelWidth(0), 0);
}

// The derivative planes: 0 and 2 zeroed whole (a reader given only some
// derivatives sees zeros for the rest), 1 and 3 zeroed on the border the
// derivative stage leaves alone, 4 not allocated; a second allocation over
// dirtied planes gives the same again.
TEST(Finger7ExtractPools, SixteenBitPlanesStartZeroWhereRead) {
  // The last three sizes are so thin that each pixel lies on the border, which makes all four
  // planes zero throughout.
  const std::pair<int, int> sizes[] = {{64, 48}, {101, 75}, {3, 2}, {1, 5}, {7, 1}};
  for (const auto& [w, h] : sizes) {
    auto codex = CodexWithLevels({70, 27, 27, 65, 0}, w, h);
    for (int round = 0; round < 2; ++round) {
      for (const int k : {0, 1, 2, 3}) {
        const std::int16_t* plane = codex->Plane16(k);
        ASSERT_NE(plane, nullptr) << w << " x " << h << " plane " << k;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (k % 2 == 0 || border) {
              ASSERT_EQ(plane[y * w + x], 0) << w << " x " << h << " plane " << k << " at " << x << "," << y;
            }
          }
      }
      EXPECT_EQ(codex->Plane16(4), nullptr);
      // Dirties the planes with -1 so that the second round fails if a new allocation leaves old
      // values where zeros are promised.
      for (const int k : {0, 1, 2, 3}) std::fill_n(codex->Plane16(k), w * h, std::int16_t{-1});
      codex->AllocateWorkBuffers();
    }
  }
  auto empty = CodexWithLevels({70, 27, 27, 65, 0}, 0, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(empty->Plane16(k), nullptr);
}

TEST(Finger7ExtractChecksum, SealAndCheck) {
  std::vector<std::uint8_t> block(40);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 29 + 3);
  // The block starts with its own length, low byte first. With 37 stated, bytes 0 to 35 are
  // summed, the seal goes into byte 36, and bytes 37 to 39 lie outside. The length has to be in
  // place before sealing, since it is part of the sum and decides where the seal goes.
  block[0] = 37;  // stated length 37 inside a 40-byte buffer
  block[1] = block[2] = block[3] = 0;
  Codex codex;
  const std::uint8_t seal = codex.SealChecksum(block);
  unsigned sum = 0;
  for (int i = 0; i < 36; ++i) sum += block[i];
  EXPECT_EQ(seal, sum % 251);
  EXPECT_EQ(block[36], seal);
  EXPECT_TRUE(codex.CheckChecksum(block));
  // Byte 10 is 10 * 29 + 3 = 293, stored as 37, so adding one does not wrap. The sum moves by
  // exactly one and its remainder by 251 must differ.
  block[10] = static_cast<std::uint8_t>(block[10] + 1);
  EXPECT_FALSE(codex.CheckChecksum(block));
  block[10] = static_cast<std::uint8_t>(block[10] - 1);
  block[39] ^= 0xFF;  // bytes past the stated length do not count
  EXPECT_TRUE(codex.CheckChecksum(block));
  block[0] = 41;  // a length past the buffer is refused, not read
  EXPECT_FALSE(codex.CheckChecksum(block));
  // Checking reports a bad length as false, but sealing throws, because it has no place to write
  // the seal.
  EXPECT_THROW(codex.SealChecksum(block), ExtractionError);
  EXPECT_FALSE(codex.CheckChecksum(std::span<const std::uint8_t>(block.data(), 3)));
}

TEST(Finger7ExtractHues, EntriesAndTables) {
  Codex codex;
  struct Expected {
    HueSlot slot;
    std::array<std::uint8_t, 3> bytes;
    // The mean of the three bytes, rounded down: 255 + 192 + 32 = 479 gives 159.
    int grey;
  };
  const Expected entries[] = {{HueSlot::Default, {255, 255, 255}, 255},  {HueSlot::PairPositive, {255, 255, 48}, 186},
                              {HueSlot::PairNegative, {191, 223, 0}, 138}, {HueSlot::Element128, {144, 144, 255}, 181},
                              {HueSlot::Element4, {64, 255, 32}, 117},    {HueSlot::Pair35First, {0, 255, 0}, 85},
                              {HueSlot::Pair35Second, {255, 192, 32}, 159}};
  for (const Expected& e : entries) {
    EXPECT_EQ(codex.Entry(e.slot).bytes, e.bytes) << static_cast<int>(e.slot);
    EXPECT_EQ(codex.Entry(e.slot).grey, e.grey) << static_cast<int>(e.slot);
  }
  EXPECT_EQ(codex.SetHue(HueSlot::Element4, 0), 1);

  std::array<std::int32_t, 256> table{};
  std::array<std::array<std::int32_t, 256>, 3> out{};
  EXPECT_FALSE(codex.EnableHues(0));
  codex.BuildTwoHueTable(table.data(), out);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k][0], -127);
  EXPECT_TRUE(codex.EnableHues(1));
  for (int i = 0; i < 256; ++i) table[i] = i;
  // Table values are scaled by the hue's byte over the grey passed in. For {0, 255, 0} and grey
  // 85, input 170 gives 170 * 255 / 85 = 510 in channel 1 and 0 in channel 0. Results are not
  // clipped to 255, which is why the output is 32-bit.
  codex.BuildHueTable(table.data(), HueSlot::Pair35First, 85, out);
  EXPECT_EQ(out[1][170], 510);
  EXPECT_EQ(out[0][170], 0);

  codex.SetMarkHue(20, 0x010203, 0x000000);
  // The low byte of the packed hue comes first, so 0x010203 is stored as 3, 2, 1. A packed hue of
  // 0 is stored as 255, 255, 255, not as black.
  EXPECT_EQ(codex.Entry(HueSlot::PairPositive).bytes, (std::array<std::uint8_t, 3>{3, 2, 1}));
  EXPECT_EQ(codex.Entry(HueSlot::PairNegative).bytes, (std::array<std::uint8_t, 3>{255, 255, 255}));
  codex.SetMarkHue(7, 0x111111, 0x222222);  // unknown type: nothing
  EXPECT_EQ(codex.Entry(HueSlot::Default).grey, 255);
}

}  // namespace
