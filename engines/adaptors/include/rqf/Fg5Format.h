// Generation-5 (FG5) minutia templates: a 20-byte header and minutia records
// of 108 bytes (16 neighbours, 16-bit indices) or 60 bytes (8 neighbours).
// Angles in 80ths of a turn. Stateless helpers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rqf/Neighbourhoods.h"
#include "platform/common/ByteOrder.h"

namespace rqf {

inline constexpr int kFg5HeaderSize = 20;
// Reference centre given when no minutia lies inside the trimmed box.
inline constexpr int kFg5NoCentreX = 255, kFg5NoCentreY = 254;
inline constexpr int kFg5Record16 = 108, kFg5Record8 = 60;
// Header fields.
inline constexpr int kFg5CentreXAt = 0, kFg5CentreYAt = 2, kFg5RotationAt = 4, kFg5AngleTolAt = 16,
                     kFg5AngleOffsetAt = 17, kFg5CountAt = 18;
// Record fields (both forms); descriptors at 12, indices at 12 + 4 x sectors.
inline constexpr int kFg5XAt = 0, kFg5YAt = 2, kFg5RadialAt = 4, kFg5RelativeAt = 5, kFg5KindAt = 6,
                     kFg5HalfDistanceAt = 8, kFg5QualityAt = 10, kFg5DescriptorsAt = 12;

inline std::int16_t ReadI16(const std::uint8_t* p) { return platform::bytes::readI16(p); }
inline void WriteU32(std::uint8_t* p, std::uint32_t v) { platform::bytes::writeU32(p, v); }

// Minutia direction (r + q - rotation) mod 80 of a record.
int Fg5Direction(const std::uint8_t* record, int rotation);

// Runs the sector search of `layout` over the n records (record size
// `recordSize`, descriptors at 12 and indices right behind them) and writes
// every record's descriptors and indices (0 and 255 when empty).
void FindFg5SectorNeighbours(std::uint8_t* records, int n, int recordSize, SectorLayout layout, int rotation);

}  // namespace rqf
