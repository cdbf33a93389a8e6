/*
 * Packs the template's record lists into bit sections, builds the fixed header that locates the
 * sections, and writes the finished body. PackTemplateSections must run first, since WriteTemplate
 * takes the total length from the header it filled. Both use the same section order, 178, 177,
 * 180, 181, 182, 179, followed by one checksum byte.
 */
#include "finger6/extract/TemplateBody.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>

#include "Bytes.h"
#include "finger6/BitFields.h"
#include "finger6/extract/BlockChecksum.h"

namespace finger6 {
namespace {

// Widths of x, y and byte 9 follow the records; the others are fixed.
std::array<int, 8> SectionWidths(std::span<const std::uint8_t> records, std::size_t count, int typeBits,
                                 int byte10Bits) {
  // With no records the maxima stay 0 and these three widths come out as 0 bits.
  std::uint32_t maxX = 0, maxY = 0, max9 = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = records.data() + i * kUnpackedRecordSize;
    maxX = std::max(maxX, ReadU32(r));
    maxY = std::max(maxY, ReadU32(r + 4));
    max9 = std::max<std::uint32_t>(max9, r[9]);
  }
  return {BitsNeeded(maxX), BitsNeeded(maxY), typeBits, BitsNeeded(max9), byte10Bits, 8, 0, 0};
}

std::size_t CheckedCount(std::size_t count, const std::vector<std::uint8_t>& records, const char* what) {
  // The width scan and the packing read count whole records from the vector, so a count beyond its
  // bytes is refused here.
  if (records.size() < count * kUnpackedRecordSize)
    throw std::invalid_argument(std::string("template sections: ") + what + " count " + std::to_string(count) +
                                " exceeds the " + std::to_string(records.size()) + " record bytes");
  return count;
}

}  // namespace

// Smallest width that holds v: 0 gives 0, 255 gives 8 and 256 gives 9. The 64-bit shift keeps the
// comparison valid up to a result of 32.
int BitsNeeded(std::uint32_t v) {
  int b = 0;
  while (b < 32 && (std::uint64_t(1) << b) <= v) ++b;
  return b;
}

std::uint32_t PackTemplateSections(TemplateSections& t) {
  // The lowered count is written back to the caller's structure; records past the limit are not
  // packed.
  t.singularCount = std::min(t.singularCount, kMaxPackedSingularPoints);
  const std::size_t singular = CheckedCount(t.singularCount, t.singularPoints, "singular point");
  const std::size_t minutiae = CheckedCount(t.minutiaCount, t.minutiae, "minutia");
  // Both sections are rebuilt on each call. The others are taken as the caller left them, and only
  // their lengths and offsets are recorded.
  t.section178.clear();
  t.section177.clear();
  PackIntegrals(t.section178, t.singularPoints, singular, SectionWidths(t.singularPoints, singular, 5, 6));
  PackIntegrals(t.section177, t.minutiae, minutiae, SectionWidths(t.minutiae, minutiae, 1, 8));

  const TemplateHeaderFields& f = t.fields;
  std::uint8_t* h = t.head.data();
  // Header bytes that are not set below are therefore 0.
  std::fill(t.head.begin(), t.head.end(), 0);
  h[body::kLetter] = 'I';
  h[body::kFingerPosition] = f.fingerPosition;
  WriteU16(h + body::kResolutionA, f.resolutionA);
  WriteU16(h + body::kResolutionB, f.resolutionB);
  h[body::kQuality] = f.quality;
  h[body::kRidgeDistance] = f.ridgeDistance;
  h[body::kClassByte] = f.classByte;
  h[body::kKindLetter] = f.kindLetter;
  h[body::kSetting] = f.setting;
  h[body::kLimit2] = f.limit2;
  h[body::kLimit1] = f.limit1;
  h[body::kTemplateSize] = f.templateSize;
  h[body::kLength178] = std::uint8_t(t.section178.size());
  WriteU16(h + body::kLength177, std::uint32_t(t.section177.size()));
  WriteU16(h + body::kLength180, std::uint32_t(t.section180.size()));
  WriteU16(h + body::kLength181, std::uint32_t(t.section181.size()));
  WriteU16(h + body::kLength182, std::uint32_t(t.section182.size()));
  WriteU32(h + body::kLength179, std::uint32_t(t.section179.size()));
  WriteU16(h + body::kWidth, f.width);
  WriteU16(h + body::kHeight, f.height);

  const std::vector<std::uint8_t>* order[] = {&t.section178, &t.section177, &t.section180,
                                              &t.section181, &t.section182, &t.section179};
  // Offsets count from the start of the body. If section 178 has 20 bytes, section 177 begins at
  // kBodySectionsStart + 20; an empty section gets the same offset as the one after it.
  std::uint32_t offset = kBodySectionsStart;
  for (std::size_t s = 0; s < 6; ++s) {
    WriteU32(h + body::kOffset178 + 4 * s, offset);
    offset += std::uint32_t(order[s]->size());
  }
  WriteU32(h + body::kChecksumOffset, offset);
  // One more for the checksum byte that follows the last section.
  const std::uint32_t total = offset + 1;
  WriteU32(h + body::kTotalLength, total);
  WriteU32(h + body::kTotalLengthAgain, total);
  return total;
}

std::uint8_t WriteTemplate(const TemplateSections& t, std::span<std::uint8_t> buffer) {
  const std::uint32_t total = ReadU32(t.head.data());
  // Rejects a header that was not packed, whose total is too small, as well as a short buffer.
  if (total < kBodySectionsStart + 1 || buffer.size() < total)
    throw std::invalid_argument("WriteTemplate: body of " + std::to_string(total) + " bytes for a buffer of " +
                                std::to_string(buffer.size()));
  std::uint8_t* out = buffer.data();
  std::memcpy(out, t.head.data(), kBodySectionsStart);
  std::size_t at = kBodySectionsStart;
  for (const std::vector<std::uint8_t>* s : {&t.section178, &t.section177, &t.section180, &t.section181,
                                             &t.section182, &t.section179}) {
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!s->empty()) std::memcpy(out + at, s->data(), s->size());
    at += s->size();
  }
  if (at + 1 != total)
    throw std::invalid_argument("WriteTemplate: sections changed after packing (" + std::to_string(at + 1) +
                                " bytes, header says " + std::to_string(total) + ")");
  std::uint8_t sum = 0;
  std::ignore = SealChecksum(buffer.first(total), sum);  // the length fits: checked above
  return sum;
}

}  // namespace finger6
