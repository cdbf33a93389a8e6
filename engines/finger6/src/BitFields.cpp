#include "finger6/BitFields.h"

#include <algorithm>

#include "BitStream.h"
#include "Bytes.h"

namespace finger6 {

void PutBits(std::uint8_t* out, std::size_t& byteIndex, int& bitIndex, std::uint32_t value, int n) {
  for (int i = 0; i < n; ++i) {
    if (bitIndex == 0) out[byteIndex] = 0;
    out[byteIndex] = std::uint8_t(out[byteIndex] | (value >> i & 1) << bitIndex);
    if (++bitIndex == 8) bitIndex = 0, ++byteIndex;
  }
}

std::size_t PackIntegrals(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> records, std::size_t count,
                          const std::array<int, 8>& widths) {
  int bitsPerRecord = 0;
  for (int w : widths) bitsPerRecord += w;
  const std::size_t start = out.size();
  out.resize(start + 4 + (std::size_t(bitsPerRecord) * count + 7) / 8 + 1, 0);
  std::size_t byteIndex = start;
  int bitIndex = 0;
  for (int w : widths) PutBits(out.data(), byteIndex, bitIndex, std::uint32_t(w), 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = records.data() + i * kUnpackedRecordSize;
    const std::uint32_t fields[8] = {ReadU32(r), ReadU32(r + 4), r[8], std::uint32_t(r[9] - 24), r[10], r[11], r[12], r[13]};
    for (int f = 0; f < 8; ++f) PutBits(out.data(), byteIndex, bitIndex, fields[f], widths[std::size_t(f)]);
  }
  const std::size_t length = byteIndex - start + (bitIndex ? 1 : 0);
  out.resize(start + length);
  return length;
}

int UnpackBitFields(std::span<std::uint8_t> records, std::size_t capacity, std::span<const std::uint8_t> stream) {
  const std::size_t length = stream.size();
  if (length == 0) return 0;
  if (length < 4) return kUnpackDamaged;
  BitStream in(stream);
  std::array<int, 8> widths{};
  int bitsPerRecord = 0;
  for (int& w : widths) bitsPerRecord += w = int(in.take(4));
  if (length == 4) return 0;
  if (bitsPerRecord == 0) return kUnpackDamaged;
  const std::size_t count = (length * 8 - 32) / std::size_t(bitsPerRecord);
  if (count > capacity || records.size() < count * kUnpackedRecordSize) return kUnpackDamaged;
  if ((32 + count * std::size_t(bitsPerRecord) + 7) / 8 != length) return kUnpackDamaged;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* r = records.data() + i * kUnpackedRecordSize;
    std::fill(r, r + kUnpackedRecordSize, 0);
    WriteU32(r, in.take(widths[0]));
    WriteU32(r + 4, in.take(widths[1]));
    r[8] = std::uint8_t(in.take(widths[2]));
    r[9] = std::uint8_t(in.take(widths[3]) + 24);
    r[10] = std::uint8_t(in.take(widths[4]));
    r[11] = std::uint8_t(in.take(widths[5]));
    in.take(widths[6]);
    in.take(widths[7]);
  }
  return int(count);
}

}  // namespace finger6
