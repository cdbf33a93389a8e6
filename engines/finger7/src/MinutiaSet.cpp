/*
 * Builds, reads and writes sets of minutiae described around a common centre, with links from each
 * to its neighbours. A direction is a code of 80 steps per turn; an entry stores the direction
 * from the centre to itself and its own direction relative to that, and the absolute direction is
 * recovered from the two. Input from templates, feature lists and records first yields positions,
 * then a centre, then placed entries. The sector search, the octant search or supplied ridge
 * counts fill the neighbour slots last, as they all read absolute directions. Each slot pairs a
 * packed word with an index into the entries, so reordering or removing entries invalidates the
 * links.
 */
#include "finger7/MinutiaSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <smmintrin.h>

#include "finger7/BitStream.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/RoundedRoots.h"

namespace finger7 {

namespace {

constexpr double kType13Scale = 1.4705882;
// Ridge count given to neighbours that were found by distance alone. It must not be 0, because the
// record writers take a zero count for an empty slot.
constexpr std::uint8_t kImportedRidgeCount = 15;

// The remainder of a negative number is negative in C++, so 80 is added before the second one: -3
// gives 77.
int Mod80(int v) { return ((v % 80) + 80) % 80; }

int RoundedDistance(const SetEntry& a, const SetEntry& b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  return int(std::sqrt(dx * dx + dy * dy) + 0.5);
}

// Packs distance, ridge count, direction difference and position, lowest byte first. Distance 300,
// count 15, difference -10 and position 3 give 0x03460FFF: the distance stops at 255 and -10
// becomes 70.
std::uint32_t NeighbourWord(int distance, int ridgeByte, int directionDelta, int position) {
  return std::uint32_t(std::min(distance, 255)) | std::uint32_t(ridgeByte & 0xFF) << 8 |
         std::uint32_t(Mod80(directionDelta)) << 16 | std::uint32_t(position & 0xFF) << 24;
}

// Direction-code fraction g of a step, shared by both direction codes.
int OctantStep(int ax, int ay) {
  // Gives 0 to 20 over a quarter turn, with 10 on the diagonal, rounding ten times the smaller
  // side over the larger. For 40 and 30 that is 8, and for 30 and 40 it is 12. Both zero would
  // divide by zero, so callers handle equal points first.
  return ax < ay ? 20 - (10 * ax + ay / 2) / ay : (10 * ay + ax / 2) / ax;
}

bool InBox(const SetEntry& e, const Box& box) {
  return e.x >= box.xMin && e.x <= box.xMax && e.y >= box.yMin && e.y <= box.yMax;
}

// DirectionCode, inline for the neighbour search's inner loop.
inline int StepDirectionCode(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  // The difference wraps to 16 bits. Measure does not wrap, which is why it may run just for sets
  // whose spans fit.
  const int dx = std::int16_t(x2 - x1), dy = std::int16_t(y2 - y1);
  const int ax = std::abs(dx), ay = std::abs(dy);
  // 81 lies outside the codes of real directions, 0 to 80, and marks two equal points.
  if (ax == 0 && ay == 0) return 81;
  const int g = OctantStep(ax, ay);
  // Each quadrant mirrors or shifts the same step: dx -30 and dy 40 have g = 12 and give 40 - 12 =
  // 28.
  if (dx < 0) return dy < 0 ? 40 + g : 40 - g;
  return dy < 0 ? 80 - g : g;
}

// Mod80(DirectionDifference(direction - code) + 2): the difference is taken
// mod 80 but for code 81 seen from direction 0, which is out of its range
// and counts as 0.
int SectorCode(int direction, int code) {
  if (code == 81 && direction == 0) return 2;
  // Adding 2 centres sector 0 on the entry's own direction, so codes within two steps of it land
  // in 0..4. The sum stays between -78 and 81, and one correction by 80 is enough.
  const int t = direction + 2 - code;
  return t < 0 ? t + 80 : t >= 80 ? t - 80 : t;
}

// The entries' coordinates in columns padded to whole groups of four, and
// per candidate of one entry its rounded distance, sector code (0..79) and
// sector (code / 5).
struct SectorColumns {
  std::vector<std::int32_t> x, y, roots, codes, sectors;
  std::vector<std::int32_t> directions;  // each entry's absolute direction
  // Whether every coordinate difference fits in 16 bits unwrapped, so that
  // squares fit in 31 bits and the four-wide codes hold.
  bool narrow = true;

  explicit SectorColumns(const MinutiaSet& set) {
    const std::vector<SetEntry>& entries = set.entries;
    // Measure loads and stores whole groups of four, so five entries need columns of eight. The
    // padding lanes are computed but never read by HoldNearest.
    const std::size_t n = entries.size(), padded = (n + 3) / 4 * 4;
    x.assign(padded, 0), y.assign(padded, 0), roots.assign(padded, 0), codes.assign(padded, 0);
    sectors.assign(padded, 0), directions.resize(n);
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (std::size_t j = 0; j < n; ++j) {
      directions[j] = AbsoluteDirection(entries[j], set.centreDirection);
      x[j] = entries[j].x, y[j] = entries[j].y;
      // The first entry seeds the limits, so the initial zeros do not widen the span.
      minX = j ? std::min(minX, x[j]) : x[j], maxX = j ? std::max(maxX, x[j]) : x[j];
      minY = j ? std::min(minY, y[j]) : y[j], maxY = j ? std::max(maxY, y[j]) : y[j];
    }
    // With both spans at most 32767, each square is below 2^30 and their sum fits a signed 32-bit
    // lane.
    narrow = maxX - minX <= 32767 && maxY - minY <= 32767;
  }

  // Rounded distances and sector codes of every candidate as seen from
  // (ax, ay) with the direction: RoundedRoot, StepDirectionCode and
  // SectorCode four at a time. The octant's quotient is taken in floats:
  // numerator and divisor lie below 2^24, and the exact quotient at least
  // 2^-15 below the next integer, so the truncation is the integer
  // division's. REQUIRES: narrow.
  void Measure(int ax, int ay, int direction) {
    const __m128i cx = _mm_set1_epi32(ax), cy = _mm_set1_epi32(ay), zero = _mm_setzero_si128();
    const __m128i ten = _mm_set1_epi32(10), twenty = _mm_set1_epi32(20), forty = _mm_set1_epi32(40);
    const __m128i eighty = _mm_set1_epi32(80), last = _mm_set1_epi32(79), fifth = _mm_set1_epi32(205);
    // Equal points have no direction to compute, so their sector code is prepared once and blended
    // in at the end.
    const __m128i turn = _mm_set1_epi32(direction + 2), sameCode = _mm_set1_epi32(SectorCode(direction, 81));
    for (std::size_t j = 0; j < x.size(); j += 4) {
      const __m128i dx = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&x[j])), cx);
      const __m128i dy = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&y[j])), cy);
      const __m128i squares = _mm_add_epi32(_mm_mullo_epi32(dx, dx), _mm_mullo_epi32(dy, dy));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&roots[j]), RoundedRoots(squares));
      const __m128i ax4 = _mm_abs_epi32(dx), ay4 = _mm_abs_epi32(dy);
      const __m128i small = _mm_min_epi32(ax4, ay4), large = _mm_max_epi32(ax4, ay4);
      // The same rounded ratio as in OctantStep; taking smaller over larger lets one division
      // serve both of its branches.
      const __m128i numerator = _mm_add_epi32(_mm_mullo_epi32(small, ten), _mm_srli_epi32(large, 1));
      // 0 / 0 for equal points: that lane is replaced below.
      const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerator), _mm_cvtepi32_ps(large)));
      const __m128i steep = _mm_cmpgt_epi32(ay4, ax4);
      const __m128i g = _mm_blendv_epi8(q, _mm_sub_epi32(twenty, q), steep);
      const __m128i left = _mm_cmpgt_epi32(zero, dx), up = _mm_cmpgt_epi32(zero, dy);
      // 40 + g, 40 - g, 80 - g or g by the signs of dx and dy.
      const __m128i base = _mm_blendv_epi8(_mm_and_si128(up, eighty), forty, left);
      const __m128i signedG = _mm_blendv_epi8(g, _mm_sub_epi32(zero, g), _mm_xor_si128(left, up));
      __m128i code = _mm_add_epi32(base, signedG);
      __m128i t = _mm_sub_epi32(turn, code);
      // One step in each direction does the wrap, as in SectorCode.
      t = _mm_add_epi32(t, _mm_and_si128(_mm_cmpgt_epi32(zero, t), eighty));
      t = _mm_sub_epi32(t, _mm_and_si128(_mm_cmpgt_epi32(t, last), eighty));
      const __m128i equal = _mm_cmpeq_epi32(_mm_or_si128(ax4, ay4), zero);
      code = _mm_blendv_epi8(t, sameCode, equal);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&codes[j]), code);
      // code / 5 as (205 code) >> 10, exact below 1024.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&sectors[j]), _mm_srli_epi32(_mm_mullo_epi32(code, fifth), 10));
    }
  }
  // The same one at a time, roots of 64-bit squares, for any coordinates.
  void MeasureWide(const std::vector<SetEntry>& entries, const SetEntry& a, int direction) {
    for (std::size_t j = 0; j < entries.size(); ++j) {
      const SetEntry& b = entries[j];
      const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
      roots[j] = RoundedRoot(dx * dx + dy * dy);
      codes[j] = SectorCode(direction, StepDirectionCode(a.x, a.y, b.x, b.y));
      sectors[j] = codes[j] / 5;
    }
  }
};

// The holders of entry i's sectors from its candidates' rounded distances
// and sectors: per sector the least key (distance, index). Entry i itself
// goes to sector 16, which holds nothing.
void HoldNearest(SectorColumns& columns, std::size_t i, int direction, MinutiaSet& set) {
  constexpr std::size_t kSectors = kNeighbourSlots + 1;
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  const auto& entries = set.entries;
  SetEntry& a = set.entries[i];
  const std::size_t n = entries.size();
  // Measure has put the entry itself into an ordinary sector at distance 0, where it would win.
  // Moving it to the extra slot keeps it out of the result without a test in the loop.
  columns.sectors[i] = kNeighbourSlots;
  const std::int32_t* roots = columns.roots.data();
  const std::int32_t* sectors = columns.sectors.data();
  // Distance in the upper half and index in the lower make one comparison settle both: at equal
  // distance 12, entry 3 beats entry 7.
  auto key = [&](std::size_t j) { return std::uint64_t(std::uint32_t(roots[j])) << 32 | j; };
  // Even and odd candidates apart, so that one sector's running minimum does
  // not wait on itself.
  std::array<std::uint64_t, kSectors> even, odd;
  even.fill(kNone), odd.fill(kNone);
  std::size_t j = 0;
  for (; j + 1 < n; j += 2) {
    std::uint64_t& e = even[std::size_t(sectors[j])];
    e = std::min(e, key(j));
    std::uint64_t& o = odd[std::size_t(sectors[j + 1])];
    o = std::min(o, key(j + 1));
  }
  // Takes the last candidate when the number of entries is odd.
  if (j < n) {
    std::uint64_t& e = even[std::size_t(sectors[j])];
    e = std::min(e, key(j));
  }
  for (std::size_t s = 0; s < std::size_t(kNeighbourSlots); ++s) {
    const std::uint64_t least = std::min(even[s], odd[s]);
    // An empty sector keeps the word 0 and index -1 that BuildSectors stored beforehand.
    if (least == kNone) continue;
    const std::size_t k = std::size_t(least & 0xFFFFFFFFu);
    a.indices[s] = std::int16_t(k);
    // NeighbourWord with both directions in 0..79 and the code in sector s.
    const int turn = columns.directions[k] - direction;
    a.words[s] = std::uint32_t(std::min(int(least >> 32), 255)) | std::uint32_t(kImportedRidgeCount) << 8 |
                 std::uint32_t(turn < 0 ? turn + 80 : turn) << 16 | std::uint32_t(columns.codes[k] - 5 * int(s)) << 24;
  }
}

// Each entry's nearest neighbour in each of the 16 sectors around its
// direction: the least rounded distance, the earlier entry on a tie.
// Entries outside the box look for none but are seen by the others.
void BuildSectors(MinutiaSet& set, const Box* box) {
  auto& entries = set.entries;
  const std::size_t n = entries.size();
  // Coordinates and directions are copied once. That holds for the whole loop because the search
  // changes only words and indices.
  SectorColumns columns(set);
  for (std::size_t i = 0; i < n; ++i) {
    SetEntry& a = entries[i];
    // Clearing comes before the box test, so that entries outside the box end up with empty slots
    // and not with old links.
    a.words.fill(0);
    a.indices.fill(-1);
    if (box && !InBox(a, *box)) continue;
    const int direction = columns.directions[i];
    // The fast form requires narrow spans; the other gives the same columns for widely spread
    // coordinates.
    if (columns.narrow) columns.Measure(a.x, a.y, direction);
    else columns.MeasureWide(entries, a, direction);
    HoldNearest(columns, i, direction, set);
  }
}

SetEntry EntryFromList(const std::uint8_t* r) {
  SetEntry e;
  e.x = std::int16_t(ReadU16(r));
  e.y = std::int16_t(ReadU16(r + 4));
  // A nonzero byte 8 means ridge ending, zero means bifurcation.
  e.type = r[8] ? kRidgeEndingType : kBifurcationType;
  e.quality = r[10];
  return e;
}

// The set of the list; without `link` every neighbour slot stays empty.
MinutiaSet ListToSet(std::span<const std::uint8_t> list, std::size_t count, const Box* box, bool link = true) {
  // Cut to the whole records present in the list and to the size limit of a set, so the caller's
  // count may be too large.
  count = std::min({count, list.size() / kFeatureRecordSize, std::size_t(kMaxSetMinutiae)});
  MinutiaSet set;
  std::vector<int> codes;
  set.entries.reserve(count);
  codes.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* r = list.data() + kFeatureRecordSize * k;
    set.entries.push_back(EntryFromList(r));
    // round(2 b11 / 4.5); never a half, as 8 b11 is even.
    codes.push_back((8 * r[11] + 9) / 18);
  }
  const auto [cx, cy] = EstimateCentre(set.entries);
  set.centreX = cx;
  set.centreY = cy;
  // A second pass, because the centre depends on the positions of all entries.
  for (std::size_t k = 0; k < count; ++k) PlaceRelativeToCentre(set.entries[k], cx, cy, 0, codes[k]);
  if (link) {
    BuildSectors(set, box);
  } else {
    for (SetEntry& e : set.entries) e.indices.fill(-1);
  }
  return set;
}

void FillRidgeCounts(std::span<const std::uint8_t> triples, MinutiaSet& set, bool plusOne) {
  // An incomplete triple at the end is dropped.
  const std::size_t n = triples.size() / 3;
  const int count = int(set.entries.size());
  for (std::size_t t = 0; t < n; ++t) {
    const int first = triples[3 * t], second = triples[3 * t + 1], ridges = triples[3 * t + 2];
    // Numbers in a triple start at 1, and 0 marks an empty slot. Skipped triples still advance t,
    // which keeps the later ones in their slots.
    if (first == 0 || second == 0 || first > count || second > count) continue;
    const std::size_t k = t % 8;
    SetEntry& a = set.entries[std::size_t(first - 1)];
    const SetEntry& b = set.entries[std::size_t(second - 1)];
    a.indices[k] = std::int16_t(second - 1);
    // Two entries at one position have no direction between them. The index is kept but the word
    // is 0.
    if (a.x == b.x && a.y == b.y) {
      a.words[k] = 0;
      continue;
    }
    const int na = AbsoluteDirection(a, set.centreDirection);
    // The slot comes from the record, yet the position within it is computed here. If geometry
    // puts the neighbour in another octant, it is moved to the nearer end of the slot's numbers:
    // in slot 2, 37 becomes 29 and 14 becomes 20, stored as 9 and 0.
    int o = Mod80(DirectionDifference(na - DirectionCode(a.x, a.y, b.x, b.y)) + 5);
    const int lo = 10 * int(k);
    if (o / 10 > int(k)) o = lo + 9;
    if (o / 10 < int(k)) o = lo;
    // `plusOne` restores the one that the ISO writer takes off each count, so a stored 0 still
    // yields a filled slot.
    a.words[k] = NeighbourWord(RoundedDistance(a, b), plusOne ? ridges + 1 : ridges,
                               AbsoluteDirection(b, set.centreDirection) - na, o % 10);
  }
}

// Twelve bytes of fields, then the neighbour words from byte 12 and the indices from byte 76.
// ReadSetEntry mirrors these offsets, and the two have to change together.
void WriteEntry(const SetEntry& e, std::uint8_t* p) {
  WriteU16(p, std::uint16_t(e.x));
  WriteU16(p + 2, std::uint16_t(e.y));
  p[4] = e.radial;
  p[5] = std::uint8_t(e.relative);
  p[6] = e.type;
  p[7] = e.carried7;
  WriteU16(p + 8, e.halfDistance);
  p[10] = e.quality;
  p[11] = e.zero11;
  for (std::size_t s = 0; s < kNeighbourSlots; ++s) {
    WriteU32(p + 12 + 4 * s, e.words[s]);
    WriteU16(p + 76 + 2 * s, std::uint16_t(e.indices[s]));
  }
}

}  // namespace

SetEntry ReadSetEntry(const std::uint8_t* p) {
  SetEntry e;
  e.x = ReadI16(p);
  e.y = ReadI16(p + 2);
  e.radial = p[4];
  e.relative = std::int8_t(p[5]);
  e.type = p[6];
  e.carried7 = p[7];
  e.halfDistance = ReadU16(p + 8);
  e.quality = p[10];
  e.zero11 = p[11];
  for (std::size_t s = 0; s < kNeighbourSlots; ++s) {
    e.words[s] = ReadU32(p + 12 + 4 * s);
    e.indices[s] = ReadI16(p + 76 + 2 * s);
  }
  return e;
}

namespace {

// Header bytes 6..17 as one run, in the record's order.
void CopyCarriedHeader(const MinutiaSet& set, std::uint8_t* p12) {
  // These fields are single bytes, which lets the FG5 form with its big-endian numbers share the
  // same run.
  std::copy(set.carried6.begin(), set.carried6.end(), p12);
  p12[3] = set.one9;
  std::copy(set.deltas.begin(), set.deltas.end(), p12 + 4);
  std::copy(set.carried14.begin(), set.carried14.end(), p12 + 8);
}

void ReadCarriedHeader(const std::uint8_t* p12, MinutiaSet& set) {
  std::copy_n(p12, 3, set.carried6.begin());
  set.one9 = p12[3];
  std::copy_n(p12 + 4, 4, set.deltas.begin());
  std::copy_n(p12 + 8, 4, set.carried14.begin());
}

// Rounds to the nearest whole position: 100 becomes 147.
std::int32_t ScaleType13(int v) { return std::int32_t(std::lround(v * kType13Scale)); }

}  // namespace

std::vector<std::uint8_t> WriteMinutiaSet(const MinutiaSet& set) {
  std::vector<std::uint8_t> out(kSetHeaderSize + kSetEntrySize * set.entries.size());
  WriteU16(out.data(), std::uint16_t(set.centreX));
  WriteU16(out.data() + 2, std::uint16_t(set.centreY));
  WriteU16(out.data() + 4, std::uint16_t(set.centreDirection));
  CopyCarriedHeader(set, out.data() + 6);
  WriteU16(out.data() + 18, std::uint16_t(set.entries.size()));
  for (std::size_t k = 0; k < set.entries.size(); ++k)
    WriteEntry(set.entries[k], out.data() + kSetHeaderSize + kSetEntrySize * k);
  return out;
}

int ReadMinutiaSet(std::span<const std::uint8_t> in, MinutiaSet& out) {
  if (in.size() < kSetHeaderSize) return -1;
  // The count is signed, so a negative one has to be refused before it is used as a size.
  const int count = ReadI16(in.data() + 18);
  if (count < 0 || count > kMaxSetMinutiae) return -1;
  // Extra bytes after the last entry are accepted. All checks precede the reset, so a failed call
  // leaves `out` as it was.
  if (in.size() < kSetHeaderSize + kSetEntrySize * std::size_t(count)) return -1;
  out = MinutiaSet{};
  out.centreX = ReadI16(in.data());
  out.centreY = ReadI16(in.data() + 2);
  out.centreDirection = ReadI16(in.data() + 4);
  ReadCarriedHeader(in.data() + 6, out);
  for (int k = 0; k < count; ++k)
    out.entries.push_back(ReadSetEntry(in.data() + kSetHeaderSize + kSetEntrySize * std::size_t(k)));
  return 0;
}

// Gives the shorter turn, from -39 to 40: 50 becomes -30 and -40 becomes 40. Anything beyond a
// full turn counts as 0, which covers code 81 of equal points subtracted from direction 0.
int DirectionDifference(int d) {
  if (d < -80 || d > 80) return 0;
  if (d > 40) return d - 80;
  if (d < -39) return d + 80;
  return d;
}

int DirectionCode(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  return StepDirectionCode(x1, y1, x2, y2);
}

int RadialDirectionCode(std::int16_t x, std::int16_t y, std::int16_t cx, std::int16_t cy) {
  // The arguments change places, because the direction runs from the centre to the point.
  return DirectionCode(cx, cy, x, y);
}

// Each point holds x in its low and y in its high 16 bits. The codes match DirectionCode but run
// from -39 to 40; the special case for g == 0 avoids -40, which would be a second name for 40.
// Equal points still give 81.
int SignedDirectionCode(std::uint32_t p1, std::uint32_t p2) {
  const int dx = std::int16_t(std::uint16_t(p2) - std::uint16_t(p1));
  const int dy = std::int16_t(std::uint16_t(p2 >> 16) - std::uint16_t(p1 >> 16));
  const int ax = std::abs(dx), ay = std::abs(dy);
  if (ax == 0 && ay == 0) return 81;
  const int g = OctantStep(ax, ay);
  if (dx < 0) return dy >= 0 ? 40 - g : (g == 0 ? 40 : g - 40);
  return dy < 0 ? -g : g;
}

int AbsoluteDirection(const SetEntry& e, int centreDirection) {
  // The stored radial code already includes the centre's direction, so it is taken off again here.
  return Mod80(int(e.radial) + e.relative - centreDirection);
}

// Averages the positions after leaving out a margin of a twentieth of the span on each side, so
// stray points at the rim count less. With x from 100 to 300 the margin is 10 and 110..290 is
// kept. If there are no entries, or none inside the margins, a fixed point is returned.
std::pair<std::int16_t, std::int16_t> EstimateCentre(std::span<const SetEntry> entries) {
  if (entries.empty()) return {255, 254};
  int minX = entries[0].x, maxX = minX, minY = entries[0].y, maxY = minY;
  for (const SetEntry& e : entries) {
    minX = std::min<int>(minX, e.x), maxX = std::max<int>(maxX, e.x);
    minY = std::min<int>(minY, e.y), maxY = std::max<int>(maxY, e.y);
  }
  const int hx = (maxX - minX + 10) / 20, hy = (maxY - minY + 10) / 20;
  std::int64_t sumX = 0, sumY = 0, n = 0;
  for (const SetEntry& e : entries) {
    if (e.x < minX + hx || e.x > maxX - hx || e.y < minY + hy || e.y > maxY - hy) continue;
    sumX += e.x, sumY += e.y, ++n;
  }
  if (n == 0) return {255, 254};
  return {std::int16_t((sumX + n / 2) / n), std::int16_t((sumY + n / 2) / n)};
}

void PlaceRelativeToCentre(SetEntry& e, int cx, int cy, int centreDirection, int direction) {
  const int g = RadialDirectionCode(e.x, e.y, std::int16_t(cx), std::int16_t(cy));
  const int h = direction - g;
  // Brought into -39..40, so radial plus relative minus the centre's direction gives `direction`
  // back modulo 80. This holds at the centre itself too: with g = 81, direction 10 becomes 1 and
  // 9.
  e.relative = std::int8_t(h > 40 ? h - 80 : h < -39 ? h + 80 : h);
  e.radial = std::uint8_t(Mod80(centreDirection + g));
  const double dx = double(e.x) - cx, dy = double(e.y) - cy;
  // The distance is rounded first and then halved without its remainder, so 25 is stored as 12.
  e.halfDistance = std::uint16_t(int(std::sqrt(dx * dx + dy * dy) + 0.5) / 2);
}

void PlaceRelativeToCentre2(SetEntry& e, int cx, int cy, int centreDirection, int angle2) {
  const int h = int(std::lround(2.0 * angle2 / 4.5));
  // The angle counts units of two degrees and runs opposite to the set's directions: 135 is 60
  // steps and becomes direction 20, undoing ANSIAngle.
  const int direction = h > 208 ? (255 - h) % 80 + 1 : 80 - h;
  PlaceRelativeToCentre(e, cx, cy, centreDirection, Mod80(direction));
}

void BuildSectorNeighbours(MinutiaSet& set) { BuildSectors(set, nullptr); }
void BuildSectorNeighboursInBox(MinutiaSet& set, const Box& box) { BuildSectors(set, &box); }

void BuildOctantNeighbours(MinutiaSet& set) {
  struct Candidate {
    int j, distance, o;
  };
  auto& entries = set.entries;
  for (SetEntry& e : entries) {
    // Only the first eight slots belong to the octants. The empty index is 255 here, not the -1
    // used by the sector search.
    std::fill_n(e.words.begin(), 8, 0u);
    std::fill_n(e.indices.begin(), 8, std::int16_t(255));
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SetEntry& a = entries[i];
    const int ni = AbsoluteDirection(a, set.centreDirection);
    std::array<std::vector<Candidate>, 8> kept;
    for (std::size_t j = 0; j < entries.size(); ++j) {
      if (j == i) continue;
      const SetEntry& b = entries[j];
      // Adding 5 centres octant 0 on the entry's own direction; o / 10 is the octant and o % 10
      // the position in it.
      const int o = Mod80(DirectionDifference(ni - DirectionCode(a.x, a.y, b.x, b.y)) + 5);
      const Candidate c{int(j), RoundedDistance(a, b), o};
      auto& list = kept[std::size_t(o / 10)];
      // Inserted after entries of equal distance, which leaves earlier indices in front. Dropping
      // the last of six keeps the five nearest per octant.
      const auto at = std::find_if(list.begin(), list.end(), [&](const Candidate& k) { return k.distance > c.distance; });
      list.insert(at, c);
      if (list.size() > 5) list.pop_back();
    }
    for (int round = 0; round < 16; ++round) {
      const Candidate* best = nullptr;
      for (const auto& list : kept) {
        for (const Candidate& c : list) {
          // Being more than 2 closer wins outright. Within 2, a candidate of the same octant wins
          // if its o is larger: distance 31 with o = 14 replaces distance 30 with o = 12.
          if (!best || c.distance < best->distance - 2 ||
              (c.o / 10 == best->o / 10 && std::abs(c.distance - best->distance) <= 2 &&
               DirectionDifference(best->o - c.o) < 0))
            best = &c;
        }
      }
      if (!best) break;
      const std::size_t slot = std::size_t(best->o / 10);
      const SetEntry& b = entries[std::size_t(best->j)];
      a.words[slot] = NeighbourWord(best->distance, kImportedRidgeCount,
                                    AbsoluteDirection(b, set.centreDirection) - ni, best->o % 10);
      a.indices[slot] = std::int16_t(best->j);
      // Has to follow the writes above, since `best` points into this list. Emptying it closes the
      // octant, so at most eight rounds fill a slot before the search runs dry.
      kept[slot].clear();
    }
  }
}

int ApplyISORidgeCounts(std::span<const std::uint8_t> triples, MinutiaSet& set) {
  FillRidgeCounts(triples, set, true);
  return 0;
}

int ApplyANSIRidgeCounts(std::span<const std::uint8_t> data, MinutiaSet& set) {
  // Just the first block of the area is considered. If it is not a ridge count block, neighbours
  // are built from geometry, and that counts as success.
  if (data.size() < 4 || ReadU16BE(data.data()) != 1) {
    BuildSectorNeighbours(set);
    return 0;
  }
  const std::size_t length = std::min<std::size_t>(ReadU16BE(data.data() + 2), data.size());
  if (length < 5 || data[4] != 2) return -1;
  // The length includes the four bytes of the head, and one more names the kind of count, so the
  // triples start at 5.
  FillRidgeCounts(data.subspan(5, length - 5), set, false);
  return 0;
}

MinutiaSet MinutiaListToSet(std::span<const std::uint8_t> list, std::size_t count) {
  return ListToSet(list, count, nullptr);
}

MinutiaSet MinutiaListToSetInBox(std::span<const std::uint8_t> list, std::size_t count, const Box& box) {
  return ListToSet(list, count, &box);
}

namespace {

// Room for the records of a bit-packed section: as many as its fields'
// widths let it hold (the unpacking reads a record only while the section
// has a byte left), at most a set's; none when the widths are all zero,
// which the unpacking refuses with any room.
std::size_t RecordRoom(std::span<const std::uint8_t> section) {
  if (section.size() < 4) return kMaxSetMinutiae;
  const std::uint32_t widths = ReadU32(section.data());
  int bits = 0;
  // The first word packs field widths into nibbles, and nibble 6 is left out of the sum. A
  // 200-byte section with 40 bits per record gives room for 1600 / 40 + 1 = 41.
  for (int field : {0, 1, 2, 3, 4, 5, 7}) bits += int(widths >> (4 * field) & 15u);
  if (bits == 0) return 0;
  return std::min<std::size_t>(kMaxSetMinutiae, 8 * section.size() / std::size_t(bits) + 1);
}

int TemplateToSet(std::span<const std::uint8_t> envelope, const Box& box, bool link, MinutiaSet& out,
                  std::vector<std::uint8_t>* directions) {
  const std::uint8_t* payload = FindFG6Payload(envelope);
  if (!payload) return -5;
  const std::uint32_t length = ReadU32(payload);
  // The minimum covers the template header and the 67 fixed bytes of the part behind it, so the
  // fields at 18 and 19 can be read.
  if (length < 21 + 67 || length > kMaxTemplateLength || length > envelope.size() - kEnvelopeSize) return -5;
  const std::uint8_t* part = payload + kTemplateHeaderSize;
  const std::size_t partLength = length - kTemplateHeaderSize;
  const std::size_t start = 67 + std::size_t(part[18]);
  const std::size_t sectionLength = ReadU16(part + 19);
  // `start` is tested first, or the unsigned subtraction would wrap and let a wrong section length
  // through.
  if (start > partLength || sectionLength > partLength - start) return -5;
  const std::span<const std::uint8_t> section(part + start, sectionLength);
  std::vector<FeatureRecord> records(RecordRoom(section));
  const int count = UnpackBitFields(records, section);
  if (count < 0) return -5;
  std::vector<std::uint8_t> list(kFeatureRecordSize * std::size_t(count));
  for (int k = 0; k < count; ++k) WriteFeatureRecord(records[std::size_t(k)], list.data() + kFeatureRecordSize * k);
  out = ListToSet(list, std::size_t(count), &box, link);
  if (directions) {
    directions->clear();
    // Runs over the entries of the set, which may be fewer than the unpacked records, so that each
    // direction belongs to the entry with the same index.
    for (std::size_t k = 0; k < out.entries.size(); ++k) directions->push_back(records[k].b[3]);
  }
  return 0;
}

}  // namespace

int TemplateToMinutiaSetInBox(std::span<const std::uint8_t> envelope, const Box& box, MinutiaSet& out,
                              std::vector<std::uint8_t>* directions) {
  return TemplateToSet(envelope, box, true, out, directions);
}

int TemplateToUnlinkedMinutiaSet(std::span<const std::uint8_t> envelope, MinutiaSet& out,
                                 std::vector<std::uint8_t>* directions) {
  // The box spans all 16-bit coordinates, and with linking off it is not consulted at all.
  return TemplateToSet(envelope, Box{-32768, 32767, -32768, 32767}, false, out, directions);
}

int ReadType13Record(std::span<const std::uint8_t> in, MinutiaSet& out) {
  if (in.size() < kSetHeaderSize) return 1;
  const int count = ReadI16(in.data() + 18);
  if (count < 0 || count > kMaxSetMinutiae) return 1;
  if (in.size() < kSetHeaderSize + kType13EntrySize * std::size_t(count)) return 1;
  out = MinutiaSet{};
  out.centreX = std::int16_t(ScaleType13(ReadI16(in.data())));
  out.centreY = std::int16_t(ScaleType13(ReadI16(in.data() + 2)));
  out.centreDirection = ReadI16(in.data() + 4);
  ReadCarriedHeader(in.data() + 6, out);
  for (std::uint8_t& d : out.deltas) d = std::uint8_t(ScaleType13(d));
  for (int k = 0; k < count; ++k) {
    const std::uint8_t* p = in.data() + kSetHeaderSize + kType13EntrySize * std::size_t(k);
    SetEntry e;
    // Positions take one byte each here, so the largest, 255, scales to 375. Directions are copied
    // as they are, since scaling does not turn them.
    e.x = std::int16_t(ScaleType13(p[0]));
    e.y = std::int16_t(ScaleType13(p[1]));
    e.radial = p[2];
    e.relative = std::int8_t(p[3]);
    e.type = p[4];
    e.halfDistance = p[5];
    e.indices.fill(255);
    out.entries.push_back(e);
  }
  // Runs after the loop because every entry has to see all the others.
  BuildOctantNeighbours(out);
  return 0;
}

int FG5ToMinutiaSet(std::span<const std::uint8_t> fg5, MinutiaSet& out) {
  if (fg5.size() < kSetHeaderSize) return -1;
  // Read as unsigned, so the upper limit is the one test the count needs.
  const int count = ReadU16BE(fg5.data() + 18);
  if (count > kMaxSetMinutiae) return -1;
  if (fg5.size() < kSetHeaderSize + kFG5EntrySize * std::size_t(count)) return -1;
  out = MinutiaSet{};
  out.centreX = std::int16_t(ReadU16BE(fg5.data()));
  out.centreY = std::int16_t(ReadU16BE(fg5.data() + 2));
  out.centreDirection = std::int16_t(ReadU16BE(fg5.data() + 4));
  ReadCarriedHeader(fg5.data() + 6, out);
  for (int k = 0; k < count; ++k) {
    const std::uint8_t* p = fg5.data() + kSetHeaderSize + kFG5EntrySize * std::size_t(k);
    SetEntry e;
    e.x = std::int16_t(ReadU16BE(p));
    e.y = std::int16_t(ReadU16BE(p + 2));
    e.radial = p[4];
    e.relative = std::int8_t(p[5]);
    e.type = p[6];
    e.halfDistance = ReadU16BE(p + 7);
    e.quality = p[9];
    e.indices.fill(-1);
    for (std::size_t s = 0; s < 8; ++s) e.words[s] = ReadU32BE(p + 10 + 4 * s);
    // Indices do not use the big-endian reader as the other numbers do. MinutiaSetToFG5 writes
    // them the same way, and changing one side alone would swap their bytes.
    for (std::size_t s = 0; s < 4; ++s) e.indices[s] = ReadI16(p + 42 + 2 * s);
    out.entries.push_back(e);
  }
  return 0;
}

// Keeps eight neighbour words and four indices per entry. The later slots, `carried7` and `zero11`
// are not stored, so a set read back through FG5ToMinutiaSet can differ from the one written.
int MinutiaSetToFG5(const MinutiaSet& set, std::vector<std::uint8_t>& out) {
  if (set.entries.size() > std::size_t(kMaxSetMinutiae)) return -1;
  out.assign(kSetHeaderSize + kFG5EntrySize * set.entries.size(), 0);
  WriteU16BE(out.data(), std::uint16_t(set.centreX));
  WriteU16BE(out.data() + 2, std::uint16_t(set.centreY));
  WriteU16BE(out.data() + 4, std::uint16_t(set.centreDirection));
  CopyCarriedHeader(set, out.data() + 6);
  WriteU16BE(out.data() + 18, std::uint16_t(set.entries.size()));
  for (std::size_t k = 0; k < set.entries.size(); ++k) {
    const SetEntry& e = set.entries[k];
    std::uint8_t* p = out.data() + kSetHeaderSize + kFG5EntrySize * k;
    WriteU16BE(p, std::uint16_t(e.x));
    WriteU16BE(p + 2, std::uint16_t(e.y));
    p[4] = e.radial;
    p[5] = std::uint8_t(e.relative);
    p[6] = e.type;
    WriteU16BE(p + 7, e.halfDistance);
    p[9] = e.quality;
    for (std::size_t s = 0; s < 8; ++s) WriteU32BE(p + 10 + 4 * s, e.words[s]);
    for (std::size_t s = 0; s < 4; ++s) WriteU16(p + 42 + 2 * s, std::uint16_t(e.indices[s]));
  }
  return 0;
}

}  // namespace finger7
