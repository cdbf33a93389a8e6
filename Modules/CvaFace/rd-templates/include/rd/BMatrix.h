// Matrices over counted memory: element (column c, row r) at c + r * width.
#pragma once

#include "rd/BCountedMem.h"
#include "rd/BKernels.h"
#include "rd/BVector.h"

namespace RD {

template <class T>
class BMatrix {
 public:
  BMatrix() = default;
  BMatrix(int w, int h) : mem(int64_t{w > 0 ? w : 0} * (h > 0 ? h : 0)), widthM(w > 0 ? w : 0), heightM(h > 0 ? h : 0) {}

  int width() const { return widthM; }
  int height() const { return heightM; }
  const T* data() const { return mem.data(); }
  T* data() { return mem.writableData(); }
  const T& at(int c, int r) const { return mem.data()[c + r * widthM]; }
  void set(int c, int r, const T& v) { data()[c + r * widthM] = v; }

  // Mirrors the upper triangle onto the lower one.
  void makeSymmetric() {
    if (widthM != heightM) throw "Can't make symmtric if width!=height\n";
    T* d = data();
    for (int r = 0; r < heightM; ++r)
      for (int c = r + 1; c < widthM; ++c) d[r + c * widthM] = d[c + r * widthM];
  }

 private:
  BCountedMem<T> mem;
  int widthM = 0;
  int heightM = 0;
};

// The full matrix u vT: row r holds u[r] * v.
inline BMatrix<float> outerProduct(const BVector<float>& vec1, const BVector<float>& vec2) {
  if (vec1.length() != vec2.length()) throw "Sizes are not equal in outerProduct(vec1,vec2)\n";
  const int n = vec1.length();
  BMatrix<float> m(n, n);
  float* d = m.data();
  for (int r = 0; r < n; ++r) scaleFloatArrayTo(d + r * n, vec2.data(), n, vec1[r]);
  return m;
}

}  // namespace RD
