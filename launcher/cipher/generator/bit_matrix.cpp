#include "bit_matrix.h"

#include <bit>
#include <utility>

#include "random_source.h"

namespace launcher::cipher::generator {

namespace {

std::uint32_t mask(int size) { return size == 32 ? ~0u : (1u << size) - 1; }

}  // namespace

BitMatrix BitMatrix::identity(int size) {
  BitMatrix matrix(size);
  for (int r = 0; r < size; ++r) matrix.rows_[r] = 1u << r;
  return matrix;
}

BitMatrix BitMatrix::randomInvertible(int size, RandomSource& random) {
  for (;;) {
    BitMatrix matrix(size);
    for (int r = 0; r < size; ++r) matrix.rows_[r] = random.nextWord() & mask(size);
    if (matrix.inverse()) return matrix;
  }
}

std::uint32_t BitMatrix::apply(std::uint32_t vector) const {
  std::uint32_t result = 0;
  for (int r = 0; r < size_; ++r) {
    result |= static_cast<std::uint32_t>(std::popcount(rows_[r] & vector) & 1) << r;
  }
  return result;
}

std::optional<BitMatrix> BitMatrix::inverse() const {
  BitMatrix work = *this;
  BitMatrix result = identity(size_);
  for (int column = 0; column < size_; ++column) {
    int pivot = column;
    while (pivot < size_ && !(work.rows_[pivot] >> column & 1)) ++pivot;
    if (pivot == size_) return std::nullopt;
    std::swap(work.rows_[pivot], work.rows_[column]);
    std::swap(result.rows_[pivot], result.rows_[column]);
    for (int r = 0; r < size_; ++r) {
      if (r != column && (work.rows_[r] >> column & 1)) {
        work.rows_[r] ^= work.rows_[column];
        result.rows_[r] ^= result.rows_[column];
      }
    }
  }
  return result;
}

}  // namespace launcher::cipher::generator
