// The bit streams of the template sections: a writer that fills each byte
// from bit 0 upward, a reader of the same stream as little-endian 32-bit words
// that reads zeros past its input (so a field crossing the end is counted as
// consumed and fails the caller's length check), and the packing of 14-byte
// feature records. Not for concurrent use of one object.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace finger7 {

// A feature record (integral or minutia): x, y and the bytes b8..b13.
struct FeatureRecord {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::array<std::uint8_t, 6> b{};  // b[0] = b8 ... b[5] = b13

  bool operator==(const FeatureRecord&) const = default;
};
inline constexpr std::size_t kFeatureRecordSize = 14;
void WriteFeatureRecord(const FeatureRecord& record, std::uint8_t* out14);
FeatureRecord ReadFeatureRecord(const std::uint8_t* in14);

// 0 for v < 1, else the smallest n with 2^n > v.
int BitsFor(std::int32_t v);

class BitWriter {
 public:
  void PutBits(std::uint32_t value, int n);
  void PutByteBits(std::uint8_t value, int n) { PutBits(value, n); }
  void PutNibble(std::uint32_t value) { PutBits(value, 4); }
  // Bytes touched so far (the last one counted when partly written).
  std::size_t ByteCount() const { return byteIndex_ + (bitIndex_ ? 1 : 0); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t byteIndex_ = 0;
  int bitIndex_ = 0;
};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}
  // n may exceed 32; bits past the 32nd are consumed and dropped. Inline for
  // fields that end at least 8 bytes before the data does.
  std::uint32_t Get(int n) {
    const std::uint32_t value = Peek(n);
    Skip(n);
    return value;
  }
  // The next n bits (0..32) without consuming them; zeros past the data.
  std::uint32_t Peek(int n) const {
    const std::size_t at = bit_ / 8;
    if (n < 0 || n > 32 || at + 8 > data_.size()) return PeekNearEnd(n);
    std::uint64_t window = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&window, data_.data() + at, sizeof window);
    } else {
      for (int b = 0; b < 8; ++b) window |= std::uint64_t(data_[at + std::size_t(b)]) << (8 * b);
    }
    return std::uint32_t((window >> (bit_ % 8)) & ((std::uint64_t(1) << n) - 1));
  }
  void Skip(int n) { bit_ += std::size_t(std::max(n, 0)); }
  // 4 x (current word) + ceil(bit position in the word / 8).
  std::size_t Consumed() const { return 4 * (bit_ / 32) + (bit_ % 32 + 7) / 8; }
  void SkipToWord(std::size_t word) { bit_ = 32 * word; }

 private:
  std::uint32_t PeekNearEnd(int n) const;

  std::span<const std::uint8_t> data_;
  std::size_t bit_ = 0;  // from the start of the data
};

// Field widths of a section: x, y, b8, b9, b10, b11, b12, b13.
using FieldWidths = std::array<int, 8>;
inline constexpr FieldWidths kIntegralWidths = {0, 0, 5, 0, 6, 8, 0, 0};
inline constexpr FieldWidths kMinutiaWidths = {0, 0, 1, 0, 8, 8, 0, 0};

// Packs the records behind a width word; x, y and b9 widths come from the
// records' maxima. Returns the section's byte count.
std::size_t PackBitRecords(std::span<const FeatureRecord> records, const FieldWidths& widths,
                           std::vector<std::uint8_t>& out);

// Unpacks a packed section into at most out.size() records (b9 plus 32, b12
// left 0). Returns the count, or -8 when the records do not end exactly at the
// section's length or would exceed the output.
int UnpackBitFields(std::span<FeatureRecord> out, std::span<const std::uint8_t> section);

}  // namespace finger7
