// Division of 16-bit values by a fixed divisor as a 16-bit high multiply
// and a shift, for the lanes of _mm_mulhi_epu16.
#pragma once

#include <cstdint>
#include <optional>

namespace wizard77 {

// With M = ceil(2^(16+s) / d) = (2^(16+s) + e) / d, n M / 2^(16+s) exceeds
// n / d by n e / (d 2^(16+s)), below 1 / d (so the floor is exact) while
// n e < 2^(16+s); M must fit 16 bits.
// Threads: immutable after construction; one object may be read from several threads at once.
class NarrowDivisor {
 public:
  // The divisor d (2..65535) for every n in 0..limit (< 2^16), or none
  // when no shift gives an exact 16-bit magic.
  static std::optional<NarrowDivisor> For(std::uint32_t d, std::uint32_t limit) {
    if (d < 2 || limit > 0xFFFFu) return std::nullopt;
    for (std::uint32_t s = 0; s < 16; ++s) {
      const std::uint64_t scale = std::uint64_t{1} << (16 + s);
      const std::uint64_t magic = (scale + d - 1) / d;
      if (magic > 0xFFFFu) break;
      if (std::uint64_t{limit} * (magic * d - scale) < scale) return NarrowDivisor(static_cast<std::uint16_t>(magic), s);
    }
    return std::nullopt;
  }

  // floor(n / d) for n up to the limit.
  std::uint32_t Quotient(std::uint32_t n) const { return ((n * magic_) >> 16) >> shift_; }
  std::uint16_t Magic() const { return magic_; }
  std::uint32_t Shift() const { return shift_; }

 private:
  NarrowDivisor(std::uint16_t magic, std::uint32_t shift) : magic_(magic), shift_(shift) {}
  std::uint16_t magic_;
  std::uint32_t shift_;
};

}  // namespace wizard77
