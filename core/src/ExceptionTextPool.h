// Layout of the exception text pool: a chain of blocks in address order,
// closed by an end marker. Each block is a 4-byte signed size (positive:
// free, negative: in use, 0: end marker), its data, and a 4-byte back
// pointer holding the offset of the block's own size field. Offsets take the
// place of the 32-bit addresses of the original layout. Not locked: the
// callers in Exception hold the pool's guard.
#pragma once

#include "core/KQtypes.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace kqxcp {

class ExceptionTextPool {
public:
  static constexpr KQint32 sizeC = 65536;
  static constexpr KQint32 headerC = 4;
  static constexpr KQint32 overheadC = 8;
  static constexpr unsigned maxRequestC = 4096;
  static constexpr KQint32 spareC = 256;

  struct Block {
    KQint32 offset;
    KQint32 size;
  };

  explicit ExceptionTextPool(char* memoryA) : poolM(memoryA) {}

  // Lays the pool out as one free block and the end marker.
  void layOut();
  // The offset of the first free block with at least sizeA + 256 data
  // bytes, or -1.
  KQint32 findFree(unsigned sizeA) const;
  // Splits the free block at offsetA into a block in use of sizeA data bytes
  // and the free rest; returns the data address.
  char* take(KQint32 offsetA, unsigned sizeA);
  // Frees the block whose data is at textA and merges it with free
  // neighbours. Ignores addresses that are not the data of a block in use.
  void give(const char* textA);
  // The data size of the block in use at textA, 0 when textA is no such block.
  unsigned sizeOfBlockInUse(const char* textA) const;

  std::vector<Block> blocks() const;
  void dump(std::ostream& outA) const;

private:
  KQint32 readField(KQint32 offsetA) const;
  void writeField(KQint32 offsetA, KQint32 valueA);
  KQint32 offsetOfData(const char* textA) const;
  std::uintptr_t addressOf(KQint32 offsetA) const;

  char* poolM;
};

}  // namespace kqxcp
