// The Windows C runtime's pseudo-random generator, for results that depend
// on rand() and srand(): x = x * 214013 + 2531011, value (x >> 16) & 0x7FFF,
// 0 .. kCrtRandMax. A CrtRandom object is one state; threadCrtRandom gives
// each thread its own state per owner, starting at seed 1 as the runtime
// does, so owners in one thread do not move each other's sequences.
// Not safe for concurrent use of one object; each thread's state is its own.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kCrtRandMax = 32767;

class CrtRandom {
 public:
  constexpr explicit CrtRandom(std::uint32_t seed = 1) : state_(seed) {}

  // srand(seed).
  constexpr void seed(std::uint32_t seed) { state_ = seed; }
  // rand(): the next value 0 .. kCrtRandMax.
  constexpr int next() { return static_cast<int>((step() >> 16) & 0x7FFFU); }
  // Advances the generator and returns its whole 32-bit state, for callers
  // that take their bits from the state itself.
  constexpr std::uint32_t step() {
    state_ = state_ * 214013U + 2531011U;
    return state_;
  }
  constexpr std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

// This thread's generator of Owner (a tag type naming the user), seeded 1.
template <class Owner>
CrtRandom& threadCrtRandom() {
  thread_local CrtRandom generator{1};
  return generator;
}

}  // namespace platform
