#include "statistics/Array.h"

#include <algorithm>
#include <limits>

ArrayBase::ArrayBase(const ArrayBase& other) { copyShape(other); }

void ArrayBase::copyShape(const ArrayBase& other) {
  freeDimensions();
  if (other.nDimsM) {
    dimsM = new unsigned[other.nDimsM];
    std::copy(other.dimsM, other.dimsM + other.nDimsM, dimsM);
  }
  nDimsM = other.nDimsM;
  sizeM = other.sizeM;
}

ArrayBase::~ArrayBase() { freeDimensions(); }

void ArrayBase::resize(unsigned d0, unsigned d1, bool keep) {
  const unsigned d[2] = {d0, d1};
  resize(d, 2, keep);
}

void ArrayBase::setDimensions(const std::vector<unsigned>& extents, bool keep) {
  const std::vector<unsigned> copy(extents);
  resize(copy.data(), unsigned(copy.size()), keep);
}

unsigned ArrayBase::checkedProduct(const unsigned* dimsA, unsigned nDimsA, std::size_t elementBytes) {
  if (nDimsA == 0) return 0;
  constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t product = 1;
  for (unsigned i = 0; i < nDimsA; ++i) {
    product *= dimsA[i];
    if (product > limit || product * elementBytes > limit) throw std::bad_alloc();
  }
  return unsigned(product);
}

bool ArrayBase::hasShape(const unsigned* dimsA, unsigned nDimsA) const {
  return nDimsA == nDimsM && std::equal(dimsA, dimsA + nDimsA, dimsM);
}

void ArrayBase::storeDimensions(const unsigned* dimsA, unsigned nDimsA) {
  if (nDimsA != nDimsM) {
    freeDimensions();
    nDimsM = nDimsA;
    if (nDimsA) dimsM = new unsigned[nDimsA];
  }
  std::copy(dimsA, dimsA + nDimsA, dimsM);
}

void ArrayBase::freeDimensions() {
  if (!isReferenceM && nDimsM) delete[] dimsM;
  dimsM = nullptr;
  nDimsM = 0;
}
