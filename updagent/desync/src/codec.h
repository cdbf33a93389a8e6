// Codec primitives of the record format: little-endian 64-bit words, chunk
// ids and byte runs over a stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "updagent/desync/chunk_id.h"
#include "updagent/desync/format.h"
#include "updagent/desync/io.h"

namespace updagent::desync {

class FormatReader {
 public:
  explicit FormatReader(Reader& r) : r_(r) {}
  // ErrEOF() when the stream ends before the first byte, else ErrUnexpectedEOF().
  Result<uint64_t> ReadUint64();
  Result<FormatHeader> ReadHeader();
  Result<ChunkID> ReadID();
  // Reads exactly n bytes, growing the buffer only as data arrives, so a
  // lying length on a short stream fails without a large allocation.
  Result<std::vector<uint8_t>> ReadN(uint64_t n);

 private:
  Reader& r_;
};

class FormatWriter {
 public:
  explicit FormatWriter(Writer& w) : w_(w) {}
  // All values as one block; the count comes with any error.
  Result<size_t> WriteUint64(std::initializer_list<uint64_t> values);
  Result<size_t> WriteID(const ChunkID& id);
  Result<size_t> WriteBytes(std::span<const uint8_t> bytes);

 private:
  Writer& w_;
};

inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

inline void StoreLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace updagent::desync
