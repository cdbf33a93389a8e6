// Array allocation of the toolkit: every pixel buffer, vector and plane is
// obtained here, so a test can make one allocation fail. Failure is a null
// result, never an exception; byte sizes beyond the 32-bit range fail.
// The failure countdown is per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace Nuvx {

// The n-th allocation from now on (1 = the next one) fails; 0 switches the
// seam off. For tests.
void failAllocationAfter(int nA);

namespace alloc_detail {
bool refuseAllocation(std::uint64_t bytesA);
}

// new[] of n default-initialised elements, or null. The caller delete[]s it.
template <class T>
T* allocateArray(std::uint64_t nA) {
  if (alloc_detail::refuseAllocation(nA * sizeof(T))) return nullptr;
  return new (std::nothrow) T[std::size_t(nA)];
}

}  // namespace Nuvx
