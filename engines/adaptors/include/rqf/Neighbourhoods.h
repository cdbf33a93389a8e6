// The sector search that gives every minutia the nearest neighbour in each
// angular sector around its own direction, the bearing quantiser it rests
// on, and the RqF neighbour code bytes built from its descriptors.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace rqf {

// Angles in 80ths of a turn. The value in -39..40 congruent to d mod 80.
int Wrap80(int d);
// Bearing of point j seen from point i, 0..80 (80ths; piecewise linear in
// the tangent, y downwards), 81 when both coincide. Coordinates are taken
// as 16-bit signed values.
int QuantisedBearing(int xj, int yj, int xi, int yi);

// A minutia as the search sees it: position and direction t (80ths).
struct SectorPoint {
  int x = 0, y = 0, t = 0;
};

// Sector layout: 8 sectors of width 10 with rel offset 5, or 16 of width 5
// with offset 2.
struct SectorLayout {
  int sectors, offset, width;
};
inline constexpr SectorLayout kEightSectors{8, 5, 10};
inline constexpr SectorLayout kSixteenSectors{16, 2, 5};

// For each point: layout.sectors descriptors (0 when the sector got no
// neighbour) and, when indices is not null, the chosen neighbour's index
// (255 when none).
// REQUIRES: descriptors holds points.size() x sectors entries, likewise indices.
void FindSectorNeighbours(std::span<const SectorPoint> points, SectorLayout layout, std::uint32_t* descriptors,
                          std::uint16_t* indices);

// The engine-7 variant over 527-byte engine minutia records: 8 descriptors
// per minutia.
void FindVuntaSectorNeighbours(const std::uint8_t* records, int count, std::uint32_t* descriptors);

// Code bytes of one minutia's 8 descriptors; mask bit k set for a non-empty
// descriptor k. Probe codes 0x80 (empty) / 0xAF (too far), gallery codes
// 0xFF / 0x8F.
inline constexpr std::uint8_t kProbeEmpty = 0x80, kProbeTooFar = 0xAF, kGalleryEmpty = 0xFF, kGalleryTooFar = 0x8F;
void BuildRqFNeighborhood(const std::uint32_t descriptors[8], std::uint8_t codes[8], std::uint8_t& mask, bool probe);

}  // namespace rqf
