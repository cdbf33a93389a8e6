// The packed template body an extraction ends with: a 35-byte header, a
// 32-byte offset table, sections 178, 177, 180, 181, 182 and 179 in this
// order, and a checksum byte. Stateless functions over a caller-owned
// TemplateSections; one thread per object.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger6 {

inline constexpr std::size_t kBodyHeaderSize = 35;
inline constexpr std::size_t kBodySectionsStart = 67;  // header and offset table
inline constexpr std::size_t kMaxPackedSingularPoints = 10;

// Byte offsets of the body's fields.
namespace body {
inline constexpr std::size_t kTotalLength = 0, kLetter = 4, kFingerPosition = 5, kResolutionA = 6, kResolutionB = 8,
                             kQuality = 10, kRidgeDistance = 11, kClassByte = 12, kKindLetter = 13, kSetting = 14,
                             kLimit2 = 15, kLimit1 = 16, kTemplateSize = 17, kLength178 = 18, kLength177 = 19,
                             kLength180 = 21, kLength181 = 23, kLength182 = 25, kLength179 = 27, kWidth = 31,
                             kHeight = 33, kOffset178 = 35, kOffset177 = 39, kOffset180 = 43, kOffset181 = 47,
                             kOffset182 = 51, kOffset179 = 55, kChecksumOffset = 59, kTotalLengthAgain = 63;
}  // namespace body

struct TemplateHeaderFields {
  std::uint8_t fingerPosition = 0;
  std::uint16_t resolutionA = 500, resolutionB = 500;
  std::uint8_t quality = 0;        // 0..100
  std::uint8_t ridgeDistance = 0;  // stored value; readers add 24
  std::uint8_t classByte = 0;
  std::uint8_t kindLetter = 'L';
  std::uint8_t setting = 0;
  std::uint8_t limit2 = 20, limit1 = 20;
  std::uint8_t templateSize = 17;  // S, odd, 5..17
  std::uint16_t width = 0, height = 0;  // the work image, level 0
};

struct TemplateSections {
  TemplateHeaderFields fields;
  // 14-byte records (i32 x, i32 y, type, bytes 9..13); at most ten singular
  // points are packed, the count cut to ten.
  std::vector<std::uint8_t> singularPoints;
  std::size_t singularCount = 0;
  std::vector<std::uint8_t> minutiae;
  std::size_t minutiaCount = 0;
  // As the stages producing them left them.
  std::vector<std::uint8_t> section180, section181, section182, section179;
  // Filled by PackTemplateSections.
  std::vector<std::uint8_t> section178, section177;
  std::array<std::uint8_t, kBodySectionsStart> head{};
};

// Smallest b with 2^b above v; 0 for v below 1.
int BitsNeeded(std::uint32_t v);

// Packs sections 178 and 177, fills the header and the offset table; the
// total length, checksum byte included.
std::uint32_t PackTemplateSections(TemplateSections& t);
// Writes the packed body (total length bytes) into `buffer` and returns the
// checksum byte. REQUIRES: PackTemplateSections ran and the buffer holds the
// total length.
std::uint8_t WriteTemplate(const TemplateSections& t, std::span<std::uint8_t> buffer);

}  // namespace finger6
