#include "platform/ipp/sort.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace platform::ipp {
namespace {

// NaN-safe strict weak orders (std::sort needs one): NaNs after all numbers.
template <class T>
bool Before(T a, T b, bool descending) {
  bool aNan = a != a, bNan = b != b;
  if (aNan || bNan) return !aNan && bNan;
  return descending ? b < a : a < b;
}

IppStatus CheckVector(const void* data, int length) {
  if (length < 0) return kErrSize;
  if (length > 0 && data == nullptr) return kErrNullPointer;
  return kOk;
}

template <class T>
IppStatus SortPlain(T* data, int length, bool descending) {
  if (IppStatus s = CheckVector(data, length); s != kOk) return s;
  std::sort(data, data + length, [descending](T a, T b) { return Before(a, b, descending); });
  return kOk;
}

IppStatus SortIndexed(float* data, int* index, int length, bool descending) {
  if (IppStatus s = CheckVector(data, length); s != kOk) return s;
  if (length > 0 && index == nullptr) return kErrNullPointer;
  std::vector<int> order(static_cast<std::size_t>(length));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return Before(data[a], data[b], descending); });
  std::vector<float> values(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) values[i] = data[order[i]];
  std::copy(values.begin(), values.end(), data);
  std::copy(order.begin(), order.end(), index);
  return kOk;
}

}  // namespace

#define STATION_IPP_SORT(T)                                                              \
  IppStatus SortAscending(T* data, int length) { return SortPlain(data, length, false); } \
  IppStatus SortDescending(T* data, int length) { return SortPlain(data, length, true); }
STATION_IPP_SORT(float)
STATION_IPP_SORT(double)
STATION_IPP_SORT(std::int32_t)
STATION_IPP_SORT(std::int16_t)
STATION_IPP_SORT(std::uint8_t)
#undef STATION_IPP_SORT

IppStatus SortIndexAscending(float* data, int* index, int length) {
  return SortIndexed(data, index, length, false);
}
IppStatus SortIndexDescending(float* data, int* index, int length) {
  return SortIndexed(data, index, length, true);
}

}  // namespace platform::ipp
