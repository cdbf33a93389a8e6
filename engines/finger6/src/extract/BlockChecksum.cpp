/*
 * Writes and verifies a one-byte checksum in the last byte of a block. Both functions go through
 * BlockSum, which takes the length from the block's own first four bytes, so bytes beyond that
 * length are neither summed nor changed.
 */
#include "finger6/extract/BlockChecksum.h"

#include "platform/common/ByteOrder.h"

namespace finger6 {
namespace {

// Sum of bytes 0..L-2 modulo 251; -1 when the block is too short for its length.
std::int32_t BlockSum(std::span<const std::uint8_t> block, std::uint32_t& length) {
  if (block.size() < 4) {
    return -1;
  }
  length = platform::bytes::readU32(block.data());
  if (length > block.size()) {
    return -1;
  }
  std::uint32_t sum = 0;
  // Comparing i + 1 gives an empty loop for length 0, where length - 1 would wrap to a huge
  // unsigned value.
  for (std::uint32_t i = 0; i + 1 < length; ++i) {
    sum = (sum + block[i]) % 251;
  }
  return static_cast<std::int32_t>(sum);
}

}  // namespace

bool SealChecksum(std::span<std::uint8_t> block, std::uint8_t& sum) {
  std::uint32_t length = 0;
  const std::int32_t s = BlockSum(block, length);
  if (s < 0) {
    return false;
  }
  sum = static_cast<std::uint8_t>(length < 2 ? 0 : s);
  if (length >= 1) {
    block[length - 1] = sum;
  }
  return true;
}

bool CheckChecksum(std::span<const std::uint8_t> block) {
  std::uint32_t length = 0;
  const std::int32_t s = BlockSum(block, length);
  return s >= 0 && length >= 1 && block[length - 1] == (length < 2 ? 0 : s);
}

}  // namespace finger6
