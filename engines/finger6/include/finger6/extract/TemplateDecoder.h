// Reads a packed template body back into the form the matcher compares:
// singular points, minutiae with their ridge neighbourhoods, links and the
// block mask. Every table has a fixed size chosen by the caller; nothing past
// the buffer the body came in, nor past its stated total length, is read.
// Stateless.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger6 {

inline constexpr std::size_t kMaxDecodedIntegrals = 16;
inline constexpr std::size_t kMaxNeighbourSlots = 35;  // 2S + 1 for S = 17
inline constexpr std::size_t kConversionMinutiae = 255;
inline constexpr std::size_t kMatcherMinutiae = 256;

inline constexpr int kBadHeader = -9;
inline constexpr int kBadIntegrals = -2, kBadMinutiae = -3, kBadLinks = -4, kBadNeighbours = -5, kBadBlockMask = -6;

// Decode flags: bit 0 the slot distances, bit 1 the slot's neighbour entry.
inline constexpr int kDecodeDistances = 1, kDecodeNeighbourEntries = 2;
// Section mask bits.
inline constexpr int kIntegralSection = 1, kMinutiaSection = 2, kLinkSection = 4, kNeighbourSection = 8,
                     kBlockMaskSection = 16, kAllSections = 31;

// Block mask cells.
inline constexpr std::uint8_t kCellOutside = 64, kCellInside = 32;

struct DecodedIntegral {
  std::int32_t x = 0, y = 0;
  std::uint8_t type = 0, ridge = 0, weight = 0, direction = 0;  // ridge: stored + 24; direction in degrees / 2
  std::uint8_t link = 0;
};

struct DecodedSlot {
  std::uint8_t code = 0;        // 0 empty; bit 3 set for a neighbour of type 1
  std::uint8_t shortChord = 0;  // codes 3, 7, 11, 15 only
  std::int16_t neighbour = -1;  // index into the minutiae (flag kDecodeNeighbourEntries)
  std::uint16_t distance = 0;   // flag kDecodeDistances
};

struct DecodedMinutia {
  std::int32_t x = 0, y = 0;
  std::uint8_t type = 0, ridge = 0, quality = 0, direction = 0;
  std::uint8_t link = 0;
  std::uint8_t slotCount = 0;  // 2S - 1 for type 1, else 2S + 1; 0 when not decoded
  std::array<DecodedSlot, kMaxNeighbourSlots> slots{};
};

struct DecodedTemplate {
  // REQUIRES: minutiaCapacity is at most 2550.
  explicit DecodedTemplate(std::size_t minutiaCapacity) : minutiae(minutiaCapacity) {}

  std::int32_t ridgeDistance = 0;  // byte 11 + 24
  std::uint8_t classByte = 0, kindLetter = 0, quality = 0, templateSize = 0;
  std::uint32_t totalLength = 0;
  std::array<DecodedIntegral, kMaxDecodedIntegrals> integrals{};
  std::size_t integralCount = 0;
  std::vector<DecodedMinutia> minutiae;  // fixed capacity; the first minutiaCount hold the section
  std::size_t minutiaCount = 0;
  std::uint16_t maskWidth = 0, maskHeight = 0;
};

// Decodes the sections named in sectionMask of the body in `body` (the
// buffer it came in: its total length and every section must lie inside).
// The block mask goes to `blockMask`, one byte per cell, its width x height
// within the span. 0, -9 for a bad header, -2 .. -6 for the first failing
// section (integrals, minutiae, links, neighbours, block mask).
int DecodeTemplateBody(DecodedTemplate& decoded, std::span<std::uint8_t> blockMask, std::span<const std::uint8_t> body,
                       int flags, int sectionMask);
int DecodeTemplateBodyAll(DecodedTemplate& decoded, std::span<std::uint8_t> blockMask,
                          std::span<const std::uint8_t> body, int flags);

// Section decoders; each answers false when the section is damaged or holds
// more than its table.
bool DecodeIntegralSection(DecodedTemplate& decoded, std::span<const std::uint8_t> section);
bool DecodeMinutiaSection(DecodedTemplate& decoded, std::span<const std::uint8_t> section);
bool DecodeMinutiaLinks(DecodedTemplate& decoded, std::span<const std::uint8_t> section);
bool DecodeNeighbourSection(DecodedTemplate& decoded, std::span<const std::uint8_t> section, int flags);
bool DecodeBlockMask(DecodedTemplate& decoded, std::span<std::uint8_t> blockMask, std::span<const std::uint8_t> section);

}  // namespace finger6
