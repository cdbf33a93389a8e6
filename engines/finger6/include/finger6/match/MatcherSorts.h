// The two sorts of the matcher stages. Their tie orders decide which seed
// pairs come first, so both are kept step for step: a stable bubble sort and
// a shell sort with the stages' own gap sequence.
#pragma once

#include <cstdint>

namespace finger6 {

// Descending, adjacent exchange when the left is smaller; equal values keep
// their order.
void sortIntsDescending(std::int32_t* values, int n);
// Descending by the low signed 16-bit half of each entry (the high half
// travels with it); equal keys may change order.
void sortPairsByKeyDescending(std::uint32_t* pairs, int n);

}  // namespace finger6
