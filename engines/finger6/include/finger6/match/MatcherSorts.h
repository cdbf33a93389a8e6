// The two sorts of the matcher stages. Their tie orders decide which seed
// pairs come first, so both are kept step for step: a stable bubble sort and
// a shell sort with the stages' own gap sequence.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace finger6 {

// Descending, adjacent exchange when the left is smaller; equal values keep
// their order.
void sortIntsDescending(std::int32_t* values, int n);
// Descending by the low signed 16-bit half of each entry (the high half
// travels with it); equal keys may change order.
void sortPairsByKeyDescending(std::uint32_t* pairs, int n);

// Selection sorts, descending by the first (signed) word of entries of
// three or two words: the first largest of the rest moves into each place.
template <class Entry, class Key>
void selectionSortDescending(Entry* entries, int n, Key key) {
  for (int p = 0; p + 1 < n; ++p) {
    int best = p;
    for (int k = p + 1; k < n; ++k)
      if (key(entries[k]) > key(entries[best])) best = k;
    if (best != p) std::swap(entries[p], entries[best]);
  }
}
void selectionSortTriplesDescending(std::int32_t* entries, int n);
void selectionSortPairsDescending(std::int32_t* entries, int n);

}  // namespace finger6
