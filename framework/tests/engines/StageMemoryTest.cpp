#include "EngineTestHelpers.h"
#include "StageMemoryChunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using enginetest::Bytes;
using enginetest::messageOf;
using enginetest::randomBytes;
using wtcva::StageMemoryChunks;

TEST(StageMemory, SlotsAreAlignedZeroPaddedAndChunksGrowWhenFull) {
  StageMemoryChunks chunks;
  chunks.setMaxChunkSize(1048576);
  chunks.setSlotSize(4096);
  const Bytes data = randomBytes(4000, 1);
  for (unsigned i = 0; i < 256; ++i) {
    unsigned char* slot = chunks.addToMemarray(data.data(), i, 4000);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 16, 0u);
    ASSERT_EQ(slot, chunks.slotAddress(i));
  }
  EXPECT_EQ(chunks.chunkCount(), 1u);
  EXPECT_EQ(chunks.slotsPerChunk(), 256u);
  unsigned char* slot = chunks.addToMemarray(data.data(), 256, 4000);
  EXPECT_EQ(chunks.chunkCount(), 2u);
  EXPECT_EQ(Bytes(slot, slot + 4000), data);
  EXPECT_EQ(Bytes(slot + 4000, slot + 4096), Bytes(96, 0));
}

TEST(StageMemory, RefusesOversizedTemplatesAndSlotsThatDoNotFit) {
  StageMemoryChunks chunks;
  chunks.setMaxChunkSize(1024);
  chunks.setSlotSize(112);
  const Bytes data = randomBytes(113, 2);
  EXPECT_NE(messageOf([&] { chunks.addToMemarray(data.data(), 0, 113); })
                .find("Passed in dataSize greater than maximum dataSize."),
            std::string::npos);
  EXPECT_EQ(chunks.chunkCount(), 0u);
  unsigned char* slot = chunks.addToMemarray(data.data(), 0, 100);
  EXPECT_EQ(Bytes(slot + 100, slot + 112), Bytes(12, 0));
  EXPECT_NE(messageOf([&] { chunks.addToMemarray(data.data(), 10, 100); }).find("Slot index 10 beyond the slots (9)"),
            std::string::npos);

  StageMemoryChunks small;
  small.setMaxChunkSize(64);
  small.setSlotSize(112);
  EXPECT_NE(messageOf([&] { small.addToMemarray(data.data(), 0, 100); }).find("holds no template slot of 112 bytes"),
            std::string::npos);
}

TEST(StageMemory, RemovalMovesTheLastSlotAndReleasesTrailingChunks) {
  StageMemoryChunks chunks;
  chunks.setMaxChunkSize(64);
  chunks.setSlotSize(16);  // 4 slots a chunk
  std::vector<Bytes> templates;
  for (unsigned i = 0; i < 9; ++i) {
    templates.push_back(randomBytes(16, 10 + i));
    chunks.addToMemarray(templates[i].data(), i, 16);
  }
  ASSERT_EQ(chunks.chunkCount(), 3u);
  // Remove entry 2: the last (8) moves into its slot; 8 entries fit two chunks.
  chunks.copySlot(chunks.slotAddress(8), chunks.slotAddress(2));
  chunks.releaseTrailingChunks(8);
  EXPECT_EQ(chunks.chunkCount(), 2u);
  EXPECT_EQ(Bytes(chunks.slotAddress(2), chunks.slotAddress(2) + 16), templates[8]);
  chunks.releaseTrailingChunks(5);
  EXPECT_EQ(chunks.chunkCount(), 2u);
  chunks.releaseTrailingChunks(1);
  EXPECT_EQ(chunks.chunkCount(), 1u);
  chunks.releaseTrailingChunks(0);
  EXPECT_EQ(chunks.chunkCount(), 0u);  // an emptied stage holds no chunk
}

TEST(StageMemory, KeepingTheFirstChunkReusesItsSlots) {
  StageMemoryChunks chunks;
  chunks.setMaxChunkSize(32);
  chunks.setSlotSize(16);
  const Bytes data = randomBytes(16, 3);
  for (unsigned i = 0; i < 6; ++i) chunks.addToMemarray(data.data(), i, 16);
  ASSERT_EQ(chunks.chunkCount(), 3u);
  unsigned char* first = chunks.slotAddress(0);
  chunks.keepFirstChunkOnly();
  EXPECT_EQ(chunks.chunkCount(), 1u);
  EXPECT_EQ(chunks.addToMemarray(data.data(), 0, 0), first);
  EXPECT_EQ(Bytes(first, first + 16), Bytes(16, 0));  // size 0 clears the whole slot
}

}  // namespace
