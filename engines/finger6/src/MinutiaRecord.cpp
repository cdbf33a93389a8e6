#include "finger6/MinutiaRecord.h"

#include <algorithm>

#include "Bytes.h"
#include "finger6/Directions.h"

namespace finger6 {

int MinutiaDirection(const RecordMinutia& m, int offset) { return Mod80(int(m.angle) + m.direction - offset); }

std::vector<std::uint8_t> WriteMinutiaRecord(const MinutiaRecord& record) {
  const std::size_t count = std::min<std::size_t>(record.minutiae.size(), kMaxRecordMinutiae);
  std::vector<std::uint8_t> out(RecordSize(count), 0);
  std::uint8_t* h = out.data();
  WriteU16(h, record.centreX);
  WriteU16(h + 2, record.centreY);
  WriteU16(h + 4, std::uint16_t(record.offset));
  std::copy(record.carried6.begin(), record.carried6.end(), h + 6);
  h[9] = record.neighbourFlag;
  std::copy(record.deltas.begin(), record.deltas.end(), h + 10);
  std::copy(record.carried14.begin(), record.carried14.end(), h + 14);
  WriteU16(h + 18, std::uint16_t(count));
  for (std::size_t i = 0; i < count; ++i) {
    const RecordMinutia& m = record.minutiae[i];
    std::uint8_t* p = h + RecordSize(i);
    WriteU16(p, std::uint16_t(m.x));
    WriteU16(p + 2, std::uint16_t(m.y));
    p[4] = m.angle;
    p[5] = std::uint8_t(m.direction);
    p[6] = m.kind;
    WriteU16(p + 8, m.radius);
    p[10] = m.quality;
    for (int s = 0; s < kSectors; ++s) {
      WriteU32(p + 12 + 4 * s, m.words[std::size_t(s)]);
      p[44 + s] = m.neighbours[std::size_t(s)];
    }
  }
  return out;
}

bool ReadMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out) {
  if (in.size() < kRecordHeaderSize) return false;
  const std::uint8_t* h = in.data();
  const int count = std::int16_t(ReadU16(h + 18));
  if (count < 0 || count > kMaxRecordMinutiae || in.size() < RecordSize(std::size_t(count))) return false;
  MinutiaRecord r;
  r.centreX = std::uint16_t(ReadU16(h));
  r.centreY = std::uint16_t(ReadU16(h + 2));
  r.offset = std::int16_t(ReadU16(h + 4));
  std::copy(h + 6, h + 9, r.carried6.begin());
  r.neighbourFlag = h[9];
  std::copy(h + 10, h + 14, r.deltas.begin());
  std::copy(h + 14, h + 18, r.carried14.begin());
  r.minutiae.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    RecordMinutia& m = r.minutiae[std::size_t(i)];
    const std::uint8_t* p = h + RecordSize(std::size_t(i));
    m.x = std::int16_t(ReadU16(p));
    m.y = std::int16_t(ReadU16(p + 2));
    m.angle = p[4];
    m.direction = std::int8_t(p[5]);
    m.kind = p[6];
    m.radius = std::uint16_t(ReadU16(p + 8));
    m.quality = p[10];
    for (int s = 0; s < kSectors; ++s) {
      m.words[std::size_t(s)] = ReadU32(p + 12 + 4 * s);
      const std::uint8_t n = p[44 + s];
      m.neighbours[std::size_t(s)] = n < count ? n : kNoNeighbour;
    }
  }
  out = std::move(r);
  return true;
}

}  // namespace finger6
