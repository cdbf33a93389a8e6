#include "codec.h"

#include <algorithm>

namespace updagent::desync {

Result<uint64_t> FormatReader::ReadUint64() {
  uint8_t b[8];
  if (Error err = ReadFull(r_, b)) return err;
  return LoadLE64(b);
}

Result<FormatHeader> FormatReader::ReadHeader() {
  Result<uint64_t> size = ReadUint64();
  if (!size.ok()) return size.error();
  Result<uint64_t> type = ReadUint64();
  if (!type.ok()) return type.error();
  return FormatHeader{*size, *type};
}

Result<ChunkID> FormatReader::ReadID() {
  ChunkID id;
  if (Error err = ReadFull(r_, id.bytes)) return err;
  return id;
}

Result<std::vector<uint8_t>> FormatReader::ReadN(uint64_t n) {
  constexpr uint64_t kStep = 1 << 20;
  std::vector<uint8_t> out;
  while (out.size() < n) {
    size_t have = out.size();
    size_t step = static_cast<size_t>(std::min<uint64_t>(kStep, n - have));
    out.resize(have + step);
    if (Error err = ReadFull(r_, std::span(out).subspan(have))) {
      // A stream that ends inside the run ends it unexpectedly.
      if (have > 0 && err.ShortName() == "EOF") return ErrUnexpectedEOF();
      return err;
    }
  }
  return out;
}

Result<size_t> FormatWriter::WriteUint64(std::initializer_list<uint64_t> values) {
  uint8_t block[8 * 8];
  std::vector<uint8_t> big;
  uint8_t* p = block;
  if (values.size() > 8) {
    big.resize(values.size() * 8);
    p = big.data();
  }
  size_t n = 0;
  for (uint64_t v : values) StoreLE64(p + 8 * n++, v);
  return w_.Write(std::span<const uint8_t>(p, 8 * n));
}

Result<size_t> FormatWriter::WriteID(const ChunkID& id) { return w_.Write(id.bytes); }

Result<size_t> FormatWriter::WriteBytes(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return size_t{0};
  return w_.Write(bytes);
}

}  // namespace updagent::desync
