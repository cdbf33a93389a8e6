// OrderingMachine<T> (T = float or unsigned char): a counted array of
// samples that yields their median or an element of given rank by in-place
// selection; the samples are reordered (callers treat them as scratch).
// Allocation failure writes a "*** Fatal: unable to allocate" text to the
// error stream, leaves the machine empty and throws the int -1. One thread
// per machine; the static selections work on the caller's array.
#pragma once

#include <cstdint>

namespace Nuvx {

template <class T>
class OrderingMachine {
public:
  OrderingMachine() = default;
  OrderingMachine(const OrderingMachine&) = delete;
  OrderingMachine& operator=(const OrderingMachine&) = delete;
  // Frees an owned array; a borrowed one is only forgotten.
  virtual ~OrderingMachine();

  // n uninitialised samples, owned; presorted cleared.
  void allocate(int nA);
  // n samples of the value, owned; presorted cleared.
  void assign(int nA, T valueA);
  // Works on the caller's array (never freed here).
  void borrow(T* dataA, int countA, bool presortedA);

  // The lower median: the element at count / 2 when presorted, else the
  // selection of rank (count - 1) / 2 (reorders the samples). REQUIRES: count >= 1.
  T median();

  // Rank last / 2 (0 for a negative last) of values[0..last], iteratively.
  static T selectMedian(T* valuesA, int lastA);
  // Rank k of values[lo..hi]. A negative k asks for the range's median,
  // rank max(lo, (lo + hi) / 2); with averaging and an even element count
  // the mean of ranks k and k + 1 (bytes: truncated, so 3 and 4 give 3).
  static T selectRank(T* valuesA, int loA, int hiA, int kA, int averageA);
  // Partition of values[lo..hi] about values[lo]; equal elements stay on
  // its left. Returns the pivot's final index.
  static int partition(T* valuesA, int loA, int hiA);

  T* data() const { return dataM; }
  int count() const { return countM; }
  int owned() const { return ownedM; }
  int presorted() const { return presortedM; }
  void setPresorted(int flagA) { presortedM = flagA; }

private:
  void freeData();

  T* dataM = nullptr;
  std::int32_t countM = 0;
  std::int32_t ownedM = 0;
  std::int32_t presortedM = 0;
};

extern template class OrderingMachine<float>;
extern template class OrderingMachine<unsigned char>;

}  // namespace Nuvx
