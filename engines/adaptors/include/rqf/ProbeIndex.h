// The angle indexes of a probe sample: for each 4-degree direction bin, the
// first and last position (in the sample's minutia list sorted by direction
// code) of the minutiae within a tolerance of the bin. Stateless.
#pragma once

#include <cstdint>

namespace rqf {

inline constexpr int kIndexBins = 90;
inline constexpr std::uint16_t kIndexEmpty = 0xFFFF;

// Selection sort of 4-byte minutia records (and 8-byte neighbour records
// when given) by keys; the earliest of equal keys moves forward.
int SortRqFProbeMinutiaeOnParameter(std::uint8_t* minutiae, int n, std::uint8_t* neighbours, int* keys, bool ascending);

// Sorts the minutiae (and neighbour records) by direction code and builds
// one index pair for the tolerance (degrees).
// REQUIRES: first and last hold 90 entries.
int SortAndBuildProbeIndexFields(std::uint8_t* minutiae, int n, std::uint8_t* neighbours, std::uint16_t* first,
                                 std::uint16_t* last, int tolerance);

// The same pair for minutiae already sorted by code, from the nearest
// occupied bins around each bin's window; entries whose first minutia lies
// more than the window's half-width from the bin stay empty. All entries
// are empty when n <= 0 or no minutia has a code below 90.
int GenerateIndex(const std::uint8_t* minutiae, int n, const std::uint8_t* neighbours, std::uint16_t* first,
                  std::uint16_t* last, int tolerance);

}  // namespace rqf
