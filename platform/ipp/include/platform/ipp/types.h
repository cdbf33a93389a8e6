// Types shared by the imaging and signal primitives.
//
// Images pass whole (first pixel, byte step between rows, size, channels per
// pixel) together with the region an operation works on. Every operation
// checks that each region lies inside its image before touching memory and
// returns an error status otherwise; nothing is written on an error.
// Status rules: 0 ok; < 0 error, nothing written; > 0 warning, result written.
// The primitives keep no state; all of them are safe to call from several
// threads on distinct destinations.
#pragma once

#include <cstdint>
#include <type_traits>

namespace platform::ipp {

enum IppStatus : int {
  kOk = 0,
  // Errors (< 0): nothing was written.
  kErrNullPointer = -1,
  kErrSize = -2,           // negative size, or zero where one element is needed
  kErrStep = -3,           // row step smaller than a row, or not a whole number of elements
  kErrRegion = -4,         // region not inside its image
  kErrSizeMismatch = -5,   // regions or operands of different sizes
  kErrDivByZeroConst = -6, // division by a constant 0
  kErrBadArgument = -7,    // argument out of its range (channels, window, order, flag)
  kErrNotFinite = -8,      // input holds NaN or infinity where results would be meaningless
  kErrNoMemory = -9,
  // Warnings (> 0): the result was written.
  kWarnDivByZero = 1,      // element divided by 0: infinity or NaN written
  kWarnSqrtNegative = 2,   // square root of a negative element: NaN written
  kWarnLnNonPositive = 3,  // logarithm of an element <= 0
  kWarnNoConvergence = 4,  // iteration limit reached: the last iterate was written
  kWarnNanPosition = 5,    // NaN source coordinates: those pixels were left as they were
};

struct IppiSize {
  int width = 0;
  int height = 0;
};

struct IppiPoint {
  int x = 0;
  int y = 0;
};

struct IppiRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Comparison codes: (left operand) op (right operand).
enum IppCmpOp : int { kCmpLess = 0, kCmpLessEq = 1, kCmpEq = 2, kCmpGreaterEq = 3, kCmpGreater = 4 };

enum IppHintAlgorithm : int { kAlgHintNone = 0, kAlgHintFast = 1, kAlgHintAccurate = 2 };

enum IppiInpaintFlag : int { kInpaintTelea = 0, kInpaintNavierStokes = 1 };

enum Interpolation : int { kNearest = 1, kLinear = 2, kCubic = 4, kSuper = 8 };

struct Complex32f {
  float re = 0;
  float im = 0;
};

// A whole image: `stepBytes` between rows, `channels` interleaved samples per pixel.
template <class T>
struct Image {
  T* data = nullptr;
  int stepBytes = 0;
  IppiSize size;
  int channels = 1;

  operator Image<const T>() const { return {data, stepBytes, size, channels}; }
};

// A region of an image, the unit every operation works on.
template <class T>
struct View {
  Image<T> image;
  IppiRect rect;

  operator View<const T>() const { return {image, rect}; }
  int width() const { return rect.width; }
  int height() const { return rect.height; }
  // REQUIRES: the view was validated; 0 <= y < height().
  T* row(int y) const {
    if (image.data == nullptr) return nullptr;  // an empty image: nothing is read through it
    using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
    auto* base = reinterpret_cast<Byte*>(image.data) +
                 static_cast<std::int64_t>(rect.y + y) * image.stepBytes;
    return reinterpret_cast<T*>(base) + static_cast<std::int64_t>(rect.x) * image.channels;
  }
};

template <class T>
View<T> Whole(Image<T> image) {
  return {image, {0, 0, image.size.width, image.size.height}};
}

// A contiguous vector as a one-row view.
template <class T>
View<T> Vector(T* data, int length) {
  return Whole(Image<T>{data, static_cast<int>(length * sizeof(T)), {length, 1}, 1});
}

// A packed image (no row padding).
template <class T>
Image<T> Packed(T* data, int width, int height, int channels = 1) {
  return {data, static_cast<int>(width * channels * sizeof(T)), {width, height}, channels};
}

// Checks an image and its region: pointer, sizes, step and bounds.
template <class T>
IppStatus Check(const View<T>& v) {
  const Image<T>& im = v.image;
  if (im.size.width < 0 || im.size.height < 0 || v.rect.width < 0 || v.rect.height < 0)
    return kErrSize;
  if (im.channels < 1 || im.channels > 4) return kErrBadArgument;
  if (v.rect.x < 0 || v.rect.y < 0 ||
      static_cast<std::int64_t>(v.rect.x) + v.rect.width > im.size.width ||
      static_cast<std::int64_t>(v.rect.y) + v.rect.height > im.size.height)
    return kErrRegion;
  if (im.size.width == 0 || im.size.height == 0) return kOk;
  if (im.data == nullptr) return kErrNullPointer;
  std::int64_t rowBytes = static_cast<std::int64_t>(im.size.width) * im.channels *
                          static_cast<std::int64_t>(sizeof(T));
  if (im.size.height > 1 && (im.stepBytes < rowBytes || im.stepBytes % sizeof(T) != 0))
    return kErrStep;
  return kOk;
}

const char* StatusText(IppStatus status);
const char* VersionText();

// The groups of primitives, each reported with its own version line.
enum class Domain { kImage, kMatrix, kSignal };

struct LibraryVersion {
  const char* name;
  const char* version;
  const char* buildDate;  // the compiler's form: "Dec 17 2026"
};
LibraryVersion Version(Domain domain);
// Callers initialise the library before first use; nothing needs preparing, so this only reports kOk.
IppStatus Init();

}  // namespace platform::ipp
