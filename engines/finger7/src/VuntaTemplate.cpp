#include "finger7/VuntaTemplate.h"

#include <algorithm>
#include <new>

#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/VuntaBody.h"

namespace finger7 {

namespace {

constexpr std::size_t kMinTemplateLength = 56;
constexpr std::size_t kRelationSize = 14;

void WriteMinutia(const DecodedMinutia& m, std::size_t integralCount, std::uint8_t* out) {
  std::fill_n(out, kUnpackedMinutiaSize, 0);
  WriteFeatureRecord(m.record, out);
  out[17] = m.slotCount;
  for (std::size_t k = 0; k < integralCount; ++k) out[23 + kRelationSize * k] = m.relation[k];
  for (std::size_t s = 0; s < m.slotCount; ++s) {
    const NeighbourSlot& slot = m.slots[s];
    out[247 + s] = slot.code;
    out[282 + s] = slot.flag;
    WriteU16(out + 317 + 2 * s, slot.index);
    WriteU16(out + 387 + 2 * s, std::uint16_t(slot.distance));
  }
}

}  // namespace

int DecompressVuntaTemplate(std::span<const std::uint8_t> in, std::uint8_t* out, std::int32_t* size) {
  if (!out || !size || *size < std::int32_t(kMinTemplateLength)) return -8;
  if (in.size() < kMinTemplateLength) return -3;
  const std::uint32_t length = ReadU32(in.data());
  if (length < kMinTemplateLength || length > kMaxTemplateLength || length > in.size()) return -3;
  const std::int64_t capacity = *size;
  std::copy_n(in.data(), kTemplateHeaderSize, out);
  const std::span<const std::uint8_t> part = in.subspan(kTemplateHeaderSize, length - kTemplateHeaderSize);
  const std::uint32_t partLength = ReadU32(part.data());
  if (partLength < kFingerHeaderSize || partLength != part.size()) return -4;
  const int result = part[4] == 'I' || part[4] == 'M' ? 0 : -2;
  std::copy_n(part.data(), kFingerHeaderSize, out + kTemplateHeaderSize);

  DecodedTemplate decoded;
  int decodeResult;
  try {
    decodeResult = DecodeVuntaBody(part, decoded);
  } catch (const std::bad_alloc&) {
    return -6;
  }
  if (decodeResult != 0) return decodeResult - 100;

  const std::int64_t d = std::int64_t(decoded.integrals.size());
  const std::int64_t m = std::int64_t(decoded.minutiae.size());
  if (!(58 + 14 * d < capacity)) return -8;
  WriteU16(out + 56, std::uint32_t(d));
  for (std::int64_t k = 0; k < d; ++k) WriteFeatureRecord(decoded.integrals[std::size_t(k)], out + 58 + 14 * k);
  const std::int64_t minutiaeAt = 58 + 14 * d;
  if (!(minutiaeAt + 2 + std::int64_t(kUnpackedMinutiaSize) * m < capacity)) return -8;
  WriteU16(out + minutiaeAt, std::uint32_t(m));
  for (std::int64_t j = 0; j < m; ++j)
    WriteMinutia(decoded.minutiae[std::size_t(j)], std::size_t(d), out + minutiaeAt + 2 + 527 * j);
  const std::int64_t mapAt = minutiaeAt + 2 + 527 * m;
  const std::int64_t cells = std::int64_t(decoded.qualityMap.size());
  if (!(mapAt + 4 + cells < capacity)) return -8;
  // The counts come from the finger header's image size, as the map was sized.
  WriteU16(out + mapAt, std::uint32_t((ReadU16(part.data() + 31) + 7) / 8));
  WriteU16(out + mapAt + 2, std::uint32_t((ReadU16(part.data() + 33) + 7) / 8));
  std::copy(decoded.qualityMap.begin(), decoded.qualityMap.end(), out + mapAt + 4);
  *size = std::int32_t(mapAt + 4 + cells);
  return result;
}

int DecompressFG6Template(std::span<const std::uint8_t> envelope, std::uint8_t* out, std::int32_t* size) {
  if (!FindFG6Payload(envelope)) return -1;
  return DecompressVuntaTemplate(envelope.subspan(kEnvelopeSize), out, size);
}

std::uint8_t* FindVuntaIntegrals(std::uint8_t* p, std::int16_t* count) {
  *count = ReadI16(p + 56);
  return p + 58;
}

std::uint8_t* FindVuntaMinutiae(std::uint8_t* p, std::int16_t* count) {
  std::uint8_t* q = p + 58 + 14 * std::size_t(ReadU16(p + 56));
  *count = ReadI16(q);
  return q + 2;
}

std::uint8_t* FindVuntaQualityMap(std::uint8_t* p, std::int16_t* across, std::int16_t* down) {
  std::uint8_t* q = p + 58 + 14 * std::size_t(ReadU16(p + 56));
  q += 2 + kUnpackedMinutiaSize * std::size_t(ReadU16(q));
  *across = ReadI16(q);
  *down = ReadI16(q + 2);
  return q + 4;
}

}  // namespace finger7
