/*
 * Converts minutia sets to and from fingerprint card data: five-byte normal or three-byte compact
 * minutiae inside a tagged block, with or without a format header, and a record holding two finger
 * views. Writers produce or count the minutiae first, because the lengths stand in front of them.
 * Readers check tags and lengths, decode positions and directions, then derive the centre and
 * neighbours, which the card forms do not store. Functions with a status return 0 on success and 1
 * on refused input; ISO kinds are passed on to the ISO functions.
 */
#include "finger7/CardRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "finger7/ByteFields.h"

namespace finger7 {

namespace {

constexpr std::uint16_t kFormatOwner = 0x0101;
// Degrees per angle step: 360 / 256 here for a whole byte, 360 / 64 below for six bits.
constexpr double kNormalUnit = 1.40625;
constexpr double kCompactUnit = 5.625;

// The type sits in the top two bits of a byte, 10 or 01; the readers test for the value 2 after
// shifting right by 6.
std::uint8_t TypeBits(const SetEntry& e) { return (e.type & 0x80) ? 0x80 : 0x40; }

// Pixels at 500 per inch to tenths of a millimetre: 100 px gives 50.8, stored as 51, which reads
// back as 100.
int CompactCoordinate(int px) { return int(std::lround(px * 0.508)); }

// One byte per coordinate: 502 px becomes 255 and fits, 503 px becomes 256 and does not.
bool FitsCompact(const SetEntry& e) { return CompactCoordinate(e.x) < 256 && CompactCoordinate(e.y) < 256; }

void PutNormalMinutia(const SetEntry& e, int centreDirection, std::vector<std::uint8_t>& out) {
  // Hundredths of a millimetre, truncated to 14 bits so that the type fits above x. With x = 101,
  // 513.08 becomes 0x201, and type 0x40 makes the bytes 42 01.
  const std::uint32_t x = std::uint32_t(int(e.x * 5.08)) & 0x3FFF, y = std::uint32_t(int(e.y * 5.08)) & 0x3FFF;
  out.push_back(std::uint8_t(TypeBits(e) | x >> 8));
  out.push_back(std::uint8_t(x));
  out.push_back(std::uint8_t(y >> 8));
  out.push_back(std::uint8_t(y));
  out.push_back(std::uint8_t(MirroredAngle(e, centreDirection, kNormalUnit)));
}

// Must agree with PutLength, since WriteCardBlock computes the outer length from it before
// anything is written. 100 takes one byte, 200 is 81 C8 and 300 is 82 01 2C.
std::size_t LengthFieldSize(std::size_t v) { return v <= 127 ? 1 : v <= 255 ? 2 : 3; }

void PutLength(std::size_t v, std::vector<std::uint8_t>& out) {
  if (v > 255) {
    out.push_back(0x82);
    out.push_back(std::uint8_t(v >> 8));
  } else if (v > 127) {
    out.push_back(0x81);
  }
  out.push_back(std::uint8_t(v));
}

// A BER length at `at`; false when it runs past the input.
bool ReadLength(std::span<const std::uint8_t> in, std::size_t& at, std::size_t& v) {
  if (at >= in.size()) return false;
  const std::uint8_t first = in[at++];
  const std::size_t extra = first == 0x81 ? 1 : first == 0x82 ? 2 : 0;
  // Checked before the value bytes are touched, so the read below stays inside the input.
  if (at + extra > in.size()) return false;
  v = extra == 0 ? first : extra == 1 ? in[at] : ReadU16BE(in.data() + at);
  at += extra;
  return true;
}

// Positions, directions and neighbours of entries read from a card form.
void FinishCardSet(std::vector<int> directions, MinutiaSet& out) {
  // directions[i] belongs to entries[i], in units of 4.5 degrees, 80 to a turn. The centre has to
  // be known before the entries can be placed around it.
  const auto [cx, cy] = EstimateCentre(out.entries);
  out.centreX = cx;
  out.centreY = cy;
  for (std::size_t i = 0; i < out.entries.size(); ++i)
    PlaceRelativeToCentre(out.entries[i], cx, cy, 0, Wrap80(directions[i]));
  BuildSectorNeighbours(out);
}

SetEntry CardEntry(int x, int y, bool bifurcation) {
  SetEntry e;
  e.x = std::int16_t(x);
  e.y = std::int16_t(y);
  e.type = bifurcation ? kBifurcationType : kRidgeEndingType;
  return e;
}

// An unknown kind returns 1 and leaves `out` as it was.
int WriteKind(int kind, const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out) {
  switch (kind) {
    case int(RecordKind::ISOExtended):
      return WriteISOFingerRecord(set, facts, true, out);
    case int(RecordKind::ISOPlain):
      return WriteISOFingerRecord(set, facts, false, out);
    case int(RecordKind::NormalCard):
      return WriteCardBlock(set, false, out);
    case int(RecordKind::CompactCard):
      return WriteCardBlock(set, true, out);
    default:
      return 1;
  }
}

// The n minutiae nearest the centre, nearest first (ties keep record order).
std::vector<std::size_t> NearestToCentre(const MinutiaSet& set, std::size_t n) {
  std::vector<std::size_t> order(set.entries.size());
  std::iota(order.begin(), order.end(), 0);
  auto squared = [&](std::size_t i) {
    // Squared distances order the same as distances and need no root; 64 bits keep the squares
    // from overflowing.
    const std::int64_t dx = set.entries[i].x - set.centreX, dy = set.entries[i].y - set.centreY;
    return dx * dx + dy * dy;
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return squared(a) < squared(b); });
  order.resize(std::min(n, order.size()));
  return order;
}

// BuildILORecord sizes the record with this count, so it must equal the number of minutiae
// PutILOFinger appends.
std::size_t ILOCount(const ILOFinger& f) {
  return f.set ? std::min<std::size_t>(f.set->entries.size(), kMaxILOMinutiae) : 0;
}

// A missing finger still takes its four header bytes, all zero, so the reader finds two views in
// every record.
void PutILOFinger(const ILOFinger& f, std::vector<std::uint8_t>& out) {
  out.push_back(f.set ? std::uint8_t(f.position) : 0);
  out.push_back(0);
  out.push_back(f.set ? std::uint8_t(f.quality) : 0);
  out.push_back(std::uint8_t(ILOCount(f)));
  if (!f.set) return;
  for (std::size_t i : NearestToCentre(*f.set, kMaxILOMinutiae))
    PutNormalMinutia(f.set->entries[i], f.set->centreDirection, out);
}

}  // namespace

// Fills 12 bytes, which the caller must provide. ReadCardWithHeader refuses a header whose bytes 4
// to 7 differ from the values set here.
void WriteFormatHeader(int formatType, std::uint8_t* out) {
  WriteU16BE(out, kFormatOwner);
  WriteU16BE(out + 2, std::uint32_t(formatType));
  out[4] = 8;
  out[5] = 0;
  WriteU16BE(out + 6, 3);
  WriteU16BE(out + 8, kProductOwner);
  WriteU16BE(out + 10, kProductType + 1u);
}

void WriteNormalCardMinutiae(const MinutiaSet& set, std::vector<std::uint8_t>& out) {
  const std::size_t n = std::min<std::size_t>(set.entries.size(), kMaxCardMinutiae);
  for (std::size_t i = 0; i < n; ++i) PutNormalMinutia(set.entries[i], set.centreDirection, out);
}

void WriteCompactCardMinutiae(const MinutiaSet& set, std::vector<std::uint8_t>& out) {
  // The limit counts entries looked at, not written: one skipped for not fitting is not replaced
  // by a later one.
  const std::size_t n = std::min<std::size_t>(set.entries.size(), kMaxCardMinutiae);
  for (std::size_t i = 0; i < n; ++i) {
    const SetEntry& e = set.entries[i];
    if (!FitsCompact(e)) continue;
    out.push_back(std::uint8_t(CompactCoordinate(e.x)));
    out.push_back(std::uint8_t(CompactCoordinate(e.y)));
    // The mask keeps the angle out of the type bits and turns a full turn, 64, into 0.
    out.push_back(std::uint8_t(TypeBits(e) | (MirroredAngle(e, set.centreDirection, kCompactUnit) & 63)));
  }
}

int WriteCardBlock(const MinutiaSet& set, bool compact, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> minutiae;
  if (compact)
    WriteCompactCardMinutiae(set, minutiae);
  else
    WriteNormalCardMinutiae(set, minutiae);
  // q is the size of the minutiae, p that of tag 0x90, its length field and the minutiae. For q =
  // 150, p is 1 + 2 + 150 = 153 and the whole block 157 bytes.
  const std::size_t q = minutiae.size(), p = 1 + LengthFieldSize(q) + q;
  out = {0x7F, 0x2E};
  PutLength(p, out);
  out.push_back(0x90);
  PutLength(q, out);
  out.insert(out.end(), minutiae.begin(), minutiae.end());
  return out.size() == p + 2 + LengthFieldSize(p) ? 0 : 1;
}

int WriteWithFormatHeader(int kind, const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out) {
  // Built apart from `out`, so a failed write leaves the caller's buffer unchanged.
  std::vector<std::uint8_t> body;
  if (const int r = WriteKind(kind, set, facts, body); r != 0) return r;
  const int formatType = kind == int(RecordKind::NormalCard) ? 4 : kind == int(RecordKind::CompactCard) ? 6 : 2;
  out.assign(kFormatHeaderSize, 0);
  WriteFormatHeader(formatType, out.data());
  out.insert(out.end(), body.begin(), body.end());
  return 0;
}

int WriteWithoutFormatHeader(int kind, const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out) {
  return WriteKind(kind, set, facts, out);
}

// Does no bounds check: `bytes` must hold 5 * n bytes, which both callers verify first. Earlier
// contents of `out` are dropped.
void ReadNormalCardMinutiae(std::span<const std::uint8_t> bytes, int n, MinutiaSet& out) {
  out = MinutiaSet{};
  std::vector<int> directions;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = bytes.data() + 5 * std::size_t(i);
    // 0.19685039 is 1 / 5.08, back to pixels; the mask strips the type bits from x.
    out.entries.push_back(CardEntry(int(std::lround((ReadU16BE(m) & 0x3FFF) * 0.19685039)),
                                    int(std::lround((ReadU16BE(m + 2) & 0x3FFF) * 0.19685039)), (m[0] >> 6) == 2));
    // Card angles run the opposite way, hence the subtraction: byte 64 is 90 degrees, and (360 -
    // 90) / 4.5 = 60.
    directions.push_back(int(std::lround((360.0 - 1.40625 * m[4]) / 4.5)));
  }
  FinishCardSet(std::move(directions), out);
}

void ReadCompactCardMinutiae(std::span<const std::uint8_t> bytes, int n, MinutiaSet& out) {
  out = MinutiaSet{};
  std::vector<int> directions;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = bytes.data() + 3 * std::size_t(i);
    out.entries.push_back(CardEntry(int(std::lround(m[0] * 1.968504)), int(std::lround(m[1] * 1.968504)),
                                    (m[2] >> 6) == 2));
    // The same mirroring in six-bit steps of 5.625 degrees, each 1.25 units: 16 gives 60.
    directions.push_back(int(std::lround(80 - 1.25 * (m[2] & 63))));
  }
  FinishCardSet(std::move(directions), out);
}

int ReadCardBlock(int kind, std::span<const std::uint8_t> in, MinutiaSet& out, ReadFacts& facts) {
  if (kind != int(RecordKind::NormalCard) && kind != int(RecordKind::CompactCard)) return 1;
  if (in.size() < 2 || in[0] != 0x7F || in[1] != 0x2E) return 1;
  std::size_t at = 2, p = 0, q = 0;
  if (!ReadLength(in, at, p) || p <= 1) return 1;
  if (at >= in.size() || in[at++] != 0x90) return 1;
  if (!ReadLength(in, at, q) || q == 0) return 1;
  const std::size_t size = kind == int(RecordKind::CompactCard) ? 3 : 5;
  // Bytes left over after the last whole minutia are ignored: q = 17 in normal form gives 3.
  const std::size_t n = q / size;
  if (n > kMaxCardMinutiae || at + n * size > in.size()) return 1;
  if (size == 3)
    ReadCompactCardMinutiae(in.subspan(at), int(n), out);
  else
    ReadNormalCardMinutiae(in.subspan(at), int(n), out);
  // The pixel factors in both minutia readers assume this resolution.
  facts.resolution = 500;
  facts.size = kSetHeaderSize + kSetEntrySize * n;
  return 0;
}

int ReadCardWithHeader(std::span<const std::uint8_t> in, MinutiaSet& out, ReadFacts& facts) {
  // The two extra bytes are the block tag tested below.
  if (in.size() < kFormatHeaderSize + 2) return 1;
  const int type = ReadU16BE(in.data() + 2);
  if (type < 3 || type > 6 || in[4] != 8 || in[5] != 0 || ReadU16BE(in.data() + 6) != 3) return 1;
  if (in[12] != 0x7F || in[13] != 0x2E) return 1;
  const int kind = type >= 5 ? int(RecordKind::CompactCard) : int(RecordKind::NormalCard);
  return ReadCardBlock(kind, in.subspan(kFormatHeaderSize), out, facts);
}

int ReadWithFormatHeader(int kind, std::span<const std::uint8_t> in, std::size_t isoCapacity, MinutiaSet& out,
                         ReadFacts& facts) {
  if (in.size() < kFormatHeaderSize || ReadU16BE(in.data()) != kFormatOwner) return 1;
  const int type = ReadU16BE(in.data() + 2);
  // Any error code of the ISO reader becomes 1 here.
  if (kind == 1) return ReadISOFingerRecord(in.subspan(kFormatHeaderSize), isoCapacity, out, facts) == 0 ? 0 : 1;
  if (kind == int(RecordKind::NormalCard) && type != 3 && type != 4) return 1;
  if (kind == int(RecordKind::CompactCard) && type != 5 && type != 6) return 1;
  if (kind != int(RecordKind::NormalCard) && kind != int(RecordKind::CompactCard)) return 1;
  return ReadCardWithHeader(in, out, facts);
}

// A quality above 100 does not enter the result when both fingers are present: 80 and 61 give 70,
// 80 and 200 give 80, two such values give 0. The quality of a lone finger is returned unchanged.
int CombinedILOQuality(const ILOFinger& a, const ILOFinger& b) {
  if (a.set && b.set) {
    if (a.quality <= 100 && b.quality <= 100) return (a.quality + b.quality) / 2;
    if (a.quality <= 100) return a.quality;
    return b.quality <= 100 ? b.quality : 0;
  }
  if (a.set) return a.quality;
  return b.set ? b.quality : 0;
}

void BuildILORecord(const ILOFinger& first, const ILOFinger& second, std::vector<std::uint8_t>& out) {
  // r counts from offset 16 to the end: 22 fixed bytes, two 4-byte view headers and 5 per minutia.
  // With 20 and 10 minutiae it is 180, and the total is 196.
  const std::size_t r = 5 * (ILOCount(first) + ILOCount(second) + 6);
  out.assign(38, 0);
  WriteU32(out.data(), std::uint32_t(r + 16));
  const std::uint8_t fixed[] = {1, 4, 3, 2, 1, 1};
  std::copy(std::begin(fixed), std::end(fixed), out.begin() + 4);
  out[10] = std::uint8_t(CombinedILOQuality(first, second));
  out[11] = 1;
  WriteU32(out.data() + 12, 8);
  // The tag contains zero bytes, so it is copied and compared by length, not as a C string.
  std::memcpy(out.data() + 16, "FMR\0 11\0", 8);
  WriteU16BE(out.data() + 24, std::uint32_t(r));
  WriteU16BE(out.data() + 28, 524);
  WriteU16BE(out.data() + 30, 524);
  WriteU16BE(out.data() + 32, 1000);
  WriteU16BE(out.data() + 34, 1000);
  out[36] = 1;
  PutILOFinger(first, out);
  PutILOFinger(second, out);
}

// `first` may already be overwritten when the second view is refused, so neither result should be
// used after a return of 1.
int DecodeILORecord(std::span<const std::uint8_t> in, ILODecoded& first, ILODecoded& second) {
  constexpr std::size_t kFirstView = 38;
  if (in.size() < kFirstView + 8) return 1;
  const std::uint8_t* r = in.data();
  const std::int64_t total = ReadU32(r);
  // 46 bytes is a record with two empty views; the 520 above that leave room for 104 minutiae over
  // both.
  if (total - 46 > 520 || total < 46 || std::size_t(total) > in.size()) return 1;
  if (r[4] != 1 || r[5] != 4 || r[6] != 3 || r[7] != 2 || r[8] != 1 || r[9] != 1) return 1;
  if ((r[11] != 1 && r[11] != 2) || ReadU32(r + 12) != 8 || std::memcmp(r + 16, "FMR\0 11\0", 8) != 0) return 1;
  if (int(ReadU16BE(r + 24)) - 30 > 520 || r[36] != 1 || r[37] != 0) return 1;
  std::size_t at = kFirstView;
  for (ILODecoded* f : {&first, &second}) {
    if (at + 4 > std::size_t(total)) return 1;
    const int position = r[at], count = r[at + 3];
    if (position > 10 || count > kMaxILOMinutiae) return 1;
    // `total` was checked against the input above, so staying within it is what allows the
    // unchecked minutia reader to run.
    if (at + 4 + 5 * std::size_t(count) > std::size_t(total)) return 1;
    f->position = position;
    f->quality = r[at + 2];
    ReadNormalCardMinutiae(in.subspan(at + 4), count, f->set);
    at += 4 + 5 * std::size_t(count);
  }
  return 0;
}

}  // namespace finger7
