// Images over counted memory: pixels row by row without padding, pixel (x, y)
// at x + y * width. Copies share the block until one of them writes.
#pragma once

#include "rd/BCountedMem.h"
#include "rd/BKernels.h"
#include "rd/BPoint.h"
#include "rd/BVector.h"

#include <algorithm>
#include <type_traits>

namespace RD {

// Complex element: real part, then imaginary part.
struct BComplex {
  float re;
  float im;
};

// Three-byte colour pixel, channels in the source's order.
struct BColorPixel {
  unsigned char channel[3];
};
static_assert(sizeof(BColorPixel) == 3);

template <class T>
class BImage {
 public:
  BImage() = default;
  BImage(int w, int h)
      : mem((w > 0 && h > 0) ? int64_t{w} * h : 0), widthM(w > 0 && h > 0 ? w : 0), heightM(w > 0 && h > 0 ? h : 0) {}
  BImage(const T* pixels, int w, int h) : mem(int64_t{w} * h), widthM(w), heightM(h) {
    if (mem.count() > 0) std::memcpy(mem.writableData(), pixels, sizeof(T) * static_cast<size_t>(mem.count()));
  }
  // An image over an existing block, e.g. the real parts of a complex image.
  BImage(const BCountedMem<T>& block, int w, int h) : mem(block), widthM(w), heightM(h) {}

  int width() const { return widthM; }
  int height() const { return heightM; }
  int count() const { return widthM * heightM; }
  int size() const { return count(); }
  const T* data() const { return mem.data(); }
  T* data() { return mem.writableData(); }
  const BCountedMem<T>& memory() const { return mem; }
  const T& at(int x, int y) const { return mem.data()[x + y * widthM]; }
  void set(int x, int y, const T& v) { data()[x + y * widthM] = v; }

  void fill(const T& v) { std::fill_n(data(), count(), v); }

  // The pixels row after row, sharing this image's block.
  BVector<T> toVector() const { return BVector<T>(mem, count()); }

  // int32 width, int32 height, then the raw pixels row by row. A negative
  // size or a short read throws and leaves the image unchanged.
  void read(std::istream& in) {
    int32_t dims[2] = {0, 0};
    readExactly(in, dims, sizeof dims, "BImage::read size");
    if (dims[0] < 0 || dims[1] < 0) throwText("Negative size %dx%d in BImage::read\n", dims[0], dims[1]);
    const int32_t n = checkedCount(int64_t{dims[0]} * dims[1]);
    const BVector<T> pixels = readElements<T>(in, n, "BImage::read pixels");
    *this = n > 0 ? BImage(pixels.memory(), dims[0], dims[1]) : BImage();
  }
  void write(std::ostream& out) const {
    const int32_t dims[2] = {widthM, heightM};
    out.write(reinterpret_cast<const char*>(dims), sizeof dims);
    out.write(reinterpret_cast<const char*>(data()), static_cast<std::streamsize>(int64_t{count()} * sizeof(T)));
  }

  // Stretches the pixels linearly to 0 .. top (see normalizeFloatArray).
  void normalize(float top) { normalizeFloatArray(data(), count(), top); }

  void checkSameSize(int otherWidth, int otherHeight, const char* operation) const {
    if (otherWidth != widthM || otherHeight != heightM)
      throwText("Sizes are not equal in %s (%dx%d * %dx%d)\n", operation, widthM, heightM, otherWidth, otherHeight);
  }

  BImage operator+(const BImage& o) const {
    return combine(o, "BImage<T>::operator+(const BImage<T>&)", addFloatArrays, [](T a, T b) { return T(a + b); });
  }
  BImage operator-(const BImage& o) const {
    return combine(o, "BImage<T>::operator-(const BImage<T>&)", subtractFloatArrays, [](T a, T b) { return T(a - b); });
  }
  BImage operator*(const BImage& o) const {
    if constexpr (std::is_same_v<T, BComplex>) {
      checkSameSize(o.widthM, o.heightM, "BImage<T>::operator*(const BImage<T>&)");
      BImage out(widthM, heightM);
      multiplyComplexArrays(reinterpret_cast<float*>(out.data()), reinterpret_cast<const float*>(data()),
                            reinterpret_cast<const float*>(o.data()), count());
      return out;
    } else {
      return combine(o, "BImage<T>::operator*(const BImage<T>&)", multiplyFloatArrays, [](T a, T b) { return T(a * b); });
    }
  }
  BImage operator/(const BImage& o) const {
    return combine(o, "BImage<T>::operator/(const BImage<T>&)", divideFloatArrays, [](T a, T b) { return T(a / b); });
  }
  BImage operator*(float s) const {
    BImage out(widthM, heightM);
    if constexpr (std::is_same_v<T, float>) {
      scaleFloatArrayTo(out.data(), data(), count(), s);
    } else {
      std::transform(data(), data() + count(), out.data(), [s](T v) { return T(v * s); });
    }
    return out;
  }
  BImage operator+=(const BImage& o) {
    checkSameSize(o.widthM, o.heightM, "ExpImage<T> operator+=( BImage<T> img)");
    if constexpr (std::is_same_v<T, float>) {
      addFloatArrayInPlace(data(), o.data(), count());
    } else {
      T* d = data();
      for (int i = 0; i < count(); ++i) d[i] = T(d[i] + o.data()[i]);
    }
    return *this;
  }

  // Copies every source pixel whose target lies inside this image.
  void paste(const BPoint& position, const BImage& source) {
    const int x0 = std::max(0, -position.x), y0 = std::max(0, -position.y);
    const int x1 = std::min(source.widthM, widthM - position.x);
    const int y1 = std::min(source.heightM, heightM - position.y);
    if (x0 >= x1 || y0 >= y1) return;
    T* d = data();
    for (int y = y0; y < y1; ++y)
      std::copy(source.data() + y * source.widthM + x0, source.data() + y * source.widthM + x1,
                d + (y + position.y) * widthM + x0 + position.x);
  }

  // A copy with margins that repeat the nearest edge pixel.
  BImage enlargeImage(int left, int right, int top, int bottom) const {
    if (left < 0 || right < 0 || top < 0 || bottom < 0) throw "Wrong arguments in enlargeImage\n";
    if (count() == 0) throw "Empty image in enlargeImage\n";
    BImage out(checkedCount(int64_t{left} + widthM + right), checkedCount(int64_t{top} + heightM + bottom));
    T* o = out.data();
    for (int t = 0; t < out.heightM; ++t) {
      const T* row = data() + std::clamp(t - top, 0, heightM - 1) * widthM;
      T* dst = o + static_cast<int64_t>(t) * out.widthM;
      std::fill_n(dst, left, row[0]);
      std::copy(row, row + widthM, dst + left);
      std::fill_n(dst + left + widthM, right, row[widthM - 1]);
    }
    return out;
  }

  // Rows y0 .. y1 - 1, columns x0 .. x1 - 1.
  BImage crop(int x0, int y0, int x1, int y1) const {
    if (x0 < 0 || y0 < 0 || x0 >= x1 || y0 >= y1 || x1 > widthM || y1 > heightM)
      throwText("Wrong arguments in BImage<T>::crop: dim src %dx%d but crop %d,%d %d,%d\n", widthM, heightM, x0, y0,
                x1, y1);
    BImage out(x1 - x0, y1 - y0);
    T* o = out.data();
    for (int y = y0; y < y1; ++y) std::copy(data() + y * widthM + x0, data() + y * widthM + x1, o + (y - y0) * out.widthM);
    return out;
  }

  // Mode 1 fills the part outside the image by repeating its edges.
  BImage cropExtended(int x0, int y0, int x1, int y1, int mode) const {
    const int left = x0 < 0 ? -x0 : 0, top = y0 < 0 ? -y0 : 0;
    const int right = x1 > widthM ? x1 - widthM : 0, bottom = y1 > heightM ? y1 - heightM : 0;
    if (mode != 1 || (left == 0 && top == 0 && right == 0 && bottom == 0) || x0 >= x1 || y0 >= y1)
      return crop(x0, y0, x1, y1);
    return enlargeImage(left, right, top, bottom).crop(x0 + left, y0 + top, x1 + left, y1 + top);
  }
  BImage cropRect(const BRect& rect, int mode) const { return cropExtended(rect.x0, rect.y0, rect.x1, rect.y1, mode); }

  // Circular shift with wrap, else a zero-filled move. Empty images stay empty.
  BImage shift(int dx, int dy, bool wrap) const {
    BImage out(widthM, heightM);
    if (count() == 0) return out;
    T* o = out.data();
    if (wrap) {
      const int sx = ((dx % widthM) + widthM) % widthM, sy = ((dy % heightM) + heightM) % heightM;
      for (int y = 0; y < heightM; ++y)
        for (int x = 0; x < widthM; ++x) o[(x + sx) % widthM + ((y + sy) % heightM) * widthM] = at(x, y);
      return out;
    }
    out.fill(T{});
    out.paste(BPoint(dx, dy), *this);
    return out;
  }

  // Side by side; the lower one centred vertically.
  BImage concatHorizontal(const BImage& other) const {
    BImage out(widthM + other.widthM, std::max(heightM, other.heightM));
    out.fill(T{});
    out.paste(BPoint(0, heightM < other.heightM ? (other.heightM - heightM) / 2 : 0), *this);
    out.paste(BPoint(widthM, other.heightM <= heightM ? (heightM - other.heightM) / 2 : 0), other);
    return out;
  }

  // One above the other; the narrower one centred horizontally.
  BImage concatVertical(const BImage& other) const {
    BImage out(std::max(widthM, other.widthM), heightM + other.heightM);
    out.fill(T{});
    out.paste(BPoint(widthM < other.widthM ? (other.widthM - widthM) / 2 : 0, 0), *this);
    out.paste(BPoint(other.widthM <= widthM ? (widthM - other.widthM) / 2 : 0, heightM), other);
    return out;
  }

  // Every pixel repeated over a 2 x 2 block.
  void upsample2() {
    BImage out(checkedCount(int64_t{2} * widthM), checkedCount(int64_t{2} * heightM));
    T* o = out.data();
    for (int y = 0; y < out.heightM; ++y)
      for (int x = 0; x < out.widthM; ++x) o[x + y * out.widthM] = at(x / 2, y / 2);
    *this = out;
  }

  // Half the width and height (odd last row and column dropped): the mean of
  // each 2 x 2 block, or its top-left pixel.
  void halve(bool average) {
    BImage out(widthM / 2, heightM / 2);
    T* o = out.data();
    for (int y = 0; y < out.heightM; ++y)
      for (int x = 0; x < out.widthM; ++x)
        o[x + y * out.widthM] = average ? T((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                            at(2 * x + 1, 2 * y + 1)) / 4)
                                        : at(2 * x, 2 * y);
    *this = out;
  }
  // Flips every row.
  void mirror() {
    T* d = data();
    for (int y = 0; y < heightM; ++y) std::reverse(d + y * widthM, d + (y + 1) * widthM);
  }

  // Pixel (x, y) moves to (y, x); width and height swap.
  void transpose() {
    if (widthM == heightM) {
      T* d = data();
      for (int y = 0; y + 1 < heightM; ++y)
        for (int x = y; x < widthM; ++x) std::swap(d[x + y * widthM], d[y + x * widthM]);
      return;
    }
    BImage out(heightM, widthM);
    T* o = out.data();
    for (int y = 0; y < heightM; ++y)
      for (int x = 0; x < widthM; ++x) o[y + x * heightM] = at(x, y);
    *this = out;
  }

  // Complex images.
  void conjugate() {
    T* d = data();
    for (int i = 0; i < count(); ++i) d[i].im = -d[i].im;
  }
  void fill(float re, float im) { fill(T{re, im}); }
  void set(int x, int y, float re, float im) { set(x, y, T{re, im}); }
  void set(const BPoint& p, float re, float im) { set(p.x, p.y, T{re, im}); }

  // Byte images (bit reduction and packing).
  void removeBits(int bits, bool spread);
  void transformRows();
  static BImage packBits(const BImage& image, int bits);
  static BImage unpackBits(const BImage& packed, int width, int bits);
  static BImage fromFloat(const BImage<float>& image);
  // Byte values as floats.
  static BImage fromUchar(const BImage<unsigned char>& image) {
    BImage out(image.width(), image.height());
    std::copy(image.data(), image.data() + image.count(), out.data());
    return out;
  }
  static BImage fromFloatFixed8(const BImage<float>& image);
  static BImage fromFloatFixed8Masked(const BImage<float>& image);

  // Colour images: from width * height * 3 bytes, or each grey byte three times.
  static BImage fromColorBytes(const unsigned char* bytes, int w, int h) {
    return BImage(reinterpret_cast<const BColorPixel*>(bytes), w, h);
  }
  static BImage fromGray(const BImage<unsigned char>& gray) {
    BImage out(gray.width(), gray.height());
    std::transform(gray.data(), gray.data() + gray.count(), out.data(), [](unsigned char v) { return T{{v, v, v}}; });
    return out;
  }

 private:
  template <class Kernel, class Scalar>
  BImage combine(const BImage& o, const char* name, Kernel kernel, Scalar scalar) const {
    checkSameSize(o.widthM, o.heightM, name);
    BImage out(widthM, heightM);
    if constexpr (std::is_same_v<T, float>) {
      kernel(out.data(), data(), o.data(), count());
    } else {
      T* d = out.data();
      for (int i = 0; i < count(); ++i) d[i] = scalar(data()[i], o.data()[i]);
    }
    return out;
  }

  BCountedMem<T> mem;
  int widthM = 0;
  int heightM = 0;
};

template <>
inline BImage<uchar> BImage<uchar>::fromFloat(const BImage<float>& image) {
  BImage<uchar> out(image.width(), image.height());
  floatsToBytes(out.data(), image.data(), out.count());
  return out;
}

template <>
inline BImage<ushort> BImage<ushort>::fromFloatFixed8(const BImage<float>& image) {
  BImage<ushort> out(image.width(), image.height());
  floatsToFixed8(out.data(), image.data(), out.count());
  return out;
}

template <>
inline BImage<ushort> BImage<ushort>::fromFloatFixed8Masked(const BImage<float>& image) {
  BImage<ushort> out = fromFloatFixed8(image);
  ushort* d = out.data();
  for (int i = 0; i < out.count(); ++i) d[i] = static_cast<ushort>(d[i] & 0xfff0);
  return out;
}

// Defined for byte images only (bit reduction and packing).
template <> void BImage<uchar>::removeBits(int bits, bool spread);
template <> void BImage<uchar>::transformRows();
template <> BImage<uchar> BImage<uchar>::packBits(const BImage<uchar>& image, int bits);
template <> BImage<uchar> BImage<uchar>::unpackBits(const BImage<uchar>& packed, int width, int bits);

using BComplexImage = BImage<BComplex>;
using BColorImage = BImage<BColorPixel>;

// Real (imaginary) parts of a complex image in storage order.
BCountedMem<float> realPart(const BComplexImage& image);
BCountedMem<float> imaginaryPart(const BComplexImage& image);
BImage<float> magnitude(const BComplexImage& image);
BImage<float> realImage(const BComplexImage& image);
BImage<float> imaginaryImage(const BComplexImage& image);
BComplexImage complexImage(const BImage<float>& image);
// Writes n complex elements (value, 0).
void toComplex(const float* values, int n, BComplex* out);

// Coarseness level 0 .. 4 of a centred spectrum: how far from the centre
// its values exceed fraction * maximum.
int spectralExtentLevel(const BImage<float>& image, float fraction);

}  // namespace RD
