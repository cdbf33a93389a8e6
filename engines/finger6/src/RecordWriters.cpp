/*
 * Writes minutiae as ANSI, ISO and card records appended to the caller's buffer. Positions are
 * scaled to the target's resolution or to card units, and angle, direction and offset are joined
 * again into one angle in the format's own steps. Writers that can fail build the record in a
 * buffer of their own, so a failure leaves the caller's as it was. Length fields have to match the
 * bytes written: ANSI fills its length in at the end, while ISO and card objects compute theirs
 * first and compare afterwards.
 */
#include "finger6/RecordWriters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Bytes.h"
#include "finger6/BitFields.h"
#include "finger6/Directions.h"
#include "finger7/FingerRecords.h"

namespace finger6 {
namespace {

// Positions share a 16-bit word with two type bits, so 16383 is the largest that fits.
constexpr std::uint32_t kMax14 = 0x3FFF;
constexpr std::uint16_t kTypeFromExtractor = 0x0D60;
constexpr std::uint16_t kTypeFromRecord = 0x0A50;

// Only bit 7 of the kind decides: top bits 10 when it is set, 01 otherwise.
std::uint32_t KindBits(std::uint8_t kind) { return (kind & 0x80) ? 0x8000u : 0x4000u; }

// Appends big-endian values to a vector it only refers to. Bits beyond a field's width are dropped
// without notice, so ranges must be checked before the call.
struct Bytes {
  std::vector<std::uint8_t>& out;
  void u8(int v) { out.push_back(std::uint8_t(v)); }
  void u16(std::uint32_t v) { u8(int(v >> 8 & 0xFF)), u8(int(v & 0xFF)); }
  void u32(std::uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
  // Takes a size because the texts contain zero bytes.
  void text(const char* s, std::size_t n) { out.insert(out.end(), s, s + n); }
};

// trunc(p x s + 0.5) when it fits 14 bits.
bool Scaled14(int p, float s, std::uint32_t& v) {
  const float f = float(p) * s + 0.5f;
  // The negated test also refuses a NaN. At scale 1, -1 gives -0.5 and fails, while 16383 still
  // fits. On failure v is left alone.
  if (!(f >= 0.0f) || f >= float(kMax14 + 1)) return false;
  v = std::uint32_t(f);
  return true;
}

// The image size, its resolution in both directions, one finger view
// (reserved byte 0) and the finger's position: the same in both formats.
void ImageAndFingerHead(Bytes& b, const RecordTarget& t, int res) {
  b.u16(std::uint32_t(t.width));
  b.u16(std::uint32_t(t.height));
  b.u16(std::uint32_t(res));
  b.u16(std::uint32_t(res));
  b.u8(1);
  b.u8(0);
  b.u8(t.fingerPosition);
}

// Exactly 30 bytes, so minutiae start where ReadAnsi looks for them. The length at byte 8 stays
// zero until the caller fills it in.
void AnsiHeader(Bytes& b, const RecordTarget& t, std::uint16_t type, int res, std::size_t n) {
  b.text("FMR\0 20\0", 8);
  b.u16(0);  // length, filled in last
  b.u16(kProductOwner);
  b.u16(type);
  b.u16(0);
  ImageAndFingerHead(b, t, res);
  b.u8(t.impressionType & 15);
  b.u8(t.quality);
  b.u8(int(n));
}

int AnsiMinutiae(Bytes& b, const MinutiaRecord& r, std::size_t n, float s) {
  for (std::size_t i = 0; i < n; ++i) {
    const RecordMinutia& m = r.minutiae[i];
    std::uint32_t x = 0, y = 0;
    // One minutia out of range fails the whole record.
    if (!Scaled14(m.x, s, x) || !Scaled14(m.y, s, y)) return 1;
    b.u16(KindBits(m.kind) | x);
    b.u16(y);
    b.u8(AnsiAngle(m, r.offset));
    b.u8(0);
  }
  return 0;
}

// The first n minutiae, positions scaled by s; false when one does not fit
// 14 bits.
bool WriteIsoMinutiae(Bytes& b, const MinutiaRecord& r, std::size_t n, float s) {
  for (std::size_t i = 0; i < n; ++i) {
    const RecordMinutia& m = r.minutiae[i];
    std::uint32_t x = 0, y = 0;
    if (!Scaled14(m.x, s, x) || !Scaled14(m.y, s, y)) return false;
    b.u16(KindBits(m.kind) | x);
    b.u16(y);
    b.u8(IsoAngle(int(m.angle) + m.direction - r.offset));
    // The quality byte shares engine 7's encoding; the record takes 1..100.
    b.u8(finger7::ISOQuality(m.quality));
  }
  return true;
}

// The ridge-count block: each minutia's neighbour and ridge count by sector,
// a count written less countOffset (a sector without ridges as zeros).
void WriteRidgeCounts(Bytes& b, const MinutiaRecord& r, std::size_t n, int countOffset) {
  b.u16(0x0001);
  // Four bytes of head, the leading 2 and eight triples of three bytes per minutia: 10 minutiae
  // give 245.
  b.u16(std::uint32_t(24 * n + 5));
  b.u8(2);
  for (std::size_t i = 0; i < n; ++i) {
    const RecordMinutia& m = r.minutiae[i];
    for (int k = 0; k < kSectors; ++k) {
      const int ridges = WordByte(m.words[std::size_t(k)], 1);
      // The triple is written even for an empty sector, since readers take the sector from its
      // place in the group.
      b.u8(int(i + 1));
      // Indices are 1-based in the file, which leaves 0 free to mean no neighbour.
      b.u8(ridges == 0 ? 0 : m.neighbours[std::size_t(k)] + 1);
      b.u8(ridges == 0 ? 0 : ridges - countOffset);
    }
  }
}

// The core-and-delta block: the centre as a core with its angle, and the
// two deltas; false when a position does not fit 14 bits.
bool WriteIsoCoreAndDeltas(Bytes& b, const MinutiaRecord& r, float s) {
  b.u16(0x0002);
  // Head 4, core count 1, core with angle 5, delta count 1 and two deltas of 4 bytes make 19.
  b.u16(19);
  b.u8(1);
  std::uint32_t cx = 0, cy = 0;
  if (!Scaled14(r.centreX, s, cx) || !Scaled14(r.centreY, s, cy)) return false;
  b.u16(0x4000 | cx);
  b.u16(cy);
  // Offset 0 lies at step 20. An offset of -30 gives -10, wraps to 70 and is written as 224;
  // offset 0 is written as 64.
  int w = r.offset + 20;
  if (w < 0) w += 80;
  b.u8(int(float(w) * 3.2f));
  b.u8(2);
  for (std::uint8_t d : r.deltas) {
    std::uint32_t v = 0;
    if (!Scaled14(d, s, v)) return false;
    b.u16(v);
  }
  return true;
}

int IsoRecord(const MinutiaRecord& r, const RecordTarget& t, std::vector<std::uint8_t>& out) {
  const std::size_t n = std::min<std::size_t>(r.minutiae.size(), kMaxRecordMinutiae);
  // Header 28, minutiae 6n, area length 2 and area 25n + 45. For 10 minutiae that is 385, and a
  // change to any block must be carried into this sum.
  const std::size_t length = 31 * n + 75;
  const int res = PixelsPerCentimetre(t.ppi);
  const float s = float(t.ppi) / 500.0f;
  const std::size_t start = out.size();
  Bytes b{out};
  b.text("FMR\0 20\0", 8);
  b.u32(std::uint32_t(length));
  b.u16(0);
  ImageAndFingerHead(b, t, res);
  b.u8(t.impressionType);
  b.u8(t.quality);
  b.u8(int(n));
  if (!WriteIsoMinutiae(b, r, n, s)) return 1;
  // Area lengths count their 4-byte type and length head.
  b.u16(std::uint32_t(25 * n + 45));
  // ISO counts are written one lower, and ReadIsoRecord adds the one back.
  WriteRidgeCounts(b, r, n, 1);
  b.u16(0x0102);
  b.u16(std::uint32_t(n + 4));
  // Bit 7 is left out because the minutia's type bits already carry it.
  for (std::size_t i = 0; i < n; ++i) b.u8(r.minutiae[i].kind & 127);
  if (!WriteIsoCoreAndDeltas(b, r, s)) return 1;
  b.u16(0x0103);
  b.u16(9);
  for (int i = 0; i < 5; ++i) b.u8(0);
  b.u16(0x0104);
  b.u16(8);
  b.text("FG54", 4);
  // Catches a block whose size no longer agrees with the lengths already written.
  return out.size() - start == length ? 0 : 1;
}

// BER length field of a value below 65536.
void BerLength(Bytes& b, std::size_t v) {
  // 127 is written as 7F, 200 as 81 C8 and 300 as 82 01 2C.
  if (v < 128) {
    b.u8(int(v));
  } else if (v < 256) {
    b.u8(0x81), b.u8(int(v));
  } else {
    b.u8(0x82), b.u16(std::uint32_t(v));
  }
}
// Must follow the same limits as BerLength, because the outer length includes the size of the
// inner length field before that is written.
std::size_t BerLengthSize(std::size_t v) { return v < 128 ? 1 : v < 256 ? 2 : 3; }

int CardObject(const MinutiaRecord& r, int variant, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> minutiae;
  if ((variant == 2 ? WriteBareCard5(r, minutiae) : WriteBareCard3(r, minutiae)) != 0) return 1;
  const std::size_t m = minutiae.size();
  // The tag 90, the inner length field and the minutiae: 200 bytes of minutiae give 1 + 2 + 200 =
  // 203.
  const std::size_t outer = 1 + BerLengthSize(m) + m;
  const std::size_t start = out.size();
  Bytes b{out};
  b.u8(0x7F), b.u8(0x2E);
  BerLength(b, outer);
  b.u8(0x90);
  BerLength(b, m);
  out.insert(out.end(), minutiae.begin(), minutiae.end());
  return out.size() - start == 2 + BerLengthSize(outer) + outer ? 0 : 1;
}

}  // namespace

// 500 per inch gives 197.
int PixelsPerCentimetre(int ppi) { return std::uint16_t(int(float(ppi) / 2.54f + 0.5f)); }

int IsoAngle(int d) {
  // Brings d into 1..80, so 81 becomes 1. Negative values are left to the loop below.
  if (d > 80) d = (d - 1) % 80 + 1;
  double a = 360.0 - 4.5 * d;
  while (a >= 360.0) a -= 360.0;
  // In 256 steps to the circle: d = 20 is 270 degrees and gives 192, d = -20 is 90 degrees and
  // gives 64. A full turn gives 0.
  return a > 0.0 ? int(a / 1.40625 + 0.5) : 0;
}

int CompactCardAngle(int d) {
  if (d > 80) d = (d - 1) % 80 + 1;
  double a = 360.0 - 4.5 * d;
  while (a >= 360.0) a -= 360.0;
  // The largest angle below a full turn is 355.5 degrees, which gives 63, so the result fits the
  // six bits WriteBareCard3 has for it.
  return a > 0.0 ? int(a / 5.625 + 0.5) : 0;
}

int AnsiAngle(const RecordMinutia& m, int offset) {
  // The negated direction, as ANSI angles turn the other way. Direction and angle adding up to 20
  // at offset 0 give 60, written as 135 units of 2 degrees.
  const int d = Mod80(offset - m.direction - int(m.angle) + 80);
  return int(d * 2.25 + 0.5);
}

namespace {

// The extended data of an ANSI record: the ridge-count block and the centre
// as a core; false when a position does not fit 14 bits.
bool WriteAnsiExtendedData(Bytes& b, const MinutiaRecord& r, const RecordTarget& t, std::size_t n, float s) {
  // The ridge-count block of 24n + 5 and the core block of 11; this length does not count itself.
  b.u16(std::uint32_t(24 * n + 16));
  WriteRidgeCounts(b, r, n, 0);
  b.u16(0x0002);
  b.u16(11);
  b.u8(0x41);
  std::uint32_t cx = 0, cy = 0;
  if (!Scaled14(r.centreX, s, cx) || !Scaled14(r.centreY, s, cy)) return false;
  // A centre beyond the image is moved to its last column or row. A target without a size skips
  // this.
  if (t.width > 0 && cx >= std::uint32_t(t.width)) cx = std::uint32_t(t.width - 1);
  if (t.height > 0 && cy >= std::uint32_t(t.height)) cy = std::uint32_t(t.height - 1);
  b.u16(cx);
  b.u16(cy);
  // 45 stands for offset 0. An offset of 20 gives 90; -30 gives -22, which is raised by 180 to
  // 158.
  int angle = int(r.offset * 2.25 + 45 + 0.5);
  if (angle < 0) angle += 180 * ((-angle + 179) / 180);
  b.u8(angle % 180);
  // A delta count of zero: the record's deltas are not written in this format.
  b.u8(0);
  return true;
}

// The ANSI record of r appended to out, with no extended data or with it.
int AnsiRecord(const MinutiaRecord& r, const RecordTarget& t, bool extended, std::vector<std::uint8_t>& out) {
  const std::size_t n = std::min<std::size_t>(r.minutiae.size(), kMaxRecordMinutiae);
  const int res = PixelsPerCentimetre(t.ppi);
  // The inverse of the scale in ReadAnsi, taken from the rounded resolution that the header
  // states.
  const float s = float(res) / 197.0f;
  std::vector<std::uint8_t> rec;
  Bytes b{rec};
  AnsiHeader(b, t, kTypeFromRecord, res, n);
  if (AnsiMinutiae(b, r, n, s) != 0) return 1;
  if (!extended) {
    // The area length is written even when there is no extended data.
    b.u16(0);
  } else if (!WriteAnsiExtendedData(b, r, t, n, s)) {
    return 1;
  }
  // Works because the record has its own buffer: byte 8 is the length field whatever `out` already
  // holds.
  WriteU16BE(&rec[8], std::uint32_t(rec.size()));
  out.insert(out.end(), rec.begin(), rec.end());
  return 0;
}

}  // namespace

int WriteAnsiFromRecord(const MinutiaRecord& r, const RecordTarget& t, std::vector<std::uint8_t>& out) {
  return AnsiRecord(r, t, false, out);
}

int WriteAnsiExtFromRecord(const MinutiaRecord& r, const RecordTarget& t, std::vector<std::uint8_t>& out) {
  return AnsiRecord(r, t, true, out);
}

int WriteIsoStandard(const MinutiaRecord& r, const RecordTarget& t, int variant, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> rec;
  int result = 1;
  if (variant == 1) result = IsoRecord(r, t, rec);
  if (variant == 2 || variant == 3) result = CardObject(r, variant, rec);
  // An unknown variant leaves the result at 1, and nothing is appended.
  if (result == 0) out.insert(out.end(), rec.begin(), rec.end());
  return result;
}

int WritePrefixedStandard(const MinutiaRecord& r, const RecordTarget& t, int variant, std::vector<std::uint8_t>& out) {
  if (variant < 1 || variant > 3) return 1;
  std::vector<std::uint8_t> rec;
  Bytes b{rec};
  // Twelve bytes with the two words below. The fourth tells the form: 4 for variant 2 and 6 for
  // variant 3, as ReadPrefixedStandard expects.
  b.u8(1), b.u8(1), b.u8(0), b.u8(2 * variant), b.u8(8), b.u8(0), b.u8(0), b.u8(3);
  b.u16(kProductOwner);
  b.u16(kTypeFromRecord);
  if (WriteIsoStandard(r, t, variant, rec) != 0) return 1;
  out.insert(out.end(), rec.begin(), rec.end());
  return 0;
}

int WriteBareCard5(const MinutiaRecord& r, std::vector<std::uint8_t>& out) {
  const std::size_t n = std::min<std::size_t>(r.minutiae.size(), 255);
  std::vector<std::uint8_t> rec;
  Bytes b{rec};
  for (std::size_t i = 0; i < n; ++i) {
    const RecordMinutia& m = r.minutiae[i];
    const float x = float(m.x) * 5.08f, y = float(m.y) * 5.08f;
    // The test is made before conversion, since a negative float can't be turned into an unsigned
    // value. A single minutia out of range fails the record.
    if (!(x >= 0.0f && x < float(kMax14 + 1) && y >= 0.0f && y < float(kMax14 + 1))) return 1;
    // The fraction is cut off, not rounded: position 10 gives 50.8 and is written as 50.
    b.u16(KindBits(m.kind) | std::uint32_t(x));
    b.u16(std::uint32_t(y));
    b.u8(IsoAngle(int(m.angle) + m.direction - r.offset));
  }
  out.insert(out.end(), rec.begin(), rec.end());
  return 0;
}

int WriteBareCard3(const MinutiaRecord& r, std::vector<std::uint8_t>& out) {
  const std::size_t n = std::min<std::size_t>(r.minutiae.size(), 255);
  for (std::size_t i = 0; i < n; ++i) {
    const RecordMinutia& m = r.minutiae[i];
    const long x = std::lround(float(m.x) * 0.508f), y = std::lround(float(m.y) * 0.508f);
    // Such a minutia is left out rather than failing the record, so fewer may be written than the
    // record holds. Position 502 still gives 255, while 503 gives 256 and is dropped.
    if (x < 0 || x > 255 || y < 0 || y > 255) continue;  // beyond 25.5 mm
    out.push_back(std::uint8_t(x));
    out.push_back(std::uint8_t(y));
    // The type takes the top two bits and the angle the low six.
    out.push_back(std::uint8_t((KindBits(m.kind) >> 8) | std::uint32_t(CompactCardAngle(int(m.angle) + m.direction - r.offset))));
  }
  return 0;
}

int WriteAnsiFromExtractor(std::span<const std::uint8_t> minutiae14, std::size_t count, std::size_t maxCount,
                           const RecordTarget& t, std::vector<std::uint8_t>& out) {
  count = std::min(count, minutiae14.size() / kUnpackedRecordSize);
  RecordTarget target = t;
  if (target.fingerPosition < 1 || target.fingerPosition > 10) target.fingerPosition = 0;
  if (target.impressionType < 0 || target.impressionType > 2) target.impressionType = 3;
  std::vector<std::uint8_t> rec;
  Bytes b{rec};
  // Handled apart because the mean below divides by the count. The result is a header and an empty
  // extended area, with the resolution fixed at 197.
  if (count == 0) {
    AnsiHeader(b, target, kTypeFromExtractor, 197, 0);
    b.u16(0);
    WriteU16BE(&rec[8], std::uint32_t(rec.size()));
    out.insert(out.end(), rec.begin(), rec.end());
    return 0;
  }
  const int res = PixelsPerCentimetre(t.ppi);
  const float s = float(res) / 197.0f;
  const std::size_t n = std::min({count, maxCount, std::size_t(kMaxRecordMinutiae)});
  const auto at = [&](std::size_t i) { return minutiae14.data() + i * kUnpackedRecordSize; };
  double sumX = 0, sumY = 0;
  // The mean is taken over all minutiae, including those the limit will leave out.
  for (std::size_t i = 0; i < count; ++i) sumX += std::int32_t(ReadU32(at(i))), sumY += std::int32_t(ReadU32(at(i) + 4));
  const int cx = int(sumX / double(count) + 0.5), cy = int(sumY / double(count) + 0.5);
  std::vector<int> key(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = std::int32_t(ReadU32(at(i))), y = std::int32_t(ReadU32(at(i) + 4));
    // The direction from the minutia to the mean position, in whole degrees; it serves only as a
    // sort key.
    key[i] = int(std::atan2(cy - y, cx - x) * 180.0 / 3.1415 + 0.5);
  }
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Stable, so minutiae with equal keys keep their input order and the same input gives the same
  // record.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t c) { return key[a] < key[c]; });
  AnsiHeader(b, target, kTypeFromExtractor, res, n);
  // When there are more than n, those with the lowest keys are kept; quality plays no part.
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t* p = at(order[k]);
    std::uint32_t x = 0, y = 0;
    if (!Scaled14(std::int32_t(ReadU32(p)), s, x) || !Scaled14(std::int32_t(ReadU32(p + 4)), s, y)) return 1;
    b.u16((p[8] == 0 ? 0x8000u : 0x4000u) | x);
    b.u16(y);
    // Reverses the turning sense in units of 2 degrees: 45 gives 135 and 0 gives 0. The second
    // remainder brings bytes above 180 back into range, so 200 gives 160.
    b.u8(((180 - p[11]) % 180 + 180) % 180);
    b.u8(0);
  }
  b.u16(0);
  WriteU16BE(&rec[8], std::uint32_t(rec.size()));
  out.insert(out.end(), rec.begin(), rec.end());
  return 0;
}

}  // namespace finger6
