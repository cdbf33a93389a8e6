// Division by a divisor fixed for many quotients, as a multiply and a shift.
#pragma once

#include <cstdint>

namespace wizard77 {

// With M = ceil(2^32 / d) = (2^32 + e) / d, 0 <= e < d, n M / 2^32 exceeds
// n / d by n e / (d 2^32), which stays below 1 / d (so the floor is exact)
// while n d < 2^32.
// Threads: immutable after construction; one object may be read from several threads at once.
class FixedDivisor {
 public:
  FixedDivisor() : FixedDivisor(1) {}
  // d in 1..65535.
  explicit FixedDivisor(std::uint32_t d)
      : magic_(((std::uint64_t{1} << 32) + d - 1) / d), half_(static_cast<std::int32_t>(d / 2)) {}

  // floor(n / d) for 0 <= n < 2^32 / d.
  std::uint32_t Quotient(std::uint32_t n) const { return static_cast<std::uint32_t>((n * magic_) >> 32); }
  // ceil(2^32 / d), which fits 32 bits for d >= 2, and d / 2.
  std::uint64_t Magic() const { return magic_; }
  std::int32_t Half() const { return half_; }
  // sum / d rounded half away from zero, for |sum| + d / 2 < 2^32 / d.
  std::int32_t Rounded(std::int32_t sum) const {
    return sum >= 0 ? static_cast<std::int32_t>(Quotient(static_cast<std::uint32_t>(sum + half_)))
                    : -static_cast<std::int32_t>(Quotient(static_cast<std::uint32_t>(half_ - sum)));
  }

 private:
  std::uint64_t magic_;
  std::int32_t half_;
};

}  // namespace wizard77
