/*
 * Checks the slot storage of a stage and the helpers that fault its pages in ahead of the filler.
 * The chunk tests set the chunk size and slot size first, then add templates by ascending index
 * and compare addresses, bytes and chunk counts as storage grows and shrinks. A reservation
 * brackets a bulk fill: reserveSlots comes before the first add and endReservation after the last.
 * The populator tests start helpers on raw address ranges and poll their progress under a
 * deadline. Tests that depend on kernel support skip themselves where it is absent.
 */
#include "EngineTestHelpers.h"
#include "PagePopulator.h"
#include "StageMemoryChunks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using enginetest::Bytes;
using enginetest::messageOf;
using enginetest::randomBytes;
using wtcva::PagePopulator;
using wtcva::StageMemoryChunks;

// The "THPeligible" line of the mapping that holds the address: whether the
// kernel may back it with huge pages; empty when smaps does not say.
std::string hugePageEligibility(const void* addressA) {
  const auto address = reinterpret_cast<std::uintptr_t>(addressA);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream fields(line);
    // Only mapping headers such as "7f00-7f80 rw-p" parse as hex, dash, hex. Attribute lines must
    // fail here so that they leave inside as the last header set it.
    if (fields >> std::hex >> from >> dash >> to && dash == '-') {
      // The end address is exclusive: an address equal to it belongs to a later mapping.
      inside = from <= address && address < to;
    } else if (inside && line.rfind("THPeligible:", 0) == 0) {
      return line.substr(line.find_last_of(' ') + 1);
    }
  }
  return "";
}

// The kernel brackets the active mode, as in "always [madvise] never". A missing file leaves the
// text empty and gives false.
bool hugePagesOnRequest() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(mode, text);
  return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

TEST(StageMemory, SlotsAreAlignedZeroPaddedAndChunksGrowWhenFull) {
  StageMemoryChunks chunks;
  // 1048576 / 4096 = 256 slots a chunk, so indexes 0 to 255 fill the first chunk and index 256
  // opens the second.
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
  // 1024 / 112 gives 9 slots and leaves 16 bytes unused.
  chunks.setMaxChunkSize(1024);
  chunks.setSlotSize(112);
  const Bytes data = randomBytes(113, 2);
  EXPECT_NE(messageOf([&] { chunks.addToMemarray(data.data(), 0, 113); })
                .find("Passed in dataSize greater than maximum dataSize."),
            std::string::npos);
  // The size is checked before storage is taken, so a refused template leaves no chunk behind.
  EXPECT_EQ(chunks.chunkCount(), 0u);
  unsigned char* slot = chunks.addToMemarray(data.data(), 0, 100);
  EXPECT_EQ(Bytes(slot + 100, slot + 112), Bytes(12, 0));
  // One chunk holds slots 0 to 8. Index 9 would be the next to append; 10 skips it and is refused.
  EXPECT_NE(messageOf([&] { chunks.addToMemarray(data.data(), 10, 100); }).find("Slot index 10 beyond the slots (9)"),
            std::string::npos);

  StageMemoryChunks small;
  // A 64-byte chunk cannot hold even one slot of 112 bytes. The setters accept the pair and the
  // first add reports it.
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
    // Each template has its own seed, so the bytes found in slot 2 later identify which one was
    // moved.
    templates.push_back(randomBytes(16, 10 + i));
    chunks.addToMemarray(templates[i].data(), i, 16);
  }
  ASSERT_EQ(chunks.chunkCount(), 3u);
  // Remove entry 2: the last (8) moves into its slot; 8 entries fit two chunks.
  chunks.copySlot(chunks.slotAddress(8), chunks.slotAddress(2));
  // The copy has to come first: slot 8 lies in the third chunk, which this call releases.
  chunks.releaseTrailingChunks(8);
  EXPECT_EQ(chunks.chunkCount(), 2u);
  EXPECT_EQ(Bytes(chunks.slotAddress(2), chunks.slotAddress(2) + 16), templates[8]);
  // Five entries still need two chunks (4 + 1), so nothing is released.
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
  // Two slots a chunk, so six entries make three chunks.
  for (unsigned i = 0; i < 6; ++i) chunks.addToMemarray(data.data(), i, 16);
  ASSERT_EQ(chunks.chunkCount(), 3u);
  unsigned char* first = chunks.slotAddress(0);
  chunks.keepFirstChunkOnly();
  EXPECT_EQ(chunks.chunkCount(), 1u);
  // Filling restarts at index 0 and must land on the same address, not in a new chunk.
  EXPECT_EQ(chunks.addToMemarray(data.data(), 0, 0), first);
  EXPECT_EQ(Bytes(first, first + 16), Bytes(16, 0));  // size 0 clears the whole slot
}

// Enough slots for two helpers (64 MiB or more): every slot keeps exactly
// what was written, whichever thread faulted its page in.
TEST(StageMemory, ReservedSlotsKeepTheirBytesWhileHelpersFaultThemIn) {
  // 140000 slots of 512 bytes are about 68 MiB, just over the 64 MiB named above. With 32768 slots
  // in a 16 MiB chunk they take five chunks.
  constexpr unsigned slotsC = 140000;
  constexpr unsigned slotSizeC = 512;
  StageMemoryChunks chunks;
  chunks.setMaxChunkSize(16u << 20);
  chunks.setSlotSize(slotSizeC);
  Bytes data(slotSizeC - 12);
  for (unsigned i = 0; i < slotsC; ++i) {
    // The index in the first four bytes makes each slot's content unique, so a misplaced or
    // overwritten slot shows up.
    std::memcpy(data.data(), &i, sizeof i);
    if (i == 0) chunks.reserveSlots(0, slotsC);
    chunks.addToMemarray(data.data(), i, static_cast<unsigned>(data.size()));
  }
  chunks.endReservation(slotsC);
  // Rounds up: (140000 + 32767) / 32768 = 5. A reserved chunk left over without entries would
  // break the equality.
  EXPECT_EQ(chunks.chunkCount(), (slotsC + chunks.slotsPerChunk() - 1) / chunks.slotsPerChunk());
  for (unsigned i = 0; i < slotsC; ++i) {
    unsigned stored = 0;
    std::memcpy(&stored, chunks.slotAddress(i), sizeof stored);
    ASSERT_EQ(stored, i);
    ASSERT_EQ(Bytes(chunks.slotAddress(i) + data.size(), chunks.slotAddress(i) + slotSizeC), Bytes(12, 0));
  }
}

TEST(StageMemory, LargeChunksMayTakeHugePages) {
  if (!hugePagesOnRequest()) GTEST_SKIP() << "the kernel gives no huge pages on request";
  StageMemoryChunks chunks;
  chunks.setMaxChunkSize(4u << 20);
  chunks.setSlotSize(512);
  const Bytes data = randomBytes(512, 4);
  unsigned char* first = chunks.addToMemarray(data.data(), 0, 512);
  // Slot 0 starts on a 2 MiB boundary, so the 4 MiB chunk can consist of whole 2 MiB pages.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % (2u << 20), 0u);
  const std::string eligible = hugePageEligibility(first);
  if (eligible.empty()) GTEST_SKIP() << "smaps does not say which mappings may take huge pages";
  EXPECT_EQ(eligible, "1");
}

// Two ranges (two helpers) that start and end inside pages: populated
// reaches exactly their bytes, though the helpers finish steps out of order.
TEST(PagePopulator, PopulatedCountsTheRangesBytesWithoutGaps) {
  constexpr std::size_t firstC = (std::size_t(48) << 20) + 100;
  constexpr std::size_t secondC = (std::size_t(20) << 20) + 3000;
  // Plain new[] leaves the bytes unwritten, so the helpers still have pages to fault in;
  // make_unique would zero them all first. The extra 4096 bytes leave room for the start offsets.
  const std::unique_ptr<unsigned char[]> first(new unsigned char[firstC + 4096]);
  const std::unique_ptr<unsigned char[]> second(new unsigned char[secondC + 4096]);
  const auto at = [](const std::unique_ptr<unsigned char[]>& bytesA, std::size_t offsetA) {
    return reinterpret_cast<std::uintptr_t>(bytesA.get()) + offsetA;
  };
  // Declared after the two arrays, so it is destroyed before them on every way out, including the
  // skip.
  PagePopulator populator;
  if (!populator.start({{at(first, 1000), at(first, 1000 + firstC)}, {at(second, 5), at(second, 5 + secondC)}})) {
    GTEST_SKIP() << "the kernel cannot fault pages in ahead";
  }
  // The deadline turns a stalled helper into a failed comparison instead of an endless wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (populator.populated() < firstC + secondC && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  populator.stop();
  // Both ranges together are 68 MiB + 3100 bytes; counting whole pages would overshoot this.
  EXPECT_EQ(populator.populated(), firstC + secondC);
}

// With a lead, the helpers stop that far ahead of the filler.
TEST(PagePopulator, HelpersKeepTheLeadAheadOfTheFiller) {
  // 80 MiB lies far beyond the expected stop at about 14 MiB, so it is the lead that halts the
  // helpers, not the end of the range.
  constexpr std::size_t bytesC = std::size_t(80) << 20;
  constexpr std::size_t leadC = std::size_t(4) << 20;
  const std::unique_ptr<unsigned char[]> room(new unsigned char[bytesC]);
  const auto from = reinterpret_cast<std::uintptr_t>(room.get());
  PagePopulator populator;
  if (!populator.start({{from, from + bytesC}}, leadC)) GTEST_SKIP() << "the kernel cannot fault pages in ahead";
  constexpr std::size_t filledC = std::size_t(10) << 20;
  // Progress is only reported here; the test writes nothing into the room.
  populator.filled(filledC);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (populator.populated() < filledC + leadC && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Gives helpers that ignore the lead time to run past the upper bound before it is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A step (2 MiB) that begins within the lead may end beyond it.
  EXPECT_GE(populator.populated(), filledC + leadC);
  // 10 MiB filled + 4 MiB lead + one 2 MiB step allows at most 16 MiB.
  EXPECT_LE(populator.populated(), filledC + leadC + (std::size_t(2) << 20));
  populator.stop();
}

}  // namespace
