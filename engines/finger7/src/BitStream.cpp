/*
 * Packs feature records into a bit stream and unpacks them, next to a plain 14-byte form of one
 * record. A packed section opens with eight 4-bit field widths, followed by each record's fields
 * at those widths, lowest bit first. The reader takes the widths from that header, so it needs
 * nothing else from the writer.
 */
#include "finger7/BitStream.h"

#include <algorithm>

#include "finger7/ByteFields.h"

namespace finger7 {

void WriteFeatureRecord(const FeatureRecord& record, std::uint8_t* out14) {
  WriteU32(out14, std::uint32_t(record.x));
  WriteU32(out14 + 4, std::uint32_t(record.y));
  std::copy(record.b.begin(), record.b.end(), out14 + 8);
}

FeatureRecord ReadFeatureRecord(const std::uint8_t* in14) {
  FeatureRecord record;
  record.x = ReadI32(in14);
  record.y = ReadI32(in14 + 4);
  std::copy(in14 + 8, in14 + 14, record.b.begin());
  return record;
}

// Smallest n with 2^n > v: 5 gives 3, 8 gives 4. Zero and negative values give 0.
int BitsFor(std::int32_t v) {
  int n = 0;
  while (n < 31 && (std::int64_t(1) << n) <= v) ++n;
  return n;
}

void BitWriter::PutBits(std::uint32_t value, int n) {
  for (int i = 0; i < n; ++i) {
    // A byte is cleared when its first bit arrives, because the loop below can only set bits.
    if (bitIndex_ == 0) {
      if (bytes_.size() <= byteIndex_) bytes_.resize(byteIndex_ + 1);
      bytes_[byteIndex_] = 0;
    }
    // Shifting a 32-bit value by 32 or more is undefined, so the bits past 32 are written as
    // zeros.
    if (i < 32 && (value >> i & 1u)) bytes_[byteIndex_] |= std::uint8_t(1u << bitIndex_);
    if (++bitIndex_ == 8) bitIndex_ = 0, ++byteIndex_;
  }
}

std::uint32_t BitReader::PeekNearEnd(int n) const {
  std::uint32_t value = 0;
  for (int i = 0; i < n && i < 32; ++i) {
    const std::size_t bit = bit_ + std::size_t(i), at = bit / 8;
    // Bits past the end of the data read as zero.
    if (at < data_.size()) value |= std::uint32_t((data_[at] >> (bit % 8)) & 1u) << i;
  }
  return value;
}

std::size_t PackBitRecords(std::span<const FeatureRecord> records, const FieldWidths& widths,
                           std::vector<std::uint8_t>& out) {
  std::int32_t maxX = 0, maxY = 0, maxB9 = 0;
  for (const FeatureRecord& r : records) {
    maxX = std::max(maxX, r.x);
    maxY = std::max(maxY, r.y);
    maxB9 = std::max<std::int32_t>(maxB9, r.b[1]);
  }
  FieldWidths w = widths;
  // x, y and b[1] get the width their largest value needs; the other widths stay as the caller
  // gave them.
  w[0] = BitsFor(maxX);
  w[1] = BitsFor(maxY);
  w[3] = BitsFor(maxB9);
  BitWriter writer;
  for (int width : w) writer.PutNibble(std::uint32_t(width));
  for (const FeatureRecord& r : records) {
    writer.PutBits(std::uint32_t(r.x), w[0]);
    writer.PutBits(std::uint32_t(r.y), w[1]);
    for (int k = 0; k < 6; ++k) writer.PutBits(r.b[std::size_t(k)], w[std::size_t(k) + 2]);
  }
  out = std::move(writer.Bytes());
  out.resize(writer.ByteCount());
  return out.size();
}

int UnpackBitFields(std::span<FeatureRecord> out, std::span<const std::uint8_t> section) {
  BitReader reader(section);
  const std::uint32_t widths = reader.Get(32);
  auto width = [widths](int field) { return int(widths >> (4 * field) & 15u); };
  std::size_t count = 0;
  while (reader.Consumed() < section.size()) {
    // Data is left but `out` is full, the same -8 as for a last record that runs past the section.
    if (count == out.size()) return -8;
    FeatureRecord r;
    r.x = std::int32_t(reader.Get(width(0)));
    r.y = std::int32_t(reader.Get(width(1)));
    r.b[0] = std::uint8_t(reader.Get(width(2)));
    r.b[1] = std::uint8_t(reader.Get(width(3)) + 32);
    r.b[2] = std::uint8_t(reader.Get(width(4)));
    r.b[3] = std::uint8_t(reader.Get(width(5)));
    r.b[5] = std::uint8_t(reader.Get(width(7)));
    out[count++] = r;
  }
  return reader.Consumed() == section.size() ? int(count) : -8;
}

}  // namespace finger7
