/*
 * Sorts the matcher's lists in place with the largest key first. The methods treat equal keys
 * differently: adjacent exchanges keep their input order, while the gapped and the selection sort
 * may change it, so swapping one for another can change which of two equal entries comes first.
 */
#include "finger6/match/MatcherSorts.h"

#include <algorithm>
#include <utility>

namespace finger6 {

void sortIntsDescending(std::int32_t* values, int n) {
  for (int end = n - 1; end > 0; --end)
    for (int i = 0; i < end; ++i)
      if (values[i] < values[i + 1]) std::swap(values[i], values[i + 1]);
}

namespace {

// The key is signed, so an entry with key -1 sorts behind one with 0.
std::int16_t keyOf(std::uint32_t entry) { return static_cast<std::int16_t>(entry & 0xFFFFu); }

}  // namespace

// A gapped insertion sort. For n = 20 the gaps are 11, 3, 1 and 1; once g reaches 0 the gap is 1,
// so the last round leaves the list fully ordered.
void sortPairsByKeyDescending(std::uint32_t* pairs, int n) {
  if (n < 2) return;
  int g = n / 2;
  int h = n;
  while (g != 0) {
    int q = g / 2;
    g = g / 2;
    if (h < 15) q = g / 2;
    h = 2 * q + 1;
    for (int p = 0; p <= n - h - 1; ++p)
      for (int k = p; k >= 0 && keyOf(pairs[k]) < keyOf(pairs[k + h]); k -= h) std::swap(pairs[k], pairs[k + h]);
  }
}

}  // namespace finger6

namespace finger6 {
namespace {

template <int Words>
void sortWordsDescending(std::int32_t* entries, int n) {
  for (int p = 0; p + 1 < n; ++p) {
    int best = p;
    // Being strict, this picks the first of equal keys.
    for (int k = p + 1; k < n; ++k)
      if (entries[k * Words] > entries[best * Words]) best = k;
    if (best != p) std::swap_ranges(entries + p * Words, entries + p * Words + Words, entries + best * Words);
  }
}

}  // namespace

void selectionSortTriplesDescending(std::int32_t* entries, int n) { sortWordsDescending<3>(entries, n); }
void selectionSortPairsDescending(std::int32_t* entries, int n) { sortWordsDescending<2>(entries, n); }

}  // namespace finger6
