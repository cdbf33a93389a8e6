// One side of the neighbourhood comparator: the finger descriptor built from
// a compressed template's headers and integrals, and the per-minutia arrays
// (position, direction, quality, kind, 35 neighbour slots, slot masks) with
// the side's centroid, quality figures and quality map. Loading refuses
// malformed templates with the decoder's codes; no input is trusted.
// Not safe for concurrent use; each comparator owns its sides.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "finger7/ComparatorTables.h"
#include "finger7/Envelope.h"

namespace finger7 {

struct DecodedTemplate;

inline constexpr int kMaxSideImageSize = 3000;  // 375 map blocks of 8 pixels
inline constexpr int kMaxDescriptorIntegrals = 10;
inline constexpr int kTooManyIntegrals = -22;

// Field numbers of the 80-word descriptor.
namespace descriptor {
inline constexpr int kWidth = 1, kHeight = 2, kFormat = 3, kHeader9 = 7, kQuality = 9, kHeader4 = 10, kPeriod = 11,
                     kPatternClass = 12, kReferenceX = 13, kReferenceY = 14, kOrientation = 15, kSetting15 = 16,
                     kSetting16 = 17, kWhorlCount = 18, kCoreCount = 19, kDeltaCount = 20, kMinutiaCount = 21,
                     kWhorl = 22, kCores = 26, kDeltas = 50, kHeaderByte = 74;
}
using FingerDescriptor = std::array<std::int32_t, 80>;

struct ComparatorSlot {
  std::uint8_t code = 0;
  std::uint8_t flag = 0;
  std::uint16_t index = 0;
  std::uint16_t distance = 0;
};

struct SlotMasks {
  std::array<std::uint32_t, 5> presence{};
  std::array<std::uint32_t, 5> upper{};
};

struct SideMinutia {
  std::uint16_t x = 0, y = 0, direction = 0;
  std::uint8_t quality = 0, kind = 0, uncertain = 0, slotCount = 0;
  std::array<ComparatorSlot, kSlots> slots{};
  std::array<std::uint8_t, kSlots> nonEmpty{};  // positions of the non-empty slots, in slot order
  std::uint8_t nonEmptyCount = 0;
  SlotMasks masks;
};

// The minutiae's fields in columns, and what the comparator's pair loops
// derive from one side alone: set by FinishSide, so that a side compared
// many times derives them once.
struct SideColumns {
  std::vector<int> x, y, direction;
  std::vector<std::uint8_t> quality, uncertain;
  std::vector<int> byX;          // minutia indices by x, then by index
  bool directionsInTurn = true;  // every direction in 0..359
  // Per minutia: as a moving minutia, its occupied slots and the slots
  // answering the two orders of a reference of the other kind (three words
  // each); as a reference minutia, its non-empty slots.
  std::vector<std::uint64_t> movingSlots, referenceSlots;
};

struct ComparisonSide {
  FingerDescriptor descriptor{};
  std::vector<SideMinutia> minutiae;
  int centroidX = 0, centroidY = 0;
  int qualityFigure = 50;  // 100 x rated minutiae / quality sum
  float qualityScale = 0, qualityLimit = 0;
  int strongCount = 0;  // minutiae with quality above 20
  int width = 0, height = 0, mapColumns = 0, mapRows = 0;
  std::vector<std::uint8_t> map;  // one byte per 8 x 8 block, 64 unknown
  SideColumns columns;            // of the minutiae as FinishSide found them

  int count() const { return int(minutiae.size()); }
  int period() const { return descriptor[descriptor::kPeriod]; }
  // Map byte of the block holding pixel (x, y); 64 outside the map.
  std::uint8_t block(int column, int row) const;
};

// Builds the descriptor from the template (21-byte header, finger part) and
// its decoded body. Returns 0 or -22 for more than 10 integrals.
int BuildFingerDescriptor(std::span<const std::uint8_t> templateBytes, const DecodedTemplate& body,
                          FingerDescriptor& out);

// Decodes a compressed template into the side. Returns 0, a decoder code
// (-2..-9), -9 for an image wider or taller than 3000 pixels, or -22.
int LoadSide(std::span<const std::uint8_t> templateBytes, ComparisonSide& side);
// The same through `scratch`, whose buffers a caller loading many sides keeps.
int LoadSide(std::span<const std::uint8_t> templateBytes, ComparisonSide& side, DecodedTemplate& scratch);

// Quality figures, slot masks, centroid and columns from the side's
// minutiae; called again after any change to them.
void FinishSide(ComparisonSide& side, bool withMasks);

}  // namespace finger7
