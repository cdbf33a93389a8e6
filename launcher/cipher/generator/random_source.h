// Random bytes for the table generator's encodings and initialisation vectors.
// Not safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>

namespace launcher::cipher::generator {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void fill(std::span<std::uint8_t> out) = 0;

  std::uint32_t nextWord();
  // Uniform in [0, bound); REQUIRES: bound > 0.
  std::uint32_t below(std::uint32_t bound);
};

// The operating system's cryptographic generator (through OpenSSL).
class CsprngSource : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> out) override;
};

}  // namespace launcher::cipher::generator
