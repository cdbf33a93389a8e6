/*
 * Reads a packed template body back into records, links, neighbour slots and a block mask.
 * DecodeTemplateBody checks the header, finds the requested sections and hands each one to its
 * decoder. The order matters: links and neighbour slots are stored without counts of their own and
 * rely on the records decoded before them. A section decoder reports failure when the bits do not
 * fit the section's length, and the caller turns that into a code for the section.
 */
#include "finger6/extract/TemplateDecoder.h"

#include <algorithm>
#include <limits>

#include "BitStream.h"
#include "Bytes.h"
#include "finger6/extract/TemplateBody.h"
#include "finger6/extract/Walks.h"

namespace finger6 {
namespace {

struct RecordFields {
  std::uint32_t x, y, type, byte9, byte10, byte11;
};

// A record section: the widths word, then records of x, y (stream widths),
// type (typeBits), byte 9 (stream width, stored less 24), byte 10
// (byte10Bits) and byte 11 (8 bits). The record count, or -1 when the
// stream does not end where its length says or holds more than capacity.
template <class Store>
int DecodeRecords(std::span<const std::uint8_t> section, int typeBits, int byte10Bits, std::size_t capacity,
                  Store&& store) {
  if (section.empty()) return 0;
  if (section.size() < 4) return -1;
  BitStream in(section);
  std::array<int, 8> w{};
  // Eight widths of 4 bits. Those at 2 and 4 are read but not used, as the caller fixes the widths
  // of type and byte 10.
  for (int& v : w) v = int(in.take(4));
  if (section.size() == 4) return 0;
  const std::size_t bits = std::size_t(w[0] + w[1] + typeBits + w[3] + byte10Bits + 8);
  // The count is not stored but follows from the length. With widths 9, 9 and 5, typeBits 1 and
  // byte10Bits 8 a record has 40 bits, so 14 bytes hold (112 - 32) / 40 = 2 records.
  const std::size_t count = (section.size() * 8 - 32) / bits;
  // The length must be exactly what the records need, rounded up to whole bytes: in the example
  // above 15 bytes would also give 2 records, but these end at byte 14.
  if (count > capacity || (32 + count * bits + 7) / 8 != section.size()) return -1;
  for (std::size_t i = 0; i < count; ++i) {
    RecordFields r{};
    r.x = in.take(w[0]);
    r.y = in.take(w[1]);
    r.type = in.take(typeBits);
    r.byte9 = in.take(w[3]) + 24;
    r.byte10 = in.take(byte10Bits);
    r.byte11 = in.take(8);
    store(i, r);
  }
  return int(count);
}

// Integral records of this type have no link in the stream, so DecodeMinutiaLinks has to pass over
// them to stay in step.
constexpr std::uint8_t kReferencePointType = 16;

// Slot distance in 1/128 of the ridge distance. The squared distance is held
// to the 32-bit range before the root and the result to the 16-bit field, so a
// far neighbour of a damaged body cannot wrap to a short distance.
std::uint16_t SlotDistance(const DecodedMinutia& a, const DecodedMinutia& b, std::int32_t ridgeDistance) {
  const std::int64_t dx = std::int64_t(b.x) - a.x, dy = std::int64_t(b.y) - a.y;
  const std::int64_t squared = std::min<std::int64_t>(dx * dx + dy * dy, std::numeric_limits<std::int32_t>::max());
  // The integer quotient is taken first, which rounds down: for a ridge distance of 24 it is 682,
  // and 48 pixels give 48 * 682 >> 7 = 255. The ridge distance must not be 0; DecodeTemplateBody
  // sets it to at least 24.
  const std::int64_t scaled = (std::int64_t(IntegerSqrt(std::int32_t(squared))) * (16384 / ridgeDistance)) >> 7;
  return std::uint16_t(std::min<std::int64_t>(scaled, 0xFFFF));
}

struct SectionPlace {
  // Where the header keeps a section's length, how many bytes that length has, and where its
  // offset is.
  std::size_t lengthField, lengthBytes, offsetField;
  // The bit requests the section in sectionMask; failure is the code returned when it does not lie
  // inside the body.
  int bit, failure;
};
// Sections in decoding order: 178, 177, 181, 179, 182.
constexpr SectionPlace kPlaces[] = {
    {body::kLength178, 1, body::kOffset178, kIntegralSection, kBadIntegrals},
    {body::kLength177, 2, body::kOffset177, kMinutiaSection, kBadMinutiae},
    {body::kLength181, 2, body::kOffset181, kLinkSection, kBadLinks},
    {body::kLength179, 4, body::kOffset179, kNeighbourSection, kBadNeighbours},
    {body::kLength182, 2, body::kOffset182, kBlockMaskSection, kBadBlockMask},
};

}  // namespace

bool DecodeIntegralSection(DecodedTemplate& decoded, std::span<const std::uint8_t> section) {
  // Cleared first, so that a rejected section leaves no records counted.
  decoded.integralCount = 0;
  const int n = DecodeRecords(section, 5, 6, kMaxDecodedIntegrals, [&](std::size_t i, const RecordFields& r) {
    DecodedIntegral& e = decoded.integrals[i];
    e = DecodedIntegral{std::int32_t(r.x), std::int32_t(r.y), std::uint8_t(r.type), std::uint8_t(r.byte9),
                        std::uint8_t(r.byte10), std::uint8_t(r.byte11), 0};
  });
  if (n < 0) return false;
  decoded.integralCount = std::size_t(n);
  return true;
}

bool DecodeMinutiaSection(DecodedTemplate& decoded, std::span<const std::uint8_t> section) {
  decoded.minutiaCount = 0;
  const int n = DecodeRecords(section, 1, 8, decoded.minutiae.size(), [&](std::size_t i, const RecordFields& r) {
    DecodedMinutia& m = decoded.minutiae[i];
    // Resets link and slots, which later sections fill in.
    m = DecodedMinutia{};
    m.x = std::int32_t(r.x);
    m.y = std::int32_t(r.y);
    m.type = std::uint8_t(r.type);
    m.ridge = std::uint8_t(r.byte9);
    m.quality = std::uint8_t(r.byte10);
    m.direction = std::uint8_t(r.byte11);
  });
  if (n < 0) return false;
  decoded.minutiaCount = std::size_t(n);
  return true;
}

bool DecodeMinutiaLinks(DecodedTemplate& decoded, std::span<const std::uint8_t> section) {
  BitStream in(section);
  auto next = [&in]() -> std::uint8_t {
    const std::uint32_t code = in.take(2);
    // A zero code takes 2 bits and means link 0. Otherwise 5 more bits follow: code 2 with 3 gives
    // 2 + 4 * 3 = 14, and the largest link is 127.
    return std::uint8_t(code == 0 ? 0 : code + 4 * in.take(5));
  };
  for (std::size_t i = 0; i < decoded.minutiaCount; ++i) decoded.minutiae[i].link = next();
  for (std::size_t i = 0; i < decoded.integralCount; ++i)
    if (decoded.integrals[i].type != kReferencePointType) decoded.integrals[i].link = next();
  // The links must end in the last byte of the section; bytes left over mean that the counts do
  // not match it.
  return !in.overrun() && in.bytesBegun() == section.size();
}

bool DecodeNeighbourSection(DecodedTemplate& decoded, std::span<const std::uint8_t> section, int flags) {
  BitStream in(section);
  int widths[6];
  for (int& w : widths) w = int(in.take(4));
  // Only the last two of the six widths are used: b for the first index, and bb for the field that
  // gives the width of the index differences.
  const int b = widths[4], bb = widths[5];
  const int s = decoded.templateSize;
  for (std::size_t i = 0; i < decoded.minutiaCount; ++i) {
    DecodedMinutia& m = decoded.minutiae[i];
    // With a template size of 5 this is 9 slots for type 1 and 11 for other types. The limit of 17
    // in DecodeTemplateBody keeps it at 35 or less.
    m.slotCount = std::uint8_t(m.type == 1 ? 2 * s - 1 : 2 * s + 1);
    for (std::size_t j = 0; j < m.slotCount; ++j) {
      DecodedSlot& slot = m.slots[j];
      slot = DecodedSlot{};
      // The codes of a minutia's slots come first, then the indices. 0 is an empty slot, 1 and 2
      // take one more bit (giving 1, 2, 5 or 6), and 3 takes two more bits (3, 7, 11 or 15) and a
      // chord bit.
      const std::uint32_t c = in.take(2);
      if (c == 3) {
        slot.code = std::uint8_t(3 + 4 * in.take(2));
        slot.shortChord = std::uint8_t(in.take(1));
      } else if (c != 0) {
        slot.code = std::uint8_t(c + 4 * in.take(1));
      }
    }
    const std::uint32_t first = in.take(b);
    // An index difference of more than 31 bits is a damaged section.
    const int r = int(in.take(bb));
    if (r > 31) return false;
    for (std::size_t j = 0; j < m.slotCount; ++j) {
      DecodedSlot& slot = m.slots[j];
      if (slot.code == 0) continue;
      // Each used slot stores its index as a distance from the minutia's first index, in r bits.
      const std::uint64_t index = std::uint64_t(first) + in.take(r);
      // Checked before the lookup, since a damaged stream can give an index beyond the decoded
      // minutiae.
      if (in.overrun() || index >= decoded.minutiaCount) return false;
      const DecodedMinutia& other = decoded.minutiae[index];
      if (other.type == 1) slot.code |= 8;
      if (flags & kDecodeDistances) slot.distance = SlotDistance(m, other, decoded.ridgeDistance);
      if (flags & kDecodeNeighbourEntries) slot.neighbour = std::int16_t(index);
    }
  }
  // This section is padded to a multiple of four bytes: 13 bytes begun need a section of 16.
  return !in.overrun() && (in.bytesBegun() + 3) / 4 * 4 == section.size();
}

bool DecodeBlockMask(DecodedTemplate& decoded, std::span<std::uint8_t> blockMask, std::span<const std::uint8_t> section) {
  // The size stays 0 unless the whole mask decodes, although cells may already have been written
  // by then.
  decoded.maskWidth = decoded.maskHeight = 0;
  if (section.size() < 4) return false;
  const std::uint32_t width = ReadU16(section.data()), height = ReadU16(section.data() + 2);
  const std::size_t cells = std::size_t(width) * height;
  if (cells > blockMask.size()) return false;
  std::size_t at = 0;
  bool outside = true;
  for (std::size_t k = 4; k < section.size(); ++k) {
    // Runs alternate, beginning with outside. A run of 0 only switches sides, so a mask that
    // begins inside starts with 0, and 300 equal cells can be stored as 255, 0, 45.
    const std::size_t run = section[k];
    if (run > cells - at) return false;
    std::fill_n(blockMask.begin() + std::ptrdiff_t(at), run, outside ? kCellOutside : kCellInside);
    at += run;
    outside = !outside;
  }
  if (at != cells) return false;
  decoded.maskWidth = std::uint16_t(width);
  decoded.maskHeight = std::uint16_t(height);
  return true;
}

int DecodeTemplateBody(DecodedTemplate& decoded, std::span<std::uint8_t> blockMask, std::span<const std::uint8_t> body,
                       int flags, int sectionMask) {
  if (body.size() < kBodySectionsStart + 1) return kBadHeader;
  const std::uint32_t total = ReadU32(body.data());
  // The body may be longer than its stated length; bytes after total are not used.
  if (total < kBodySectionsStart + 1 || total > body.size()) return kBadHeader;
  const std::uint8_t* h = body.data();
  // Stored less 24. The header fields are copied before they are checked, so they are changed even
  // when kBadHeader is returned.
  decoded.ridgeDistance = h[body::kRidgeDistance] + 24;
  decoded.classByte = h[body::kClassByte];
  decoded.kindLetter = h[body::kKindLetter];
  decoded.quality = h[body::kQuality];
  decoded.templateSize = h[body::kTemplateSize];
  decoded.totalLength = total;
  const std::uint8_t kind = decoded.kindLetter;
  if ((kind != 'L' && kind != 'F' && kind != 'P' && kind != 'S') || decoded.templateSize < 5 ||
      decoded.templateSize > 17 || decoded.ridgeDistance > 96)
    return kBadHeader;

  // Every requested section lies inside the body before any is read.
  std::span<const std::uint8_t> sections[std::size(kPlaces)];
  for (std::size_t k = 0; k < std::size(kPlaces); ++k) {
    const SectionPlace& p = kPlaces[k];
    if (!(sectionMask & p.bit)) continue;
    const std::uint64_t length = p.lengthBytes == 1   ? h[p.lengthField]
                                 : p.lengthBytes == 2 ? ReadU16(h + p.lengthField)
                                                      : ReadU32(h + p.lengthField);
    const std::uint64_t offset = ReadU32(h + p.offsetField);
    // The offset of an empty section is not looked at, and its span stays empty.
    if (length == 0) continue;
    // Both values are 64 bits wide, so the sum of two 32-bit header fields cannot wrap.
    if (offset < kBodySectionsStart || offset + length > total) return p.failure;
    sections[k] = body.subspan(offset, length);
  }
  // The two record sections are decoded even when empty, which sets their counts to 0. The later
  // sections are skipped when empty and leave their fields as they were.
  if ((sectionMask & kIntegralSection) && !DecodeIntegralSection(decoded, sections[0])) return kBadIntegrals;
  if ((sectionMask & kMinutiaSection) && !DecodeMinutiaSection(decoded, sections[1])) return kBadMinutiae;
  if ((sectionMask & kLinkSection) && !sections[2].empty() && !DecodeMinutiaLinks(decoded, sections[2]))
    return kBadLinks;
  if ((sectionMask & kNeighbourSection) && !sections[3].empty() &&
      !DecodeNeighbourSection(decoded, sections[3], flags))
    return kBadNeighbours;
  if ((sectionMask & kBlockMaskSection) && !sections[4].empty() && !DecodeBlockMask(decoded, blockMask, sections[4]))
    return kBadBlockMask;
  return 0;
}

int DecodeTemplateBodyAll(DecodedTemplate& decoded, std::span<std::uint8_t> blockMask,
                          std::span<const std::uint8_t> body, int flags) {
  return DecodeTemplateBody(decoded, blockMask, body, flags, kAllSections);
}

}  // namespace finger6
