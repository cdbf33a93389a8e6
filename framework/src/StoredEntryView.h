// The blocks of one gallery data entry read in place from its bytes, with no
// block objects. Every size is bounded by the entry and every checksum tested
// as the block parser does; reading succeeds only for entries the block
// parser reads without failure, and anything else (damage, more than
// maxBlocksC blocks) is left to it.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/KQuint128.h"
#include "framework/StoredGalleryPart.h"

#include <array>
#include <cstddef>

namespace wtidy::detail {

class StoredEntryView {
public:
  static constexpr unsigned maxBlocksC = 16;

  struct Block {
    BioMetricTriple triple;
    KQuint128 sampleId;     // zero for a slot without block data
    bool hasData = false;   // false for a slot without block data
    StoredGalleryPart gallery;
  };

  // False, with nothing to use, when the entry is not read as above.
  bool read(const unsigned char* bytesA, std::size_t sizeA);
  unsigned count() const { return countM; }
  const Block& block(unsigned indexA) const { return blocksM[indexA]; }

private:
  std::array<Block, maxBlocksC> blocksM{};
  unsigned countM = 0;
};

}  // namespace wtidy::detail
