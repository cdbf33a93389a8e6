// Chunk identifiers: the SHA-512/256 digest of a chunk's uncompressed content.
//
// Plain values; safe to share between threads.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "updagent/error.h"

namespace updagent::desync {

struct ChunkID {
  std::array<uint8_t, 32> bytes{};

  // 64 lower-case hexadecimal digits.
  std::string String() const;
  bool operator==(const ChunkID&) const = default;
};

// REQUIRES: exactly 32 bytes, else "chunk id string not of right size".
Result<ChunkID> ChunkIDFromSlice(std::span<const uint8_t> b);

// SHA-512/256 of the data (FIPS 180-4).
ChunkID Digest(std::span<const uint8_t> data);

struct ChunkIDHash {
  size_t operator()(const ChunkID& id) const {
    size_t h;
    std::memcpy(&h, id.bytes.data(), sizeof h);  // the digest is already uniform
    return h;
  }
};

}  // namespace updagent::desync
