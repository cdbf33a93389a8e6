#include "rqf/ProbeIndex.h"

#include <algorithm>
#include <vector>

namespace rqf {

namespace {

void SwapBlocks(std::uint8_t* base, int size, int i, int j) {
  std::swap_ranges(base + i * size, base + (i + 1) * size, base + j * size);
}

int Code(const std::uint8_t* minutiae, int k) { return minutiae[4 * k + 3] & 0x7F; }

}  // namespace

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
  std::vector<int> keys(std::size_t(std::max(n, 0)));
  for (int k = 0; k < n; ++k) keys[std::size_t(k)] = Code(minutiae, k);
  SortRqFProbeMinutiaeOnParameter(minutiae, n, neighbours, keys.data(), true);

  std::uint16_t firstOfBin[kIndexBins], lastOfBin[kIndexBins];
  std::fill_n(firstOfBin, kIndexBins, kIndexEmpty);
  std::fill_n(lastOfBin, kIndexBins, kIndexEmpty);
  for (int k = 0; k < n; ++k) {
    const int c = Code(minutiae, k);
    if (c >= kIndexBins) break;
    if (firstOfBin[c] == kIndexEmpty) firstOfBin[c] = std::uint16_t(k);
    lastOfBin[c] = std::uint16_t(k);
  }

  std::fill_n(first, kIndexBins, kIndexEmpty);
  std::fill_n(last, kIndexBins, kIndexEmpty);
  const int h = tolerance / 4;
  for (int b = 0; b < kIndexBins; ++b) {
    // Windows of the flavours' tolerances (h < 45); the modulo keeps any
    // other tolerance inside the bins.
    const int lo = ((b - h) % kIndexBins + kIndexBins) % kIndexBins;
    int hi = b + h;
    if (hi == lo) hi = b + h + 1;
    hi = (hi % kIndexBins + kIndexBins) % kIndexBins;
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

}  // namespace rqf
