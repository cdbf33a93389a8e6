// The template memory of one gallery stage: fixed-size slots in few large
// 16-byte-aligned chunks, so that identification walks gallery memory
// linearly and engines may use aligned loads. Slot i lies in chunk
// i / slotsPerChunk at offset (i % slotsPerChunk) * slotSize; all chunks have
// the slot count of the first. A chunk is added when the slots run out and
// trailing chunks are released when entries are removed. Chunks of 2 MiB
// or more start on a 2 MiB boundary and ask for huge pages.
// Not locked: adding and removing must not run while slots are read.
#pragma once

#include "PagePopulator.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace wtcva {

class StageMemoryChunks {
public:
  struct MemoryArray {
    unsigned char* data = nullptr;  // owned, from an aligned allocation
    unsigned slots = 0;
  };

  StageMemoryChunks() = default;
  StageMemoryChunks(const StageMemoryChunks&) = delete;
  StageMemoryChunks& operator=(const StageMemoryChunks&) = delete;
  ~StageMemoryChunks();

  // Bytes of one chunk; taken when the first chunk is made.
  void setMaxChunkSize(unsigned bytesA) { maxChunkSizeM = bytesA; }
  unsigned maxChunkSize() const { return maxChunkSizeM; }
  // A multiple of 16; fixed before the first slot is filled.
  void setSlotSize(unsigned bytesA) { slotSizeM = bytesA; }
  unsigned slotSize() const { return slotSizeM; }

  // Fills slot indexA (at most one past the chunks' slots, which adds
  // a chunk) with sizeA bytes of dataA, zero-padded to the slot size (the
  // whole slot zero for size 0); returns the slot's address.
  unsigned char* addToMemarray(const unsigned char* dataA, unsigned indexA, unsigned sizeA);
  // Copies one slot's bytes over another's.
  void copySlot(const unsigned char* fromA, unsigned char* toA) const;
  // Releases trailing chunks while the chunks before the last hold at least
  // entriesA slots; with no entries, no chunk stays.
  void releaseTrailingChunks(unsigned entriesA);
  // Frees every chunk but the first.
  void keepFirstChunkOnly();

  // Makes the chunks for slots up to endA and has helper threads fault in
  // the pages of slots fromA..endA while they are filled (a bulk load whose
  // size is known); a slot the helpers have not reached yet waits for them.
  // Short of memory or of a thread, slots are filled as without it. The
  // slot size must be fixed.
  void reserveSlots(unsigned fromA, unsigned endA);
  // Ends the helper and releases the reserved chunks that entriesA entries
  // do not need: the chunks are then those the entries alone would make.
  void endReservation(unsigned entriesA);

  static bool tryAlloc(unsigned slotsA, unsigned slotSizeA, MemoryArray& outA);

  unsigned chunkCount() const { return static_cast<unsigned>(memoryArrayVecM.size()); }
  unsigned slotsPerChunk() const { return memoryArrayVecM.empty() ? 0 : memoryArrayVecM.front().slots; }
  unsigned char* slotAddress(unsigned indexA) const;

private:
  unsigned long long capacity() const { return static_cast<unsigned long long>(chunkCount()) * slotsPerChunk(); }
  // Adds a chunk with the slot count of the first (for the first one, as
  // many slots as the chunk size holds); false when there is none.
  bool tryAddChunk();
  void releaseLastChunk();
  // Faults in the pages from the slot's up to 1 MiB further (within its
  // chunk) in one call, rather than a fault per page as slots are filled.
  void prefault(unsigned char* slotA, const MemoryArray& chunkA);

  std::vector<MemoryArray> memoryArrayVecM;
  unsigned maxChunkSizeM = 0;
  unsigned slotSizeM = 0;
  std::uintptr_t prefaultedFromM = 0;  // the addresses faulted in last
  std::uintptr_t prefaultedToM = 0;
  bool reservedM = false;       // chunks made ahead by reserveSlots
  unsigned populatedFromM = 0;  // the slots whose pages the helper faults in
  unsigned populatedEndM = 0;
  PagePopulator populatorM;
};

}  // namespace wtcva
