// The Windows C runtime's rand() as an object: x = x * 214013 + 2531011,
// result (x >> 16) & 0x7FFF. Each user holds its own state.
#pragma once

#include <cstdint>

namespace finger6 {

class CrtRandom {
 public:
  explicit CrtRandom(std::uint32_t seed) : state_(seed) {}
  int Next() {
    state_ = state_ * 214013U + 2531011U;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

}  // namespace finger6
