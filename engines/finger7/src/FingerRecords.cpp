/*
 * Converts between minutia sets and finger minutiae records in an ANSI and an ISO layout, both
 * starting with the same magic and version and holding big-endian fields. Writers scale set
 * positions to the record's resolution, emit header and minutiae, and may append typed blocks with
 * ridge counts and a core. Readers check the header and stated length, reset the set, fix a
 * centre, then place each minutia relative to it. Neighbours come last, from the ridge block if
 * usable or else from geometry, because they need the placed directions. Block lengths written
 * here must agree with the bytes pushed after them, since readers walk the blocks by those
 * lengths.
 */
#include "finger7/FingerRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "finger7/ByteFields.h"

namespace finger7 {

namespace {

constexpr std::uint8_t kMagic[4] = {'F', 'M', 'R', 0};
constexpr std::uint8_t kVersion20[4] = {' ', '2', '0', 0};
constexpr std::size_t kISOHeaderSize = 28;
constexpr std::size_t kANSIHeaderSize = 30;
constexpr std::size_t kMinutiaSize = 6;

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2.
int RoundHalfUp(double v) { return int(std::floor(v + 0.5)); }
int Scale(int v, double factor) { return RoundHalfUp(v * factor); }

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

void PutMinutiaPosition(std::vector<std::uint8_t>& out, const SetEntry& e, double factor) {
  // The two top bits carry the minutia type and the low 14 the coordinate. Without the 0x3FFF mask
  // a large scaled value would spill into the type. Readers take a top pair of 2 as a bifurcation.
  const std::uint32_t bits = (e.type & 0x80) ? 0x8000u : 0x4000u;
  PutU16(out, bits | (std::uint32_t(Scale(e.x, factor)) & 0x3FFF));
  PutU16(out, std::uint32_t(Scale(e.y, factor)) & 0x3FFF);
}

// Bits 8 to 15 of a neighbour word hold the ridge count; 0 there stands for an empty slot.
int RidgeByte(const SetEntry& e, int slot) { return int(e.words[std::size_t(slot)] >> 8 & 0xFF); }

// Triples (i, neighbour + 1, ridge count) for slots 0..7; `minusOne` writes the
// stored count less one (ISO), else as it is (ANSI).
void PutRidgeTriples(std::vector<std::uint8_t>& out, const MinutiaSet& set, int n, bool minusOne) {
  for (int i = 0; i < n; ++i) {
    const SetEntry& e = set.entries[std::size_t(i)];
    for (int s = 0; s < 8; ++s) {
      const int r = RidgeByte(e, s);
      // An empty slot still emits a triple, with zeros for neighbour and count. FillRidgeCounts
      // derives the slot from a triple's place modulo 8, so leaving one out would shift all later
      // slots.
      out.push_back(std::uint8_t(i + 1));
      out.push_back(r == 0 ? 0 : std::uint8_t(e.indices[std::size_t(s)] + 1));
      out.push_back(r == 0 ? 0 : std::uint8_t(minusOne ? r - 1 : r));
    }
  }
}

void PutBlockHead(std::vector<std::uint8_t>& out, int type, std::size_t dataLength) {
  PutU16(out, std::uint32_t(type));
  // The stated length counts the four bytes of the head itself, so 7 data bytes are stated as 11.
  PutU16(out, std::uint32_t(dataLength + 4));
}

void PutCommonHeader(std::vector<std::uint8_t>& out) {
  out.insert(out.end(), kMagic, kMagic + 4);
  out.insert(out.end(), kVersion20, kVersion20 + 4);
}

}  // namespace

int WriteANSIRecord(const MinutiaSet& set, const ViewFacts& f, bool extended, std::span<const std::uint8_t> directions,
                    std::vector<std::uint8_t>& out) {
  // Directions passed in replace the set's own angles if there is exactly one per entry; otherwise
  // they are ignored.
  const bool own = !directions.empty() && directions.size() == set.entries.size();
  const int n = std::min<int>(int(set.entries.size()), kMaxANSIMinutiae);
  const int ppcm = PixelsPerCm(f.resolution);
  // Positions in a set are at 197 pixels per cm. A resolution of 500 gives 197 and so a factor of
  // exactly 1.
  const double factor = ppcm / 197.0;
  // The plain form is 30 header bytes, 6 per minutia and 2 for the area length. The extended form
  // adds 24n + 16 for its two blocks. With 10 minutiae that makes 92 or 348 bytes.
  const std::size_t length = extended ? 30 * std::size_t(n) + 48 : 6 * std::size_t(n) + 32;
  out.clear();
  PutCommonHeader(out);
  PutU16(out, std::uint32_t(length));
  PutU16(out, kProductOwner);
  PutU16(out, kProductType);
  PutU16(out, 0);
  PutU16(out, std::uint32_t(f.width));
  PutU16(out, std::uint32_t(f.height));
  PutU16(out, std::uint32_t(ppcm));
  PutU16(out, std::uint32_t(ppcm));
  out.push_back(1);
  out.push_back(0);
  out.push_back(std::uint8_t(f.fingerPosition));
  out.push_back(std::uint8_t(f.impression));
  out.push_back(std::uint8_t(f.quality));
  out.push_back(std::uint8_t(n));
  for (int i = 0; i < n; ++i) {
    const SetEntry& e = set.entries[std::size_t(i)];
    PutMinutiaPosition(out, e, factor);
    const int angle = own ? ANSIAngleOfDirection(directions[std::size_t(i)]) : ANSIAngle(e, set.centreDirection);
    out.push_back(std::uint8_t(angle));
    out.push_back(0);
  }
  // The plain record still ends with a zero area length, which is part of the 6n + 32 bytes.
  if (!extended) {
    PutU16(out, 0);
    return 0;
  }
  // The sum of both blocks with their heads: 4 + 24n + 1 for the ridge counts and 4 + 7 for the
  // core.
  PutU16(out, 24 * std::uint32_t(n) + 16);
  PutBlockHead(out, 1, 24 * std::size_t(n) + 1);
  out.push_back(2);
  PutRidgeTriples(out, set, n, false);
  PutBlockHead(out, 2, 7);
  // The low four bits give one core, and 0x40 says that an angle byte follows its position.
  // ReadANSICoreDelta decodes the same byte.
  out.push_back(0x41);
  // The inner max keeps the upper bound from falling below 0 when the width is 0, since std::clamp
  // requires ordered bounds.
  PutU16(out, std::uint32_t(std::clamp(Scale(set.centreX, factor), 0, std::max(f.width - 1, 0))));
  PutU16(out, std::uint32_t(std::clamp(Scale(set.centreY, factor), 0, std::max(f.height - 1, 0))));
  // The angle is in units of two degrees. Direction 20 gives 90, which ReadANSICoreDelta turns
  // back into (90 - 45) * 2 / 4.5 = 20. The zero pushed next is the delta count.
  out.push_back(std::uint8_t(int(2.25 * set.centreDirection + 45 + 0.5) % 180));
  out.push_back(0);
  return 0;
}

namespace {

// Scale factor of ISO positions back to 500 ppi: exactly 1 near 197 pixels per cm.
double ISOReadFactor(int ppcm) { return ppcm >= 195 && ppcm <= 199 ? 1.0 : 500.0 / (2.54 * ppcm); }

// Returns 0 if the blocks fill the area to its last byte, which an empty area does trivially. One
// to three leftover bytes give -1.
int BlockWalkEnd(std::span<const std::uint8_t> area, bool headCounted) {
  std::size_t at = 0;
  while (at + 4 <= area.size()) {
    const std::size_t length = ReadU16BE(area.data() + at + 2);
    const std::size_t step = headCounted ? length : length + 4;
    // A step below 4 would not get past the head, and a stated length of 0 would loop forever.
    if (step < 4 || at + step > area.size()) return -1;
    at += step;
  }
  return at == area.size() ? 0 : -1;
}

// A centre candidate at set resolution, its direction in steps of 4.5 degrees. `deltas` holds x, y
// of the first delta, then of the second, and `deltaCount` says how many of these pairs were read.
struct Core {
  bool found = false;
  int x = 0, y = 0, direction = 0;
  std::array<int, 4> deltas{};
  int deltaCount = 0;
};

// ISO core/delta block: 1 for a core type other than 00 (no angle) or 01 (angle).
int ReadISOCoreDelta(std::span<const std::uint8_t> data, double factor, Core& core) {
  std::size_t at = 0;
  auto have = [&](std::size_t k) { return at + k <= data.size(); };
  // A block that ends early is not an error: whatever was read up to that point is kept and 0 is
  // returned.
  if (!have(1)) return 0;
  const int cores = data[at++] & 0x3F;
  for (int c = 0; c < cores; ++c) {
    if (!have(4)) return 0;
    const int kind = data[at] >> 6;
    if (kind > 1) return 1;
    const bool angle = kind == 1;
    if (!have(angle ? 5 : 4)) return 0;
    // Later cores are stepped over; their size must still be worked out, or the delta count would
    // be read from the wrong byte.
    if (c == 0) {
      core.found = true;
      core.x = Scale(ReadU16BE(data.data() + at) & 0x3FFF, factor);
      core.y = Scale(ReadU16BE(data.data() + at + 2) & 0x3FFF, factor);
      // 256 units make a full turn of 80 steps, hence 3.2 per step, offset by a quarter turn. Byte
      // 64 gives 0 and byte 128 gives 20, the inverse of what WriteISOFingerRecord stores.
      core.direction = angle ? int(std::lround(data[at + 4] / 3.2 - 20)) : 0;
    }
    at += angle ? 5 : 4;
  }
  if (!have(1)) return 0;
  const int deltas = data[at++] & 0x3F;
  for (int d = 0; d < deltas; ++d) {
    if (!have(4)) return 0;
    const bool angles = (data[at] >> 6) == 1;
    if (d < 2) {
      core.deltas[std::size_t(2 * d)] = Scale(ReadU16BE(data.data() + at) & 0x3FFF, factor);
      core.deltas[std::size_t(2 * d + 1)] = Scale(ReadU16BE(data.data() + at + 2) & 0x3FFF, factor);
      core.deltaCount = d + 1;
    }
    // With type bits 01 a delta has three more bytes after its position; they are skipped.
    at += angles ? 7 : 4;
  }
  return 0;
}

// ANSI core/delta block: the info byte's low 4 bits count; 0x40 or more adds angles.
void ReadANSICoreDelta(std::span<const std::uint8_t> data, double factor, Core& core) {
  std::size_t at = 0;
  auto have = [&](std::size_t k) { return at + k <= data.size(); };
  if (!have(1)) return;
  const int coreInfo = data[at++];
  // One info byte sets the size for all cores in the block, whereas the ISO layout decides it per
  // core.
  const std::size_t coreSize = coreInfo >= 0x40 ? 5 : 4;
  for (int c = 0; c < (coreInfo & 15); ++c) {
    if (!have(coreSize)) return;
    if (c == 0) {
      core.found = true;
      core.x = Scale(ReadU16BE(data.data() + at) & 0x3FFF, factor);
      core.y = Scale(ReadU16BE(data.data() + at + 2) & 0x3FFF, factor);
      core.direction = coreSize == 5 ? int(std::lround((data[at + 4] - 45) * 2 / 4.5)) : 0;
    }
    at += coreSize;
  }
  if (!have(1)) return;
  const int deltaInfo = data[at++];
  const std::size_t deltaSize = deltaInfo >= 0x40 ? 7 : 4;
  for (int d = 0; d < (deltaInfo & 15) && d < 2; ++d) {
    if (!have(deltaSize)) return;
    for (int k = 0; k < 2; ++k) {
      // Capped at 255 before scaling, since the set keeps its deltas as single bytes.
      const int v = std::min(ReadU16BE(data.data() + at + 2 * k) & 0x3FFF, 255);
      core.deltas[std::size_t(2 * d + k)] = Scale(v, factor);
    }
    core.deltaCount = d + 1;
    at += deltaSize;
  }
}

void StoreDeltas(const Core& core, MinutiaSet& set) {
  // Touches just the pairs that were read, so the rest keep the values of a fresh set.
  for (int k = 0; k < 2 * core.deltaCount; ++k) set.deltas[std::size_t(k)] = std::uint8_t(core.deltas[std::size_t(k)]);
}

void ClearNeighbours(SetEntry& e) {
  e.words.fill(0);
  e.indices.fill(-1);
}

// Shared by both ANSI readers; `extended` selects the size limit, the use of the core block and
// the source of the neighbours. A failure in the ridge block returns -1 after `out` and `facts`
// have already been filled, so callers must not use them then.
int ANSIRead(std::span<const std::uint8_t> record, bool extended, MinutiaSet& out, ReadFacts& facts) {
  if (record.size() < kANSIHeaderSize || !IsANSIFingerRecord(record)) return -1;
  const std::size_t length = ReadU16BE(record.data() + 8);
  if (length > record.size() || length > (extended ? kANSIExtRecordSize : kANSIRecordSize)) return -1;
  const std::uint8_t* r = record.data();
  const int width = ReadU16BE(r + 16), height = ReadU16BE(r + 18);
  const int ppcm = ReadU16BE(r + 20);
  const int n = r[29];
  // Keeps the division below from dividing by zero and the minutia loop inside the stated length.
  if (ppcm == 0 || kANSIHeaderSize + kMinutiaSize * std::size_t(n) > length) return -1;
  const double factor = 197.0 / ppcm;
  facts.resolution = RoundHalfUp(ppcm * 2.54);
  facts.fingerPosition = r[26];
  facts.impression = r[27] & 15;
  facts.width = width, facts.height = height, facts.quality = r[28];
  out = MinutiaSet{};
  Core core;
  // Without a core in the record, the middle of the image, scaled to set resolution, serves as the
  // centre with direction 0.
  core.x = Scale(width / 2, factor);
  core.y = Scale(height / 2, factor);
  const std::size_t areaAt = kANSIHeaderSize + kMinutiaSize * std::size_t(n) + 2;
  std::span<const std::uint8_t> area;
  // A record that stops right after its minutiae has no area length to read, and the area stays
  // empty. An overlong area length is cut to the record.
  if (areaAt <= length) {
    const std::size_t areaLength = ReadU16BE(r + areaAt - 2);
    area = record.subspan(areaAt, std::min(areaLength, length - areaAt));
  }
  if (extended && r[24] < 2) {
    Core found;
    ReadANSICoreDelta(FindExtendedBlock(area, 2, true), factor, found);
    // Parsed into a separate Core so that a block without cores leaves the image middle in place,
    // while its deltas are still stored.
    if (found.found) core = found;
    StoreDeltas(found, out);
  }
  out.centreX = std::int16_t(core.x);
  out.centreY = std::int16_t(core.y);
  out.centreDirection = std::int16_t(core.direction);
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = r + kANSIHeaderSize + kMinutiaSize * std::size_t(i);
    SetEntry e;
    e.x = std::int16_t(Scale(ReadU16BE(m) & 0x3FFF, factor));
    e.y = std::int16_t(Scale(ReadU16BE(m + 2) & 0x3FFF, factor));
    e.type = (m[0] >> 6) == 2 ? kBifurcationType : kRidgeEndingType;
    e.quality = m[5];
    ClearNeighbours(e);
    // The position must be set first, as the placement works out the direction and distance from
    // the centre with it.
    PlaceRelativeToCentre2(e, core.x, core.y, core.direction, m[4]);
    out.entries.push_back(e);
  }
  if (extended) {
    if (ApplyANSIRidgeCounts(area, out) != 0) return -1;
  } else {
    BuildSectorNeighbours(out);
  }
  facts.size = kSetHeaderSize + kSetEntrySize * std::size_t(n);
  return 0;
}

}  // namespace

// Turns pixels per inch into whole pixels per cm: 500 gives 197.
int PixelsPerCm(int resolution) { return RoundHalfUp(resolution / 2.54); }

int ISOAngle(const SetEntry& e, int centreDirection) { return MirroredAngle(e, centreDirection, 1.40625); }

// Angles run against the set's directions, so step d becomes 360 - 4.5 d degrees, divided by
// `unit`. With 1.40625 degrees per unit, direction 20 gives 270 degrees and 192. The largest
// angle, 355.5, rounds to 253, so an ISO angle fits a byte.
int MirroredAngle(const SetEntry& e, int centreDirection, double unit) {
  int d = int(e.radial) + e.relative - centreDirection;
  while (d > 80) d -= 80;
  double a = 360.0 - 4.5 * d;
  while (a >= 360.0) a -= 360.0;
  const int angle = RoundHalfUp(a / unit);
  return angle > 0 ? angle : 0;
}

int ANSIAngle(const SetEntry& e, int centreDirection) {
  // The same mirroring in units of two degrees: absolute direction 20 leaves 60 steps, stored as
  // 135.
  const int d = Wrap80(centreDirection - int(e.radial) - e.relative + 80);
  return RoundHalfUp(2.25 * d);
}

int ISOQuality(std::uint8_t q) {
  // Bit 0x80 marks a low grade that is stored doubled; values without it are raised to at least
  // 25. A flagged 30 becomes 15 and level 25, while an unflagged 10 becomes 25 and level 40. The
  // whole scale runs from 1 to 100.
  const int v = (q & 0x80) ? std::min((q & 63) / 2, 15) : std::max(q & 63, 25);
  return (99 * v + 31) / 63 + 1;
}

std::uint8_t SetQualityFromISO(int level) {
  // Undoes ISOQuality for the levels it writes: 25 gives 15, stored as 0x80 | 30, and 40 gives 25.
  // Levels 0 and 1 both end at 0x80, and levels above 100 stay at 63.
  const int v = std::min((std::max(level - 1, 0) * 63 + 49) / 99, 63);
  return v <= 15 ? std::uint8_t(0x80 | 2 * v) : std::uint8_t(v);
}

// Fills the first 24 bytes, so `out` must have room for them. The four bytes that describe the
// finger view are left to the caller.
void WriteFMRHeader(int height, std::uint8_t* out, int resolution, int width, std::uint32_t recordLength) {
  const int ppcm = PixelsPerCm(resolution);
  std::memcpy(out, kMagic, 4);
  std::memcpy(out + 4, kVersion20, 4);
  WriteU32BE(out + 8, recordLength);
  WriteU16BE(out + 12, 0);
  WriteU16BE(out + 14, std::uint32_t(width));
  WriteU16BE(out + 16, std::uint32_t(height));
  WriteU16BE(out + 18, std::uint32_t(ppcm));
  WriteU16BE(out + 20, std::uint32_t(ppcm));
  out[22] = 1;
  out[23] = 0;
}

int WriteISOFingerRecord(const MinutiaSet& set, const ViewFacts& f, bool extended, std::vector<std::uint8_t>& out) {
  const int n = std::min<int>(int(set.entries.size()), kMaxISOMinutiae);
  // Sums five blocks with their heads: 24n + 5 ridge counts, n + 4 types, 19 core and deltas, 9
  // and 8 for the last two. Adding a block or changing its size means changing this sum too.
  const std::size_t extLength = extended ? 45 + 25 * std::size_t(n) : 0;
  const std::size_t length = 30 + 6 * std::size_t(n) + extLength;
  // Scales by the exact resolution, while the ANSI writer uses the rounded pixels per cm.
  const double factor = f.resolution / 500.0;
  out.assign(24, 0);
  WriteFMRHeader(f.height, out.data(), f.resolution, f.width, std::uint32_t(length));
  out.push_back(std::uint8_t(f.fingerPosition));
  out.push_back(std::uint8_t(f.impression));
  out.push_back(std::uint8_t(f.quality));
  out.push_back(std::uint8_t(n));
  for (int i = 0; i < n; ++i) {
    const SetEntry& e = set.entries[std::size_t(i)];
    PutMinutiaPosition(out, e, factor);
    out.push_back(std::uint8_t(ISOAngle(e, set.centreDirection)));
    out.push_back(std::uint8_t(ISOQuality(e.quality)));
  }
  PutU16(out, std::uint32_t(extLength));
  if (extended) {
    PutBlockHead(out, 0x0001, 24 * std::size_t(n) + 1);
    out.push_back(2);
    PutRidgeTriples(out, set, n, true);
    PutBlockHead(out, 0x0102, std::size_t(n));
    // The top bit is dropped because the position field already tells bifurcations apart;
    // ReadISOMinutiae puts it back.
    for (int i = 0; i < n; ++i) out.push_back(set.entries[std::size_t(i)].type & 0x7F);
    PutBlockHead(out, 0x0002, 15);
    out.push_back(1);
    // 0x4000 sets the core type to 01, so the reader expects the angle byte after the two
    // coordinates.
    PutU16(out, 0x4000u | (std::uint32_t(Scale(set.centreX, factor)) & 0x3FFF));
    PutU16(out, std::uint32_t(Scale(set.centreY, factor)) & 0x3FFF);
    out.push_back(std::uint8_t(int(Wrap80(set.centreDirection + 20) * 3.2)));
    out.push_back(2);
    // The top bits stay 00, so each delta takes four bytes without angles. Both pairs are written
    // even when they are zero.
    for (int k = 0; k < 4; ++k) PutU16(out, std::uint32_t(Scale(set.deltas[std::size_t(k)], factor)) & 0x3FFF);
    PutBlockHead(out, 0x0103, 5);
    out.insert(out.end(), 5, 0);
    PutBlockHead(out, 0x0104, 4);
    for (char c : {'F', 'G', '5', '4'}) out.push_back(std::uint8_t(c));
  }
  // Compares the bytes produced with the length already written into the header; 1 means that they
  // disagree.
  return out.size() == length ? 0 : 1;
}

int WriteANSIFingerRecord(const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out) {
  return WriteANSIRecord(set, facts, false, {}, out);
}

int WriteANSIFingerRecordExt(const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out) {
  return WriteANSIRecord(set, facts, true, {}, out);
}

bool IsANSIFingerRecord(std::span<const std::uint8_t> r) {
  if (r.size() < 26 || std::memcmp(r.data(), kMagic, 4) != 0) return false;
  if ((r[4] != ' ' && r[4] != '0') || r[5] != '2' || r[6] != '0' || r[7] != 0) return false;
  // This record has a 16-bit length at byte 8, where an ISO record has the upper half of a 32-bit
  // one. An ISO record under 64 KB reads as 0 here and is turned down.
  return ReadU16BE(r.data() + 8) > 29 && r[25] == 0;
}

std::span<const std::uint8_t> FindExtendedBlock(std::span<const std::uint8_t> area, int type, bool headCounted) {
  std::size_t at = 0;
  while (at + 4 <= area.size()) {
    const std::size_t length = ReadU16BE(area.data() + at + 2);
    const std::size_t step = headCounted ? length : length + 4;
    // A broken length ends the search with an empty span, just as when the type does not occur.
    if (step < 4 || at + step > area.size()) break;
    if (ReadU16BE(area.data() + at) == type) return area.subspan(at + 4, step - 4);
    at += step;
  }
  return {};
}

bool BlockLengthsCountHead(std::span<const std::uint8_t> area) {
  // Writers differ on whether a block length includes its head. The second reading is chosen if it
  // alone fits the area exactly; when both or neither fit, the head counts.
  return BlockWalkEnd(area, true) == 0 || BlockWalkEnd(area, false) != 0;
}

namespace {

// The extended data blocks an ISO record may carry after its minutiae.
struct ISOBlocks {
  // Views into the record, which must outlive them. An empty span means that the block is absent
  // or not usable.
  std::span<const std::uint8_t> ridges, types, core;
};

// Header checks and facts; -1 when the header does not describe a record
// of `capacity` bytes or fewer inside `record`.
int ReadISOHeader(std::span<const std::uint8_t> record, std::size_t capacity, ReadFacts& facts, std::size_t& length,
                  int& count, int& horizontal) {
  if (record.size() < kISOHeaderSize || std::memcmp(record.data(), kMagic, 4) != 0 ||
      std::memcmp(record.data() + 4, kVersion20, 4) != 0)
    return -1;
  const std::uint8_t* r = record.data();
  length = ReadU32BE(r + 8);
  if (length < kISOHeaderSize || length > record.size() || length > capacity) return -1;
  const int h = ReadU16BE(r + 18), v = ReadU16BE(r + 20);
  // The two axes may differ by a tenth: with 197 across, 216 down passes and 217 does not.
  if (h == 0 || std::abs(h - v) > h / 10.0) return -1;
  const int n = r[27];
  if (kISOHeaderSize + kMinutiaSize * std::size_t(n) > length) return -1;
  // The reported resolution comes from the vertical value, while positions are scaled by the
  // horizontal one returned in `horizontal`.
  facts.resolution = RoundHalfUp(v * 2.54);
  facts.fingerPosition = r[24];
  facts.impression = r[25];
  facts.width = ReadU16BE(r + 14), facts.height = ReadU16BE(r + 16), facts.quality = r[26];
  count = n, horizontal = h;
  return 0;
}

// Ridge counts, minutia types and core/delta blocks of the extended area;
// false when the types do not cover the minutiae one to one.
bool FindISOBlocks(std::span<const std::uint8_t> record, std::size_t length, int n, ISOBlocks& blocks) {
  const std::size_t areaAt = kISOHeaderSize + kMinutiaSize * std::size_t(n) + 2;
  if (areaAt > length) return true;
  const std::size_t areaLength = ReadU16BE(record.data() + areaAt - 2);
  const auto area = record.subspan(areaAt, std::min(areaLength, length - areaAt));
  const bool counted = BlockLengthsCountHead(area);
  blocks.ridges = FindExtendedBlock(area, 0x0001, counted);
  blocks.types = FindExtendedBlock(area, 0x0102, counted);
  blocks.core = FindExtendedBlock(area, 0x0002, counted);
  if (!blocks.types.empty() && blocks.types.size() != std::size_t(n)) return false;
  // A ridge block of another size or kind is dropped rather than refused, and the caller then
  // derives neighbours from geometry. The size test comes first, so byte 0 exists when it is read.
  if (blocks.ridges.size() != 24 * std::size_t(n) + 1 || blocks.ridges[0] != 2) blocks.ridges = {};
  return true;
}

// The record's minutiae as set entries at set resolution, without
// directions and neighbours.
void ReadISOMinutiae(const std::uint8_t* r, int n, std::span<const std::uint8_t> types, double factor,
                     MinutiaSet& out) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = r + kISOHeaderSize + kMinutiaSize * std::size_t(i);
    SetEntry e;
    const bool bifurcation = (m[0] >> 6) == 2;
    // With a type block, its byte gives the type and the position's top bits add just the
    // bifurcation flag.
    e.type = types.empty() ? (bifurcation ? kBifurcationType : kRidgeEndingType)
                           : std::uint8_t(types[std::size_t(i)] | (bifurcation ? 0x80 : 0));
    e.x = std::int16_t(Scale(ReadU16BE(m) & 0x3FFF, factor));
    e.y = std::int16_t(Scale(ReadU16BE(m + 2) & 0x3FFF, factor));
    e.quality = SetQualityFromISO(m[5]);
    ClearNeighbours(e);
    out.entries.push_back(e);
  }
}

// The centre (estimated from the minutiae when the record has no core) and
// every minutia placed relative to it with its direction.
void PlaceISOAroundCentre(const std::uint8_t* r, int n, Core core, MinutiaSet& out) {
  if (!core.found) {
    // Needs the coordinates, so ReadISOMinutiae has to run before this.
    const auto [cx, cy] = EstimateCentre(out.entries);
    core.x = cx, core.y = cy, core.direction = 0;
  }
  out.centreX = std::int16_t(core.x);
  out.centreY = std::int16_t(core.y);
  out.centreDirection = std::int16_t(core.direction);
  for (int i = 0; i < n; ++i) {
    const std::uint8_t angle = r[kISOHeaderSize + kMinutiaSize * std::size_t(i) + 4];
    // Inverts ISOAngle: 192 is 270 degrees and gives direction 20. An angle of 0 gives 80, which
    // Wrap80 brings back into range.
    const int direction = int(std::lround((360.0 - 1.40625 * angle) / 4.5));
    PlaceRelativeToCentre(out.entries[std::size_t(i)], core.x, core.y, core.direction, Wrap80(direction));
  }
}

}  // namespace

int ReadISOFingerRecord(std::span<const std::uint8_t> record, std::size_t capacity, MinutiaSet& out, ReadFacts& facts) {
  std::size_t length = 0;
  int n = 0, h = 0;
  // A bad header gives -1 and leaves `out` alone; the later returns of 1 come after `out` was
  // reset.
  if (ReadISOHeader(record, capacity, facts, length, n, h) != 0) return -1;
  const double factor = ISOReadFactor(h);
  out = MinutiaSet{};
  ISOBlocks blocks;
  if (!FindISOBlocks(record, length, n, blocks)) return 1;
  Core core;
  if (ReadISOCoreDelta(blocks.core, factor, core) != 0) return 1;
  StoreDeltas(core, out);
  ReadISOMinutiae(record.data(), n, blocks.types, factor, out);
  PlaceISOAroundCentre(record.data(), n, core, out);
  // The first byte names the kind of count, already checked, and the triples start after it.
  if (!blocks.ridges.empty())
    ApplyISORidgeCounts(blocks.ridges.subspan(1), out);
  else
    BuildSectorNeighbours(out);
  facts.size = kSetHeaderSize + kSetEntrySize * std::size_t(n);
  return 0;
}

int ReadANSIFingerRecord(std::span<const std::uint8_t> record, MinutiaSet& out, ReadFacts& facts) {
  return ANSIRead(record, false, out, facts);
}

int ReadANSIFingerRecordExt(std::span<const std::uint8_t> record, MinutiaSet& out, ReadFacts& facts) {
  return ANSIRead(record, true, out, facts);
}

int ReadFMRViewInfo(std::span<const std::uint8_t> r, FMRViewInfo& info) {
  // Neither magic nor stated length is looked at here. A zero view count or a view without
  // minutiae is refused.
  if (r.size() < kISOHeaderSize || r[22] == 0 || r[27] == 0) return -1;
  info.width = ReadU16BE(r.data() + 14);
  info.height = ReadU16BE(r.data() + 16);
  info.fingerPosition = r[24];
  info.impression = r[25] & 15;
  info.quality = r[26];
  const int h = ReadU16BE(r.data() + 18);
  info.resolution = h == 197 ? 500 : RoundHalfUp(h * 2.54);
  return 0;
}

}  // namespace finger7
