// Bounded fuzz rounds and byte mutations shared by the engine's fuzz tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace finger6::test {

// An unset or empty variable gives the fallback, but text that doesn't start with a number gives
// 0, as strtol does.
inline long Setting(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

// Rounds and seconds widen through FINGER6_FUZZ_ROUNDS and _SECONDS.
struct Budget {
  explicit Budget(long defaultRounds) : rounds(Setting("FINGER6_FUZZ_ROUNDS", defaultRounds)) {}
  long rounds;
  // The clock starts when the Budget is constructed, so build it just before the loop; whichever
  // limit is reached first ends the run.
  std::chrono::steady_clock::time_point end =
      std::chrono::steady_clock::now() + std::chrono::seconds(Setting("FINGER6_FUZZ_SECONDS", 60));
  bool more(long round) const { return round < rounds && std::chrono::steady_clock::now() < end; }
};

// Bit flips, header fields set to edge values, truncation and growth.
template <typename Bytes>
void Mutate(Bytes& b, std::mt19937& rng, const std::vector<std::size_t>& fields) {
  // Drawn before the empty check, so an empty buffer still uses up one random number. With no
  // fields, kind 1 falls through to the overwrite at the end.
  const int kind = int(rng() % 5);
  if (b.empty()) return;
  if (kind == 0) {
    for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) b[rng() % b.size()] ^= std::uint8_t(1u << (rng() % 8));
  } else if (kind == 1 && !fields.empty()) {
    static const std::uint32_t edges[] = {0, 1, 8, 40, 255, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    const std::size_t at = fields[rng() % fields.size()];
    const std::uint32_t v = rng() % 2 ? edges[rng() % 9] : std::uint32_t(rng());
    // Little-endian, and clipped at the end of the buffer: a field cut off by an earlier
    // truncation is skipped.
    for (std::size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = std::uint8_t(v >> (8 * i));
  } else if (kind == 2) {
    // Always shortens, possibly to nothing.
    b.resize(rng() % b.size());
  } else if (kind == 3) {
    // Adds 0 to 63 copies of one random byte.
    b.resize(b.size() + rng() % 64, std::uint8_t(rng()));
  } else {
    const std::size_t at = rng() % b.size();
    for (std::size_t i = at; i < std::min(b.size(), at + 16); ++i) b[i] = std::uint8_t(rng());
  }
}

}  // namespace finger6::test
