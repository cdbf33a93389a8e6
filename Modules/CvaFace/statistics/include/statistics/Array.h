// N-dimensional arrays of the statistics library: the shape base ArrayBase,
// the owning Array<T>, the matrix form Array2D<T> with a row table, and the
// non-owning views ArrayReference<T> and Array2DReference<T>.
// Elements are contiguous in row-major order (last index fastest).
// Not safe for concurrent use; an array belongs to one thread at a time.
// Indices and operand sizes are not checked. Shapes whose element count or
// byte size does not fit in 32 bits throw std::bad_alloc. A view keeps its
// shape for life: giving it another one throws the integer 1.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

class ArrayBase {
 public:
  ArrayBase() = default;
  ArrayBase(const ArrayBase& other);
  ArrayBase& operator=(const ArrayBase&) = delete;

  virtual ArrayBase* clone() const = 0;
  virtual ArrayBase* create() const = 0;
  virtual ~ArrayBase();
  virtual void resize(const unsigned* dimsA, unsigned nDimsA, bool keep) = 0;

  void resize(const ArrayBase& other, bool keep) { resize(other.dimsM, other.nDimsM, keep); }
  void resize(unsigned d0, unsigned d1, bool keep);
  void setDimensions(const std::vector<unsigned>& extents, bool keep);

  unsigned dimension(unsigned i) const { return dimsM[i]; }
  const unsigned* dimensions() const { return dimsM; }
  unsigned numDimensions() const { return nDimsM; }
  unsigned size() const { return sizeM; }
  bool isReference() const { return isReferenceM; }
  unsigned numRows() const { return nDimsM == 2 ? dimsM[0] : 0; }
  unsigned numColumns() const { return nDimsM == 2 ? dimsM[1] : 0; }

 protected:
  // Element count of a shape; throws std::bad_alloc when it or its byte size
  // exceeds 32 bits.
  static unsigned checkedProduct(const unsigned* dimsA, unsigned nDimsA, std::size_t elementBytes);
  bool hasShape(const unsigned* dimsA, unsigned nDimsA) const;
  // Replaces the dimension list (steps 1 and 2 of a resize).
  void storeDimensions(const unsigned* dimsA, unsigned nDimsA);
  void freeDimensions();
  // An own copy of the other's dimension list, count and size.
  void copyShape(const ArrayBase& other);

  unsigned* dimsM = nullptr;
  unsigned nDimsM = 0;
  unsigned sizeM = 0;
  bool isReferenceM = false;
};

template <class T>
class ArrayReference;

template <class T>
class Array : public ArrayBase {
 public:
  Array() = default;
  explicit Array(unsigned n) { Array::resize(&n, 1, false); }
  Array(unsigned d0, unsigned d1) {
    const unsigned d[2] = {d0, d1};
    Array::resize(d, 2, false);
  }
  Array(const Array& other) : ArrayBase(other) { copyElements(other); }
  // Transfer: takes over the source's storage and leaves it an empty view.
  Array(Array& source, bool) : ArrayBase() { takeOver(source); }
  // Moving from a view copies: a temporary view must not hand out borrowed storage.
  Array(Array&& source) : ArrayBase() {
    if (source.isReferenceM) {
      copyShape(source);
      copyElements(source);
    } else {
      takeOver(source);
    }
  }
  ~Array() override { freeData(); }

  Array* clone() const override { return new Array(*this); }
  Array* create() const override { return new Array; }
  using ArrayBase::resize;
  void resize(const unsigned* dimsA, unsigned nDimsA, bool keep) override;

  Array& operator=(const Array& other);

  T& operator[](unsigned i) { return dataM[i]; }
  const T& operator[](unsigned i) const { return dataM[i]; }
  T& operator()(unsigned i, unsigned j) { return dataM[std::size_t(i) * dimsM[1] + j]; }
  const T& operator()(unsigned i, unsigned j) const { return dataM[std::size_t(i) * dimsM[1] + j]; }
  T& at(const std::vector<unsigned>& index) { return dataM[offsetOf(index)]; }
  const T& at(const std::vector<unsigned>& index) const { return dataM[offsetOf(index)]; }
  T* begin() { return dataM; }
  T* end() { return dataEndM; }
  const T* begin() const { return dataM; }
  const T* end() const { return dataEndM; }

  void fill(const T& value) {
    for (T* p = dataM; p != dataEndM; ++p) *p = value;
  }
  ArrayReference<T> subArray(unsigned i);

  Array& operator+=(const Array& other) {
    for (unsigned i = 0; i < sizeM; ++i) dataM[i] += other.dataM[i];
    return *this;
  }
  Array& operator-=(const Array& other) {
    for (unsigned i = 0; i < sizeM; ++i) dataM[i] -= other.dataM[i];
    return *this;
  }
  Array& operator/=(const T& scalar) {
    for (T* p = dataM; p != dataEndM; ++p) *p /= scalar;
    return *this;
  }

 protected:
  std::size_t offsetOf(const std::vector<unsigned>& index) const;
  void copyElements(const Array& other);
  void takeOver(Array& source);
  void freeData();

  T* dataM = nullptr;
  T* dataEndM = nullptr;
};

template <class T>
Array<T> operator*(const Array<T>& a, const T& scalar) {
  Array<T> result;
  result.resize(a, false);
  for (unsigned i = 0; i < a.size(); ++i) result[i] = scalar * a[i];
  return Array<T>(result, true);
}

template <class T>
Array<T> operator*(const T& scalar, const Array<T>& a) {
  return a * scalar;
}

template <class T>
class ArrayReference : public Array<T> {
 public:
  ArrayReference() { this->isReferenceM = true; }
  ArrayReference(unsigned* dimsA, T* dataA, unsigned nDimsA, unsigned sizeA) { view(dimsA, dataA, nDimsA, sizeA); }
  // A copy owns its elements.
  ArrayReference(const ArrayReference& other) : Array<T>(other) {}
  ArrayReference& operator=(const ArrayReference& other) {
    Array<T>::operator=(other);
    return *this;
  }
  using Array<T>::operator=;

  Array<T>* clone() const override { return new Array<T>(*this); }
  Array<T>* create() const override { return new Array<T>; }

  void rebind(const ArrayReference& other) {
    if (!this->isReferenceM) throw 1;  // an owning copy cannot become a view
    view(other.dimsM, other.dataM, other.nDimsM, other.sizeM);
  }

 private:
  void view(unsigned* dimsA, T* dataA, unsigned nDimsA, unsigned sizeA) {
    this->isReferenceM = true;
    this->dimsM = dimsA;
    this->nDimsM = nDimsA;
    this->sizeM = sizeA;
    this->dataM = dataA;
    this->dataEndM = dataA + sizeA;
  }
};

template <class T>
class Array2D : public Array<T> {
 public:
  Array2D() { buildRows(); }
  Array2D(unsigned d0, unsigned d1) : Array<T>(d0, d1) { buildRows(); }
  Array2D(const Array2D& other) : Array<T>(other) { buildRows(); }
  ~Array2D() override { freeRows(); }

  Array2D* clone() const override { return new Array2D(*this); }
  Array2D* create() const override { return new Array2D; }
  using ArrayBase::resize;
  void resize(const unsigned* dimsA, unsigned nDimsA, bool keep) override {
    Array<T>::resize(dimsA, nDimsA, keep);
    rebuildRows();
  }

  Array2D& operator=(const Array<T>& other) {
    Array<T>::operator=(other);
    rebuildRows();
    return *this;
  }
  Array2D& operator=(const Array2D& other) { return *this = static_cast<const Array<T>&>(other); }

  T& operator()(unsigned i, unsigned j) { return rowsM[i][j]; }
  const T& operator()(unsigned i, unsigned j) const { return rowsM[i][j]; }
  T* row(unsigned i) const { return rowsM[i]; }
  T** rowTable() const { return rowsM; }
  unsigned rowCount() const { return nRowsM; }

  void buildRows();
  void rebuildRows() {
    freeRows();
    buildRows();
  }
  void freeRows() {
    delete[] rowsM;
    rowsM = nullptr;
    nRowsM = 0;
  }

 protected:
  struct ViewTag {};
  // Shares the other array's dimension list and elements, with an own row table.
  Array2D(ViewTag, const Array2D& other);

  T** rowsM = nullptr;
  unsigned nRowsM = 0;
};

template <class T>
class Array2DReference : public Array2D<T> {
 public:
  explicit Array2DReference(const Array2D<T>& viewed) : Array2D<T>(typename Array2D<T>::ViewTag{}, viewed) {}
  Array2DReference(const Array2DReference& other) : Array2D<T>(other) {}

  Array2D<T>* clone() const override { return new Array2D<T>(*this); }
  Array2D<T>* create() const override { return new Array2D<T>; }
};

// ---- template members ----

template <class T>
void Array<T>::resize(const unsigned* dimsA, unsigned nDimsA, bool keep) {
  const unsigned product = checkedProduct(dimsA, nDimsA, sizeof(T));
  if (this->isReferenceM) {
    if (!hasShape(dimsA, nDimsA)) throw 1;
    return;
  }
  if (product != sizeM) {
    // Allocate first so a failure leaves the array as it was.
    T* fresh = product ? new T[product] : nullptr;
    if (keep) {
      const unsigned kept = product < sizeM ? product : sizeM;
      for (unsigned i = 0; i < kept; ++i) fresh[i] = dataM[i];
    }
    freeData();
    dataM = fresh;
    sizeM = product;
  }
  storeDimensions(dimsA, nDimsA);
  dataEndM = dataM + sizeM;
}

template <class T>
Array<T>& Array<T>::operator=(const Array& other) {
  if (&other == this) return *this;
  if (other.nDimsM == 0) {
    if (this->isReferenceM) {
      if (nDimsM != 0) throw 1;
      return *this;
    }
    freeData();
    freeDimensions();
    sizeM = 0;
    dataEndM = dataM;
    return *this;
  }
  resize(other.dimsM, other.nDimsM, false);
  for (unsigned i = 0; i < sizeM; ++i) dataM[i] = other.dataM[i];
  return *this;
}

template <class T>
std::size_t Array<T>::offsetOf(const std::vector<unsigned>& index) const {
  std::size_t offset = 0, stride = 1;
  for (unsigned d = nDimsM; d-- > 0;) {
    offset += index[d] * stride;
    stride *= dimsM[d];
  }
  return offset;
}

template <class T>
ArrayReference<T> Array<T>::subArray(unsigned i) {
  const unsigned count = sizeM / dimsM[0];
  return ArrayReference<T>(dimsM + 1, dataM + std::size_t(i) * count, nDimsM - 1, count);
}

template <class T>
void Array<T>::copyElements(const Array& other) {
  dataM = sizeM ? new T[sizeM] : nullptr;
  for (unsigned i = 0; i < sizeM; ++i) dataM[i] = other.dataM[i];
  dataEndM = dataM + sizeM;
}

template <class T>
void Array<T>::takeOver(Array& source) {
  dimsM = source.dimsM;
  nDimsM = source.nDimsM;
  sizeM = source.sizeM;
  isReferenceM = source.isReferenceM;
  dataM = source.dataM;
  dataEndM = source.dataEndM;
  source.dimsM = nullptr;
  source.nDimsM = 0;
  source.sizeM = 0;
  source.isReferenceM = true;
  source.dataM = source.dataEndM = nullptr;
}

template <class T>
void Array<T>::freeData() {
  if (!this->isReferenceM && dataM) delete[] dataM;
  if (!this->isReferenceM) dataM = nullptr;
}

template <class T>
void Array2D<T>::buildRows() {
  nRowsM = this->nDimsM ? this->dimsM[0] : 0;
  rowsM = new T*[nRowsM];
  const std::size_t columns = this->nDimsM > 1 ? this->dimsM[1] : 0;
  for (unsigned i = 0; i < nRowsM; ++i) rowsM[i] = this->dataM + i * columns;
}

template <class T>
Array2D<T>::Array2D(ViewTag, const Array2D& other) {
  this->isReferenceM = true;
  this->dimsM = other.dimsM;
  this->nDimsM = other.nDimsM;
  this->sizeM = other.sizeM;
  this->dataM = other.dataM;
  this->dataEndM = other.dataEndM;
  buildRows();
}
