// The toolkit's counted array VecT<T> and its small container classes: the
// connected-component record CComp and table CCTable<CComp>, the image
// pyramid TImagePyramid<uchar,uchar> and the angular filter shell. Each
// object belongs to one thread at a time.
#pragma once

#include "imaging-toolkit/Allocation.h"
#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/PixelTypes.h"

namespace Nuvx {

// A growable array: items (owned, new[]), capacity allocated, count in use.
// A failed growth throws the text "VecT allocation failed\n" (as const char*)
// and leaves the vector unchanged.
template <class T>
class VecT {
public:
  VecT() = default;
  VecT(const VecT&) = delete;
  VecT& operator=(const VecT&) = delete;
  virtual ~VecT() { release(); }

  void reserve(int nA) {
    if (capacityM >= nA) return;
    T* grown = allocateArray<T>(std::uint64_t(nA));
    if (grown == nullptr) throw "VecT allocation failed\n";
    for (int i = 0; i < countM; ++i) grown[i] = itemsM[i];
    delete[] itemsM;
    itemsM = grown;
    capacityM = nA;
  }
  void resize(int nA) {
    reserve(nA);
    countM = nA;
  }
  // Sizes the vector to n elements, each set to the value.
  void assign(int nA, const T& valueA) {
    resize(nA);
    for (int i = 0; i < nA; ++i) itemsM[i] = valueA;
  }
  bool push(const T& valueA) {
    if (countM >= capacityM) reserve(capacityM == 0 ? 8 : 2 * capacityM);
    itemsM[countM++] = valueA;
    return true;
  }
  void clear() { countM = 0; }
  T* at(int indexA) { return itemsM + indexA; }
  const T* at(int indexA) const { return itemsM + indexA; }
  void release() {
    delete[] itemsM;
    forget();
  }
  // Lets go of storage that was handed elsewhere, without freeing it.
  void forget() {
    itemsM = nullptr;
    capacityM = 0;
    countM = 0;
  }

  T* items() const { return itemsM; }
  int capacity() const { return capacityM; }
  int count() const { return countM; }
  void setCount(int countA) { countM = countA; }

private:
  T* itemsM = nullptr;
  int capacityM = 0;
  int countM = 0;
};

// One connected component: its label, pixel count, value sum, bounding box
// and two shape ratios. Construction sets the centre to (0, 0) and the other
// fields to 0.
struct CComp {
  int id = 0;
  float area = 0.0f;
  float valueSum = 0.0f;
  Coord2D<float> centre;
  float fillRatio = 0.0f;
  float aspectRatio = 0.0f;
  float xMin = 0.0f, yMin = 0.0f, xMax = 0.0f, yMax = 0.0f;
};

template <class T>
class ImageT;

template <class C>
class CCTable;

// The component table: records per label, kept and chosen flags, statistics.
template <>
class CCTable<CComp> {
public:
  CCTable() = default;
  explicit CCTable(int countA) { init(countA); }
  CCTable(const CCTable&) = delete;
  CCTable& operator=(const CCTable&) = delete;
  // Frees the arrays of the selected, valid and components vectors, in that order.
  virtual ~CCTable() {
    selected.release();
    valid.release();
    components.release();
  }

  // Statistics 0; n components (id i, area and sum 0), all valid.
  void init(int countA);
  // Every selected flag 0.
  void clearSelection();
  // bestIndex/bestArea: the largest unselected component of 1 .. n - 1
  // (ties to the lowest index); bestArea -1 when there is none.
  void selectLargest();
  // Area, value sum and box per label over the label image's ROI in force
  // (else every pixel), the value image read in step; then finishShapes.
  // Labels outside the table, or images of different sizes, are not counted.
  void measure(const ImageT<short>& labelsA, const ImageT<float>& valuesA);
  void measure(const ImageT<short>& labelsA, const ImageT<uchar>& valuesA);
  void initBoxes(float rightA, float leftA, float bottomA, float topA);
  // Fill and aspect ratios of components 1 .. n - 1.
  void finishShapes();

  VecT<CComp> components;
  VecT<int> valid;
  VecT<int> selected;
  float statistics[7] = {};
  int bestIndex = 0;
  float bestArea = 0.0f;
  Coord2D<float> firstCoordinate;
  Coord2D<float> secondCoordinate;
};

template <class S, class D>
class TImagePyramid;

// Image pyramid over a byte source: level 0 the finest (half the source's
// working region), each further level half the one before, each made by
// Gaussian smoothing and taking every second pixel. It never owns the
// source; the levels are its own. One thread per pyramid.
template <>
class TImagePyramid<uchar, uchar> {
public:
  TImagePyramid();
  TImagePyramid(const TImagePyramid&) = delete;
  TImagePyramid& operator=(const TImagePyramid&) = delete;
  virtual ~TImagePyramid();

  void setSource(ImageT<uchar>* sourceA) { sourceM = sourceA; }
  ImageT<uchar>* source() const { return sourceM; }
  // Allocates n levels and fills them; 1, or what allocateLevels returned.
  int build(int nA);
  // n levels (n < 1 or above maxLevels: maxLevels), level i sized
  // (w >> (i + 1)) x (h >> (i + 1)) of the source's working region and
  // zero. 1; 0 without a source or when the region's shorter side is below
  // 2 (no level is possible; none is built); -1 when the level array
  // cannot be had.
  int allocateLevels(int nA);
  // Smooths (5 taps, sigma 1.1, narrowed to small levels) and halves each
  // level's input into it; always 1.
  int buildGaussianLevels();
  // Frees both level arrays (each level through its virtual destructor); levelCount 0.
  void release();
  // Level i when 0 < i < levelCount, else level 0 (null when there are no levels).
  ImageT<uchar>* level(int iA) const;
  int levelCount() const { return levelCountM; }
  int maxLevels() const { return maxLevelsM; }
  void setMaxLevels(int maxLevelsA) { maxLevelsM = maxLevelsA; }
  // The reduction scheme: 0, smoothing and subsampling, the only one.
  int kind() const { return kindM; }

private:
  ImageT<uchar>* auxLevelsM = nullptr;  // owned array (delete[])
  ImageT<uchar>* levelsM = nullptr;     // owned array (delete[])
  ImageT<uchar>* sourceM = nullptr;     // borrowed
  int levelCountM = 0;
  int maxLevelsM = 0;
  int kindM = 0;
};

// Angular filter bank shell; its 12 directions and 256 entries are template arguments.
template <class T, int Directions, int Size>
class TAngularFilter {
public:
  TAngularFilter() = default;
  virtual ~TAngularFilter() = default;
};

extern template class VecT<int>;
extern template class VecT<float>;
extern template class VecT<CComp>;
extern template class VecT<Coord2D<int>>;

}  // namespace Nuvx
