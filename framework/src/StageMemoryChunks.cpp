/*
 * Stores templates in fixed-size slots spread over equally sized memory chunks, which are added at
 * the end as the slot index grows and released from the end. A caller that expects many entries
 * can reserve slots first; a helper then populates their pages ahead of the copying, and
 * addToMemarray falls back to populating them itself. The helper holds raw addresses into the
 * chunks, so it is stopped before a chunk is freed. Ending the reservation gives back chunks that
 * turned out not to be needed.
 */
#include "StageMemoryChunks.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <sys/mman.h>
#include <iostream>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* addToMemarrayC = "wtcva::TemplateMatcherMultipass_Stage_MemManager::addToMemarray";
constexpr std::size_t leadBytesC = std::size_t(8) << 20;
constexpr std::size_t hugePageC = std::size_t(2) << 20;
}  // namespace

namespace wtcva {

StageMemoryChunks::~StageMemoryChunks() {
  while (!memoryArrayVecM.empty()) releaseLastChunk();
}

// On failure outA is left empty. The product is formed in 64 bits, so two large 32-bit factors
// cannot wrap.
bool StageMemoryChunks::tryAlloc(unsigned slotsA, unsigned slotSizeA, MemoryArray& outA) {
  outA = MemoryArray{};
  const unsigned long long bytes = static_cast<unsigned long long>(slotsA) * slotSizeA;
  if (bytes == 0 || bytes % 16 != 0) return false;
  // A chunk of huge pages is filled with a fault per 2 MiB, not per 4 KiB.
  const bool huge = bytes >= hugePageC;
  const std::size_t alignment = huge ? hugePageC : 16;
  // aligned_alloc wants a size that is a multiple of the alignment, so 3 MiB becomes 4 MiB. The
  // slot count stays as requested; the padding holds no slots.
  const std::size_t allocated = huge ? (bytes + hugePageC - 1) / hugePageC * hugePageC : bytes;
  auto* data = static_cast<unsigned char*>(std::aligned_alloc(alignment, allocated));
  if (data == nullptr) return false;
  if (huge) adviseHugePages(data, allocated);
  outA = MemoryArray{data, slotsA};
  return true;
}

// With 100 slots per chunk, index 250 is slot 50 of chunk 2. The index must be below the capacity,
// as nothing is checked here.
unsigned char* StageMemoryChunks::slotAddress(unsigned indexA) const {
  const unsigned perChunk = slotsPerChunk();
  return memoryArrayVecM[indexA / perChunk].data + static_cast<size_t>(indexA % perChunk) * slotSizeM;
}

// Slots have to be filled without gaps at the growing end: with 200 slots, index 200 adds a chunk
// and index 201 throws. Growing never moves existing slots, so returned pointers hold until their
// chunk is released.
unsigned char* StageMemoryChunks::addToMemarray(const unsigned char* dataA, unsigned indexA, unsigned sizeA) {
  if (sizeA > slotSizeM)
    kqxcp::throwError("Passed in dataSize greater than maximum dataSize.", revisionC, kqxcp::knownAs(addToMemarrayC));
  if (memoryArrayVecM.empty()) {
    // Checked before allocating so that a slot size that cannot fit is reported as a configuration
    // problem, not as lack of memory.
    const unsigned perChunk = slotSizeM == 0 ? 0 : maxChunkSizeM / slotSizeM;
    if (perChunk == 0) {
      kqxcp::throwError("maxMemoryChunkSize (" + std::to_string(maxChunkSizeM) + ") holds no template slot of " +
                            std::to_string(slotSizeM) + " bytes",
                        revisionC, kqxcp::knownAs(addToMemarrayC));
    }
    if (!tryAddChunk())
      kqxcp::throwError("Faild to alloc the requested memory.", revisionC, kqxcp::knownAs(addToMemarrayC));
  }
  const unsigned long long slots = capacity();
  if (indexA > slots) {
    kqxcp::throwError("Slot index " + std::to_string(indexA) + " beyond the slots (" + std::to_string(slots) + ")",
                      revisionC, kqxcp::knownAs(addToMemarrayC));
  }
  if (indexA == slots) {
    if (kqutl::CorvanaInformation::debugLevelS > 5) {
      std::cerr << "\ncreate new Memory Array [ " << chunkCount() << " ] \n";
    }
    if (!tryAddChunk())
      kqxcp::throwError("Bad Alloc . Reserved size : " + std::to_string(slots), revisionC,
                        kqxcp::knownAs(addToMemarrayC));
  }
  unsigned char* slot = slotAddress(indexA);
  const bool helped = indexA >= populatedFromM && indexA < populatedEndM;
  // Byte offset of the slot within the reservation. For a reservation from 100, index 103 and
  // 4096-byte slots it is 12288, and the helper must have reached 16384 before the slot counts as
  // populated.
  const std::size_t before = helped ? static_cast<std::size_t>(indexA - populatedFromM) * slotSizeM : 0;
  if (helped) populatorM.filled(before);
  if (!helped || (populatorM.populated() < before + slotSizeM && !populatorM.awaitPopulated(before + slotSizeM))) {
    prefault(slot, memoryArrayVecM[indexA / slotsPerChunk()]);
  }
  // An empty template may come with a null pointer, which memcpy must not be given.
  if (sizeA != 0) std::memcpy(slot, dataA, sizeA);
  // Clearing the tail keeps bytes of a longer earlier template from surviving when a slot is
  // reused.
  std::memset(slot + sizeA, 0, slotSizeM - sizeA);
  return slot;
}

bool StageMemoryChunks::tryAddChunk() {
  const bool first = memoryArrayVecM.empty();
  // The first chunk fixes the slot count from the configured sizes and later ones repeat it;
  // slotAddress depends on all chunks being equal.
  const unsigned perChunk = !first ? slotsPerChunk() : slotSizeM == 0 ? 0 : maxChunkSizeM / slotSizeM;
  MemoryArray chunk;
  if (perChunk == 0 || !tryAlloc(perChunk, slotSizeM, chunk)) return false;
  if (first) memoryArrayVecM.reserve(perChunk);
  memoryArrayVecM.push_back(chunk);
  return true;
}

// A failed allocation is not an error here: the reservation shrinks to the slots that exist, and
// addToMemarray tries again when it gets there.
void StageMemoryChunks::reserveSlots(unsigned fromA, unsigned endA) {
  populatorM.stop();
  populatedFromM = populatedEndM = 0;
  if (slotSizeM == 0 || fromA >= endA || fromA > capacity()) return;
  while (capacity() < endA && tryAddChunk()) reservedM = true;
  const auto end = static_cast<unsigned>(std::min<unsigned long long>(endA, capacity()));
  std::vector<PagePopulator::Range> ranges;
  for (unsigned long long index = fromA; index < end;) {
    // Chunks are not contiguous, so the span is cut at their borders. With 100 slots per chunk,
    // slots 150 to 319 give the ranges 150-199, 200-299 and 300-319.
    const unsigned long long chunkEnd = (index / slotsPerChunk() + 1) * slotsPerChunk();
    const auto last = static_cast<unsigned>(std::min<unsigned long long>(end, chunkEnd) - 1);
    // The end is the last slot plus its size, because the address of the next index may belong to
    // another chunk.
    ranges.push_back({reinterpret_cast<std::uintptr_t>(slotAddress(static_cast<unsigned>(index))),
                      reinterpret_cast<std::uintptr_t>(slotAddress(last)) + slotSizeM});
    index = last + 1ull;
  }
  // The expected entries may not all come: the helper keeps a lead only.
  if (ranges.empty() || !populatorM.start(std::move(ranges), leadBytesC)) return;
  populatedFromM = fromA;
  populatedEndM = end;
}

void StageMemoryChunks::endReservation(unsigned entriesA) {
  populatorM.stop();
  populatedFromM = populatedEndM = 0;
  if (!reservedM) return;
  reservedM = false;
  // The product is the first index of the last chunk. With three chunks of 100 slots and 150
  // entries, the chunk starting at 200 goes and the one starting at 100 stays.
  while (!memoryArrayVecM.empty() && static_cast<unsigned long long>(chunkCount() - 1) * slotsPerChunk() >= entriesA) {
    releaseLastChunk();
  }
}

// Populates up to 1 MiB per call, so that consecutive slots share one system call; with
// page-aligned 4096-byte slots one call serves 256 of them.
void StageMemoryChunks::prefault(unsigned char* slotA, const MemoryArray& chunkA) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t pageC = 4096;
  constexpr std::uintptr_t windowC = std::uintptr_t(1) << 20;
  const auto slot = reinterpret_cast<std::uintptr_t>(slotA);
  if (slot >= prefaultedFromM && slot + slotSizeM <= prefaultedToM) return;
  const std::uintptr_t chunkEnd =
      reinterpret_cast<std::uintptr_t>(chunkA.data) + static_cast<std::uintptr_t>(chunkA.slots) * slotSizeM;
  // madvise requires a page-aligned start, while a small chunk is only aligned to 16 bytes.
  // Populating leaves the contents of the pages unchanged.
  const std::uintptr_t from = slot & ~(pageC - 1);
  const std::uintptr_t to = chunkEnd - from > windowC ? from + windowC : chunkEnd;
  // A kernel without it leaves the pages to ordinary faults.
  std::ignore = ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  // Recorded even when the call failed, so an unsupported request is not repeated for each slot in
  // the window.
  prefaultedFromM = from;
  prefaultedToM = to;
#else
  (void)slotA;
  (void)chunkA;
#endif
}

void StageMemoryChunks::copySlot(const unsigned char* fromA, unsigned char* toA) const {
  // memcpy is undefined for overlapping areas, which includes a slot copied onto itself.
  if (fromA != toA) std::memcpy(toA, fromA, slotSizeM);
}

// The list must not be empty. Stopping the helper comes first, since it may still be working on
// the addresses about to be freed.
void StageMemoryChunks::releaseLastChunk() {
  populatorM.stop();
  populatedFromM = populatedEndM = 0;
  // A later chunk may be given the same address, and a stale window would make prefault take its
  // pages for populated.
  prefaultedFromM = prefaultedToM = 0;
  std::free(memoryArrayVecM.back().data);
  memoryArrayVecM.pop_back();
}

// Unlike endReservation, this trims whether or not a reservation added chunks. With zero entries
// every chunk is released.
void StageMemoryChunks::releaseTrailingChunks(unsigned entriesA) {
  while (!memoryArrayVecM.empty() &&
         static_cast<unsigned long long>(chunkCount() - 1) * slotsPerChunk() >= entriesA) {
    if (kqutl::CorvanaInformation::debugLevelS > 2) {
      std::cerr << "\ndelete memoryArrayVecM[ " << chunkCount() - 1 << " ]\n" << std::endl;
    }
    releaseLastChunk();
  }
}

void StageMemoryChunks::keepFirstChunkOnly() {
  while (chunkCount() > 1) releaseLastChunk();
}

}  // namespace wtcva
