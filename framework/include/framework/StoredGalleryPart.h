// The gallery part of one template block as stored, read in place from a
// gallery data entry whose checksums held: what a stage takes from the block.
// Valid while the entry's bytes are.
#pragma once

#include "core/KQtypes.h"

namespace wtidy {

struct StoredGalleryPart {
  KQuint16 algorithmVersion = 0;  // 1 for blocks of the older layout
  bool symmetric = false;
  const unsigned char* data = nullptr;  // null when size is 0
  unsigned size = 0;
};

}  // namespace wtidy
