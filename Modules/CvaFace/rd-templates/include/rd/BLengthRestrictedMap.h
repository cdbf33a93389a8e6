// At most n (float key, value) entries keeping the largest keys seen.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace RD {

template <class T>
class BLengthRestrictedMap {
 public:
  explicit BLengthRestrictedMap(int capacity) : capacityM(capacity > 0 ? capacity : 0) {}

  // Appends while not full; otherwise replaces the smallest key when key is
  // strictly greater.
  void insert(float key, const T& value) {
    if (static_cast<int>(entriesM.size()) < capacityM) {
      entriesM.emplace_back(key, value);
    } else if (key > smallestKeyM && smallestM >= 0) {
      entriesM[smallestM] = {key, value};
    } else {
      return;
    }
    locateSmallest();
  }
  int count() const { return static_cast<int>(entriesM.size()); }
  float getKey(int i) const { return checked(i).first; }
  const T& getValue(int i) const { return checked(i).second; }
  // Larger keys first.
  void sort() {
    std::stable_sort(entriesM.begin(), entriesM.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    locateSmallest();
  }

 private:
  const std::pair<float, T>& checked(int i) const {
    if (i < 0 || i >= count()) throw "Wrong index in BLengthRestrictedMap<T>::getValue()\n";
    return entriesM[i];
  }
  // The first position among equal smallest keys.
  void locateSmallest() {
    smallestKeyM = 10000.0f;
    smallestM = -1;
    for (int i = 0; i < count(); ++i)
      if (smallestM < 0 || entriesM[i].first < smallestKeyM) {
        smallestKeyM = entriesM[i].first;
        smallestM = i;
      }
  }

  int capacityM;
  std::vector<std::pair<float, T>> entriesM;
  float smallestKeyM = 10000.0f;
  int smallestM = -1;
};

}  // namespace RD
