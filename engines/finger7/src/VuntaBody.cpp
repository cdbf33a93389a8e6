/*
 * Decodes the finger part of a template into a DecodedTemplate and writes such parts back.
 * DecodeVuntaBody checks the header, then finds each section through the offset table and unpacks
 * it. The order matters: relations need the integrals and minutiae, and neighbourhoods need the
 * minutiae. The bit-packed sections carry no record counts, so the decoders read until the bytes
 * run out and refuse a section whose length does not come out right. On the writing side the
 * section writers produce the bytes, and WriteFingerPart places them behind the header, fills the
 * table and adds the check byte.
 */
#include "finger7/VuntaBody.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "finger7/AngleRoot.h"
#include "finger7/ByteFields.h"

namespace finger7 {

namespace {

// Integrals of this kind have no relation code in the stream. DecodeRelations and
// WriteRelationSection must skip the same ones, or the codes after them would shift.
constexpr std::uint8_t kReferencePointKind = 16;
// The two values a decoded map cell can have; the runs of the map alternate between them, starting
// with this one.
constexpr std::uint8_t kNoInformation = 64;
constexpr std::uint8_t kForeground = 32;

// Header offsets of the section lengths and the section table.
constexpr std::size_t kLength178 = 18, kLength177 = 19, kLength180 = 21, kLength181 = 23, kLength182 = 25,
                      kLength179 = 27;
// Four-byte entries in the order in which WriteFingerPart takes its sections: 178, 177, 180, 181,
// 182, 179. The entry at 43 belongs to 180, which the decoder does not read.
constexpr std::size_t kOffset178 = 35, kOffset177 = 39, kOffset181 = 47, kOffset182 = 51, kOffset179 = 55;

// The section at the table's offset with the given length, when it lies
// inside the finger part.
std::optional<std::span<const std::uint8_t>> SectionAt(std::span<const std::uint8_t> part, std::size_t offsetField,
                                                       std::uint64_t length) {
  const std::uint64_t offset = ReadU32(part.data() + offsetField);
  // The offset is tested first so that the subtraction cannot wrap. In a part of 100 bytes, offset
  // 90 allows length 10 but not 11, and offset 100 with length 0 gives a valid empty section.
  if (offset > part.size() || length > part.size() - offset) return std::nullopt;
  return part.subspan(std::size_t(offset), std::size_t(length));
}

// The leading 32 bits hold field widths as nibbles, of which x, y and b[1] use numbers 0, 1 and 3.
// The other fields have fixed widths of 5, 6 and 8 bits, so a record takes at least 19 bits and
// the loop advances even when the stored widths are zero.
bool DecodeIntegrals(std::span<const std::uint8_t> section, std::vector<FeatureRecord>& out) {
  if (section.empty()) return true;
  BitReader reader(section);
  const std::uint32_t widths = reader.Get(32);
  while (reader.Consumed() < section.size()) {
    if (out.size() == kMaxIntegrals) return false;
    FeatureRecord r;
    r.x = std::int32_t(reader.Get(int(widths & 15u)));
    r.y = std::int32_t(reader.Get(int(widths >> 4 & 15u)));
    r.b[0] = std::uint8_t(reader.Get(5));
    // Stored less 32, so a stored 10 becomes 42; a width of zero gives 32.
    r.b[1] = std::uint8_t(reader.Get(int(widths >> 12 & 15u)) + 32);
    r.b[2] = std::uint8_t(reader.Get(6));
    r.b[3] = std::uint8_t(reader.Get(8));
    out.push_back(r);
  }
  return reader.Consumed() == section.size();
}

// Copied in place of value-initialising each minutia, which compiles to a
// slow string store.
constexpr DecodedMinutia kBlankMinutia{};

bool DecodeMinutiae(std::span<const std::uint8_t> section, std::vector<DecodedMinutia>& out) {
  if (section.empty()) return true;
  BitReader reader(section);
  const std::uint32_t widths = reader.Get(32);
  // Field number to width, one nibble each from the low end: for widths of 0xA9, field 0 has 9
  // bits and field 1 has 10. No field can be wider than 15 bits.
  auto width = [widths](int field) { return int(widths >> (4 * field) & 15u); };
  const int recordBits = 1 + width(0) + width(1) + width(3) + width(4) + width(5) + width(7);
  // The 1 for the kind bit keeps recordBits above zero, so the division is defined. A section of
  // 101 bytes with 40-bit records reserves 808 / 40 + 1 = 21 places, slightly generous because the
  // widths word is counted too.
  out.reserve(std::min<std::size_t>(kMaxMinutiae, 8 * section.size() / std::size_t(recordBits) + 1));
  while (reader.Consumed() < section.size()) {
    if (out.size() == kMaxMinutiae) return false;
    FeatureRecord r;
    r.x = std::int32_t(reader.Get(width(0)));
    r.y = std::int32_t(reader.Get(width(1)));
    // One bit: 1 marks an ending, which DecodeNeighbourhoods uses to choose the slot count and to
    // complete the neighbours' codes.
    r.b[0] = std::uint8_t(reader.Get(1));
    r.b[1] = std::uint8_t(reader.Get(width(3)) + 32);
    r.b[2] = std::uint8_t(reader.Get(width(4)));
    r.b[3] = std::uint8_t(reader.Get(width(5)));
    r.b[5] = std::uint8_t(reader.Get(width(7)));
    out.push_back(kBlankMinutia);
    out.back().record = r;
  }
  return reader.Consumed() == section.size();
}

// Reads one row per minutia with one code per integral. A section that ends early leaves the
// remaining minutiae with their blank relations, whereas bytes left over after the last row are
// refused.
bool DecodeRelations(std::span<const std::uint8_t> section, DecodedTemplate& t) {
  BitReader reader(section);
  for (DecodedMinutia& m : t.minutiae) {
    if (reader.Consumed() >= section.size()) break;
    for (std::size_t k = 0; k < t.integrals.size(); ++k) {
      // k still counts the skipped integral, so relation[k] always belongs to integrals[k].
      if (t.integrals[k].b[0] == kReferencePointKind) continue;
      const std::uint32_t code = reader.Get(2);
      // The five further bits exist only behind a non-zero code. Code 2 followed by 5 gives 2 + 4
      // * 5 = 22, and the largest result is 127.
      m.relation[k] = code ? std::uint8_t(code + 4 * reader.Get(5)) : 0;
    }
  }
  return reader.Consumed() == section.size();
}

// A slot's code field read from its next five bits: two bits g, then for g
// of 3 two code bits and the flag bit, for g of 1 or 2 one code bit; 0
// alone for an empty slot.
struct SlotCodeField {
  std::uint8_t bits = 2, code = 0, flag = 0;
};
constexpr std::array<SlotCodeField, 32> MakeSlotCodeFields() {
  std::array<SlotCodeField, 32> t{};
  // Fields start at the lowest bit. For v = 23 (binary 10111) g is 3, the next two bits give code
  // 4 * 1 + 3 = 7, the top bit gives flag 1, and five bits are used. For v = 5 (binary 00101) g is
  // 1, the code is 5 and three bits are used.
  for (std::uint32_t v = 0; v < 32; ++v) {
    const std::uint32_t g = v & 3;
    if (g == 3) t[v] = {5, std::uint8_t(4 * (v >> 2 & 3) + 3), std::uint8_t(v >> 4 & 1)};
    else if (g != 0) t[v] = {3, std::uint8_t(g + 4 * (v >> 2 & 1)), 0};
  }
  return t;
}
constexpr auto kSlotCodeFields = MakeSlotCodeFields();

// Two slots' code fields read from their next ten bits: the bits both take
// and each slot's code and flag.
struct SlotCodePair {
  std::uint8_t bits = 4, code0 = 0, flag0 = 0, code1 = 0, flag1 = 0;
};
constexpr std::array<SlotCodePair, 1024> MakeSlotCodePairs() {
  std::array<SlotCodePair, 1024> t{};
  for (std::uint32_t v = 0; v < 1024; ++v) {
    // The second field starts where the first one ends. Two fields take at most 5 + 5 bits, so ten
    // bits of input always settle both.
    const SlotCodeField first = kSlotCodeFields[v & 31u], second = kSlotCodeFields[(v >> first.bits) & 31u];
    t[v] = {std::uint8_t(first.bits + second.bits), first.code, first.flag, second.code, second.flag};
  }
  return t;
}
constexpr auto kSlotCodePairs = MakeSlotCodePairs();

// For each minutia the section holds the codes of its slots, then a base index and a width, then
// one index difference of that width per non-empty slot. Distances are not stored but computed
// from the coordinates.
bool DecodeNeighbourhoods(std::span<const std::uint8_t> section, DecodedTemplate& t) {
  BitReader reader(section);
  const std::uint32_t header = reader.Get(24);
  // The two widths are the fifth and sixth nibbles of the header; the four before them are passed
  // over.
  const int baseWidth = int(header >> 16 & 15u);
  const int widthWidth = int(header >> 20 & 15u);
  // The header check limits distanceScale to 32 to 136, so the division is defined and the scale
  // lies between 120 and 512.
  const std::int32_t scale = 16384 / t.distanceScale;
  const std::size_t count = t.minutiae.size();
  // The neighbours' fields in columns: the index loop reads them in any order.
  std::vector<std::uint16_t> xs(count), ys(count);
  std::vector<std::uint8_t> endings(count);
  for (std::size_t k = 0; k < count; ++k) {
    const FeatureRecord& r = t.minutiae[k].record;
    xs[k] = std::uint16_t(r.x), ys[k] = std::uint16_t(r.y), endings[k] = r.b[0] == 1;
  }
  // A section that ends early is accepted: the minutiae after that point keep the slots of a blank
  // minutia.
  for (std::size_t j = 0; j < count && reader.Consumed() < section.size(); ++j) {
    DecodedMinutia& m = t.minutiae[j];
    // A templateSize of 9 gives 17 slots for an ending and 19 otherwise. The permitted sizes 5 to
    // 17 give 9 to 35 slots, so kMaxNeighbourSlots must not drop below 35. The count is odd in
    // either case, which leaves one slot over after the pairs.
    const int slots = m.record.b[0] == 1 ? 2 * t.templateSize - 1 : 2 * t.templateSize + 1;
    m.slotCount = std::uint8_t(slots);
    // The codes two slots at a time from a 32-bit window, read again once
    // fewer than 10 of its bits are left (zeros past the data alike); the
    // non-empty slots are listed for their indices.
    std::array<std::uint8_t, kMaxNeighbourSlots> used;
    int usedCount = 0;
    std::uint32_t window = reader.Peek(32);
    int taken = 0;
    auto refill = [&](int keep) {
      // The window is kept while at least keep unread bits remain in it: with keep at 10 it is
      // read again once taken exceeds 22.
      if (taken <= 32 - keep) return;
      reader.Skip(taken);
      window = reader.Peek(32);
      taken = 0;
    };
    auto put = [&](int s, std::uint8_t code, std::uint8_t flag) {
      m.slots[std::size_t(s)].code = code;
      m.slots[std::size_t(s)].flag = flag;
      // Written for empty slots as well, but the count moves on only for a non-zero code, so the
      // next slot overwrites the entry. This avoids a branch per slot.
      used[std::size_t(usedCount)] = std::uint8_t(s);
      usedCount += code != 0;
    };
    int s = 0;
    for (; s + 1 < slots; s += 2) {
      refill(10);
      const SlotCodePair& pair = kSlotCodePairs[(window >> taken) & 1023u];
      taken += pair.bits;
      put(s, pair.code0, pair.flag0);
      put(s + 1, pair.code1, pair.flag1);
    }
    if (s < slots) {
      refill(5);
      const SlotCodeField& field = kSlotCodeFields[(window >> taken) & 31u];
      taken += field.bits;
      put(s, field.code, field.flag);
    }
    // Peek did not move the reader, so the bits taken from the last window must be skipped before
    // the base is read.
    reader.Skip(taken);
    const std::uint32_t base = reader.Get(baseWidth);
    const int width = int(reader.Get(widthWidth));
    for (int e = 0; e < usedCount; ++e) {
      NeighbourSlot& slot = m.slots[used[std::size_t(e)]];
      // Indices are stored as differences from the base: base 12 and difference 5 give minutia 17.
      // A width of zero means that the non-empty slots share the base index.
      const std::uint16_t index = std::uint16_t(base + reader.Get(width));
      if (index >= count) return false;
      // Codes with low bits 1 or 2 arrive with bit 3 clear, and it is set here when the neighbour
      // is an ending: 5 becomes 13. Codes with low bits 3 bring a bit 3 of their own from the
      // stream.
      slot.code |= std::uint8_t(endings[index] << 3);
      slot.index = index;
      const std::int64_t dx = std::int64_t(xs[index]) - xs[j];
      const std::int64_t dy = std::int64_t(ys[index]) - ys[j];
      // Coordinates of 15 bits give at most 2 * 32767 * 32767 = 2147352578, just under the cap;
      // the cap keeps the cast below in range should the coordinates ever get wider.
      const std::int64_t squared = std::min<std::int64_t>(dx * dx + dy * dy, INT32_MAX);
      slot.distance = std::int16_t((IntSqrt(std::int32_t(squared)) * scale) >> 7);
    }
  }
  const std::size_t consumed = reader.Consumed();
  // Zero to three bytes of padding up to a multiple of four are allowed, as WriteNeighbourSection
  // adds them: after 13 consumed bytes a section of 13 or 16 passes, one of 14 does not.
  return section.size() == consumed || section.size() == (consumed + 3) / 4 * 4;
}

bool DecodeQualityMap(std::span<const std::uint8_t> section, std::uint16_t width, std::uint16_t height,
                      DecodedTemplate& t) {
  if (section.size() < 4) return false;
  t.mapColumns = ReadU16(section.data());
  t.mapRows = ReadU16(section.data() + 2);
  // One cell stands for 8 by 8 pixels, with partial cells at the edges counted: 300 by 400 gives
  // 38 * 50 = 1900 cells.
  const std::size_t cells = std::size_t((width + 7) / 8) * std::size_t((height + 7) / 8);
  if (std::size_t(t.mapColumns) * t.mapRows != cells) return false;
  // No byte stands for more than 255 cells: a larger map cannot be this section's.
  if (cells > 255 * (section.size() - 4)) return false;
  // The cells are made at once and each written by its run; a refused
  // section leaves those its runs reached. Runs are written in whole blocks
  // of 16 cells: what a block writes past its run, the next run or the
  // slack behind the cells takes.
  constexpr std::size_t kBlock = 16;
  t.qualityMap.resize(cells + kBlock);
  std::uint8_t* cell = t.qualityMap.data();
  std::size_t pos = 4, filled = 0;
  std::uint8_t value = kNoInformation;
  auto fill = [&](std::size_t run) {
    // Must come before the writing: a run that fits into the remaining cells can write at most 15
    // bytes past them, which the slack of one block takes.
    if (run > cells - filled) return false;
    std::array<std::uint8_t, kBlock> block;
    block.fill(value);
    for (std::size_t k = 0; k < run; k += kBlock) std::memcpy(cell + filled + k, block.data(), kBlock);
    filled += run;
    return true;
  };
  auto runs = [&] {
    // The first run is always of cells without information. It has length 0 when the map starts
    // with foreground.
    if (pos >= section.size() || !fill(section[pos++])) return false;
    while (filled < cells) {
      if (pos >= section.size()) return false;
      const std::uint8_t b = section[pos++];
      // A zero byte prolongs the current run by the byte after it instead of switching the value:
      // 300 equal cells are stored as 255, 0, 45.
      if (b == 0) {
        if (pos >= section.size()) return false;
        if (!fill(section[pos++])) return false;
      } else {
        value = value == kNoInformation ? kForeground : kNoInformation;
        if (!fill(b)) return false;
      }
    }
    return true;
  };
  const bool whole = runs();
  // Cuts off the slack, and after a refusal also the cells that no run reached.
  t.qualityMap.resize(filled);
  return whole && pos == section.size();
}

}  // namespace

// The code tells where decoding stopped: -9 for the header, -2 for a missing table or the
// integrals, -3 minutiae, -4 relations, -5 neighbourhoods, -6 map. Sections decoded before the
// failure stay in out.
int DecodeVuntaBody(std::span<const std::uint8_t> part, DecodedTemplate& out) {
  if (part.size() < kFingerHeaderSize) return -9;
  const std::uint8_t* h = part.data();
  // Cleared rather than replaced, so that a caller decoding into the same
  // template again keeps its buffers.
  out.integrals.clear(), out.minutiae.clear(), out.qualityMap.clear();
  out.mapColumns = out.mapRows = 0;
  out.fingerPartSize = ReadU32(h);
  out.qualityPercent = h[10];
  // The sum would wrap in a byte from 224 on, but the limit of 104 on h[11] below refuses such
  // headers before the scale is used.
  out.distanceScale = std::uint8_t(h[11] + 32);
  out.patternClass = h[12];
  out.kind = h[13];
  out.templateSize = h[17];
  const bool kindKnown = out.kind == 'F' || out.kind == 'L' || out.kind == 'P' || out.kind == 'S';
  if (!kindKnown || out.templateSize < 5 || out.templateSize > 17 || h[11] > 104) return -9;
  if (part.size() < kSectionTableEnd) return -2;

  const auto integrals = SectionAt(part, kOffset178, h[kLength178]);
  if (!integrals || !DecodeIntegrals(*integrals, out.integrals)) return -2;
  const auto minutiae = SectionAt(part, kOffset177, ReadU16(h + kLength177));
  if (!minutiae || !DecodeMinutiae(*minutiae, out.minutiae)) return -3;
  const auto relations = SectionAt(part, kOffset181, ReadU16(h + kLength181));
  if (!relations || !DecodeRelations(*relations, out)) return -4;
  const auto neighbours = SectionAt(part, kOffset179, ReadU32(h + kLength179));
  if (!neighbours || !DecodeNeighbourhoods(*neighbours, out)) return -5;
  const auto map = SectionAt(part, kOffset182, ReadU16(h + kLength182));
  if (!map || !DecodeQualityMap(*map, ReadU16(h + 31), ReadU16(h + 33), out)) return -6;
  return 0;
}

// Reducing at each step keeps the sum small for any length. Bytes 200 and 100 give 300 % 251 = 49,
// and no bytes give 0.
std::uint8_t FingerPartCheckByte(std::span<const std::uint8_t> beforeCheck) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : beforeCheck) sum = (sum + b) % 251;
  return std::uint8_t(sum);
}

std::vector<std::uint8_t> WriteFingerPart(const FingerHeaderFields& f, const FingerSections& sections) {
  // The extra byte is the check byte behind the last section.
  std::size_t total = kSectionTableEnd + 1;
  for (const auto& s : sections) total += s.size();
  std::vector<std::uint8_t> part(total, 0);
  std::uint8_t* h = part.data();
  WriteU32(h, std::uint32_t(total));
  h[4] = f.format;
  h[5] = f.request;
  WriteU16(h + 6, f.sourceResolution);
  WriteU16(h + 8, f.targetResolution);
  h[10] = f.qualityPercent;
  h[11] = f.periodCode;
  h[12] = f.patternClass;
  h[13] = f.kind;
  h[14] = f.result;
  h[15] = f.setting15;
  h[16] = f.setting16;
  h[17] = f.templateSize;
  // This length has a single byte, so the first section must not exceed 255 bytes. The next four
  // have 16-bit lengths and the last one 32 bits.
  h[kLength178] = std::uint8_t(sections[0].size());
  WriteU16(h + kLength177, std::uint32_t(sections[1].size()));
  WriteU16(h + kLength180, std::uint32_t(sections[2].size()));
  WriteU16(h + kLength181, std::uint32_t(sections[3].size()));
  WriteU16(h + kLength182, std::uint32_t(sections[4].size()));
  WriteU32(h + kLength179, std::uint32_t(sections[5].size()));
  WriteU16(h + 31, f.width);
  WriteU16(h + 33, f.height);
  std::size_t offset = kSectionTableEnd;
  for (std::size_t k = 0; k < kSectionCount; ++k) {
    WriteU32(h + kOffset178 + 4 * k, std::uint32_t(offset));
    std::copy(sections[k].begin(), sections[k].end(), part.begin() + std::ptrdiff_t(offset));
    offset += sections[k].size();
  }
  WriteU32(h + 59, std::uint32_t(offset));
  WriteU32(h + 63, std::uint32_t(total));
  // Comes last because the sum covers the whole header, the table and the sections; a field
  // changed afterwards would make the byte wrong.
  part[offset] = FingerPartCheckByte(std::span(part).first(offset));
  return part;
}

// Counterpart of DecodeQualityMap. It distinguishes zero from non-zero classes only, so different
// non-zero values merge into one run.
std::vector<std::uint8_t> WriteQualityMapSection(std::uint16_t columns, std::uint16_t rows,
                                                 std::span<const std::uint8_t> classes) {
  std::vector<std::uint8_t> out(4);
  WriteU16(out.data(), columns);
  WriteU16(out.data() + 2, rows);
  auto writeRun = [&out](std::size_t n) {
    if (n == 0) {
      out.push_back(0);
      return;
    }
    // A run of 600 becomes 255, 0, 255, 0, 90. Dividing n - 1 rather than n lets a run of 255 end
    // in 255 itself; the length 0 is handled above because n - 1 would wrap.
    for (std::size_t k = 0; k < (n - 1) / 255; ++k) out.insert(out.end(), {0xFF, 0x00});
    out.push_back(std::uint8_t(n - 255 * ((n - 1) / 255)));
  };
  std::uint8_t current = 0;
  std::size_t run = 0;
  for (std::uint8_t c : classes) {
    if ((c != 0) == (current != 0)) {
      ++run;
      continue;
    }
    // If the first class is non-zero, this writes a run of length 0, which the decoder needs
    // because its first run is of cells without information.
    writeRun(run);
    current = c != 0;
    run = 1;
  }
  // Without any classes a single 0 is still written, as the decoder insists on a first run byte.
  if (run || classes.empty()) writeRun(run);
  return out;
}

std::vector<std::uint8_t> WriteNeighbourSection(std::size_t minutiaCount,
                                                std::span<const std::vector<NeighbourEntry>> tables) {
  const int baseWidth = BitsFor(std::int32_t(minutiaCount));
  const int widthWidth = BitsFor(baseWidth);
  BitWriter writer;
  for (std::uint32_t nibble : {4u, 3u, 2u, 1u, std::uint32_t(baseWidth), std::uint32_t(widthWidth)})
    writer.PutNibble(nibble);
  for (const auto& table : tables) {
    // Start values for a table without a used slot: largest stays below smallest, the width
    // becomes 0, and the base written is one that the decoder reads but applies to no slot.
    int smallest = kMaxMinutiae, largest = -1;
    for (const NeighbourEntry& e : table) {
      if ((e.code & 3) == 3) {
        writer.PutBits(e.code, 4);
        writer.PutBits(e.shortFlag, 1);
      } else if (e.code & 3) {
        // Three bits leave out bit 3, which the decoder sets again from the kind of the neighbour.
        writer.PutBits(e.code, 3);
      } else {
        writer.PutBits(0, 2);
      }
      if (e.code & 3) {
        smallest = std::min<int>(smallest, e.index);
        largest = std::max<int>(largest, e.index);
      }
    }
    writer.PutBits(std::uint32_t(smallest), baseWidth);
    const int width = largest > smallest ? BitsFor(largest - smallest) : 0;
    writer.PutBits(std::uint32_t(width), widthWidth);
    // A second pass, because the base and width come before the differences and are known only
    // once the whole table has been seen. Indices 12, 17 and 14 are written as base 12 and
    // differences 0, 5 and 2.
    for (const NeighbourEntry& e : table)
      if (e.code & 3) writer.PutBits(std::uint32_t(e.index - smallest), width);
  }
  std::vector<std::uint8_t> out = std::move(writer.Bytes());
  out.resize((writer.ByteCount() + 3) / 4 * 4, 0);
  return out;
}

// The decoder expects a code for each integral that is not a reference point, so a row must reach
// at least the last of those; a shorter one would shift the rows behind it.
std::vector<std::uint8_t> WriteRelationSection(std::span<const FeatureRecord> integrals,
                                               std::span<const std::vector<std::uint8_t>> relations) {
  BitWriter writer;
  for (const auto& row : relations) {
    for (std::size_t k = 0; k < integrals.size() && k < row.size(); ++k) {
      if (integrals[k].b[0] == kReferencePointKind) continue;
      const std::uint8_t code = row[k] & 3;
      writer.PutBits(code, 2);
      // Reverses the packing in DecodeRelations: 22 is written as code 2 and then 5.
      if (code) writer.PutBits(std::uint32_t(row[k] >> 2), 5);
    }
  }
  std::vector<std::uint8_t> out = std::move(writer.Bytes());
  out.resize(writer.ByteCount());
  return out;
}

}  // namespace finger7
