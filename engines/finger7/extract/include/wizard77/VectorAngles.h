// Directions of whole rows of integer vectors, eight at a time by vector
// operations, equal to finger7::AngleOfVector of each one.
// Threads: pure functions of their arguments, safe from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wizard77 {

// out[i] = finger7::AngleOfVector(negateX ? -x[i] : x[i], y[i]) / 2 for i < n.
// Eight vectors whose components all lie within +-4095 go by vector
// operations, others one by one.
void HalfAnglesOfVectors(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out, std::size_t n);

}  // namespace wizard77
