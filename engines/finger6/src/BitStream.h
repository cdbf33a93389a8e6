// Reading a bit-packed section, least significant bit of each byte first; a
// read past the end, or of more than 32 bits, sets the overrun flag and
// gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace finger6 {

class BitStream {
 public:
  explicit BitStream(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint32_t take(int n) {
    if (n > 32) {
      overrun_ = true;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit_) {
      if (bit_ / 8 >= in_.size()) {
        overrun_ = true;
        return 0;
      }
      v |= std::uint32_t(in_[bit_ / 8] >> (bit_ % 8) & 1) << i;
    }
    return v;
  }
  bool overrun() const { return overrun_; }
  std::size_t bytesBegun() const { return (bit_ + 7) / 8; }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t bit_ = 0;
  bool overrun_ = false;
};

}  // namespace finger6
