// Aligned storage for the primitives' operands: blocks start on a 64-byte
// boundary so that rows of packed images begin aligned. Safe to call from
// several threads.
#pragma once

#include <cstdint>

namespace platform::ipp {

inline constexpr int kAlignment = 64;

// `count` elements, uninitialised; null when count < 1, when the size does not
// fit the address space, or when memory is short. Free with Free.
float* Malloc32f(std::int64_t count);
double* Malloc64f(std::int64_t count);
std::uint8_t* Malloc8u(std::int64_t count);
void Free(void* block);  // null is ignored

}  // namespace platform::ipp
