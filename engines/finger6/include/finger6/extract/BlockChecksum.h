// Checksum byte of a length-led block: the first four bytes hold its total
// length L (little-endian, the checksum byte included); byte L - 1 is the sum
// of bytes 0..L-2 modulo 251.
#pragma once

#include <cstdint>
#include <span>

namespace finger6 {

// Writes and returns the checksum byte; false (nothing written) when the
// stated length does not fit the block. A length below 2 gives 0.
bool SealChecksum(std::span<std::uint8_t> block, std::uint8_t& sum);
// True when the checksum byte matches and the length fits.
bool CheckChecksum(std::span<const std::uint8_t> block);

}  // namespace finger6
