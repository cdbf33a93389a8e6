// The minutia record in its two byte layouts: the engine's own (little-endian,
// 52-byte minutiae) and the transport form (big-endian, packed 50-byte minutiae).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "finger6/MinutiaRecord.h"

namespace finger6 {

struct RecordLayout {
  bool bigEndian;
  std::size_t minutiaSize;
  std::size_t radiusAt, qualityAt, wordsAt, neighboursAt;

  std::size_t Size(std::size_t count) const { return kRecordHeaderSize + minutiaSize * count; }
};

inline constexpr RecordLayout kNativeLayout{false, kRecordMinutiaSize, 8, 10, 12, 44};
inline constexpr RecordLayout kTransportLayout{true, 50, 7, 9, 10, 42};

// At most kMaxRecordMinutiae minutiae are written.
std::vector<std::uint8_t> WriteRecordAs(const MinutiaRecord& record, const RecordLayout& layout);
// False when the buffer is shorter than its header says or the count is out of range.
bool ReadRecordAs(std::span<const std::uint8_t> in, const RecordLayout& layout, MinutiaRecord& out);

}  // namespace finger6
