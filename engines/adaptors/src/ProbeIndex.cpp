/*
 * Sorts minutiae by direction code and builds tables that map a direction bin to the first and
 * last position worth visiting within a tolerance. SortAndBuildProbeIndexFields reorders the
 * minutiae and their neighbour records together, then searches a circular window of bins;
 * GenerateIndex builds similar tables without touching the records. The bins form a ring, so a
 * window may cross bin 0 and leave first above last. Bins with nothing in reach hold kIndexEmpty.
 */
#include "rqf/ProbeIndex.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace rqf {

namespace {

// The two blocks must not overlap, so callers skip i == j.
void SwapBlocks(std::uint8_t* base, int size, int i, int j) {
  std::swap_ranges(base + i * size, base + (i + 1) * size, base + j * size);
}

// Code 90 (360 degrees, from rounding 358) is the direction of code 0.
int Code(const std::uint8_t* minutiae, int k) {
  const int code = minutiae[4 * k + 3] & 0x7F;
  return code == kIndexBins ? 0 : code;
}

// The selection sort of SortRqFProbeMinutiaeOnParameter by direction code,
// the same swaps found faster: per code a bit set of the positions holding
// it, so each step takes the first position of the smallest code left.
void SortByDirectionCode(std::uint8_t* minutiae, int n, std::uint8_t* neighbours) {
  // Code masks to seven bits, so 128 rows cover its whole range, including codes that have no bin.
  constexpr int kCodes = 128;
  bool sorted = true;
  for (int k = 1; k < n && sorted; ++k) sorted = Code(minutiae, k - 1) <= Code(minutiae, k);
  if (sorted) return;  // the selection sort would swap nothing
  const std::size_t words = std::size_t(n + 63) / 64;
  std::vector<std::uint64_t> at(kCodes * words, 0);
  int count[kCodes] = {};
  for (int k = 0; k < n; ++k) {
    const int c = Code(minutiae, k);
    at[std::size_t(c) * words + std::size_t(k) / 64] |= std::uint64_t(1) << (k % 64);
    ++count[c];
  }
  // Before step i the bit sets and counts describe positions i and up only. Counts never grow, so
  // the smallest code left can only move upwards.
  int smallest = 0;
  for (int i = 0; i < n; ++i) {
    while (count[smallest] == 0) ++smallest;
    std::uint64_t* bits = &at[std::size_t(smallest) * words];
    std::size_t w = std::size_t(i) / 64;
    // count[smallest] is above 0 here, so a set bit exists at or after i; the scan below ends
    // inside the row and the count of trailing zeros never sees 0.
    std::uint64_t word = bits[w] & (~std::uint64_t(0) << (i % 64));
    while (word == 0) word = bits[++w];
    const int j = int(w * 64 + std::size_t(__builtin_ctzll(word)));
    --count[smallest];
    bits[std::size_t(j) / 64] &= ~(std::uint64_t(1) << (j % 64));
    if (j == i) continue;
    // The displaced minutia must be re-entered at j, or later steps would look for it at i. Such
    // swaps are not stable: codes 5a, 5b, 3 end as 3, 5b, 5a.
    const int moved = Code(minutiae, i);  // goes from i to j
    std::uint64_t* movedBits = &at[std::size_t(moved) * words];
    movedBits[std::size_t(i) / 64] &= ~(std::uint64_t(1) << (i % 64));
    movedBits[std::size_t(j) / 64] |= std::uint64_t(1) << (j % 64);
    SwapBlocks(minutiae, 4, i, j);
    if (neighbours) SwapBlocks(neighbours, 8, i, j);
  }
}

}  // namespace

// Strict comparisons pick the first of equal keys. The keys are swapped along with the records and
// so stay parallel to them; neighbours may be null.
int SortRqFProbeMinutiaeOnParameter(std::uint8_t* minutiae, int n, std::uint8_t* neighbours, int* keys,
                                    bool ascending) {
  for (int i = 0; i < n; ++i) {
    int j = i;
    for (int k = i + 1; k < n; ++k)
      if (ascending ? keys[k] < keys[j] : keys[k] > keys[j]) j = k;
    if (j == i) continue;
    SwapBlocks(minutiae, 4, i, j);
    if (neighbours) SwapBlocks(neighbours, 8, i, j);
    std::swap(keys[i], keys[j]);
  }
  return 0;
}

int SortAndBuildProbeIndexFields(std::uint8_t* minutiae, int n, std::uint8_t* neighbours, std::uint16_t* first,
                                 std::uint16_t* last, int tolerance) {
  // Must come first: the positions stored in the tables refer to the sorted order.
  SortByDirectionCode(minutiae, n, neighbours);

  std::uint16_t firstOfBin[kIndexBins], lastOfBin[kIndexBins];
  std::fill_n(firstOfBin, kIndexBins, kIndexEmpty);
  std::fill_n(lastOfBin, kIndexBins, kIndexEmpty);
  for (int k = 0; k < n; ++k) {
    const int c = Code(minutiae, k);
    // After the sort, codes without a bin are all at the end.
    if (c >= kIndexBins) break;
    if (firstOfBin[c] == kIndexEmpty) firstOfBin[c] = std::uint16_t(k);
    lastOfBin[c] = std::uint16_t(k);
  }

  std::fill_n(first, kIndexBins, kIndexEmpty);
  std::fill_n(last, kIndexBins, kIndexEmpty);
  // Tolerance is in degrees and a bin spans 4, so 18 and 16 both give h = 4.
  const int h = tolerance / 4;
  for (int b = 0; b < kIndexBins; ++b) {
    // Windows of the flavours' tolerances (h < 45); the modulo keeps any
    // other tolerance inside the bins.
    const int lo = ((b - h) % kIndexBins + kIndexBins) % kIndexBins;
    int hi = b + h;
    // With h = 0 both ends would coincide and neither walk below would take a step.
    if (hi == lo) hi = b + h + 1;
    hi = (hi % kIndexBins + kIndexBins) % kIndexBins;
    // This walk leaves out hi and the one for last leaves out lo. With b = 10 and h = 4 they visit
    // bins 6 to 13 and 14 down to 7.
    for (int u = lo; u != hi; u = (u + 1) % kIndexBins)
      if (firstOfBin[u] != kIndexEmpty) {
        first[b] = firstOfBin[u];
        break;
      }
    for (int v = hi; v != lo; v = (v + kIndexBins - 1) % kIndexBins)
      if (lastOfBin[v] != kIndexEmpty) {
        last[b] = lastOfBin[v];
        break;
      }
    // Only one walk succeeds when the window's sole occupied bin is an end that the other leaves
    // out, such as bin 14 above. Both fields then take that bin's own run.
    if (first[b] == kIndexEmpty && last[b] != kIndexEmpty) {
      const int e = Code(minutiae, last[b]);
      first[b] = firstOfBin[e], last[b] = lastOfBin[e];
    } else if (first[b] != kIndexEmpty && last[b] == kIndexEmpty) {
      const int e = Code(minutiae, first[b]);
      first[b] = firstOfBin[e], last[b] = lastOfBin[e];
    }
  }
  return 0;
}

// Takes the order as it finds it, so the ranges enclose runs of equal codes only if the minutiae
// are already sorted by code.
int GenerateIndex(const std::uint8_t* minutiae, int n, const std::uint8_t*, std::uint16_t* first, std::uint16_t* last,
                  int tolerance) {
  std::fill_n(first, kIndexBins, kIndexEmpty);
  std::fill_n(last, kIndexBins, kIndexEmpty);
  std::uint16_t firstOfBin[kIndexBins], lastOfBin[kIndexBins];
  std::fill_n(firstOfBin, kIndexBins, kIndexEmpty);
  std::fill_n(lastOfBin, kIndexBins, kIndexEmpty);
  bool any = false;
  for (int k = 0; k < n; ++k) {
    const int c = Code(minutiae, k);
    if (c >= kIndexBins) continue;
    if (firstOfBin[c] == kIndexEmpty) firstOfBin[c] = std::uint16_t(k);
    lastOfBin[c] = std::uint16_t(k);
    any = true;
  }
  // Without an occupied bin the searches below would never end.
  if (!any) return 0;
  // Nearest occupied bin at or after (F) and at or before (L) each bin.
  std::uint16_t nearestFirst[kIndexBins], nearestLast[kIndexBins];
  for (int b = 0; b < kIndexBins; ++b) {
    int s = 0;
    while (firstOfBin[(b + s) % kIndexBins] == kIndexEmpty) ++s;
    nearestFirst[b] = firstOfBin[(b + s) % kIndexBins];
    s = 0;
    while (lastOfBin[(b - s + kIndexBins) % kIndexBins] == kIndexEmpty) ++s;
    nearestLast[b] = lastOfBin[(b - s + kIndexBins) % kIndexBins];
  }
  const int h = tolerance / 4;
  const auto bin = [](int b) { return ((b % kIndexBins) + kIndexBins) % kIndexBins; };
  for (int b = 0; b < kIndexBins; ++b) {
    const std::uint16_t lo = nearestFirst[bin(b - h)], hi = nearestLast[bin(b + h)];
    int d = std::abs(b - Code(minutiae, lo));
    // Distance the short way round: b = 2 and code 89 differ by 87, which becomes 3.
    if (d > kIndexBins / 2) d = kIndexBins - d;
    // If the first occupied bin from b - h on is within reach, the last one up to b + h is too, so
    // both fields are set or both stay empty. Unlike the walks above, both ends of the window
    // count.
    if (d <= std::abs(h)) first[b] = lo, last[b] = hi;
  }
  return 0;
}

}  // namespace rqf
