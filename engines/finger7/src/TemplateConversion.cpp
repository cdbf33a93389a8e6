/*
 * Converts a fingerprint template from one numbered type to another by way of a common MinutiaSet.
 * ConvertTemplate checks the arguments, has Decode fill the set and six side fields, lays the
 * caller's known fields over them, and passes the result to Encode. Engine templates also yield a
 * list of directions, which Encode hands on to the ANSI writers for types 2 and 3. Results are 0
 * or a negative code. The type numbers index the size table and select the cases in both switches,
 * so the three have to be changed together.
 */
#include "finger7/TemplateConversion.h"

#include "finger7/ByteFields.h"
#include "finger7/CardRecords.h"
#include "finger7/Envelope.h"
#include "finger7/FingerRecords.h"
#include "finger7/MinutiaSet.h"

namespace finger7 {

namespace {

// Indexed by type number. Encode treats an entry as an upper limit, not as an exact length. Types
// 4, 5, 6 and 15 have 12 bytes more than 10, 11, 12 and 16, which are written with the same format
// numbers but without the format header.
constexpr std::size_t kTypeSizes[kTemplateTypes] = {122920, 275428, 1562, 7698, 7992, 1296, 786,   275428, 1275,
                                                    765,    7980,   1284, 774,  275428, 163688, 1572, 1560, 102400};
constexpr std::size_t kSetBufferSize = 275428;

// Type 14 below sub-version 2: the ridge-count codes of the neighbour block
// behind the template (8 pairs of index and code per minutia) go into the
// ridge byte of the set's first 8 neighbour entries.
void MergeNeighbourBlock(std::span<const std::uint8_t> block, MinutiaSet& set) {
  // Each minutia takes 16 bytes, and an incomplete last group is ignored: a block of 40 bytes
  // serves two entries, and later ones keep their ridge bytes.
  for (std::size_t i = 0; i < set.entries.size() && 16 * (i + 1) <= block.size(); ++i) {
    SetEntry& e = set.entries[i];
    for (std::size_t s = 0; s < 8; ++s) {
      const std::uint8_t index = block[16 * i + 2 * s], code = block[16 * i + 2 * s + 1];
      if (index == 255) continue;
      // The code goes in by position s, not by index, so block and words must list the neighbours
      // in the same order. Code 5 turns 0x00120034 into 0x00120534.
      e.words[s] = (e.words[s] & ~0xFF00u) | std::uint32_t(code) << 8;
    }
  }
}

// An enveloped engine template (types 0 and 14): its minutiae with their own
// directions and the six fields from the template header, the finger header
// and (sub-version 3) the trailer.
int DecodeEngineTemplate(std::span<const std::uint8_t> src, bool withNeighbourBlock, MinutiaSet& set,
                         TemplateFields& fields, bool link = true, std::vector<std::uint8_t>* directions = nullptr) {
  int version = 0, subVersion = 0;
  const std::uint8_t* p = FindFG6PayloadVersion(src, &version, &subVersion);
  // The minimum of 56 covers the last fixed field read here, the two bytes at offset 54.
  if (!p || ReadU32(p) < 56 || ReadU32(p) > kMaxTemplateLength) return -4;
  int width = ReadU16(p + 52), height = ReadU16(p + 54), resolution = ReadU16(p + 27);
  if (subVersion >= 3) {
    TrailerFields trailer;
    if (!ReadFG63Trailer(src, trailer)) return -4;
    width = trailer.width, height = trailer.height, resolution = trailer.resolution;
  } else if ((p[15] & 1) && (ReadU16(p + 16) != 0 || ReadU16(p + 18) != 0)) {
    // Below sub-version 3 the header size can lack a margin: with the bit set and either value
    // non-zero, 300 by 400 becomes 320 by 420. Trailer sizes are taken as they are.
    width += 20, height += 20;
  }
  // The linked reader wants a box; this one spans the signed 16-bit range on both axes, so no such
  // coordinate falls outside it.
  const Box everywhere{-32768, 32767, -32768, 32767};
  if ((link ? TemplateToMinutiaSetInBox(src, everywhere, set, directions)
            : TemplateToUnlinkedMinutiaSet(src, set, directions)) != 0)
    return -3;
  // Has to follow the reading of the set, since it edits words of entries that must already exist.
  if (withNeighbourBlock && subVersion < 2) MergeNeighbourBlock(src.subspan(kEnvelopeSize + ReadU32(p)), set);
  fields.Set(kPosition, 0);
  fields.Set(kImpression, subVersion >= 3 ? p[10] : p[20]);
  fields.Set(kWidth, width);
  fields.Set(kHeight, height);
  fields.Set(kResolution, resolution);
  fields.Set(kQuality, p[14]);
  return 0;
}

// Reads the source into a set: 0, -3 refused, -4 bad envelope, -5 not readable.
// An engine template also gives its minutiae's own 2-degree directions, so
// that its ANSI record has the angles of the engine's own ANSI writer.
int Decode(std::span<const std::uint8_t> src, int type, MinutiaSet& set, TemplateFields& fields,
           std::vector<std::uint8_t>& directions) {
  ReadFacts facts;
  int r = 0;
  // Set for the readers whose facts replace the defaults in fields. Types 5, 6, 11 and 12 fill
  // facts too, but leave the flag false, so the defaults from ConvertTemplate stay in force for
  // them.
  bool record = false;
  switch (type) {
    case 0:
    case 14:
      return DecodeEngineTemplate(src, type == 14, set, fields, true, &directions);
    case 1:
      r = FG5ToMinutiaSet(SkipFG54Envelope(src), set);
      break;
    case 2:
      r = ReadANSIFingerRecord(src, set, facts), record = true;
      break;
    case 3:
      r = ReadANSIFingerRecordExt(src, set, facts), record = true;
      break;
    case 4:
    case 15:
      r = ReadWithFormatHeader(1, src, src.size() - kFormatHeaderSize, set, facts), record = true;
      break;
    case 10:
    case 16:
      r = ReadISOFingerRecord(src, src.size(), set, facts), record = true;
      break;
    case 5:
    case 6:
      r = ReadWithFormatHeader(type == 5 ? 2 : 3, src, 0, set, facts);
      break;
    case 11:
    case 12:
      r = ReadCardBlock(type == 11 ? 2 : 3, src, set, facts);
      break;
    case 7:
      r = ReadMinutiaSet(src, set);
      break;
    case 13:
      r = ReadType13Record(src, set);
      break;
    case 17:
      return -3;
    default:
      return -5;
  }
  // Any failure of a reader becomes -3 here; -4 leaves Decode through the engine templates alone.
  if (r != 0) return -3;
  if (record) {
    fields.Set(kPosition, facts.fingerPosition);
    fields.Set(kImpression, facts.impression);
    fields.Set(kWidth, facts.width);
    fields.Set(kHeight, facts.height);
    fields.Set(kResolution, facts.resolution);
    fields.Set(kQuality, facts.quality);
  }
  return 0;
}

// On -3 out may still hold the bytes of an oversized result, so callers must go by the return
// value.
int Encode(const MinutiaSet& set, int type, const TemplateFields& fields, std::span<const std::uint8_t> directions,
           std::vector<std::uint8_t>& out) {
  // A caller may give a negative height: the writers then see 400 for -400, while the fields keep
  // the sign.
  const ViewFacts facts{fields.value[kResolution], fields.value[kPosition], fields.value[kImpression],
                        fields.value[kWidth],      std::abs(fields.value[kHeight]), fields.value[kQuality]};
  out.clear();
  int r = 0;
  switch (type) {
    case 1:
      r = MinutiaSetToFG5(set, out);
      if (r == 0) PrependFG54Envelope(out);
      break;
    case 2:
      r = WriteANSIRecord(set, facts, false, directions, out);
      break;
    case 3:
      r = WriteANSIRecord(set, facts, true, directions, out);
      break;
    case 4:
    case 5:
    case 6:
    case 15:
      r = WriteWithFormatHeader(type == 4 ? 1 : type == 5 ? 2 : type == 6 ? 3 : 8, set, facts, out);
      break;
    case 10:
    case 11:
    case 12:
    case 16:
      r = WriteWithoutFormatHeader(type == 10 ? 1 : type == 11 ? 2 : type == 12 ? 3 : 8, set, facts, out);
      break;
    case 8:
      WriteNormalCardMinutiae(set, out);
      break;
    case 9:
      WriteCompactCardMinutiae(set, out);
      break;
    case 7:
      out = WriteMinutiaSet(set);
      break;
    default:
      return -5;
  }
  if (r != 0 || out.size() > TemplateTypeSize(unsigned(type))) return -3;
  return 0;
}

}  // namespace

// A negative type cast to unsigned becomes a huge number and so gets the fallback size, which
// equals the largest entry of the table.
std::size_t TemplateTypeSize(unsigned type) { return type < kTemplateTypes ? kTypeSizes[type] : kSetBufferSize; }

int ReadUnlinkedEngineSet(std::span<const std::uint8_t> source, MinutiaSet& set) {
  TemplateFields fields;
  return DecodeEngineTemplate(source, false, set, fields, false);
}

// Each field is settled in the order default, source, given, where the later one wins. The early
// returns leave used untouched, and out is not cleared until Encode runs.
int ConvertTemplate(std::span<const std::uint8_t> source, int sourceType, const TemplateFields& given, int targetType,
                    TemplateFields& used, std::vector<std::uint8_t>& out) {
  if (sourceType < 0 || targetType < 0 || sourceType >= int(kTemplateTypes) || targetType >= int(kTemplateTypes))
    return -5;
  if (given.known[kPosition] && (given.value[kPosition] < 0 || given.value[kPosition] > 36)) return -4;
  if (given.known[kImpression] && (given.value[kImpression] < 0 || given.value[kImpression] > 15)) return -4;
  if (targetType == 0 || targetType == 13) return -5;
  // Bare card minutiae carry no count.
  if (sourceType == 8 || sourceType == 9) return -5;
  used = TemplateFields{};
  // Defaults for sources that tell nothing themselves. They must be in place before Decode, which
  // overwrites those it can read.
  used.value[kResolution] = sourceType == 5 || sourceType == 11 ? 2540 : sourceType == 6 || sourceType == 12 ? 254 : 500;
  used.value[kQuality] = targetType == 7 || targetType == 1 ? 50 : 254;
  MinutiaSet set;
  std::vector<std::uint8_t> directions;
  if (const int r = Decode(source, sourceType, set, used, directions); r != 0) return r;
  // Runs after Decode so that a given resolution of 1000 beats a 500 read from the source.
  for (int f = 0; f < kFieldCount; ++f)
    if (given.known[std::size_t(f)]) used.Set(Field(f), given.value[std::size_t(f)]);
  return Encode(set, targetType, used, directions, out);
}

}  // namespace finger7
