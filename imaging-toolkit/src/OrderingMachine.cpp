/*
 * Finds medians and ranks by quickselect over an array that is either allocated here or borrowed
 * from the caller. Each selection partitions the current index range and continues into the side
 * that holds the wanted rank, until the pivot lands on it or one element is left. The partitions
 * swap elements in place, so a borrowed array can come back in another order unless it was flagged
 * as presorted.
 */
#include "imaging-toolkit/OrderingMachine.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "imaging-toolkit/Allocation.h"

namespace Nuvx {

namespace {

template <class T>
bool greaterThan(T aA, T bA) {
  if constexpr (std::is_floating_point_v<T>)
    return double(aA) > double(bA);
  else
    return aA > bA;
}

// Rank k of values[lo..hi], selected as the recursive selection does (the
// recursion is a loop: it only ever continues into one side).
template <class T>
T selectRankPlain(T* valuesA, int loA, int hiA, int kA) {
  while (loA < hiA) {
    const int p = OrderingMachine<T>::partition(valuesA, loA, hiA);
    if (p == kA) return valuesA[p];
    if (p > kA)
      hiA = p - 1;
    else
      loA = p + 1;
  }
  return valuesA[kA];
}

}  // namespace

template <class T>
OrderingMachine<T>::~OrderingMachine() {
  freeData();
}

template <class T>
void OrderingMachine<T>::freeData() {
  if (ownedM != 0 && dataM != nullptr) delete[] dataM;
  dataM = nullptr;
  countM = ownedM = presortedM = 0;
}

template <class T>
void OrderingMachine<T>::allocate(int nA) {
  // Releasing first leaves the count and the ownership flag at zero if the size is not positive or
  // the allocation throws.
  freeData();
  if (nA <= 0) return;
  dataM = allocateArray<T>(std::uint64_t(nA));
  if (dataM == nullptr) {
    std::fprintf(stderr, "\n*** Fatal: unable to allocate %d elements ***\n", nA);
    throw -1;
  }
  countM = nA;
  ownedM = 1;
}

template <class T>
void OrderingMachine<T>::assign(int nA, T valueA) {
  allocate(nA);
  std::fill(dataM, dataM + countM, valueA);
}

template <class T>
void OrderingMachine<T>::borrow(T* dataA, int countA, bool presortedA) {
  freeData();
  dataM = dataA;
  countM = countA;
  presortedM = presortedA ? 1 : 0;
}

template <class T>
T OrderingMachine<T>::median() {
  if (countM <= 0) return T(0);
  if (presortedM != 0) return dataM[countM >> 1];
  return selectMedian(dataM, countM - 1);
}

template <class T>
T OrderingMachine<T>::selectMedian(T* valuesA, int lastA) {
  // lastA is an index, not a count, so an even count yields the lower middle: four values give
  // lastA 3 and rank 1.
  const int k = lastA < 0 ? 0 : lastA >> 1;
  int lo = 0, hi = lastA;
  while (lo < hi) {
    const int p = partition(valuesA, lo, hi);
    if (p == k) return valuesA[p];
    if (p > k)
      hi = p - 1;
    else
      lo = p + 1;
  }
  return valuesA[k];
}

template <class T>
T OrderingMachine<T>::selectRank(T* valuesA, int loA, int hiA, int kA, int averageA) {
  bool average = false;
  if (kA < 0) {
    // A negative rank asks for the middle: range 2..5 gives rank 3, averaged with rank 4 if
    // averageA is set, because the count is even.
    kA = std::max(loA, (loA + hiA) >> 1);
    average = averageA != 0 && ((hiA - loA) & 1) != 0;
  }
  const T atK = selectRankPlain(valuesA, loA, hiA, kA);
  // The first selection left nothing greater than atK before index kA, so the second may skip loA
  // without shifting rank kA + 1.
  if (!average) return atK;
  // Brings the rank k + 1 element to index k + 1.
  const T next = selectRankPlain(valuesA, loA + 1, hiA, kA + 1);
  if constexpr (std::is_floating_point_v<T>)
    return T((atK + next) * T(0.5));
  else
    return T((double(next) + double(atK)) * 0.5);
}

template <class T>
int OrderingMachine<T>::partition(T* valuesA, int loA, int hiA) {
  const T pivot = valuesA[loA];
  int i = loA;
  if (loA < hiA) {
    // The right scan goes first, so the meeting index holds a value not above the pivot, which may
    // move to loA. With 3 5 1 4 the pivot 3 ends at index 1: 1 3 5 4.
    for (;;) {
      while (greaterThan(valuesA[hiA], pivot)) --hiA;
      while (i < hiA && !greaterThan(valuesA[i], pivot)) ++i;
      if (i >= hiA) break;
      std::swap(valuesA[i], valuesA[hiA]);
    }
  }
  valuesA[loA] = valuesA[hiA];
  valuesA[hiA] = pivot;
  return hiA;
}

template class OrderingMachine<float>;
template class OrderingMachine<unsigned char>;

}  // namespace Nuvx
