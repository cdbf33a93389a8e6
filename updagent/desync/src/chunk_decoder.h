// Decompresses a chunk object and digests its content in one pass, so the
// content is hashed while it is still in the cache and a chunk that inflates
// beyond its expected size never takes more memory than that size.
#pragma once

#include <zstd.h>

#include <span>
#include <vector>

#include "updagent/desync/chunk_id.h"
#include "updagent/error.h"

namespace updagent::desync {

struct DecodedChunk {
  ChunkID digest;      // of all decompressed bytes
  uint64_t length = 0;  // of all decompressed bytes
};

class ChunkDecoder {
 public:
  ChunkDecoder();
  ~ChunkDecoder();
  ChunkDecoder(const ChunkDecoder&) = delete;
  ChunkDecoder& operator=(const ChunkDecoder&) = delete;

  // Decompresses `in`; the first `out.size()` bytes of content land in
  // `out`, the rest is digested and counted but dropped.
  Result<DecodedChunk> Decode(std::span<const uint8_t> in, std::span<uint8_t> out);

  // Grows `out` as needed.
  Error DecompressAll(std::span<const uint8_t> in, std::vector<uint8_t>& out);

  static ChunkDecoder& ForThisThread();

 private:
  template <class NextOut, class Took>
  Error Run(std::span<const uint8_t> in, NextOut nextOut, Took took);

  ZSTD_DCtx* ctx_;
  std::vector<uint8_t> overflow_;
};

// "<zstd's reason>" for a failed zstd call.
Error ZstdError(size_t code);

}  // namespace updagent::desync
