// RqF templates back to generation-5 templates in the 16-neighbour form.
// Stateless.
#pragma once

#include <cstdint>

namespace rqf {

// Minutiae of a gallery (probe false), of sample 22 of a 45-sample probe
// (flavours 2-7, 10-12) or of sample 0 of any other probe, written as an
// FG5 template: centre = their mean position, rotation 0, the RqF angle
// bytes, 16-sector neighbours. *size = 20 + 108 n. Returns 0. Throws
// std::invalid_argument, before writing anything, for a count above 2,550 or
// a sample 22 that claims more minutiae than sample 0.
// REQUIRES: rqf holds the template its headers describe; out holds
// 20 + 108 n bytes.
int FG5_from_RqF_16Nbrs_16BitNbrIndices(const std::uint8_t* rqf, int flavor, bool probe, std::uint8_t* out,
                                         std::uint32_t* size);

// The minutia records the reverse conversion reads and their count; throws
// as FG5_from_RqF_16Nbrs_16BitNbrIndices does.
const std::uint8_t* ReverseSourceMinutiae(const std::uint8_t* rqf, int flavor, bool probe, int& n);

}  // namespace rqf
