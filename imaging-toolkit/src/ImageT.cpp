/*
 * Implements a heap-backed image whose pixels lie row after row without gaps, together with a
 * rectangular region of interest (ROI) whose corners are both inclusive. Creation and resizing run
 * through one allocation step, then set the geometry, then reset the ROI; the pixel operations
 * afterwards walk either the whole buffer or the working region row by row. Buffer, pixel count,
 * shape, ROI and ownership flag have to change together, because the loops trust the count and
 * delete[] trusts the flag. A padded variant adds explicit borrowing and adopting on top of this,
 * while a plain variant manages its own block and plane count separately. The explicit
 * instantiations at the end fix the pixel types for which these bodies are generated.
 */
#include "imaging-toolkit/ImageT.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imaging-toolkit/Allocation.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ToolkitLog.h"
#include "PixelScan.h"

namespace Nuvx {

// The byte sizes in setGeometry are sizeof(T) times a pixel count, so padding would inflate them;
// packed, a row of 10 colour pixels is 30 bytes.
static_assert(sizeof(GREY8) == 1 && sizeof(ColorRGB<GREY8>) == 3, "pixels are packed as their channels");

namespace {

// Images pull in the library's log slot, whose initialiser names the log.
[[maybe_unused]] const ToolkitLogSlot* const logSlotAnchorC = &toolkitLog();

template <class T>
T zeroPixel() {
  if constexpr (std::is_same_v<T, TPixBands<float, 2>>)
    return T(0.0f);
  else if constexpr (std::is_same_v<T, ColorRGB<GREY8>>)
    return T(GREY8(0), GREY8(0), GREY8(0));
  else
    return T(0);
}

// A pixel converted to another pixel type; to a byte: truncated toward zero,
// then the low eight bits.
template <class U, class T>
U convertPixel(const T& valueA) {
  // The same-type test comes first so that equal types pass through unchanged. Values going from
  // floating point to a byte wrap rather than saturate: 300.7 becomes 300 and then 44.
  if constexpr (std::is_same_v<T, U>)
    return valueA;
  else if constexpr ((std::is_same_v<U, uchar> || std::is_same_v<U, GREY8>) && std::is_floating_point_v<T>)
    return U(scan_detail::lowByte(valueA));
  else if constexpr (std::is_same_v<U, int> && std::is_floating_point_v<T>)
    return scan_detail::truncToInt(valueA);
  else if constexpr (std::is_same_v<U, GREY8>)
    return U(uchar(valueA));
  else
    return static_cast<U>(valueA);
}

// Floating-point pixels are combined in double and rounded once on return. Integer results are
// cast back to T without saturation, so for uchar 200 + 100 gives 300 and is stored as 44.
template <class T>
T combine(T aA, T bA, bool multiplyA) {
  if constexpr (std::is_floating_point_v<T>)
    return T(multiplyA ? double(aA) * double(bA) : double(aA) + double(bA));
  else
    return T(multiplyA ? aA * bA : aA + bA);
}

// Pixel count of a width x height request: 0 with the warnings for a side
// below 1 or a count beyond 32 bits.
std::int64_t checkedCount(const char* widthLeadA, const char* tagA, int widthA, int heightA) {
  if (widthA < 1) std::fprintf(stderr, "%s: *** Warning: width  = %d is an invalid size (using 0)", widthLeadA, widthA);
  if (heightA < 1)
    std::fprintf(stderr, "\n%s: *** Warning: height = %d is an invalid size (using 0)\n\n", tagA, heightA);
  // Tested after both messages, so a request with two bad sides reports both.
  if (widthA < 1 || heightA < 1) return 0;
  // The product is formed in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and pass for
  // an empty image.
  const std::int64_t count = std::int64_t(widthA) * std::int64_t(heightA);
  // The limit is the signed maximum because countM is stored as a 32-bit int: 46340 x 46340
  // passes, 46341 x 46341 (2147488281) does not.
  if (count > INT32_MAX) {
    std::fprintf(stderr, "\n%s: *** Warning: width x height = %d x %d is an invalid size (using 0)\n\n", tagA, widthA,
                 heightA);
    return 0;
  }
  return count;
}

}  // namespace

// ---------------------------------------------------------------- lifetime

template <class T>
ImageT<T>::ImageT() = default;

template <class T>
ImageT<T>::ImageT(int widthA, int heightA) {
  create(widthA, heightA);
}

template <class T>
ImageT<T>::ImageT(int widthA, int heightA, const T& valueA) {
  create(widthA, heightA, valueA);
}

template <class T>
ImageT<T>::~ImageT() {
  if (dataM != nullptr) dropBuffer();
}

// Deletes the pixels only if the image owns them; a borrowed buffer is merely let go. Either way
// the image ends up empty.
template <class T>
void ImageT<T>::dropBuffer() {
  if (ownsDataM) delete[] dataM;
  enterEmptyState();
}

// Resets pointer, shape and ROI without freeing anything, so a caller that still owns the pixels
// must have deleted them or handed them on first. The ownership flag and the kind are left as they
// are.
template <class T>
void ImageT<T>::enterEmptyState() {
  dataM = nullptr;
  countM = 0;
  widthM = heightM = 0;
  bytesPerPixelM = 0.0f;
  lineBytesM = totalBytesM = 0;
  roiX0M = roiY0M = 0;
  // With inclusive corners, 0 to -1 is a ROI of width 0, so loops over it do not run.
  roiX1M = roiY1M = -1;
  roiActiveM = false;
}

template <class T>
void ImageT<T>::setGeometry(int widthA, int heightA) {
  widthM = widthA;
  heightM = heightA;
  // create, allocate and reshape have already bounded the product before they get here, so it fits
  // the 32-bit count.
  countM = std::int32_t(std::int64_t(widthA) * std::int64_t(heightA));
  bytesPerPixelM = float(sizeof(T));
  // Example for float pixels at 640 x 480: 2560 bytes per line and 1228800 bytes in total.
  lineBytesM = std::int32_t(std::int64_t(double(widthA) * bytesPerPixelM));
  totalBytesM = std::int32_t(std::int64_t(double(std::uint32_t(countM)) * bytesPerPixelM));
}

// Replaces the buffer by one of count pixels (none for 0); a failed
// allocation leaves the image empty and throws -1 after the fatal text.
template <class T>
bool ImageT<T>::allocateOrThrow(std::int64_t countA, const char* tagA) {
  // The old pixels go before the new ones are requested, so two buffers are not held at once; in
  // return, a failed allocation cannot give the old image back.
  if (dataM != nullptr) dropBuffer();
  if (countA == 0) {
    enterEmptyState();
    // False tells the caller that there is no buffer, so it must skip setGeometry and keep the
    // zeros of the empty state.
    return false;
  }
  dataM = allocateArray<T>(std::uint64_t(countA));
  if (dataM == nullptr) {
    enterEmptyState();
    std::fprintf(stderr, "\n%s*** Fatal: unable to allocate %u elements ***\n", tagA, unsigned(countA));
    throw -1;
  }
  // Set anew each time, because the image may have been holding a borrowed buffer before.
  ownsDataM = true;
  return true;
}

// Deep copy, available for ushort images alone: the pixels are duplicated, and shape and ROI are
// taken over as they stand.
template <class T>
ImageT<T>::ImageT(const ImageT& otherA)
  requires std::same_as<T, ushort>
{
  countM = otherA.countM;
  if (countM != 0) {
    dataM = allocateArray<T>(std::uint64_t(std::uint32_t(countM)));
    if (dataM == nullptr) {
      countM = 0;
      std::fprintf(stderr, "\n*** Fatal: unable to allocate %u elements ***\n", unsigned(otherA.countM));
      throw -1;
    }
    std::copy(otherA.dataM, otherA.dataM + countM, dataM);
  }
  kindM = otherA.kindM;
  reservedM = otherA.reservedM;
  widthM = otherA.widthM;
  heightM = otherA.heightM;
  bytesPerPixelM = otherA.bytesPerPixelM;
  lineBytesM = otherA.lineBytesM;
  totalBytesM = otherA.totalBytesM;
  roiActiveM = otherA.roiActiveM;
  roiX0M = otherA.roiX0M;
  roiY0M = otherA.roiY0M;
  roiX1M = otherA.roiX1M;
  roiY1M = otherA.roiY1M;
  // The scan pointers are rebuilt on the new buffer; copied ones would point into the other
  // image's pixels.
  scanPosM = dataM;
  scanEndM = dataM == nullptr ? nullptr : dataM + countM;
}

// ---------------------------------------------------------------- virtual operations

template <class T>
void ImageT<T>::attach(T* bufferA, int widthA, int heightA) {
  if (dataM != nullptr) dropBuffer();
  // The ownership flag is not touched here, so its current value decides whether this buffer is
  // deleted later. ImagePadT sets it around this call: adopt before, borrow after.
  dataM = bufferA;
  kindM = 1;
  setGeometry(widthA, heightA);
  scanRowM = 0;
  reservedM = 0;
  roiX0M = roiY0M = 0;
  roiX1M = widthA - 1;
  roiY1M = heightA - 1;
  roiActiveM = true;
}

template <class T>
void ImageT<T>::transferTo(ImageT& dstA, int keepDstBufferA) {
  // A self-transfer would let go of the very buffer that is to be moved.
  if (&dstA == this) return;
  const bool dstOwns = dstA.ownsDataM;
  if (dstA.dataM != nullptr) {
    // A non-zero keepDstBufferA leaves the destination's old pixels allocated, so somebody else
    // must still hold their address.
    if (keepDstBufferA != 0)
      dstA.forgetBuffer();
    else
      dstA.dropBuffer();
  }
  dstA.attach(dataM, widthM, heightM);
  dstA.ownsDataM = dstOwns;
  forgetBuffer();
}

// Hands the buffer to the caller and leaves the image empty without freeing anything, so the
// pixels outlive the image.
template <class T>
void ImageT<T>::release(T*& bufferA, int& widthA, int& heightA) {
  bufferA = dataM;
  widthA = widthM;
  heightA = heightM;
  enterEmptyState();
}

template <class T>
void ImageT<T>::forgetBuffer() {
  enterEmptyState();
}

template <class T>
bool ImageT<T>::isInside(int xA, int yA) const {
  return xA >= 0 && xA < widthM && yA >= 0 && yA < heightM;
}

// Unlike isInside, the upper bounds are inclusive. The stored corners are tested whether or not
// the ROI is active.
template <class T>
bool ImageT<T>::isInsideRoi(int xA, int yA) const {
  return roiX0M <= xA && xA <= roiX1M && roiY0M <= yA && yA <= roiY1M;
}

template <class T>
T* ImageT<T>::pixelAt(int xA, int yA) {
  return pixelAddress(xA, yA);
}

template <class T>
const T* ImageT<T>::pixelAt(int xA, int yA) const {
  return pixelAddress(xA, yA);
}

// Addresses by running index y * width + x, with no range check: at width 640, pixel (5, 2) has
// index 1285.
template <class T>
T* ImageT<T>::pixelAt(std::int64_t indexA) {
  return dataM + indexA;
}

template <class T>
const T* ImageT<T>::pixelAt(std::int64_t indexA) const {
  return dataM + indexA;
}

// ---------------------------------------------------------------- creation

template <class T>
void ImageT<T>::create_woinit(int kindA, int widthA, int heightA) {
  reservedM = 0;
  const std::int64_t count = checkedCount("\n [create_woinit]", "[create_woinit]", widthA, heightA);
  // An unknown kind returns before anything is changed, so the image keeps its present buffer.
  if (kindA < 1 || kindA > 5) {
    std::fputs("\n\n [create_woinit]: ****** Unknown ImageT Type ******\n\n", stderr);
    return;
  }
  // Kinds 2 to 5 have no meaning: they record nothing, so no count ever
  // stands without its buffer.
  if (kindA != 1) return;
  kindM = 1;
  // The pixels are not filled here; whoever asked for the buffer has to write them before reading.
  // For a count of 0 the image is already in the empty state and its geometry stays 0.
  if (allocateOrThrow(count, "[create_woinit]: ")) setGeometry(widthA, heightA);
  scanRowM = 0;
  // Runs for an empty image too, where it gives the ROI 0 to -1.
  resetRoi();
}

template <class T>
void ImageT<T>::create(int widthA, int heightA) {
  create(widthA, heightA, zeroPixel<T>());
}

template <class T>
void ImageT<T>::create(int widthA, int heightA, const T& valueA) {
  reservedM = 0;
  const std::int64_t count = checkedCount("\n[create]", "[create]", widthA, heightA);
  kindM = 1;
  if (allocateOrThrow(count, "[create]: ")) {
    setGeometry(widthA, heightA);
    // Must follow setGeometry, since fill takes its length from countM.
    fill(valueA);
  }
  scanRowM = 0;
  resetRoi();
}

// Differs from create in how it treats bad sizes: a side below 1 quietly empties the image, and a
// count beyond the limit throws -1 instead of yielding an empty image.
template <class T>
void ImageT<T>::allocate(int widthA, int heightA) {
  const std::int64_t count = widthA < 1 || heightA < 1 ? 0 : std::int64_t(widthA) * heightA;
  kindM = 1;
  if (count == 0) {
    // Empty, ROI included: a ROI kept over no buffer would be read through.
    if (dataM != nullptr) dropBuffer();
    enterEmptyState();
    return;
  }
  if (count > INT32_MAX) {
    // Freed before the throw, so that a caller catching it finds an empty image, as after a failed
    // allocation.
    if (dataM != nullptr) dropBuffer();
    std::fprintf(stderr, "\n*** Fatal: unable to allocate %lld elements ***\n", static_cast<long long>(count));
    throw -1;
  }
  allocateOrThrow(count, "");
  // The result of allocateOrThrow needs no test, because for a non-zero count it either returns
  // true or throws.
  setGeometry(widthA, heightA);
  resetRoi();
}

// Copies into dstA, reusing its buffer when the pixel counts agree, and leaves the scan pointers
// of both images at the end of what was copied.
template <class T>
ImageT<T>& ImageT<T>::copyTo(ImageT& dstA) {
  if (&dstA == this) return dstA;
  dstA.kindM = kindM;
  if (dstA.countM != countM) {
    dstA.freeBuffer();
    dstA.create_woinit(dstA.kindM, widthM, heightM);
  } else {
    // The count is equal but the shape may differ, for example 640 x 480 against 480 x 640, so
    // width, height and line size are updated while the total size stays.
    dstA.widthM = widthM;
    dstA.heightM = heightM;
    dstA.scanRowM = 0;
    dstA.lineBytesM = std::int32_t(dstA.bytesPerPixelM * float(widthM));
  }
  // Has to come after create_woinit, which resets the ROI, and before dstA.roiEnd() is asked for
  // below.
  copyRoiSettings(dstA);
  // With an active ROI nothing outside it is written: a reused destination keeps its old pixels
  // there, and a new one keeps whatever the allocation left.
  if (roiActiveM) {
    const int rowLength = roiWidth();
    // Only the part of the ROI inside the image is read.
    scan_detail::forEachStoredRow(*this, [&](T* rowA, int lengthA, int x0A, int yA) {
      std::copy(rowA, rowA + lengthA, dstA.pixelAddress(x0A, yA));
    });
    if (rowLength > 0 && roiHeight() > 0) {
      scanPosM = scanEndM = roiEnd();
      dstA.scanPosM = dstA.scanEndM = dstA.roiEnd();
    }
  } else {
    std::copy(dataM, dataM + countM, dstA.dataM);
    dstA.scanAll();
    dstA.scanPosM = dstA.scanEndM;
  }
  return dstA;
}

// The same shape is a no-op, and the same pixel count keeps buffer and contents under the new
// shape. Any other size frees the buffer and allocates an unfilled one, so old pixels are not
// carried over.
template <class T>
void ImageT<T>::resize(int widthA, int heightA) {
  // Invalid sizes skip the shortcut; otherwise 0 x 5 would match the count 0 of an empty image and
  // set a width and height without pixels.
  const bool valid = widthA >= 1 && heightA >= 1;
  if (valid && std::int64_t(widthA) * heightA == countM) {
    if (widthA == widthM && heightA == heightM) return;
    widthM = widthA;
    heightM = heightA;
    lineBytesM = std::int32_t(bytesPerPixelM * float(widthA));
    // The ROI of the old shape may lie outside the new one.
    if (roiX1M >= widthM || roiY1M >= heightM) {
      roiX0M = roiY0M = 0;
      roiX1M = widthM - 1;
      roiY1M = heightM - 1;
    }
    return;
  }
  freeBuffer();
  create_woinit(1, widthA, heightA);
}

template <class T>
void ImageT<T>::resizeFilled(int widthA, int heightA, const T& valueA) {
  resize(widthA, heightA);
  fill(valueA);
}

template <class T>
void ImageT<T>::resizeAndZero(int widthA, int heightA) {
  resize(widthA, heightA);
  clear();
}

// Keeps the buffer as long as the new shape needs no more than the current count, and otherwise
// behaves as resize. The count shrinks with the shape: after 100 x 100 to 50 x 50 it is 2500, so a
// later 60 x 60 (3600) allocates again. Kept pixels are not rearranged into the new rows.
template <class T>
void ImageT<T>::reshape(int widthA, int heightA) {
  if (widthA < 1 || heightA < 1 || std::int64_t(widthA) * heightA > countM) {
    resize(widthA, heightA);
    return;
  }
  setGeometry(widthA, heightA);
  // The buffer stays; a ROI that no longer fits becomes the whole image.
  if (roiX1M >= widthM || roiY1M >= heightM) {
    roiX0M = roiY0M = 0;
    roiX1M = widthM - 1;
    roiY1M = heightM - 1;
  }
}

template <class T>
void ImageT<T>::reshapeAndFill(int widthA, int heightA, const T& valueA) {
  reshape(widthA, heightA);
  fill(valueA);
}

template <class T>
void ImageT<T>::freeBuffer() {
  if (dataM != nullptr) dropBuffer();
}

template <class T>
void ImageT<T>::takeOver(ImageT& otherA) {
  // Taking over from itself would free the buffer first and then copy a null pointer.
  if (&otherA == this) return;
  if (dataM != nullptr) dropBuffer();
  dataM = otherA.dataM;
  kindM = otherA.kindM;
  widthM = otherA.widthM;
  heightM = otherA.heightM;
  countM = otherA.countM;
  bytesPerPixelM = otherA.bytesPerPixelM;
  lineBytesM = otherA.lineBytesM;
  totalBytesM = otherA.totalBytesM;
  roiX0M = otherA.roiX0M;
  roiY0M = otherA.roiY0M;
  roiX1M = otherA.roiX1M;
  roiY1M = otherA.roiY1M;
  roiActiveM = otherA.roiActiveM;
  reservedM = otherA.reservedM;
  scanRowM = 0;
  // Ownership travels with the buffer: a borrowed buffer stays borrowed.
  ownsDataM = otherA.ownsDataM;
  // Forgets rather than frees, as the pixels now belong to this image.
  otherA.forgetBuffer();
}

// Exchanges the images by three moves of the buffer pointer, so no pixel is copied. The temporary
// is empty again at the end and its destructor has nothing to delete.
template <class T>
void ImageT<T>::swap(ImageT& otherA) {
  if (&otherA == this) return;
  ImageT temporary;
  temporary.takeOver(*this);
  takeOver(otherA);
  otherA.takeOver(temporary);
}

// Writes the whole buffer whatever the ROI, and leaves the scan at its end.
template <class T>
void ImageT<T>::fill(const T& valueA) {
  scanAll();
  std::fill(dataM, dataM + countM, valueA);
  scanPosM = scanEndM;
}

template <class T>
void ImageT<T>::clear() {
  fill(zeroPixel<T>());
  // Rewinds the scan to the first pixel, which fill alone would leave at the end.
  scanAll();
}

// ---------------------------------------------------------------- region of interest

template <class T>
void ImageT<T>::setRoi(int x0A, int y0A, int x1A, int y1A) {
  roiActiveM = true;
  // Each side is limited only towards its own border, so a ROI beyond the image comes out
  // inverted: x from 50 to 60 on a width of 10 becomes 50 to 9, a width of -40.
  roiX0M = std::max(x0A, 0);
  roiY0M = std::max(y0A, 0);
  roiX1M = std::min(x1A, widthM - 1);
  roiY1M = std::min(y1A, heightM - 1);
}

template <class T>
void ImageT<T>::setRoiClamped(int x0A, int y0A, int x1A, int y1A) {
  setRoi(x0A, y0A, x1A, y1A);
  // An empty image keeps the empty ROI that setRoi gives it: the corrections
  // below would make it one pixel at (-1, -1).
  if (widthM < 1 || heightM < 1) return;
  roiX0M = std::min(roiX0M, widthM - 1);
  roiY0M = std::min(roiY0M, heightM - 1);
  // A far corner of 0 or less stands for the last column or row: (5, 5, 0, 0) on 640 x 480 gives 5
  // to 639 and 5 to 479. A ROI ending at column 0 therefore cannot be set this way on a wider
  // image.
  if (roiX1M <= 0) roiX1M = widthM - 1;
  if (roiY1M <= 0) roiY1M = heightM - 1;
}

template <class T>
void ImageT<T>::resetRoi() {
  roiX0M = roiY0M = 0;
  roiX1M = widthM - 1;
  roiY1M = heightM - 1;
  roiActiveM = true;
}

// Sets a ROI from the origin to the given inclusive corner without limiting it to the image.
template <class T>
void ImageT<T>::setRoiCorner(int x1A, int y1A) {
  setRoiCornersUnclamped(0, 0, x1A, y1A);
  roiActiveM = true;
}

// Stores the corners exactly as given and leaves the active flag alone, so a caller that wants the
// ROI used must set the flag too.
template <class T>
void ImageT<T>::setRoiCornersUnclamped(int x0A, int y0A, int x1A, int y1A) {
  roiX0M = x0A;
  roiY0M = y0A;
  roiX1M = x1A;
  roiY1M = y1A;
}

// Both corners are limited on both sides, so in a non-empty image they stay on valid pixels: on a
// width of 100, columns 3 to 97 widened by 5 become 0 to 99.
template <class T>
void ImageT<T>::inflateRoi(int dxA, int dyA) {
  roiX0M = std::max(0, std::min(roiX0M - dxA, widthM - 1));
  roiY0M = std::max(0, std::min(roiY0M - dyA, heightM - 1));
  roiX1M = std::min(widthM - 1, std::max(roiX1M + dxA, 0));
  roiY1M = std::min(heightM - 1, std::max(roiY1M + dyA, 0));
}

// Nothing is limited here, so the ROI may vanish: columns 10 to 19 shrunk by 5 become 15 to 14, a
// width of 0.
template <class T>
void ImageT<T>::shrinkRoi(int dxA, int dyA) {
  roiX0M += dxA;
  roiY0M += dyA;
  roiX1M -= dxA;
  roiY1M -= dyA;
}

// Leaves rectA untouched when the ROI is inactive, so the return value has to be checked before
// using it.
template <class T>
bool ImageT<T>::getRoi(CoordPair<int>& rectA) const {
  if (roiActiveM) {
    rectA.first = Coord2D<int>(roiX0M, roiY0M);
    rectA.second = Coord2D<int>(roiX1M, roiY1M);
  }
  return roiActiveM;
}

template <class T>
bool ImageT<T>::workingRegionEmpty() const {
  return countM == 0 || (roiInForce() && (roiWidth() <= 0 || roiHeight() <= 0));
}

template <class T>
bool ImageT<T>::roiIsWhole() const {
  // Comparing extents is enough for a ROI inside the image, because one of full size can only
  // start at (0, 0).
  return !roiActiveM || (widthM == roiWidth() && heightM == roiHeight());
}

// ---------------------------------------------------------------- addressing and scanning

template <class T>
T* ImageT<T>::pixelAddressClamped(int xA, int yA) const {
  // Maps an outside position to the nearest edge pixel: (-3, 500) on 640 x 480 gives (0, 479). The
  // image must have at least one pixel.
  return pixelAddress(std::max(0, std::min(xA, widthM - 1)), std::max(0, std::min(yA, heightM - 1)));
}

template <class T>
void ImageT<T>::coordsOf(const T* addressA, int& xA, int& yA) const {
  // Inverse of the running index: at width 640, index 1285 gives y = 2 and x = 5. The address must
  // come from this buffer and the image must not be empty, as the width is a divisor.
  const std::int64_t index = addressA - dataM;
  yA = int(index / widthM);
  xA = int(index - std::int64_t(yA) * widthM);
}

// The scan range is half-open: scanEndM points one past the last pixel and must not be read.
template <class T>
void ImageT<T>::scanAll() {
  scanPosM = dataM;
  scanEndM = dataM + countM;
}

template <class T>
void ImageT<T>::scanRoi() {
  scanPosM = roiBegin();
  scanEndM = roiEnd();
}

// The caller reads rowLengthA pixels and then adds skipA to reach the next row: for columns 100 to
// 199 of a 640-wide image that is 100 pixels and a skip of 540.
template <class T>
void ImageT<T>::beginRoiScan(int& skipA, int& rowLengthA) {
  if (roiInForce()) {
    rowLengthA = roiWidth();
    skipA = widthM - rowLengthA;
    scanRoi();
  } else {
    rowLengthA = widthM;
    skipA = 0;
    scanAll();
  }
}

template <class T>
KernelScan ImageT<T>::beginKernelScan(int kwA, int khA) {
  // A missing height means a square kernel.
  if (khA <= 0) khA = kwA;
  KernelScan scan{};
  scan.halfWidth = kwA / 2;
  scan.halfHeight = khA / 2;
  if (roiInForce()) {
    // Scan positions are the kernel's top-left corner, hence the shift by half a kernel: its
    // centre covers the ROI while the kernel stays inside the image. On a width of 100 with a
    // kernel of 5 and a full ROI, x1 starts at 97 and is cut back to 95.
    scan.x0 = std::max(0, roiX0M - scan.halfWidth);
    scan.x1 = roiX1M - scan.halfWidth;
    if (scan.x1 + kwA > widthM) scan.x1 = widthM - kwA;
    scan.y0 = std::max(0, roiY0M - scan.halfHeight);
    scan.y1 = roiY1M - scan.halfHeight;
    if (scan.y1 + khA > heightM) scan.y1 = heightM - khA;
  } else {
    scan.x0 = scan.y0 = 0;
    scan.x1 = widthM - kwA;
    scan.y1 = heightM - khA;
  }
  scan.rowLength = scan.x1 - scan.x0 + 1;
  // skip leads from the last position of one scan row to the start of the next, kernelSkip from
  // the end of one kernel row to the next kernel row. At width 100, kernel 5 and no ROI they are 4
  // and 95.
  scan.skip = widthM - scan.rowLength;
  scan.kernelSkip = widthM - kwA;
  scanPosM = pixelAddress(scan.x0, scan.y0);
  scanEndM = pixelAddress(scan.x1, scan.y1) + 1;
  return scan;
}

// ---------------------------------------------------------------- region copies

template <class T>
void ImageT<T>::fillOutsideRoi(const T& valueA) {
  if (roiIsWhole()) return;
  // The limits reach one past the image on either side, so a ROI lying outside or inverted still
  // gives valid ranges to fill, if need be empty ones.
  const int x0 = std::clamp(roiX0M, 0, widthM), x1 = std::clamp(roiX1M, -1, widthM - 1);
  const int y0 = std::clamp(roiY0M, 0, heightM), y1 = std::clamp(roiY1M, -1, heightM - 1);
  std::fill(dataM, pixelAddress(0, y0), valueA);
  for (int y = y0; y <= y1; ++y) {
    std::fill(pixelAddress(0, y), pixelAddress(x0, y), valueA);
    std::fill(pixelAddress(x1 + 1, y), pixelAddress(widthM, y), valueA);
  }
  // The maximum matters for an inverted ROI: with y0 = 8 and y1 = 3 the first fill has covered
  // rows 0 to 7, and this one takes over at row 8.
  std::fill(pixelAddress(0, std::max(y0, y1 + 1)), dataM + countM, valueA);
}

// Spreads the border pixels of an inner rectangle outwards to the ROI's edges. With valid columns
// 2 to 97 in a ROI of 0 to 99, columns 0 and 1 repeat column 2, and 98 and 99 repeat column 97.
// Note the argument order: right before left.
template <class T>
void ImageT<T>::extendEdges(int xRightA, int xLeftA, int yTopA, int yBottomA) {
  for (int y = yTopA; y <= yBottomA; ++y) {
    T* row = pixelAddress(0, y);
    for (int x = roiX0M; x < xLeftA; ++x) row[x] = row[xLeftA];
    for (int x = xRightA + 1; x <= roiX1M; ++x) row[x] = row[xRightA];
  }
  // Rows are copied after the columns were extended, so the corners receive their values from rows
  // that are already complete.
  for (int y = roiY0M; y < yTopA; ++y)
    std::copy(pixelAddress(roiX0M, yTopA), pixelAddress(roiX1M, yTopA) + 1, pixelAddress(roiX0M, y));
  for (int y = yBottomA + 1; y <= roiY1M; ++y)
    std::copy(pixelAddress(roiX0M, yBottomA), pixelAddress(roiX1M, yBottomA) + 1, pixelAddress(roiX0M, y));
}

template <class T>
void ImageT<T>::extendRoiToImage() {
  // An inverted ROI (setRoi may leave one) has no edge to copy from.
  if (roiWidth() <= 0 || roiHeight() <= 0) return;
  // The ROI must lie inside the image here, since its edge pixels are the source. Sides come
  // first, so that the full rows copied up and down below are complete.
  for (int y = roiY0M; y <= roiY1M; ++y) {
    T* row = pixelAddress(0, y);
    for (int x = 0; x < roiX0M; ++x) row[x] = row[roiX0M];
    for (int x = roiX1M + 1; x < widthM; ++x) row[x] = row[roiX1M];
  }
  for (int y = 0; y < roiY0M; ++y) std::copy(pixelAddress(0, roiY0M), pixelAddress(widthM, roiY0M), pixelAddress(0, y));
  for (int y = roiY1M + 1; y < heightM; ++y)
    std::copy(pixelAddress(0, roiY1M), pixelAddress(widthM, roiY1M), pixelAddress(0, y));
}

template <class T>
template <class U>
void ImageT<T>::copyRoiTo(ImageT<U>& targetA) const {
  // Pixels keep their coordinates and the target is not resized, so it must already be large
  // enough for the ROI.
  for (int y = roiY0M; y <= roiY1M; ++y) {
    const T* from = pixelAddress(0, y);
    U* to = targetA.pixelAddress(0, y);
    for (int x = roiX0M; x <= roiX1M; ++x) to[x] = convertPixel<U>(from[x]);
  }
  copyRoiSettings(targetA);
}

template <class T>
void ImageT<T>::copyRoiToInt(ImageT<int>& targetA) const
  requires std::same_as<T, uchar>
{
  // The loop is cut to what both images hold, so the two may differ in size; the ROI settings
  // passed on below are the uncut ones.
  const int x0 = std::max(roiX0M, 0), y0 = std::max(roiY0M, 0);
  const int x1 = std::min({roiX1M, widthM - 1, targetA.width() - 1});
  const int y1 = std::min({roiY1M, heightM - 1, targetA.height() - 1});
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) *targetA.pixelAddress(x, y) = *pixelAddress(x, y);
  copyRoiSettings(targetA);
}

template <class T>
void ImageT<T>::copyRoiFromInt(const ImageT<int>& sourceA)
  requires std::same_as<T, uchar>
{
  // The region comes from the source's ROI, not from this image's, and is cut to both images.
  const int x0 = std::max(sourceA.roiX0(), 0), y0 = std::max(sourceA.roiY0(), 0);
  const int x1 = std::min({sourceA.roiX1(), widthM - 1, sourceA.width() - 1});
  const int y1 = std::min({sourceA.roiY1(), heightM - 1, sourceA.height() - 1});
  // Values keep their low eight bits without saturation: 300 becomes 44 and -1 becomes 255.
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) *pixelAddress(x, y) = uchar(*sourceA.pixelAddress(x, y) & 0xFF);
  sourceA.copyRoiSettings(*this);
}

template <class T>
void ImageT<T>::cropRoiTo(ImageT& targetA) const {
  if (dataM == nullptr || &targetA == this) return;
  targetA.resize(roiWidth(), roiHeight());
  // An inverted ROI asks for a size below 1, which leaves the target without a buffer.
  if (targetA.dataM == nullptr) return;
  T* to = targetA.dataM;
  // The target is exactly as wide as the ROI, so its rows follow one another and advancing by the
  // ROI width is enough.
  for (int y = roiY0M; y <= roiY1M; ++y, to += roiWidth())
    std::copy(pixelAddress(roiX0M, y), pixelAddress(roiX0M, y) + roiWidth(), to);
}

template <class T>
void ImageT<T>::copyRoiInto(ImageT& targetA) const {
  if (dataM == nullptr || &targetA == this) return;
  // An empty target takes this image's full size and a full ROI, so the block then lands at its
  // top-left corner and the rest stays unwritten.
  if (targetA.countM == 0) targetA.resize(widthM, heightM);
  // The two ROIs are aligned at their origins and the smaller extent counts on each axis: 100 x 80
  // into 60 x 90 copies 60 x 80.
  const int blockWidth = std::min(roiWidth(), targetA.roiWidth());
  const int blockHeight = std::min(roiHeight(), targetA.roiHeight());
  for (int y = 0; blockWidth > 0 && y < blockHeight; ++y)
    std::copy(pixelAddress(roiX0M, roiY0M + y), pixelAddress(roiX0M, roiY0M + y) + blockWidth,
              targetA.pixelAddress(targetA.roiX0M, targetA.roiY0M + y));
}

template <class T>
template <class U>
void ImageT<T>::convertTo(ImageT<U>& dstA) const {
  if constexpr (std::is_same_v<T, U>)
    if (&dstA == this) return;
  dstA.setKind(kindM);
  bool fresh = false;
  if (dstA.count() != countM) {
    dstA.freeBuffer();
    // Created as kind 1 because create_woinit allocates for no other kind; the real kind is put
    // back right after.
    dstA.create_woinit(1, widthM, heightM);
    dstA.setKind(kindM);
    fresh = true;
  } else if (countM > 0) {
    // Counts are equal at this point, so this changes the shape without allocating.
    dstA.reshape(widthM, heightM);
  }
  // Set after creation or reshaping, since both may replace the ROI.
  dstA.setRoiCornersUnclamped(roiX0M, roiY0M, roiX1M, roiY1M);
  dstA.setRoiActive(roiActiveM);
  if (dstA.data() == nullptr) return;
  if (roiActiveM) {
    // A new buffer converted only over the ROI starts at 0 elsewhere.
    if (fresh) std::fill(dstA.data(), dstA.data() + dstA.count(), convertPixel<U>(T(0)));
    scan_detail::forEachStoredRow(*this, [&](const T* rowA, int lengthA, int x0A, int yA) {
      U* to = dstA.pixelAddress(x0A, yA);
      for (int i = 0; i < lengthA; ++i) to[i] = convertPixel<U>(rowA[i]);
    });
  } else {
    for (int i = 0; i < countM; ++i) dstA.data()[i] = convertPixel<U>(dataM[i]);
  }
}

// ---------------------------------------------------------------- working region

using scan_detail::forEachWorkingRow;

template <class T>
void ImageT<T>::add(const ImageT& otherA)
  requires ArithmeticPixel<T>
{
  // The other image is addressed by the same coordinates through its own width, so its shape may
  // differ as long as it covers the region.
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int x0A, int yA) {
    const T* other = otherA.pixelAddress(x0A, yA);
    for (int i = 0; i < lengthA; ++i) rowA[i] = combine(rowA[i], other[i], false);
  });
}

template <class T>
void ImageT<T>::multiply(const ImageT& otherA)
  requires ArithmeticPixel<T>
{
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int x0A, int yA) {
    const T* other = otherA.pixelAddress(x0A, yA);
    for (int i = 0; i < lengthA; ++i) rowA[i] = combine(rowA[i], other[i], true);
  });
}

template <class T>
void ImageT<T>::scaleBy(float factorA)
  requires ArithmeticPixel<T>
{
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    // The product is cast straight to T, so integer pixels lose the fraction: 7 scaled by 0.5
    // gives 3.
    for (int i = 0; i < lengthA; ++i) rowA[i] = T(double(rowA[i]) * double(factorA));
  });
}

template <class T>
void ImageT<T>::clamp(T lowA, T highA)
  requires ArithmeticPixel<T>
{
  // Runs over the whole buffer, unlike its neighbours, which respect the ROI.
  for (int i = 0; i < countM; ++i) {
    if (dataM[i] > highA)
      dataM[i] = highA;
    else if (dataM[i] < lowA)
      dataM[i] = lowA;
  }
}

// Maps the smallest value of the working region to lowA and the largest to highA, in one pass to
// find them and one to rewrite. With values 10 to 20 and a target of 0 to 255, 15 becomes 5 * 255
// / 10 = 127.5. Note that the high bound is passed first.
template <class T>
void ImageT<T>::rescaleRange(float highA, float lowA)
  requires std::same_as<T, float>
{
  if (countM == 0) return;
  bool first = true;
  float lo = 0.0f, hi = 0.0f;
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) {
      if (first) {
        lo = hi = rowA[i];
        first = false;
      } else if (rowA[i] > hi) {
        hi = rowA[i];
      } else if (rowA[i] < lo) {
        lo = rowA[i];
      }
    }
  });
  // A nearly constant region has no usable divisor, so below 1e-6 each of its pixels is set to
  // lowA.
  const double range = double(hi) - double(lo);
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i)
      rowA[i] = range < 1e-6 ? lowA : float((rowA[i] - double(lo)) * (double(highA) - lowA) / range + lowA);
  });
}

// ---------------------------------------------------------------- statistics

template <class T>
T ImageT<T>::maxInRoi()
  requires ArithmeticPixel<T>
{
  // The first visited pixel starts (the ROI's origin may lie outside).
  const T* best = nullptr;
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i)
      if (best == nullptr || rowA[i] > *best) best = rowA + i;
  });
  // Gives 0 when no pixel was visited, which looks the same as a true maximum of 0.
  return best == nullptr ? T(0) : *best;
}

template <class T>
T ImageT<T>::minInRoi()
  requires ArithmeticPixel<T>
{
  // The first visited pixel starts (the ROI's origin may lie outside).
  const T* best = nullptr;
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i)
      if (best == nullptr || rowA[i] < *best) best = rowA + i;
  });
  return best == nullptr ? T(0) : *best;
}

template <class T>
void ImageT<T>::argMaxInRoi(Coord2D<int>& locationA)
  requires ArithmeticPixel<T>
{
  const T* best = nullptr;
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    // The strict comparison keeps the first visited pixel among equals.
    for (int i = 0; i < lengthA; ++i)
      if (best == nullptr || rowA[i] > *best) best = rowA + i;
  });
  // With no pixel visited, locationA keeps the caller's value.
  if (best == nullptr) return;
  // The offset counts from the start of the buffer, so the location is in image coordinates and
  // not relative to the ROI.
  const std::int64_t offset = best - dataM;
  locationA.x = int(offset % widthM);
  locationA.y = int(offset / widthM);
}

namespace {

template <class T>
float roiSum(const ImageT<T>& imageA) {
  float sum = 0.0f;
  forEachWorkingRow(imageA, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) sum += float(rowA[i]);
  });
  return sum;
}

}  // namespace

template <class T>
float ImageT<T>::meanInRoi()
  requires ArithmeticPixel<T>
{
  const float area = roiArea();
  // A region without area gives 0 and avoids the division.
  return area <= 0.0f ? 0.0f : roiSum(*this) / area;
}

template <class T>
float ImageT<T>::meanAbsDeviationInRoi(float& meanA)
  requires ArithmeticPixel<T>
{
  const float area = roiArea();
  meanA = 0.0f;
  if (area <= 0.0f) return 0.0f;
  meanA = roiSum(*this) / area;
  float deviation = 0.0f;
  // A second pass is needed because the mean must be final before distances from it are summed:
  // values 1 and 3 give a mean of 2 and a deviation of 1.
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) deviation += std::fabs(float(rowA[i]) - meanA);
  });
  return deviation / area;
}

template <class T>
float ImageT<T>::stdDevInRoi(float& meanA)
  requires ArithmeticPixel<T>
{
  // The argument cannot be negative, as varianceAndMean returns 0 for anything not above 0.
  return std::sqrt(varianceAndMean(meanA));
}

template <class T>
float ImageT<T>::varianceAndMean(float& meanA)
  requires ArithmeticPixel<T>
{
  float sum = 0.0f, squares = 0.0f;
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) {
      const float v = float(rowA[i]);
      sum += v;
      squares += v * v;
    }
  });
  const float area = roiArea();
  float variance = squares;
  meanA = sum;
  if (area > 0.0f) {
    meanA = sum / area;
    // Mean of the squares minus square of the mean, which takes a single pass: for 1 and 3 that is
    // 10 / 2 - 4 = 1.
    variance = squares / area - meanA * meanA;
  }
  // Rounding can push the difference slightly below zero for nearly constant pixels.
  return variance > 0.0f ? variance : 0.0f;
}

template <class T>
float ImageT<T>::deviationAsymmetry()
  requires ArithmeticPixel<T>
{
  return deviationAsymmetry(meanInRoi());
}

// Compares the spread above and below a given centre as the smaller root mean square over the
// larger, so 1 means balanced. Around 5, the values 3 and 9 give 4 below and 16 above, hence
// sqrt(4 / 16) = 0.5.
template <class T>
float ImageT<T>::deviationAsymmetry(float meanA)
  requires ArithmeticPixel<T>
{
  const float mean = meanA;
  float upper = 0.0f, lower = 0.0f, upperCount = 0.0f, lowerCount = 0.0f;
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) {
      const float d = float(rowA[i]) - mean;
      // Pixels equal to the mean count as upper. If all are equal, both spreads are 0, the lower
      // count is 0 and the result is 0.
      if (d >= 0.0f) {
        upper += d * d;
        upperCount += 1.0f;
      } else {
        lower += d * d;
        lowerCount += 1.0f;
      }
    }
  });
  if (upperCount > 0.0f) upper /= upperCount;
  if (lowerCount > 0.0f) lower /= lowerCount;
  if (upper > lower) return upperCount > 0.0f ? std::sqrt(lower / upper) : 0.0f;
  return lowerCount > 0.0f ? std::sqrt(upper / lower) : 0.0f;
}

template <class T>
float ImageT<T>::meanInMask(const ImageT<uchar>& maskA)
  requires ArithmeticPixel<T>
{
  float sum = 0.0f;
  int counted = 0;
  if constexpr (std::is_same_v<T, float>) {
    // Float maps: the whole buffer, whatever the ROI.
    const int n = std::min(countM, maskA.count());
    for (int i = 0; i < n; ++i)
      if (maskA.data()[i] != 0) {
        sum += dataM[i];
        ++counted;
      }
    return counted == 0 ? 0.0f : float(double(sum) / double(counted));
  }
  // The mask may be as large as the image or as large as the ROI; its width alone decides. For a
  // ROI starting at column 100, image column 100 then reads mask column 0.
  const bool roiSized = roiInForce() && maskA.width() == roiWidth();
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int x0A, int yA) {
    const int maskRow = roiSized ? yA - roiY0M : yA, maskColumn = roiSized ? x0A - roiX0M : x0A;
    // Parts of the region that the mask does not cover are left out of the mean.
    if (maskRow < 0 || maskRow >= maskA.height() || maskColumn < 0 || maskA.data() == nullptr) return;
    const uchar* mask = maskA.pixelAddress(maskColumn, maskRow);
    for (int i = 0; i < lengthA && maskColumn + i < maskA.width(); ++i)
      if (mask[i] != 0) {
        sum += float(rowA[i]);
        ++counted;
      }
  });
  return counted == 0 ? 0.0f : sum / float(counted);
}

// ---------------------------------------------------------------- grey-level histograms

template <class T>
void ImageT<T>::equalizeRoi(HistogramT<int>* histogramA)
  requires std::same_as<T, uchar>
{
  if (histogramA == nullptr) return;
  // The caller supplies the histogram already filled; its cumulative form must be ready before the
  // first Get_CDF below.
  histogramA->computeCumulative();
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) rowA[i] = uchar(histogramA->Get_CDF(rowA[i]) * 255.0f);
  });
}

template <class T>
void ImageT<T>::equalizeHistogram()
  requires std::same_as<T, float>
{
  // Built from the image before any pixel is rewritten, as the lookup depends on the original
  // values.
  HistogramT<int> histogram;
  histogram.addImage(*this);
  histogram.computeCumulative();
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) {
      // The pixel is truncated to an integer for the lookup, but the result keeps its fraction.
      rowA[i] = histogram.Get_CDF(scan_detail::truncToInt(rowA[i])) * 255.0f;
    }
  });
}

template <class T>
void ImageT<T>::markRoi()
  requires std::same_as<T, uchar>
{
  forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) { std::fill(rowA, rowA + lengthA, uchar(255)); });
}

template <class T>
void ImageT<T>::copyRoiToFloat(ImageT<float>& outA) const
  requires std::same_as<T, uchar>
{
  if (dataM == nullptr) return;
  // The output has exactly the ROI's size, so ROI corner (10, 20) lands at (0, 0). An inverted ROI
  // yields no buffer, and the null test in the loop then stops it at once.
  outA.resize(roiWidth(), roiHeight());
  float* to = outA.data();
  // Positions of the ROI outside the image give 0.
  for (int y = roiY0M; to != nullptr && y <= roiY1M; ++y)
    for (int x = roiX0M; x <= roiX1M; ++x) *to++ = isInside(x, y) ? float(dataM[std::int64_t(y) * widthM + x]) : 0.0f;
}

// ---------------------------------------------------------------- kernels

template <class T>
void ImageT<T>::makeGaussianKernel(float sigmaA)
  requires std::same_as<T, float>
{
  // The image itself is the kernel and must already be a single row or column, whose length is the
  // tap count; other shapes throw -5.
  int n = 0;
  if (heightM == 1)
    n = widthM;
  else if (widthM == 1)
    n = heightM;
  else
    throw -5;
  const float sigma2 = sigmaA * sigmaA;
  // Halves are wanted: 4 taps have their centre at 1.5 and lie symmetrically at -1.5, -0.5, 0.5
  // and 1.5.
  const double centre = (n - 1) * 0.5;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    dataM[i] = float(std::exp(-(i - centre) * (i - centre) / (2.0 * sigma2)));
    sum += dataM[i];
  }
  // Dividing by the sum makes the weights add up to 1 within rounding, so filtering keeps the mean
  // brightness.
  for (int i = 0; i < n; ++i) dataM[i] = float(dataM[i] / sum);
}

template <class T>
void ImageT<T>::makeGaussianKernel2D(float sigmaA)
  requires std::same_as<T, float>
{
  if (countM == 0) return;
  const double twoSigma2 = 2.0 * double(sigmaA) * double(sigmaA);
  double sum = 0.0;
  T* out = dataM;
  // Offsets run from -2 to 2 for a height of 5, and from -2 to 1 for 4. An even size is thus
  // centred on a pixel, unlike the one-dimensional kernel, which centres between two.
  for (int r = -(heightM / 2); r <= heightM - heightM / 2 - 1; ++r)
    for (int s = -(widthM / 2); s <= widthM - widthM / 2 - 1; ++s) {
      *out = float(std::exp((-double(r) * r - double(s) * s) / twoSigma2));
      sum += *out++;
    }
  for (int i = 0; i < countM; ++i) dataM[i] = float(dataM[i] / sum);
}

template <class T>
void ImageT<T>::makeGaussianSecondDerivativeKernel(float sigmaA)
  requires std::same_as<T, float>
{
  // A shape that is not a single row or column is left unchanged without an error, where
  // makeGaussianKernel throws.
  if (heightM != 1 && widthM != 1) return;
  const int n = countM;
  const double centre = (n - 1) * 0.5;
  const double sigma2 = double(sigmaA) * sigmaA;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double e = (i - centre) * (i - centre) / sigma2;
    // Second derivative of a Gaussian without its constant factor: -1 at the centre, 0 at a
    // distance of sigma, positive beyond.
    dataM[i] = float((e - 1.0) * std::exp(-e / 2.0));
    sum += dataM[i];
  }
  // Cutting the curve to n taps leaves a residual sum; subtracting the mean brings it to 0 within
  // rounding, so a constant signal gives no response.
  const double mean = n > 0 ? sum / n : 0.0;
  for (int i = 0; i < n; ++i) dataM[i] = float(dataM[i] - mean);
}

// ---------------------------------------------------------------- ImagePadT

template <class T, template <class> class Base>
ImagePadT<T, Base>::~ImagePadT() {
  // Detaches a borrowed buffer before the base destructor runs, which then finds a null pointer
  // and leaves the pixels to their owner.
  if (!this->ownsDataM) Base<T>::forgetBuffer();
}

template <class T, template <class> class Base>
void ImagePadT<T, Base>::release(T*& bufferA, int& widthA, int& heightA) {
  // Only an owned buffer can be handed over; for a borrowed one the output arguments stay
  // unchanged.
  if (this->ownsDataM) {
    bufferA = this->dataM;
    widthA = this->widthM;
    heightA = this->heightM;
    // Unlike the base version, the image keeps pointer and shape and goes on as a borrower, so the
    // caller must keep the pixels alive while it is in use.
    this->ownsDataM = false;
  }
  padValueM = 0.0f;
}

template <class T, template <class> class Base>
void ImagePadT<T, Base>::forgetBuffer() {
  Base<T>::forgetBuffer();
  this->ownsDataM = false;
  padValueM = 0.0f;
}

// Frees owned pixels and always ends as an empty, non-owning image, ready for attach to set up a
// new buffer.
template <class T, template <class> class Base>
void ImagePadT<T, Base>::destroy() {
  if (this->ownsDataM && this->dataM != nullptr) delete[] this->dataM;
  this->enterEmptyState();
  this->ownsDataM = false;
  padValueM = 0.0f;
}

// The image only views bufferA, which has to outlive that use and is not deleted here.
template <class T, template <class> class Base>
void ImagePadT<T, Base>::borrow(T* bufferA, int widthA, int heightA, float padValueA) {
  destroy();
  Base<T>::attach(bufferA, widthA, heightA);
  this->ownsDataM = false;
  padValueM = padValueA;
}

// Ownership passes to the image, which later calls delete[], so bufferA must come from new[].
template <class T, template <class> class Base>
void ImagePadT<T, Base>::adopt(T* bufferA, int widthA, int heightA, float padValueA) {
  destroy();
  this->ownsDataM = true;
  Base<T>::attach(bufferA, widthA, heightA);
  padValueM = padValueA;
}

template <class T, template <class> class Base>
void ImagePadT<T, Base>::borrowBuffer(const Base<T>& otherA, float padValueA) {
  borrow(otherA.data(), otherA.width(), otherA.height(), padValueA);
}

template <class T, template <class> class Base>
ImagePadT<T, Base>& ImagePadT<T, Base>::assign(ImagePadT& srcA) {
  if (&srcA == this) return *this;
  // A borrowed buffer of another size is let go first, so the copy allocates its own. With equal
  // counts the pixels are written into the borrowed buffer, where its owner sees them.
  if (srcA.countM != this->countM && !this->ownsDataM) destroy();
  const T* before = this->dataM;
  srcA.copyTo(*this);
  // A changed address means that copyTo allocated, so the new pixels are this image's to delete.
  if (this->dataM != before) this->ownsDataM = true;
  padValueM = srcA.padValueM;
  return *this;
}

template <class T, template <class> class Base>
void ImagePadT<T, Base>::resize(int widthA, int heightA, float padValueA) {
  if (!this->ownsDataM) {
    // A borrowed buffer is dropped even when the size is unchanged, so resizing always leaves
    // borrowed pixels behind and gives the image a buffer of its own.
    forgetBuffer();
    Base<T>::resize(widthA, heightA);
    this->ownsDataM = true;
  } else {
    Base<T>::resize(widthA, heightA);
  }
  padValueM = padValueA;
}

// ---------------------------------------------------------------- ImagePlainT

template <class T>
void ImagePlainT<T>::freeBlock() {
  // Deletes only owned pixels, then empties the shape in both cases.
  if (ownsBufferM == 1 && dataM != nullptr) {
    delete[] dataM;
    ownsBufferM = 0;
  }
  dataM = nullptr;
  widthM = heightM = planesM = 0;
}

// Forgets the block without freeing it, whereas clear in ImageT sets the pixels to zero. Call
// freeBlock to release owned memory.
template <class T>
void ImagePlainT<T>::clear() {
  dataM = nullptr;
  widthM = heightM = planesM = ownsBufferM = 0;
}

// Takes ownership: bufferA is deleted with delete[] later and must come from new[].
template <class T>
void ImagePlainT<T>::attach(T* bufferA, int widthA, int heightA) {
  freeBlock();
  dataM = bufferA;
  widthM = widthA;
  heightM = heightA;
  planesM = 1;
  ownsBufferM = 1;
}

// The image does not delete bufferA, which must stay valid while it is used here.
template <class T>
void ImagePlainT<T>::borrow(T* bufferA, int widthA, int heightA, int planesA) {
  freeBlock();
  dataM = bufferA;
  widthM = widthA;
  heightM = heightA;
  planesM = planesA;
  ownsBufferM = 0;
}

// The ownership flag is not reported, so the caller has to know whether the pixels it receives are
// its own to delete.
template <class T>
void ImagePlainT<T>::release(T*& bufferA, int& widthA, int& heightA, int& planesA) {
  bufferA = dataM;
  widthA = widthM;
  heightA = heightM;
  planesA = planesM;
  clear();
}

template <class T>
T* ImagePlainT<T>::allocate2048() {
  constexpr std::int64_t tileC = 2048LL * 2048LL;
  // Any shape with 4194304 pixels in total is reused and relabelled, for example 4096 x 1024 with
  // one plane; contents and ownership stay as they were.
  if (std::int64_t(widthM) * heightM * planesM == tileC) {
    widthM = heightM = 2048;
    planesM = 1;
    return dataM;
  }
  freeBlock();
  dataM = allocateArray<T>(std::uint64_t(tileC));
  // On failure freeBlock has already emptied the shape, so the null result goes with a consistent
  // empty image.
  if (dataM != nullptr) {
    widthM = heightM = 2048;
    planesM = 1;
    ownsBufferM = 1;
  }
  return dataM;
}

// ---------------------------------------------------------------- instances

template class ImageT<uchar>;
// The template bodies are in this source file, so a further pixel type needs its own line here.
// Members whose requires clause a type does not meet are left out of its instance.
template class ImageT<GREY8>;
template class ImageT<short>;
template class ImageT<ushort>;
template class ImageT<int>;
template class ImageT<float>;
template class ImageT<ColorRGB<GREY8>>;
template class ImageT<TPixBands<float, 2>>;
template class ImagePadT<uchar>;
template class ImagePadT<int>;
template class ImagePadT<float>;
template class ImagePlainT<uchar>;
template class ImagePlainT<float>;

// Member templates are not covered by the class instances above, so each pair of source and target
// type used elsewhere has to be listed.
template void ImageT<float>::copyRoiTo(ImageT<float>&) const;
template void ImageT<int>::copyRoiTo(ImageT<float>&) const;
template void ImageT<float>::copyRoiTo(ImageT<int>&) const;
template void ImageT<uchar>::copyRoiTo(ImageT<uchar>&) const;
template void ImageT<TPixBands<float, 2>>::copyRoiTo(ImageT<TPixBands<float, 2>>&) const;
template void ImageT<float>::convertTo(ImageT<uchar>&) const;
template void ImageT<float>::convertTo(ImageT<float>&) const;
template void ImageT<uchar>::convertTo(ImageT<float>&) const;
template void ImageT<uchar>::convertTo(ImageT<uchar>&) const;
template void ImageT<short>::convertTo(ImageT<uchar>&) const;
template void ImageT<int>::convertTo(ImageT<float>&) const;
template void ImageT<int>::convertTo(ImageT<uchar>&) const;
template void ImageT<uchar>::convertTo(ImageT<int>&) const;
template void ImageT<float>::convertTo(ImageT<GREY8>&) const;
template void ImageT<float>::convertTo(ImageT<int>&) const;

}  // namespace Nuvx
