// Square matrices over GF(2) of up to 32 rows: the generator's mixing bijections.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace launcher::cipher::generator {

class RandomSource;

class BitMatrix {
 public:
  BitMatrix() = default;
  static BitMatrix identity(int size);
  // A uniformly drawn invertible matrix.
  static BitMatrix randomInvertible(int size, RandomSource& random);

  std::uint32_t apply(std::uint32_t vector) const;
  std::optional<BitMatrix> inverse() const;
  int size() const { return size_; }

 private:
  explicit BitMatrix(int size) : size_(size) {}

  int size_ = 0;
  std::array<std::uint32_t, 32> rows_{};  // bit c of rows_[r] is element (r, c)
};

}  // namespace launcher::cipher::generator
