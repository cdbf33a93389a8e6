/*
 * Turns fingerprint records from several foreign byte formats into a MinutiaRecord. A reader
 * checks the stated lengths against the buffer, scales positions to the record's grid and turns
 * angles into steps of 4.5 degrees, 80 to the circle. Centre and offset have to be set before
 * directions are split about them, and the split comes before neighbours, which are measured from
 * the split directions. Neighbours come from the ridge counts a file carries or are rebuilt from
 * the minutiae. Results are error codes with 0 for success, and the failure codes differ between
 * formats.
 */
#include "finger6/RecordReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "Bytes.h"
#include "RecordLayout.h"
#include "finger6/BitFields.h"
#include "finger6/Directions.h"
#include "finger6/Neighbours.h"
#include "finger7/Envelope.h"
#include "finger7/FingerRecords.h"

namespace finger6 {
namespace {

// Upper limit on the length an ANSI record may state; a longer one gets its own error code, -2.
constexpr std::size_t kRecordBuffer = 13028;
constexpr std::size_t kCompactMinutia = 10;
constexpr std::size_t kNativeHeader = 21;
constexpr std::size_t kSectionsStart = 88;  // payload offset of the body's first section
constexpr std::size_t kUnpackCapacity = 255;
// Eight sectors of two bytes: the neighbour's index, then its ridge count.
constexpr std::size_t kNeighbourTableEntry = 16;

// Halves go away from zero, so -2.5 gives -3, while RoundUp cuts towards zero after adding and
// turns -2.6 into -2. The two agree on positive values only.
int Round(double v) { return int(std::round(v)); }
int RoundUp(double v) { return int(v + 0.5); }  // trunc(v + 0.5)
// A plain cast would wrap 300 to 44; this holds it at 255.
std::uint8_t HeldByte(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// Expects a 16-bit word, as higher bits would spoil the comparison. 0x8064 has top bits 10 and is
// a bifurcation; the other three patterns all become ridge endings.
int KindFromTopBits(std::uint32_t word) { return (word >> 14) == 2 ? kBifurcation : kRidgeEnding; }

// Centre, split and neighbours of a record whose minutiae hold positions and
// provisional directions in `directions`.
void SplitAll(MinutiaRecord& r, const std::vector<int>& directions) {
  // Reads the record's centre and offset, so both must be final here, and `directions` needs an
  // entry for each minutia.
  for (std::size_t i = 0; i < r.minutiae.size(); ++i)
    SplitDirection(r.centreX, r.centreY, r.offset, directions[i], r.minutiae[i]);
}

// Used when a format gives no core. It needs positions only and has to run before SplitAll, which
// splits about this centre.
void CentreFromMinutiae(MinutiaRecord& r) {
  const auto [cx, cy] = MinutiaeCentre(r.minutiae);
  r.centreX = std::uint16_t(cx);
  r.centreY = std::uint16_t(cy);
}

// Neighbour words from ridge-count triples, 8 per minutia, the k-th of a
// group standing for sector k. A triple naming a minutia beyond the record
// (255 stands for none in some writers) is passed over.
bool RidgeCountsToNeighbours(std::span<const std::uint8_t> triples, MinutiaRecord& r, bool plusOne) {
  const std::size_t n = r.minutiae.size();
  // A trailing group of fewer than three bytes is ignored.
  for (std::size_t t = 0; 3 * t + 3 <= triples.size(); ++t) {
    const int i = triples[3 * t], j = triples[3 * t + 1], c = triples[3 * t + 2];
    // Indices are 1-based and zero marks an empty sector. The skipped triple still counts in t, so
    // the ones after it keep their sectors.
    if (i == 0 || j == 0) continue;
    if (std::size_t(i) > n || std::size_t(j) > n) continue;
    const int k = int(t % kSectors);
    RecordMinutia& a = r.minutiae[std::size_t(i - 1)];
    const RecordMinutia& b = r.minutiae[std::size_t(j - 1)];
    // Two minutiae on one spot, or one naming itself, have no direction between them. The word is
    // cleared, but the neighbour is still recorded below.
    if (a.x == b.x && a.y == b.y) {
      a.words[std::size_t(k)] = 0;
    } else {
      const float dx = float(b.x - a.x), dy = float(b.y - a.y);
      // Rounded and held to the one byte the word has for it: dx 3 and dy 4 give 5.
      const int distance = std::min(int(std::sqrt(dx * dx + dy * dy) + 0.5f), 255);
      const int dirA = MinutiaDirection(a, r.offset), dirB = MinutiaDirection(b, r.offset);
      // Where the neighbour lies relative to the minutia's own direction. Adding 5 centres sector
      // 0 on straight ahead: a relative angle of 12 steps gives 17, which is sector 1, place 7.
      int pos = Wrap80(dirA - Direction80(a.x, a.y, b.x, b.y)) + 5;
      if (pos < 0) pos += 80;
      // The file's sector wins over the computed one, so a position outside it moves to the nearer
      // end in number. With 17 computed, k = 2 gives 20 and place 0, while k = 0 gives 9 and place
      // 9.
      if (pos / 10 < k) pos = 10 * k;
      if (pos / 10 > k) pos = 10 * k + 9;
      // With plusOne the stored count is one less than the real one, as WriteRidgeCounts writes it
      // for ISO records.
      a.words[std::size_t(k)] = NeighbourWord(distance, plusOne ? c + 1 : c, Mod80(dirB - dirA), pos % 10);
    }
    a.neighbours[std::size_t(k)] = std::uint8_t(j - 1);
  }
  // Unusable triples are skipped rather than refused, so the result is true for any input.
  return true;
}

// BER length at `at`: one byte below 128, 81 and one byte, 82 and two bytes.
std::optional<std::size_t> BerLength(std::span<const std::uint8_t> in, std::size_t& at) {
  // Moves `at` past the length field. 82 01 2C gives 300; 80 and first bytes above 82 give
  // nothing. Whether that many bytes follow is left to the caller.
  if (at >= in.size()) return std::nullopt;
  const std::uint8_t first = in[at++];
  if (first < 0x80) return first;
  if (first == 0x81 && at + 1 <= in.size()) return in[at++];
  if (first == 0x82 && at + 2 <= in.size()) {
    const std::size_t v = ReadU16BE(&in[at]);
    at += 2;
    return v;
  }
  return std::nullopt;
}

// Extended data blocks of u16 type and u16 length; the length counts the
// 4-byte head (`headCounted`, the standard's form) or only the content (the
// form this engine wrote before). The content of the first block of the
// type, or nothing.
std::optional<std::span<const std::uint8_t>> FindExtBlock(std::span<const std::uint8_t> area, std::uint32_t type,
                                                          bool headCounted) {
  std::size_t at = 0;
  while (at + 4 <= area.size()) {
    const std::uint32_t t = ReadU16BE(&area[at]);
    const std::size_t length = ReadU16BE(&area[at + 2]);
    // A length below 4 would wrap round in the unsigned subtraction on the next line.
    if (headCounted && length < 4) return std::nullopt;
    const std::size_t content = headCounted ? length - 4 : length;
    // A block running past the area ends the search, as the start of the next one can't be known.
    if (at + 4 + content > area.size()) return std::nullopt;
    if (t == type) return area.subspan(at + 4, content);
    at += 4 + content;
  }
  return std::nullopt;
}

// The first core and up to two deltas, in the file's own units. `present` stays false when the
// block has no core or its cores don't fit.
struct AnsiCore {
  bool present = false;
  int x = 0, y = 0, angle = 0;
  // x and y of the first delta, then of the second; zero where the block has none.
  std::array<int, 4> deltas{};
};

// INCITS core and delta data: info byte (type bits, count), cores of x, y
// and an angle with type 01, then the same for deltas (three angles each).
AnsiCore ReadAnsiCore(std::span<const std::uint8_t> block) {
  AnsiCore core;
  std::size_t at = 0;
  if (block.empty()) return core;
  const int info = block[at++];
  // An info byte of 0x41 means type 01 and one core, so five bytes follow for it.
  const bool angles = (info >> 6) == 1;
  const std::size_t coreSize = angles ? 5 : 4;
  const int cores = info & 15;
  // All stated cores must fit before the first is read, since the deltas are found by stepping
  // over the whole group.
  if (cores == 0 || at + coreSize * std::size_t(cores) > block.size()) return core;
  core.present = true;
  // The top two bits are not part of the position.
  core.x = int(ReadU16BE(&block[at]) & 0x3FFF);
  core.y = int(ReadU16BE(&block[at + 2]) & 0x3FFF);
  core.angle = angles ? block[at + 4] : 0;
  at += coreSize * std::size_t(cores);
  if (at >= block.size()) return core;
  const int deltaInfo = block[at++];
  const std::size_t deltaSize = (deltaInfo >> 6) == 1 ? 7 : 4;
  // Deltas after the second are ignored, and one that is cut short ends the loop with the earlier
  // one kept.
  for (int d = 0; d < (deltaInfo & 15) && d < 2 && at + deltaSize <= block.size(); ++d, at += deltaSize) {
    core.deltas[std::size_t(2 * d)] = int(ReadU16BE(&block[at]) & 0x3FFF);
    core.deltas[std::size_t(2 * d + 1)] = int(ReadU16BE(&block[at + 2]) & 0x3FFF);
  }
  return core;
}

// The core, deltas and ridge counts of an ANSI record's extended data
// area, positions scaled by s; the ridge-count triples when the area has them.
std::optional<std::span<const std::uint8_t>> ReadAnsiExtendedData(std::span<const std::uint8_t> area, float s,
                                                                  MinutiaRecord& r) {
  std::optional<std::span<const std::uint8_t>> ridges;
  // INCITS block lengths count the 4-byte head.
  for (std::size_t at = 0; at + 4 <= area.size();) {
    const std::uint32_t type = ReadU16BE(&area[at]);
    const std::size_t blockLength = ReadU16BE(&area[at + 2]);
    // A length of 0 would keep the loop on the same block for ever. Stopping here keeps what
    // earlier blocks gave.
    if (blockLength < 4 || at + blockLength > area.size()) break;
    const auto content = area.subspan(at + 4, blockLength - 4);
    if (type == 2) {
      const AnsiCore core = ReadAnsiCore(content);
      if (core.present) {
        r.centreX = std::uint16_t(RoundUp(float(core.x) * s));
        r.centreY = std::uint16_t(RoundUp(float(core.y) * s));
        // The angle byte counts 2 degrees and 45 stands for offset 0. A byte of 90 gives 45 x 2 /
        // 4.5 = 20 steps, the inverse of what WriteAnsiExtendedData writes.
        r.offset = std::int16_t(Round(double(float(core.angle - 45) * 2.0f * (1.0f / 4.5f))));
        for (std::size_t d = 0; d < 4; ++d)
          r.deltas[d] = HeldByte(RoundUp(float(std::min(core.deltas[d], 255)) * s));
      }
    } else if (type == 1 && !content.empty() && content[0] == 2 && !ridges) {
      // Only the first block whose leading byte is 2 is taken, the form with eight triples per
      // minutia. That byte is dropped, and the triples wait until the minutiae have been read.
      ridges = content.subspan(1);
    }
    at += blockLength;
  }
  return ridges;
}

// The record's minutiae (as many as r holds, from byte 30 on), positions
// scaled by s, and their directions in steps of 4.5 degrees.
void ReadAnsiMinutiae(std::span<const std::uint8_t> in, float s, MinutiaRecord& r, std::vector<int>& directions) {
  // ReadAnsi has already checked that all stated minutiae lie within the record, so the reads need
  // no check here.
  for (std::size_t i = 0; i < r.minutiae.size(); ++i) {
    // Six bytes: type bits and x, y, angle, quality.
    const std::uint8_t* p = &in[30 + 6 * i];
    const std::uint32_t xw = ReadU16BE(p);
    RecordMinutia& m = r.minutiae[i];
    m.x = std::int16_t(RoundUp(float(xw & 0x3FFF) * s));
    m.y = std::int16_t(RoundUp(float(ReadU16BE(p + 2) & 0x3FFF) * s));
    m.kind = std::uint8_t(KindFromTopBits(xw));
    m.quality = p[5];
    // The file's angle runs the other way round and counts 2 degrees. A byte of 45 is 90 degrees
    // or 20 steps, giving 80 - 20 = 60; a byte of 0 gives 80, which Mod80 brings to 0.
    directions[i] = Mod80(80 - Round(double(float(p[4]) * 2.0f * (1.0f / 4.5f))));
  }
}

// Gives -2 for an overlong record and -1 for other faults. `info` is filled before the last
// checks, so after a failure it may have changed while `out` has not.
int ReadAnsi(std::span<const std::uint8_t> in, MinutiaRecord& out, StandardRecordInfo& info, bool extended) {
  if (in.size() < 30) return -1;
  const std::size_t length = ReadU16BE(&in[8]);
  if (length > kRecordBuffer) return -2;
  const bool versionOk = (std::memcmp(&in[4], " 20", 4) == 0 || std::memcmp(&in[4], "020", 4) == 0);
  // The four-byte comparisons include the closing zero of the text.
  if (std::memcmp(in.data(), "FMR", 4) != 0 || !versionOk || length < 30 || in[25] != 0) return -1;
  if (length > in.size()) return -1;
  const int xres = int(ReadU16BE(&in[20]));
  if (xres == 0) return -1;
  const std::size_t stated = in[29];
  // The stated count and the capped one are kept apart: minutiae over the cap are not read but
  // still take up room, so the extended data is found from `stated`.
  const std::size_t n = std::min<std::size_t>(stated, kMaxRecordMinutiae);
  if (30 + 6 * stated > length) return -1;
  // Resolution is in pixels per centimetre and the record works at 197, about 500 per inch. A file
  // at 394 gives 0.5. The horizontal value serves both axes.
  const float s = 197.0f / float(xres);
  info.width = int(ReadU16BE(&in[16]));
  info.height = int(ReadU16BE(&in[18]));
  info.fingerPosition = in[26];
  info.impressionType = in[27] & 15;

  MinutiaRecord r;
  r.neighbourFlag = 0;
  // The middle of the image stands in as centre until a core replaces it.
  r.centreX = std::uint16_t(RoundUp(float(info.width / 2) * s));
  r.centreY = std::uint16_t(RoundUp(float(info.height / 2) * s));
  std::optional<std::span<const std::uint8_t>> ridges;
  if (extended && 30 + 6 * stated + 2 <= length) {
    const std::size_t areaAt = 30 + 6 * stated + 2;
    // A stated area length that overruns the record is cut to what is there.
    const std::size_t areaLength = std::min<std::size_t>(ReadU16BE(&in[areaAt - 2]), length - areaAt);
    // Must come before SplitAll because it may replace the centre and offset. The span returned
    // points into `in`.
    ridges = ReadAnsiExtendedData(in.subspan(areaAt, areaLength), s, r);
  }
  r.minutiae.resize(n);
  std::vector<int> directions(n);
  ReadAnsiMinutiae(in, s, r, directions);
  SplitAll(r, directions);
  if (ridges) {
    if (!RidgeCountsToNeighbours(*ridges, r, false)) return -1;
  } else {
    RebuildNeighbours(r, false);
  }
  out = std::move(r);
  return 0;
}

std::size_t ScaledIso(std::uint32_t v, int xres) {
  // Near 197 the positions pass unchanged. The formula would turn 1000 at 197 into 999; at 394 it
  // turns 100 into 50.
  if (xres >= 195 && xres <= 199) return v;
  return std::size_t(Round(double(v) * 500.0 / (double(xres) * 2.54)));
}

// The mask drops the two type bits, so 0x8064 is read as position 100.
int ScaledIsoWord(std::uint32_t v, int xres) { return int(ScaledIso(v & 0x3FFF, xres)); }

// The minutiae of an ISO record (n of them from byte 28 on) and their
// directions in steps of 4.5 degrees.
void ReadIsoMinutiae(std::span<const std::uint8_t> in, std::size_t n, int xres, MinutiaRecord& r,
                     std::vector<int>& directions) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = &in[28 + 6 * i];
    const std::uint32_t xw = ReadU16BE(p);
    RecordMinutia& m = r.minutiae[i];
    m.x = std::int16_t(ScaledIsoWord(xw, xres));
    m.y = std::int16_t(ScaledIsoWord(ReadU16BE(p + 2), xres));
    m.kind = std::uint8_t(KindFromTopBits(xw));
    // Still the file's byte: ReadIsoRecord converts it once it knows which form of record this is.
    m.quality = p[5];
    // The angle byte has 256 steps to the circle, 1.40625 degrees apiece. 64 is 90 degrees and
    // gives 270 / 4.5 = 60. The result runs from 0 to 80, with 80 for a zero byte.
    directions[i] = Round((360.0 - p[4] * 1.40625) / 4.5);
  }
}

// The core and deltas of an ISO core-and-delta block b; false when the
// block is malformed. `core` tells whether a core was read.
bool ReadIsoCoreAndDeltas(std::span<const std::uint8_t> b, int xres, MinutiaRecord& r, bool& core) {
  // The block must not be empty; the caller sees to that.
  const int cores = b[0] & 15;
  std::size_t at = 1;
  // No core is not an error: `core` stays false and the caller takes the centre from the minutiae.
  // The deltas are then not read either.
  if (cores < 1) return true;
  if (at + 4 > b.size()) return false;
  const std::uint32_t xw = ReadU16BE(&b[at]);
  const int type = int(xw >> 14);
  if (type != 0 && type != 1) return false;
  const std::size_t coreSize = type == 1 ? 5 : 4;
  if (at + coreSize > b.size()) return false;
  r.centreX = std::uint16_t(ScaledIsoWord(xw, xres));
  r.centreY = std::uint16_t(ScaledIsoWord(ReadU16BE(&b[at + 2]), xres));
  // 3.2 angle units make one step and 20 steps stand for offset 0, so 64 gives 0 and 128 gives 20.
  // A core without an angle gets offset 0.
  r.offset = std::int16_t(type == 1 ? Round(b[at + 4] / 3.2 - 20) : 0);
  core = true;
  // Only the first core is used; the others are stepped over at the first one's size.
  at += coreSize * std::size_t(cores);
  if (at < b.size()) {
    const int deltas = b[at++] & 15;
    for (int d = 0; d < deltas && d < 2 && at + 4 <= b.size(); ++d) {
      const std::uint32_t dx = ReadU16BE(&b[at]);
      r.deltas[std::size_t(2 * d)] = std::uint8_t(ScaledIsoWord(dx, xres));
      r.deltas[std::size_t(2 * d + 1)] = std::uint8_t(ScaledIsoWord(ReadU16BE(&b[at + 2]), xres));
      // Unlike the cores, deltas are sized one by one from their own type bits, with one more byte
      // for type 01.
      at += (dx >> 14) == 1 ? 5 : 4;
    }
  }
  return true;
}

int ReadIsoRecord(std::span<const std::uint8_t> in, MinutiaRecord& out, StandardRecordInfo& info) {
  if (in.size() < 28) return 1;
  const std::size_t length = ReadU32BE(&in[8]);
  if (length < 28 || length > in.size()) return 1;
  const int xres = int(ReadU16BE(&in[18])), yres = int(ReadU16BE(&in[20]));
  // The resolutions may differ by a tenth, as only the horizontal one is used for scaling. With
  // 197 across, 178 down passes and 177 is refused.
  if (xres == 0 || std::abs(xres - yres) > 0.1 * xres) return 1;
  info.width = int(ReadU16BE(&in[14]));
  info.height = int(ReadU16BE(&in[16]));
  info.fingerPosition = in[24];
  info.impressionType = in[25] & 15;  // the high half is the view number
  const std::size_t stated = in[27];
  const std::size_t n = std::min<std::size_t>(stated, kMaxRecordMinutiae);
  if (28 + 6 * n > length) return 1;

  MinutiaRecord r;
  r.neighbourFlag = 1;
  r.minutiae.resize(n);
  std::vector<int> directions(n);
  ReadIsoMinutiae(in, n, xres, r, directions);
  std::span<const std::uint8_t> area;
  // The 28-byte header, the stated minutiae and the two-byte area length must fit; a shorter
  // record is read as having no extended data.
  if (length >= 6 * stated + 30) {
    const std::size_t areaAt = 28 + 6 * stated + 2;
    area = in.subspan(areaAt, std::min<std::size_t>(ReadU16BE(&in[areaAt - 2]), length - areaAt));
  }
  // Records this engine wrote before leave the head out of the block lengths
  // and hold its own quality bytes; standard records hold 1..100.
  const bool headCounted = area.empty() || finger7::BlockLengthsCountHead(area);
  if (headCounted)
    for (RecordMinutia& m : r.minutiae) m.quality = finger7::SetQualityFromISO(m.quality);
  // This block gives the kind's low bits, while bit 7 stays as the minutia's own type bits set it.
  // Its size must match the stated count, even where fewer minutiae are kept.
  if (const auto kinds = FindExtBlock(area, 0x0102, headCounted)) {
    if (kinds->size() != stated) return 1;
    for (std::size_t i = 0; i < n; ++i)
      r.minutiae[i].kind = std::uint8_t((*kinds)[i] | (r.minutiae[i].kind & 0x80));
  }
  bool core = false;
  if (const auto block = FindExtBlock(area, 0x0002, headCounted); block && !block->empty())
    if (!ReadIsoCoreAndDeltas(*block, xres, r, core)) return 1;
  // The centre has to be settled one way or the other before the split on the next line.
  if (!core) CentreFromMinutiae(r);
  SplitAll(r, directions);
  const auto ridges = FindExtBlock(area, 0x0001, headCounted);
  // Eight triples of three bytes per minutia and one leading byte: 5 minutiae need exactly 121. A
  // block of another size is passed over and the neighbours are rebuilt.
  if (ridges && ridges->size() == 24 * stated + 1 && (*ridges)[0] == 2) {
    if (!RidgeCountsToNeighbours(ridges->subspan(1), r, true)) return 1;
  } else {
    RebuildNeighbours(r, false);
  }
  out = std::move(r);
  return 0;
}

// A card data object: 7F 2E, outer length, 90, inner length, minutiae.
int ReadCardObject(std::span<const std::uint8_t> in, int minutiaSize, MinutiaRecord& out) {
  if (in.size() < 2 || in[0] != 0x7F || in[1] != 0x2E) return 1;
  std::size_t at = 2;
  const auto outer = BerLength(in, at);
  // The outer object must have room for at least the tag 90 and one length byte.
  if (!outer || *outer < 2 || at >= in.size() || in[at++] != 0x90) return 1;
  const auto inner = BerLength(in, at);
  if (!inner || *inner == 0 || at + *inner > in.size()) return 1;
  // Only whole minutiae count: 23 bytes of the five-byte form give 4.
  const std::size_t count = std::min<std::size_t>(*inner / std::size_t(minutiaSize), kMaxRecordMinutiae);
  const auto minutiae = in.subspan(at, *inner);
  out = minutiaSize == 5 ? CardToMinutiaRecord5(minutiae, count) : CardToMinutiaRecord3(minutiae, count);
  return 0;
}

// The shared last steps for formats that bring only minutiae. Their order matters: centre, then
// split about it, then neighbours from the split directions.
MinutiaRecord FinishCardRecord(MinutiaRecord r, const std::vector<int>& directions) {
  r.neighbourFlag = 1;
  CentreFromMinutiae(r);
  SplitAll(r, directions);
  RebuildNeighbours(r, false);
  return r;
}

}  // namespace

MinutiaRecord MinutiaeToRecord(std::span<const std::uint8_t> minutiae14, std::size_t count) {
  // The count is held to what the buffer really contains as well as to the record's limit.
  const std::size_t n =
      std::min({count, std::size_t(kMaxRecordMinutiae), minutiae14.size() / kUnpackedRecordSize});
  MinutiaRecord r;
  r.minutiae.resize(n);
  std::vector<int> directions(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = minutiae14.data() + i * kUnpackedRecordSize;
    RecordMinutia& m = r.minutiae[i];
    m.x = std::int16_t(ReadU32(p));
    m.y = std::int16_t(ReadU32(p + 4));
    // Zero means bifurcation here, the same reading as in WriteAnsiFromExtractor.
    m.kind = p[8] == 0 ? kBifurcation : kRidgeEnding;
    m.quality = p[10];
    // The byte counts 2 degrees and turns the same way as the record, so there is no subtraction
    // from 80: 45 gives 20.
    directions[i] = Round(p[11] * 2 / 4.5);
  }
  return FinishCardRecord(std::move(r), directions);
}

// Gives -4 when the payload or neighbour table is too short and -3 when the minutia section
// overruns or can't be unpacked.
int NativeToMinutiaRecord(std::span<const std::uint8_t> payload, bool ownNeighbours, MinutiaRecord& out) {
  if (payload.size() < kSectionsStart) return -4;
  const std::size_t payloadLength = ReadU32(payload.data());
  if (payloadLength < kSectionsStart || payloadLength > payload.size()) return -4;
  // Byte 39 counts from the first section, so a value of 10 puts the minutiae at offset 98.
  const std::size_t sectionAt = kSectionsStart + payload[39];
  const std::size_t sectionLength = ReadU16(&payload[40]);
  if (sectionAt + sectionLength > payloadLength) return -3;
  std::vector<std::uint8_t> minutiae(kUnpackCapacity * kUnpackedRecordSize);
  const int count = UnpackBitFields(minutiae, kUnpackCapacity, payload.subspan(sectionAt, sectionLength));
  if (count < 0) return -3;
  MinutiaRecord r = MinutiaeToRecord(minutiae, std::size_t(count));
  if (ownNeighbours) {
    const std::size_t n = r.minutiae.size();
    // The neighbour table lies behind the payload's stated length, so it is checked against the
    // whole buffer.
    if (payloadLength + kNeighbourTableEntry * n > payload.size()) return -4;
    const std::uint8_t* table = payload.data() + payloadLength;
    for (std::size_t i = 0; i < n; ++i) {
      RecordMinutia& m = r.minutiae[i];
      for (int s = 0; s < kSectors; ++s) {
        const std::uint8_t index = table[16 * i + 2 * std::size_t(s)];
        const bool named = index < n;  // 255 and indices past the record name none
        const int ridges = named ? table[16 * i + 2 * std::size_t(s) + 1] : 0;
        m.neighbours[std::size_t(s)] = named ? index : kNoNeighbour;
        std::uint32_t& w = m.words[std::size_t(s)];
        // Only bits 8 to 15, the ridge count, are replaced; the other three bytes stay as
        // RebuildNeighbours left them. A count of 3 is put in as 0x300.
        w = (w & 0xFFFF00FFu) | std::uint32_t(ridges) << 8;
      }
    }
  }
  out = std::move(r);
  return 0;
}

std::vector<std::uint8_t> PackTransportRecord(const MinutiaRecord& record) {
  return WriteRecordAs(record, kTransportLayout);
}

bool UnpackTransportRecord(std::span<const std::uint8_t> in, MinutiaRecord& out) {
  return ReadRecordAs(in, kTransportLayout, out);
}

int TransportToMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out) {
  const auto record = finger7::SkipFG54Envelope(in);
  // A span that still begins where the input does means no envelope was skipped, which is reported
  // apart from a bad record behind one.
  if (record.data() == in.data()) return -4;
  return UnpackTransportRecord(record, out) ? 0 : -3;
}

int AnsiToMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out, StandardRecordInfo& info) {
  return ReadAnsi(in, out, info, false);
}

int AnsiExtToMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out, StandardRecordInfo& info) {
  return ReadAnsi(in, out, info, true);
}

// Variant 1 is a full record, 2 and 3 are card objects with five- and three-byte minutiae. Card
// objects leave `info` as the caller passed it.
int ReadIsoStandard(std::span<const std::uint8_t> in, int variant, MinutiaRecord& out, StandardRecordInfo& info) {
  switch (variant) {
    case 1: return ReadIsoRecord(in, out, info);
    case 2: return ReadCardObject(in, 5, out);
    case 3: return ReadCardObject(in, 3, out);
    default: return 1;
  }
}

int ReadPrefixedStandard(std::span<const std::uint8_t> in, int variant, MinutiaRecord& out, StandardRecordInfo& info) {
  constexpr std::size_t kPrefix = 12;
  if (in.size() < kPrefix || in[0] != 1 || in[1] != 1) return 1;
  // For a full record only the first two prefix bytes are checked.
  if (variant == 1) return ReadIsoRecord(in.subspan(kPrefix), out, info);
  if (variant != 2 && variant != 3) return 1;
  const int type = in[3];
  // Two type values are accepted for each card form; WritePrefixedStandard writes the even ones, 4
  // and 6.
  const bool five = type == 3 || type == 4, three = type == 5 || type == 6;
  if ((variant == 2 && !five) || (variant == 3 && !three)) return 1;
  if (in[4] != 8 || in[5] != 0 || ReadU16BE(&in[6]) != 3 || ReadU16BE(&in[10]) != 0x0A50) return 1;
  return ReadCardObject(in.subspan(kPrefix), five ? 5 : 3, out);
}

MinutiaRecord CardToMinutiaRecord5(std::span<const std::uint8_t> minutiae, std::size_t count) {
  const std::size_t n = std::min({count, minutiae.size() / 5, std::size_t(kMaxRecordMinutiae)});
  // Card units are hundredths of a millimetre and 5.08 of them make one pixel, so 508 becomes 100.
  const float f = 1.0f / 5.08f;
  MinutiaRecord r;
  r.minutiae.resize(n);
  std::vector<int> directions(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = minutiae.data() + 5 * i;
    const std::uint32_t xw = ReadU16BE(p);
    RecordMinutia& m = r.minutiae[i];
    m.x = std::int16_t(std::lround(float(xw & 0x3FFF) * f));
    m.y = std::int16_t(std::lround(float(ReadU16BE(p + 2) & 0x3FFF) * f));
    m.kind = std::uint8_t(KindFromTopBits(xw));
    directions[i] = Round((360.0 - p[4] * 1.40625) / 4.5);
  }
  return FinishCardRecord(std::move(r), directions);
}

MinutiaRecord CardToMinutiaRecord3(std::span<const std::uint8_t> minutiae, std::size_t count) {
  const std::size_t n = std::min({count, minutiae.size() / 3, std::size_t(kMaxRecordMinutiae)});
  // Here the unit is a tenth of a millimetre: 100 becomes 197, and the largest byte, 255, becomes
  // 502.
  const float f = 1.0f / 0.508f;
  MinutiaRecord r;
  r.minutiae.resize(n);
  std::vector<int> directions(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = minutiae.data() + 3 * i;
    RecordMinutia& m = r.minutiae[i];
    m.x = std::int16_t(std::lround(float(p[0]) * f));
    m.y = std::int16_t(std::lround(float(p[1]) * f));
    m.kind = (p[2] >> 6) == 2 ? kBifurcation : kRidgeEnding;
    // The low six bits hold the angle in 64 steps of 5.625 degrees: 16 is 90 degrees and gives 80
    // - 20 = 60.
    directions[i] = Round(80 - (p[2] & 63) * 5.625 / 4.5);
  }
  return FinishCardRecord(std::move(r), directions);
}

int CompactToMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out) {
  if (in.size() < kRecordHeaderSize) return 1;
  const std::uint8_t* h = in.data();
  // Read as signed so that a count with its top bit set is refused as negative.
  const int count = std::int16_t(ReadU16(h + 18));
  if (count < 0 || count > kMaxRecordMinutiae || in.size() < kRecordHeaderSize + kCompactMinutia * std::size_t(count))
    return 1;
  // Positions go from a grid of 340 to one of 500: 68 becomes 100.
  const float f = 500.0f / 340.0f;
  const auto scale = [f](std::uint32_t v) { return int(float(v) * f + 0.5f); };
  MinutiaRecord r;
  r.centreX = std::uint16_t(scale(ReadU16(h)));
  r.centreY = std::uint16_t(scale(ReadU16(h + 2)));
  r.offset = std::int16_t(ReadU16(h + 4));
  std::copy(h + 6, h + 9, r.carried6.begin());
  r.neighbourFlag = h[9];
  // Scaling can leave the byte range: 200 becomes 294 and is held at 255.
  for (std::size_t d = 0; d < 4; ++d) r.deltas[d] = HeldByte(scale(h[10 + d]));
  std::copy(h + 14, h + 18, r.carried14.begin());
  r.minutiae.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = h + kRecordHeaderSize + kCompactMinutia * std::size_t(i);
    RecordMinutia& m = r.minutiae[std::size_t(i)];
    m.x = std::int16_t(scale(p[0]));
    m.y = std::int16_t(scale(p[1]));
    // Angle and direction are stored already split, so SplitAll is not called and the header's
    // centre and offset must be the ones they were split with.
    m.angle = p[2];
    m.direction = std::int8_t(p[3]);
    m.kind = p[4];
    m.radius = p[5];
  }
  RebuildNeighbours(r, false);
  out = std::move(r);
  return 0;
}

}  // namespace finger6
