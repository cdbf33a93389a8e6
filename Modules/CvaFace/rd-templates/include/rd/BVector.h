// Vectors over counted memory (copy on write).
#pragma once

#include <cmath>
#include <ostream>

#include "rd/BCountedMem.h"
#include "rd/BKernels.h"

#include <algorithm>
#include <istream>
#include <vector>

namespace RD {

template <class T>
class BVector {
 public:
  BVector() = default;
  explicit BVector(int n) : mem(n > 0 ? n : 0), lengthM(n > 0 ? n : 0) {}
  BVector(const T* values, int n) : BVector(n) {
    if (lengthM > 0) std::copy(values, values + lengthM, mem.writableData());
  }
  explicit BVector(const std::vector<T>& values) : BVector(values.data(), static_cast<int>(values.size())) {}
  // The first n elements of an existing block (shared, copy on write).
  BVector(const BCountedMem<T>& block, int n) : mem(block), lengthM(n) {}

  int length() const { return lengthM; }
  int size() const { return lengthM; }
  const T* data() const { return mem.data(); }
  T* data() { return mem.writableData(); }
  const T& operator[](int i) const { return mem.data()[i]; }
  T& at(int i) { return data()[i]; }
  const BCountedMem<T>& memory() const { return mem; }

  void set(int i, const T& value) { data()[i] = value; }
  void fill(const T& value) { std::fill_n(data(), lengthM, value); }

  void set(int i, const BVector& v) {
    if (i < 0) throw "To small i in BVector<T>::set( int i, const BVector<T>& v) \n";
    if (int64_t{i} + v.lengthM > lengthM) throw "To big i in BVector<T>::set( int i, const BVector<T>& v) \n";
    std::copy(v.data(), v.data() + v.lengthM, data() + i);
  }

  BVector get(int start, int count) const {
    const int l = lengthM;
    if (start < 0) throwText("To small start in BVector<T>%d::get( int %d, int %d)\n", l, start, count);
    if (start >= l) throwText("To  big start in BVector<T>%d::get( int %d, int %d)\n", l, start, count);
    if (count < 0) throwText("To small size in BVector<T>%d::get( int %d, int %d)\n", l, start, count);
    if (int64_t{start} + count > l) throwText("To big size in BVector<T>%d::get( int %d, int %d)\n", l, start, count);
    return BVector(data() + start, count);
  }

  void checkSameDimension(int otherLength, const char* operation) const {
    if (otherLength != lengthM)
      throwText("Try combine vectors of dimensions %d and %d in %s\n", otherLength, lengthM, operation);
  }

  BVector operator+(const BVector& v) const {
    return combine(v, "BVector<T>::operator+", addFloatArrays, [](T a, T b) { return T(a + b); });
  }
  BVector operator-(const BVector& v) const {
    return combine(v, "BVector<T>::operator-", subtractFloatArrays, [](T a, T b) { return T(a - b); });
  }
  BVector elemDiv(const BVector& v) const {
    return combine(v, "BVector<T>::elemDiv( const BVector<t>& v)", divideFloatArrays, [](T a, T b) { return T(a / b); });
  }
  // This vector's elements followed by v's.
  BVector append(const BVector& v) const {
    BVector out(lengthM + v.lengthM);
    std::copy(data(), data() + lengthM, out.data());
    std::copy(v.data(), v.data() + v.lengthM, out.data() + lengthM);
    return out;
  }
  // Multiplies by the reciprocal.
  BVector operator/(float s) const { return *this * (1.0f / s); }
  BVector& operator+=(float s) {
    T* d = data();
    for (int i = 0; i < lengthM; ++i) d[i] = T(d[i] + s);
    return *this;
  }
  // Scales to unit Euclidean length (a zero vector becomes non-finite).
  void normalize() { scale(1.0f / std::sqrt(static_cast<float>(*this * *this))); }
  T sum() const {
    if constexpr (std::is_same_v<T, float>) {
      return sumFloatArray(data(), lengthM);
    } else {
      T total{};
      for (int i = 0; i < lengthM; ++i) total = T(total + data()[i]);
      return total;
    }
  }
  // The 32-bit length, then the raw elements.
  void write(std::ostream& out) const {
    const int32_t n = lengthM;
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(reinterpret_cast<const char*>(data()), static_cast<std::streamsize>(int64_t{lengthM} * sizeof(T)));
  }
  BVector elemMult(const BVector& v) const {
    return combine(v, "BVector<T>::elemMult( const BVector<t>& v)", multiplyFloatArrays,
                   [](T a, T b) { return T(a * b); });
  }
  BVector operator+=(const BVector& v) {
    checkSameDimension(v.lengthM, "BVector<T>::operator+=");
    *this = combineUnchecked(v, addFloatArrays, [](T a, T b) { return T(a + b); });
    return *this;
  }
  BVector operator-=(const BVector& v) {
    checkSameDimension(v.lengthM, "BVector<T>::operator-=");
    *this = combineUnchecked(v, subtractFloatArrays, [](T a, T b) { return T(a - b); });
    return *this;
  }
  T operator*(const BVector& v) const {
    checkSameDimension(v.lengthM, "BVector<T>::operator*");
    if constexpr (std::is_same_v<T, float>) {
      return dotProductFloat(data(), v.data(), lengthM);
    } else {
      T sum{};
      for (int i = 0; i < lengthM; ++i) sum = T(sum + data()[i] * v.data()[i]);
      return sum;
    }
  }
  BVector operator*(float s) const {
    BVector out(lengthM);
    if constexpr (std::is_same_v<T, float>) {
      scaleFloatArrayTo(out.data(), data(), lengthM, s);
    } else {
      std::transform(data(), data() + lengthM, out.data(), [s](T v) { return T(v * s); });
    }
    return out;
  }
  BVector scale(float s) {
    if constexpr (std::is_same_v<T, float>) {
      scaleFloatArray(data(), lengthM, s);
    } else {
      std::transform(data(), data() + lengthM, data(), [s](T v) { return T(v * s); });
    }
    return *this;
  }

  // Reads a 32-bit length and that many raw elements. Throws on a negative
  // length or a short read and leaves this vector unchanged.
  void read(std::istream& in);

  int dot(const BVector& v) const {
    int sum = 0;
    for (int i = 0; i < std::min(lengthM, v.lengthM); ++i) sum += int{data()[i]} * int{v.data()[i]};
    return sum;
  }

 private:
  template <class Kernel, class Scalar>
  BVector combine(const BVector& v, const char* name, Kernel kernel, Scalar scalar) const {
    checkSameDimension(v.lengthM, name);
    return combineUnchecked(v, kernel, scalar);
  }
  template <class Kernel, class Scalar>
  BVector combineUnchecked(const BVector& v, Kernel kernel, Scalar scalar) const {
    BVector out(lengthM);
    if constexpr (std::is_same_v<T, float>) {
      kernel(out.data(), data(), v.data(), lengthM);
    } else {
      for (int i = 0; i < lengthM; ++i) out.data()[i] = scalar(data()[i], v.data()[i]);
    }
    return out;
  }

  BCountedMem<T> mem;
  int lengthM = 0;
};

// Reads exactly `bytes` bytes or throws the text with the wanted count.
void readExactly(std::istream& in, void* target, int64_t bytes, const char* what);

// n elements of T from the stream, taking storage only as the data arrives,
// so that a forged count cannot claim memory the stream does not back.
template <class T>
BVector<T> readElements(std::istream& in, int32_t n, const char* what) {
  BVector<T> result;
  constexpr int chunkC = 1 << 16;
  int done = 0;
  while (done < n) {
    const int take = std::min(chunkC, n - done);
    BVector<T> grown(done + take);
    if (done > 0) std::copy(result.data(), result.data() + done, grown.data());
    readExactly(in, grown.data() + done, int64_t{take} * sizeof(T), what);
    result = grown;
    done += take;
  }
  return result;
}

template <class T>
void BVector<T>::read(std::istream& in) {
  int32_t n = 0;
  readExactly(in, &n, 4, "BVector::read length");
  if (n < 0) throwText("Negative length %d in BVector::read\n", n);
  *this = readElements<T>(in, n, "BVector::read elements");
}

// Whole groups of four round to the nearest integer (ties to even), the
// rest truncate toward zero; NaN and values outside int32 give 0x80000000.
inline BVector<int> toIntVector(const BVector<float>& v) {
  BVector<int> out(v.length());
  roundFloatsToInts(out.data(), v.data(), v.length());
  return out;
}

inline BVector<float> toFloatVector(const BVector<int>& v) {
  BVector<float> out(v.length());
  std::copy(v.data(), v.data() + v.length(), out.data());
  return out;
}

}  // namespace RD
