#include "random_source.h"

#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace launcher::cipher::generator {

std::uint32_t RandomSource::nextWord() {
  std::uint8_t bytes[4];
  fill(bytes);
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::uint32_t RandomSource::below(std::uint32_t bound) {
  // Rejection keeps the result unbiased.
  const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max() -
                              std::numeric_limits<std::uint32_t>::max() % bound;
  for (;;) {
    const std::uint32_t word = nextWord();
    if (word < limit) return word % bound;
  }
}

void CsprngSource::fill(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    throw std::runtime_error("the system's random generator failed");
  }
}

}  // namespace launcher::cipher::generator
