// Owning pixel block with 16-bit sides and no gap between rows (the width is
// also the row stride). Copies are deep. Not safe for concurrent writers.
#pragma once

#include "rd/BImage.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <utility>

namespace RD {

template <class T>
class DVImage {
 public:
  DVImage() = default;
  DVImage(int w, int h) { resize(w, h); }
  explicit DVImage(const BImage<T>& image) {
    resize(image.width(), image.height());
    if (dataM) std::memcpy(dataM, image.data(), byteCount());
  }
  DVImage(const DVImage& o) {
    resize(o.widthM, o.heightM);
    if (dataM) std::memcpy(dataM, o.dataM, byteCount());
  }
  DVImage(DVImage&& o) noexcept { swap(o); }
  DVImage& operator=(const DVImage& o) {
    if (this != &o) {
      DVImage copy(o);
      swap(copy);
    }
    return *this;
  }
  DVImage& operator=(DVImage&& o) noexcept {
    swap(o);
    return *this;
  }
  ~DVImage() { delete[] dataM; }

  // Keeps the pixels when the size is unchanged; otherwise the new pixels are
  // undefined. A zero side leaves the image empty. Sides outside 0 .. 32767
  // throw "Bad Memory alloc\n" and leave the image unchanged.
  void resize(int w, int h) {
    if (w == widthM && h == heightM) return;
    if (w < 0 || h < 0 || w > INT16_MAX || h > INT16_MAX) throw "Bad Memory alloc\n";
    T* fresh = nullptr;
    if (w > 0 && h > 0) {
      fresh = new (std::nothrow) T[static_cast<size_t>(w) * static_cast<size_t>(h)];
      if (!fresh) throw "Bad Memory alloc\n";
    } else {
      w = h = 0;
    }
    delete[] dataM;
    dataM = fresh;
    widthM = static_cast<int16_t>(w);
    heightM = static_cast<int16_t>(h);
  }

  void swap(DVImage& o) noexcept {
    std::swap(dataM, o.dataM);
    std::swap(widthM, o.widthM);
    std::swap(heightM, o.heightM);
  }

  int width() const { return widthM; }
  int height() const { return heightM; }
  int count() const { return int{widthM} * int{heightM}; }
  T* data() { return dataM; }
  const T* data() const { return dataM; }
  T& at(int x, int y) { return dataM[y * widthM + x]; }
  const T& at(int x, int y) const { return dataM[y * widthM + x]; }

  // Byte blocks only (defined in DVImage.cpp).
  // With withSize, int32 width and height first; then the pixels.
  void write(std::ostream& out, bool withSize) const;
  // Reads exactly w * h bytes; a short stream throws and leaves the block unchanged.
  void read(std::istream& in, int w, int h);
  // The values packed `bits` per pixel, rows padded to whole bytes.
  DVImage packed(int bits) const;
  // Byte x of each row becomes the four 2-bit values x .. x + 3 (leftmost in
  // the top bits); the last three bytes of a row keep their values.
  void toSliding2bit();

 private:
  size_t byteCount() const { return static_cast<size_t>(count()) * sizeof(T); }

  T* dataM = nullptr;
  int16_t widthM = 0;
  int16_t heightM = 0;
};

using CBlockImage = DVImage<uint8_t>;

template <> void DVImage<uint8_t>::write(std::ostream& out, bool withSize) const;
template <> void DVImage<uint8_t>::read(std::istream& in, int w, int h);
template <> DVImage<uint8_t> DVImage<uint8_t>::packed(int bits) const;
template <> void DVImage<uint8_t>::toSliding2bit();

}  // namespace RD
