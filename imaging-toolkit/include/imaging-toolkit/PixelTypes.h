// Pixel types of the toolkit's images: plain bytes, the one-byte grey class
// GREY8, the three-channel colour ColorRGB<T> and the multi-band pixel
// TPixBands<T, N>. Plain values; no sharing concerns.
#pragma once

namespace Nuvx {

using uchar = unsigned char;
using ushort = unsigned short;

// One grey byte; default construction leaves the value unset, so arrays of
// them are allocated without a fill pass.
struct GREY8 {
  GREY8() = default;
  constexpr GREY8(uchar valueA) : value(valueA) {}
  constexpr operator uchar() const { return value; }
  uchar value;
};

template <class T>
struct ColorRGB {
  ColorRGB() = default;
  constexpr ColorRGB(T redA, T greenA, T blueA) : red(redA), green(greenA), blue(blueA) {}
  void setAll(T valueA) { red = green = blue = valueA; }
  // All three channels: the value truncated toward zero, low eight bits
  // (NaN and infinities give 0). Grey-byte channels only.
  void setGrey(double valueA);
  void clear() { red = green = blue = T(0); }
  // Studio-range luma (16..235 for 0..255 components).
  float luma() const {
    return float(16.0 + (65.738 * double(red) + 129.057 * double(green) + 25.064 * double(blue)) / 256.0);
  }
  T red, green, blue;
};

template <>
void ColorRGB<GREY8>::setGrey(double valueA);

// N bands of T and a pointer just past them. Every construction points
// bandsEnd at the element's own end; it is never copied from another
// element, so elements must be copied by assignment, never byte-wise.
template <class T, int N>
struct TPixBands {
  TPixBands() : bandsEnd(bands + N) {}
  explicit TPixBands(T valueA) : bandsEnd(bands + N) { fill(valueA); }
  TPixBands(const TPixBands& otherA) : bandsEnd(bands + N) {
    for (int i = 0; i < N; ++i) bands[i] = otherA.bands[i];
  }
  TPixBands& operator=(const TPixBands& otherA) {
    if (this != &otherA)
      for (T* b = bands; b != bandsEnd; ++b) *b = otherA.bands[b - bands];
    return *this;
  }
  void fill(T valueA) {
    for (T* b = bands; b != bandsEnd; ++b) *b = valueA;
  }
  // Band-wise sum or product (formed in double).
  TPixBands& operator+=(const TPixBands& otherA) {
    for (int i = 0; i < N; ++i) bands[i] = T(double(bands[i]) + double(otherA.bands[i]));
    return *this;
  }
  TPixBands& operator*=(const TPixBands& otherA) {
    for (int i = 0; i < N; ++i) bands[i] = T(double(bands[i]) * double(otherA.bands[i]));
    return *this;
  }
  friend TPixBands operator+(const TPixBands& aA, const TPixBands& bA) { return TPixBands(aA) += bA; }
  friend TPixBands operator*(const TPixBands& aA, const TPixBands& bA) { return TPixBands(aA) *= bA; }
  // True when no band of a equals the same band of b.
  static bool allDiffer(const TPixBands& aA, const TPixBands& bA) {
    for (int i = 0; i < N; ++i)
      if (aA.bands[i] == bA.bands[i]) return false;
    return true;
  }
  // The sum of the bands (accumulated in T) times 0.5.
  T mean() const {
    T sum = T(0);
    for (const T* b = bands; b != bandsEnd; ++b) sum += *b;
    return T(sum * T(0.5));
  }
  T bands[N];
  T* bandsEnd;
};

}  // namespace Nuvx
