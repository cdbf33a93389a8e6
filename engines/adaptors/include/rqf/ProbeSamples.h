// Building blocks every converter shares for probe samples: the two angle
// indexes of a sample and the spreading of a built sample 0 into 45
// pre-rotated samples. Stateless.
#pragma once

#include <cstdint>

namespace rqf {

// Sorts the sample's minutiae (and the neighbour records at `neighbours`) by
// direction code and writes the narrow and the wide index pair.
void WriteProbeIndexes(std::uint8_t* sample, int n, std::uint8_t* neighbours, int narrow, int wide);

// Spreads the sample 0 built at `out` (PreRotDegs 0) into 45 slots of
// 12 n + 796 bytes, slot k turned by -176 + 8 k degrees about its core
// position, with its own pad, indexes and checksum. Returns 45 x the stride.
// REQUIRES: out holds 45 x (12 n + 796) bytes.
int PreRotateProbe(std::uint8_t* out, int n, int narrow, int wide);

// The probe codes of a neighbour code byte (0xFF -> 0x80, 0x8F -> 0xAF) and
// the gallery codes of a probe one; other bytes stay.
std::uint8_t ProbeNeighbourCode(std::uint8_t code);
std::uint8_t GalleryNeighbourCode(std::uint8_t code);

}  // namespace rqf
