// Directions of whole rows of integer vectors, equal to
// finger7::AngleOfVector of each one, by the active kernel table's kernels
// (Kernels.h): the portable ones one vector at a time, the x86-64-v2 ones
// (VectorAngles.cpp) eight or four at a time.
// Threads: pure functions of their arguments, safe from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wizard77 {

// out[i] = finger7::AngleOfVector(negateX ? -x[i] : x[i], y[i]) / 2 for i < n.
// Eight vectors whose components all lie within +-4095 go by vector
// operations, others one by one.
void HalfAnglesOfVectors(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out, std::size_t n);
void HalfAnglesOfVectorsPortable(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out,
                                  std::size_t n);
void HalfAnglesOfVectorsSse41(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out,
                               std::size_t n);

// out[k] = finger7::AngleOfVector(x[k], y[k]) / 2 for k < 8, `otherwise`
// where both are 0; four at a time by vector operations unless a
// component is INT_MIN, in floats where every component of the four lies
// within +-130055.
void HalfAnglesOrDefault(const std::int32_t x[8], const std::int32_t y[8], std::int32_t otherwise, std::int32_t out[8]);
void HalfAnglesOrDefaultPortable(const std::int32_t x[8], const std::int32_t y[8], std::int32_t otherwise,
                                 std::int32_t out[8]);
void HalfAnglesOrDefaultSse41(const std::int32_t x[8], const std::int32_t y[8], std::int32_t otherwise,
                              std::int32_t out[8]);

}  // namespace wizard77
