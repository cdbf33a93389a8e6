// A chunk index: the ordered chunks of a file, and the index file (".caibx")
// reader and writer.
//
// An Index is not changed after reading and may be shared read-only.
#pragma once

#include <cstdint>
#include <vector>

#include "updagent/desync/chunk_id.h"
#include "updagent/desync/format.h"
#include "updagent/desync/io.h"

namespace updagent::desync {

struct IndexChunk {
  ChunkID ID;
  uint64_t Start = 0;
  uint64_t Size = 0;
  bool operator==(const IndexChunk&) const = default;
};

struct Index {
  FormatIndex Index;
  std::vector<IndexChunk> Chunks;

  // End of the last chunk; 0 without chunks.
  int64_t Length() const;
};

// Reads an index file. On failure after the index record, the index read so
// far comes back together with the error.
Result<Index> IndexFromReader(Reader& r);

// Writes the index file; the byte count comes back together with any error.
Result<int64_t> WriteTo(const Index& index, Writer& w);

}  // namespace updagent::desync
