/*
 * Converts a MinutiaRecord to and from packed bytes: a header, then one entry per minutia. Both
 * directions take a RecordLayout, which sets the byte order and where some of an entry's fields
 * sit, while the plain read and write calls use kNativeLayout. Reader and writer spell out the
 * same header offsets separately, so a field moved in one has to move in the other.
 */
#include "finger6/MinutiaRecord.h"

#include <algorithm>

#include "Bytes.h"
#include "RecordLayout.h"
#include "finger6/Directions.h"

namespace finger6 {

int MinutiaDirection(const RecordMinutia& m, int offset) { return Mod80(int(m.angle) + m.direction - offset); }

namespace {

// Binds the layout's byte order to each multi-byte access, so the reader and writer below stay
// free of endian branches.
struct Fields {
  const RecordLayout& layout;
  std::uint32_t U16(const std::uint8_t* at) const { return layout.bigEndian ? ReadU16BE(at) : ReadU16(at); }
  std::uint32_t U32(const std::uint8_t* at) const { return layout.bigEndian ? ReadU32BE(at) : ReadU32(at); }
  void PutU16(std::uint8_t* at, std::uint32_t v) const { layout.bigEndian ? WriteU16BE(at, v) : WriteU16(at, v); }
  void PutU32(std::uint8_t* at, std::uint32_t v) const { layout.bigEndian ? WriteU32BE(at, v) : WriteU32(at, v); }
};

}  // namespace

std::vector<std::uint8_t> WriteRecordAs(const MinutiaRecord& record, const RecordLayout& layout) {
  const Fields f{layout};
  // Minutiae past the limit are dropped. Neighbour numbers that pointed at them are still written
  // as they stand, and ReadRecordAs turns them into kNoNeighbour.
  const std::size_t count = std::min<std::size_t>(record.minutiae.size(), kMaxRecordMinutiae);
  std::vector<std::uint8_t> out(layout.Size(count), 0);
  std::uint8_t* h = out.data();
  f.PutU16(h, record.centreX);
  f.PutU16(h + 2, record.centreY);
  f.PutU16(h + 4, std::uint16_t(record.offset));
  std::copy(record.carried6.begin(), record.carried6.end(), h + 6);
  h[9] = record.neighbourFlag;
  std::copy(record.deltas.begin(), record.deltas.end(), h + 10);
  std::copy(record.carried14.begin(), record.carried14.end(), h + 14);
  f.PutU16(h + 18, std::uint16_t(count));
  for (std::size_t i = 0; i < count; ++i) {
    const RecordMinutia& m = record.minutiae[i];
    // The size of a record holding i minutiae doubles as the byte offset of minutia i.
    std::uint8_t* p = h + layout.Size(i);
    f.PutU16(p, std::uint16_t(m.x));
    f.PutU16(p + 2, std::uint16_t(m.y));
    p[4] = m.angle;
    p[5] = std::uint8_t(m.direction);
    p[6] = m.kind;
    f.PutU16(p + layout.radiusAt, m.radius);
    p[layout.qualityAt] = m.quality;
    for (int s = 0; s < kSectors; ++s) {
      f.PutU32(p + layout.wordsAt + 4 * s, m.words[std::size_t(s)]);
      p[layout.neighboursAt + s] = m.neighbours[std::size_t(s)];
    }
  }
  return out;
}

// Returns false and leaves out untouched when the header is cut short, the count is out of range
// or the minutiae do not fit in the buffer. Bytes past the last minutia are ignored.
bool ReadRecordAs(std::span<const std::uint8_t> in, const RecordLayout& layout, MinutiaRecord& out) {
  const Fields f{layout};
  if (in.size() < kRecordHeaderSize) return false;
  const std::uint8_t* h = in.data();
  // The count is read as signed, so 0x8000 and above turn negative and are refused below.
  const int count = std::int16_t(f.U16(h + 18));
  if (count < 0 || count > kMaxRecordMinutiae || in.size() < layout.Size(std::size_t(count))) return false;
  MinutiaRecord r;
  r.centreX = std::uint16_t(f.U16(h));
  r.centreY = std::uint16_t(f.U16(h + 2));
  r.offset = std::int16_t(f.U16(h + 4));
  std::copy(h + 6, h + 9, r.carried6.begin());
  r.neighbourFlag = h[9];
  std::copy(h + 10, h + 14, r.deltas.begin());
  std::copy(h + 14, h + 18, r.carried14.begin());
  r.minutiae.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    RecordMinutia& m = r.minutiae[std::size_t(i)];
    const std::uint8_t* p = h + layout.Size(std::size_t(i));
    m.x = std::int16_t(f.U16(p));
    m.y = std::int16_t(f.U16(p + 2));
    m.angle = p[4];
    m.direction = std::int8_t(p[5]);
    m.kind = p[6];
    m.radius = std::uint16_t(f.U16(p + layout.radiusAt));
    m.quality = p[layout.qualityAt];
    for (int s = 0; s < kSectors; ++s) {
      m.words[std::size_t(s)] = f.U32(p + layout.wordsAt + 4 * s);
      const std::uint8_t n = p[layout.neighboursAt + s];
      // Afterwards a neighbour is either a valid position in this record or kNoNeighbour: with
      // count 40, 39 is kept and 40 is replaced.
      m.neighbours[std::size_t(s)] = n < count ? n : kNoNeighbour;
    }
  }
  out = std::move(r);
  return true;
}

std::vector<std::uint8_t> WriteMinutiaRecord(const MinutiaRecord& record) { return WriteRecordAs(record, kNativeLayout); }

bool ReadMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out) { return ReadRecordAs(in, kNativeLayout, out); }

}  // namespace finger6
