#include "rqf/Fg6Raw.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "rqf/Fg5Format.h"
#include "rqf/Neighbourhoods.h"
#include "rqf/RqFFormat.h"

namespace rqf {

namespace {

constexpr std::size_t kEnvelopeSize = 8, kHeaderSize = 21;
constexpr std::size_t kSectionsAt = 88;
constexpr std::uint32_t kMaxTemplateLength = 122880;
constexpr int kLengthAt = 0, kCountAt = 11, kIntegralLengthAt = 39, kMinutiaLengthAt = 40;
constexpr int kInvalidEnvelope = -4, kFailed = -3;

struct RawMinutia {
  int x = 0, y = 0, b8 = 0, b10 = 0, b11 = 0;
};

// Little-endian 32-bit words read bit by bit from bit 0 upward; a field
// crossing a word boundary takes its low bits from the current word.
class SectionReader {
 public:
  // The section is copied into a zeroed buffer with room for one record
  // past its end, so a read never leaves the copy.
  explicit SectionReader(std::span<const std::uint8_t> section) : bytes_((section.size() + 3) / 4 * 4 + 16, 0) {
    std::copy(section.begin(), section.end(), bytes_.begin());
  }
  std::uint32_t Get(int bits) {
    std::uint32_t value = 0;
    for (int done = 0; done < bits;) {
      if (4 * word_ + 4 > bytes_.size()) return value;
      const int take = std::min(bits - done, 32 - bit_);
      const std::uint32_t w = std::uint32_t(ReadI32(&bytes_[4 * word_]));
      value |= (w >> bit_ & (take == 32 ? 0xFFFFFFFFu : (1u << take) - 1)) << done;
      done += take, bit_ += take;
      if (bit_ == 32) bit_ = 0, ++word_;
    }
    return value;
  }
  std::size_t Consumed() const { return 4 * word_ + std::size_t(bit_ + 7) / 8; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t word_ = 0;
  int bit_ = 0;
};

// The minutia records of section 177; false when they do not end exactly
// at the section's end or exceed `limit`.
bool UnpackMinutiae(std::span<const std::uint8_t> section, int limit, std::vector<RawMinutia>& out) {
  if (section.size() < 4) return false;
  SectionReader reader(section);
  const std::uint32_t widths = reader.Get(32);
  const auto width = [widths](int field) { return int(widths >> (4 * field) & 15u); };
  while (reader.Consumed() < section.size()) {
    if (int(out.size()) >= limit) return false;
    RawMinutia m;
    m.x = int(reader.Get(width(0)));
    m.y = int(reader.Get(width(1)));
    m.b8 = int(reader.Get(width(2)));
    reader.Get(width(3));  // b9
    m.b10 = int(reader.Get(width(4)));
    m.b11 = int(reader.Get(width(5)));
    out.push_back(m);
  }
  return reader.Consumed() == section.size();
}

std::uint8_t QualityByte(int b10) {
  const int c = ((b10 & 63) * 100 + 31) / 63;
  int value = c + 1;
  if (b10 & 0x80) value = ((c + 1) >> 1) & 63;
  if (b10 & 0x40) value >>= 1;
  return std::uint8_t(value);
}

// Mean position of the minutiae inside their bounding box shrunk by
// (extent + 10) / 20 on each side; (255, 254) when none is inside.
void RawCentre(const std::vector<RawMinutia>& m, int& cx, int& cy) {
  cx = kFg5NoCentreX, cy = kFg5NoCentreY;
  if (m.empty()) return;
  int loX = std::int16_t(m[0].x), hiX = loX, loY = std::int16_t(m[0].y), hiY = loY;
  for (const RawMinutia& p : m) {
    loX = std::min<int>(loX, std::int16_t(p.x)), hiX = std::max<int>(hiX, std::int16_t(p.x));
    loY = std::min<int>(loY, std::int16_t(p.y)), hiY = std::max<int>(hiY, std::int16_t(p.y));
  }
  const int sx = (hiX - loX + 10) / 20, sy = (hiY - loY + 10) / 20;
  std::int64_t sumX = 0, sumY = 0, k = 0;
  for (const RawMinutia& p : m) {
    const int x = std::int16_t(p.x), y = std::int16_t(p.y);
    if (x < loX + sx || x > hiX - sx || y < loY + sy || y > hiY - sy) continue;
    sumX += x, sumY += y, ++k;
  }
  if (k > 0) cx = int((sumX + k / 2) / k), cy = int((sumY + k / 2) / k);
}

// Position, kind and quality of each record.
void WritePositions(const std::vector<RawMinutia>& minutiae, std::vector<std::uint8_t>& out) {
  const int n = int(minutiae.size());
  for (int i = 0; i < n; ++i) {
    std::uint8_t* r = &out[kFg5HeaderSize + std::size_t(i) * kFg5Record8];
    const RawMinutia& m = minutiae[std::size_t(i)];
    WriteU16(r + kFg5XAt, unsigned(m.x));
    WriteU16(r + kFg5YAt, unsigned(m.y));
    r[kFg5KindAt] = m.b8 != 0 ? 15 : 143;
    r[kFg5QualityAt] = QualityByte(m.b10);
  }
}

// Bearing from the centre, direction relative to it and half the distance
// of each record, from the positions already written.
void WritePolarFields(const std::vector<RawMinutia>& minutiae, int cx, int cy, std::vector<std::uint8_t>& out) {
  const int n = int(minutiae.size());
  for (int i = 0; i < n; ++i) {
    std::uint8_t* r = &out[kFg5HeaderSize + std::size_t(i) * kFg5Record8];
    const int x = ReadI16(r + kFg5XAt), y = ReadI16(r + kFg5YAt);
    const int direction = (8 * minutiae[std::size_t(i)].b11 + 9) / 18;  // round(2 b11 / 4.5)
    const int g = QuantisedBearing(x, y, cx, cy);
    r[kFg5RadialAt] = std::uint8_t(g % 80);
    r[kFg5RelativeAt] = std::uint8_t(std::int8_t(Wrap80(direction - g)));
    const float dx = float(x - cx), dy = float(y - cy);
    WriteU16(r + kFg5HalfDistanceAt, unsigned(int(std::sqrt(dx * dx + dy * dy) + 0.5f) / 2));
  }
}

// The envelope's neighbour table (16 bytes a minutia) into the records'
// descriptors.
void WriteNeighbourTable(const std::uint8_t* table, int n, std::vector<std::uint8_t>& out) {
  for (int i = 0; i < n; ++i) {
    std::uint8_t* r = &out[kFg5HeaderSize + std::size_t(i) * kFg5Record8];
    for (int s = 0; s < 8; ++s) {
      const std::uint8_t index = table[16 * i + 2 * s], second = table[16 * i + 2 * s + 1];
      WriteU16(r + kFg5DescriptorsAt + 32 + 2 * s, index);
      r[kFg5DescriptorsAt + 4 * s + 1] = index == 255 ? 0 : second;
    }
  }
}

}  // namespace

int ConvertFG6ToFG5Raw(std::span<const std::uint8_t> envelope, std::uint8_t* dst, int* outLen) {
  if (envelope.size() < kEnvelopeSize + kHeaderSize) return kInvalidEnvelope;
  const std::uint8_t* e = envelope.data();
  if (e[0] != 'F' || e[1] != 'G' || e[2] != 6) return kInvalidEnvelope;
  if (std::uint32_t(ReadI32(e + 4)) != std::uint32_t(crc32(0L, e + kEnvelopeSize, kHeaderSize)))
    return kInvalidEnvelope;
  if (!dst || !outLen) return kFailed;
  const int subVersion = e[3];
  const std::span<const std::uint8_t> payload = envelope.subspan(kEnvelopeSize);
  const std::uint32_t length = std::uint32_t(ReadI32(payload.data() + kLengthAt));
  if (length < kSectionsAt || length > kMaxTemplateLength || length > payload.size()) return kFailed;
  const std::size_t integralLength = payload[kIntegralLengthAt];
  const std::size_t minutiaLength = ReadU16(payload.data() + kMinutiaLengthAt);
  if (kSectionsAt + integralLength + minutiaLength > length) return kFailed;
  const int headerCount = ReadI16(payload.data() + kCountAt);

  std::vector<RawMinutia> minutiae;
  if (!UnpackMinutiae(payload.subspan(kSectionsAt + integralLength, minutiaLength),
                      std::clamp(headerCount, 0, kFg5RawMaxMinutiae), minutiae))
    return kFailed;
  const int n = int(minutiae.size());
  const bool withTable = subVersion < 2;
  if (withTable && length + 16 * std::size_t(n) > payload.size()) return kFailed;

  std::vector<std::uint8_t> out(std::size_t(60 * n + 28), 0);
  WritePositions(minutiae, out);
  int cx = 0, cy = 0;
  RawCentre(minutiae, cx, cy);
  WriteU16(&out[kFg5CentreXAt], unsigned(cx));
  WriteU16(&out[kFg5CentreYAt], unsigned(cy));
  out[9] = 1;
  WriteU16(&out[kFg5CountAt], unsigned(n));
  WritePolarFields(minutiae, cx, cy, out);
  FindFg5SectorNeighbours(&out[kFg5HeaderSize], n, kFg5Record8, kEightSectors, 0);
  if (withTable) WriteNeighbourTable(payload.data() + length, n, out);
  const int size = kFg5HeaderSize + kFg5Record8 * n;
  std::memcpy(dst, out.data(), std::size_t(size));
  *outLen = size;
  return 0;
}

int ConvertFG6ToFG5Raw(const std::uint8_t* envelope, std::uint8_t* dst, int* outLen) {
  if (!envelope) return kInvalidEnvelope;
  // Envelope and template header first; then what they state.
  std::size_t extent = kEnvelopeSize + kHeaderSize;
  if (envelope[0] != 'F' || envelope[1] != 'G' || envelope[2] != 6 ||
      std::uint32_t(ReadI32(envelope + 4)) != std::uint32_t(crc32(0L, envelope + kEnvelopeSize, kHeaderSize)))
    return kInvalidEnvelope;
  const std::uint32_t length = std::uint32_t(ReadI32(envelope + kEnvelopeSize + kLengthAt));
  if (length < kSectionsAt || length > kMaxTemplateLength) return kFailed;
  extent = kEnvelopeSize + length;
  if (envelope[3] < 2) extent += 16 * std::size_t(std::clamp<int>(ReadI16(envelope + kEnvelopeSize + kCountAt), 0, kFg5RawMaxMinutiae));
  return ConvertFG6ToFG5Raw(std::span<const std::uint8_t>(envelope, extent), dst, outLen);
}

}  // namespace rqf
