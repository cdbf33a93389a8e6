// The toolkit's pixel image ImageT<T>: one heap buffer of width x height
// pixels (row-major, no row gap), a rectangular region of interest (ROI,
// inclusive corners, with an "active" flag) and a scan cursor that pixel
// loops run on. ImagePadT adds an ownership flag so an image can work on a
// caller's buffer without freeing it; ImagePlainT is a bare pixel block.
//
// Pixel types: uchar, GREY8, short, ushort, int, float, ColorRGB<GREY8>,
// TPixBands<float,2> (members are compiled once for these in ImageT.cpp).
// Arithmetic and statistics exist for the arithmetic pixel types, kernels
// for float images.
//
// Failures: a size below 1 (or a pixel count beyond 32 bits) writes a
// warning to the error stream and leaves the image empty; a failed buffer
// allocation writes a "*** Fatal: unable to allocate" text to the error
// stream, leaves the image empty and throws the int -1. Pixel access checks
// nothing: callers keep coordinates and ROIs inside the image.
//
// An image is used by one thread at a time: even reads move its scan cursor.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/PixelTypes.h"

namespace Nuvx {

template <class T>
class HistogramT;

template <class T>
concept ArithmeticPixel = std::is_arithmetic_v<T>;

// Top-left window positions of a kw x kh neighbourhood filter over the ROI.
struct KernelScan {
  int x0, x1, y0, y1;
  int rowLength;   // window positions per row
  int skip;        // width - rowLength
  int kernelSkip;  // width - kw
  int halfWidth;   // kw / 2
  int halfHeight;  // kh / 2
};

template <class T>
class ImageT {
public:
  using Pixel = T;

  ImageT();
  // create (w, h): every pixel zero.
  ImageT(int widthA, int heightA);
  ImageT(int widthA, int heightA, const T& valueA);
  // Label images can be copied: every pixel, the geometry and the ROI.
  // A failed allocation writes the fatal text and throws the int -1.
  ImageT(const ImageT& otherA)
    requires std::same_as<T, ushort>;
  ImageT(const ImageT&) = delete;
  ImageT& operator=(const ImageT&) = delete;
  virtual ~ImageT();

  // Takes ownership of buffer (a new[] array of width x height pixels; this
  // image delete[]s it); the old buffer is freed. ROI the whole image.
  virtual void attach(T* bufferA, int widthA, int heightA);
  // Hands this buffer to dst. dst's own buffer is let go (keepDstBuffer != 0)
  // or freed (0); an ImagePadT destination keeps its ownership flag.
  virtual void transferTo(ImageT& dstA, int keepDstBufferA);
  // Gives the buffer (new[]; the caller now delete[]s it) and its size to the caller.
  virtual void release(T*& bufferA, int& widthA, int& heightA);
  // Empties the image without freeing the buffer.
  virtual void forgetBuffer();
  virtual bool isInside(int xA, int yA) const;
  virtual bool isInsideRoi(int xA, int yA) const;
  virtual T* pixelAt(int xA, int yA);
  virtual const T* pixelAt(int xA, int yA) const;
  virtual T* pixelAt(std::int64_t indexA);
  virtual const T* pixelAt(std::int64_t indexA) const;

  // ---- creation and buffers
  // kind 1 allocates without initialising the pixels; other kinds change nothing.
  void create_woinit(int kindA, int widthA, int heightA);
  void create_woinit(int widthA, int heightA) { create_woinit(1, widthA, heightA); }
  void create(int widthA, int heightA);
  void create(int widthA, int heightA, const T& valueA);
  // Allocation without size warnings; a zero count empties the image (ROI included).
  void allocate(int widthA, int heightA);
  ImageT& copyTo(ImageT& dstA);
  void resize(int widthA, int heightA);
  void resizeFilled(int widthA, int heightA, const T& valueA);
  void resizeAndZero(int widthA, int heightA);
  // Keeps the buffer while it holds width x height pixels.
  void reshape(int widthA, int heightA);
  void reshapeAndFill(int widthA, int heightA, const T& valueA);
  template <class U>
  void reshapeLike(const ImageT<U>& referenceA) {
    reshape(referenceA.width(), referenceA.height());
  }
  // Recreated zero-filled when the reference's width or height differ.
  template <class U>
  void matchSize(const ImageT<U>& referenceA) {
    if (widthM == referenceA.width() && heightM == referenceA.height()) return;
    freeBuffer();
    create(referenceA.width(), referenceA.height());
  }
  void freeBuffer();
  // Frees this buffer, takes other's buffer and header; other is emptied.
  void takeOver(ImageT& otherA);
  void swap(ImageT& otherA);
  void fill(const T& valueA);
  void clear();

  // ---- region of interest
  void setRoi(int x0A, int y0A, int x1A, int y1A);
  void setRoi(const CoordPair<int>& rectA) { setRoi(rectA.first.x, rectA.first.y, rectA.second.x, rectA.second.y); }
  void setRoiClamped(int x0A, int y0A, int x1A, int y1A);
  void resetRoi();
  void clearRoiFlag() { roiActiveM = false; }
  void setRoiActive(bool flagA) { roiActiveM = flagA; }
  void setRoiCorner(int x1A, int y1A);
  void inflateRoi(int dxA, int dyA);
  void shrinkRoi(int dxA, int dyA);
  bool getRoi(CoordPair<int>& rectA) const;
  bool roiIsWhole() const;
  // The ROI is active and smaller than the image.
  bool roiInForce() const { return !roiIsWhole(); }
  // No pixel to work on: an empty image or an inverted ROI in force.
  bool workingRegionEmpty() const;
  int roiWidth() const { return roiX1M - roiX0M + 1; }
  int roiHeight() const { return roiY1M - roiY0M + 1; }
  float roiArea() const { return float(float(roiWidth()) * float(roiHeight())); }
  template <class U>
  void copyRoiSettings(ImageT<U>& toA) const {
    toA.setRoiActive(roiActiveM);
    toA.setRoiCornersUnclamped(roiX0M, roiY0M, roiX1M, roiY1M);
  }
  void setRoiCornersUnclamped(int x0A, int y0A, int x1A, int y1A);

  // ---- addressing and scanning
  T* pixel(int xA, int yA) { return pixelAddress(xA, yA); }
  T* pixelAddress(int xA, int yA) const { return dataM + (std::int64_t(yA) * widthM + xA); }
  T* pixelAddressClamped(int xA, int yA) const;
  void coordsOf(const T* addressA, int& xA, int& yA) const;
  T* roiBegin() const { return pixelAddress(roiX0M, roiY0M); }
  T* roiEnd() const { return pixelAddress(roiX1M, roiY1M) + 1; }
  T* roiPixelAddress(int xA, int yA) const { return pixelAddress(roiX0M + xA, roiY0M + yA); }
  // Address in other of other's pixel at this image's ROI origin.
  template <class U>
  U* roiOriginIn(const ImageT<U>& otherA) const {
    return otherA.pixelAddress(roiX0M, roiY0M);
  }
  void scanAll();
  void scanRoi();
  void setScanPosition(int xA, int yA) { scanPosM = pixelAddress(xA, yA); }
  // Row-wise scan of the ROI (the whole buffer when the ROI is not in force).
  void beginRoiScan(int& skipA, int& rowLengthA);
  // kh <= 0 means kh = kw.
  KernelScan beginKernelScan(int kwA, int khA);

  // ---- region copies
  void fillOutsideRoi(const T& valueA);
  void extendEdges(int xRightA, int xLeftA, int yTopA, int yBottomA);
  void extendRoiToImage();
  // The ROI's pixels into the same positions of target (converted to U),
  // then the ROI settings.
  template <class U>
  void copyRoiTo(ImageT<U>& targetA) const;
  void convertRoiToFloat(ImageT<float>& targetA) const
    requires std::same_as<T, int>
  {
    copyRoiTo(targetA);
  }
  void convertRoiToInt(ImageT<int>& targetA) const
    requires std::same_as<T, float>
  {
    copyRoiTo(targetA);
  }
  // The ROI rectangle's pixels (flag ignored, cut to both images) into the
  // same positions of an int image / back into a byte image (low eight
  // bits), then the ROI settings.
  void copyRoiToInt(ImageT<int>& targetA) const
    requires std::same_as<T, uchar>;
  void copyRoiFromInt(const ImageT<int>& sourceA)
    requires std::same_as<T, uchar>;
  void cropRoiTo(ImageT& targetA) const;
  void copyRoiInto(ImageT& targetA) const;
  // The destination takes size and ROI; each covered pixel converted to U
  // (to a byte: truncated toward zero, low eight bits).
  template <class U>
  void convertTo(ImageT<U>& dstA) const;

  // ---- arithmetic (over the ROI in force, else all pixels)
  void add(const ImageT& otherA)
    requires ArithmeticPixel<T>;
  void multiply(const ImageT& otherA)
    requires ArithmeticPixel<T>;
  void scaleBy(float factorA)
    requires ArithmeticPixel<T>;
  void clamp(T lowA, T highA)
    requires ArithmeticPixel<T>;
  void rescaleRange(float highA, float lowA)
    requires std::same_as<T, float>;

  // ---- statistics over the ROI in force, else the whole image
  T maxInRoi()
    requires ArithmeticPixel<T>;
  T minInRoi()
    requires ArithmeticPixel<T>;
  void argMaxInRoi(Coord2D<int>& locationA)
    requires ArithmeticPixel<T>;
  float meanInRoi()
    requires ArithmeticPixel<T>;
  float meanAbsDeviationInRoi(float& meanA)
    requires ArithmeticPixel<T>;
  float stdDevInRoi(float& meanA)
    requires ArithmeticPixel<T>;
  // E[x^2] - mean^2 over the ROI area (0 when not positive); the mean is
  // written (the plain sums when the ROI area is not positive).
  float varianceAndMean(float& meanA)
    requires ArithmeticPixel<T>;
  float deviationAsymmetry()
    requires ArithmeticPixel<T>;
  // The same about a mean already known (meanInRoi's value).
  float deviationAsymmetry(float meanA)
    requires ArithmeticPixel<T>;
  // Standard deviation of the pixels whose mask byte is set (the mask of
  // this size or of the ROI's size); mean and count out; -1 for a mask of
  // another size.
  float maskedMeanStdDev(const ImageT<uchar>& maskA, float& meanA, float& countA) const
    requires std::same_as<T, float>;
  // Mean of the working region's pixels whose mask byte is set (the mask of
  // the ROI's width read from its first pixel, else at the same position).
  float maskedMean(const ImageT<uchar>& maskA) const
    requires std::same_as<T, float>;
  float meanInMask(const ImageT<uchar>& maskA)
    requires ArithmeticPixel<T>;

  // ---- grey-level histograms of byte and float images (a byte image's own
  // histogram is Nuvx::histogram of Histogram.h)
  // Every ROI pixel v becomes trunc(cumulative[v] / total x 255); nothing
  // without a histogram.
  void equalizeRoi(HistogramT<int>* histogramA)
    requires std::same_as<T, uchar>;
  // For values 0..255: each pixel v of the ROI becomes cumulative(v) / total x 255.
  void equalizeHistogram()
    requires std::same_as<T, float>;
  // Every ROI pixel 255.
  void markRoi()
    requires std::same_as<T, uchar>;
  // out becomes ROI-sized and takes the ROI's pixels.
  void copyRoiToFloat(ImageT<float>& outA) const
    requires std::same_as<T, uchar>;

  // ---- element-wise operations over the ROI in force, else all pixels
  // (float results formed in double, rounded to float)
  void addScalar(const float& valueA)
    requires std::same_as<T, float>;
  void multiplyScalar(const float& valueA)
    requires std::same_as<T, float>;
  void divideBy(float divisorA)
    requires std::same_as<T, float>;
  void applyCos()
    requires std::same_as<T, float>;
  void applySin()
    requires std::same_as<T, float>;
  // this = this - other at the same coordinates (same width); itself gives 0.
  void subtract(const ImageT& otherA)
    requires std::same_as<T, float>;
  // v = v + other's pixel at the same position (wrapping like 32-bit ints).
  void addImage(const ImageT& otherA)
    requires std::same_as<T, int>;
  // v = trunc(v / value); a NaN or infinite quotient gives 0.
  void divideByScalar(const float& valueA)
    requires std::same_as<T, int>;
  // v < lo becomes below, v > hi becomes above.
  void clampRange(float loA, float hiA, float belowA, float aboveA)
    requires std::same_as<T, float>;
  // v -> trunc(255 - v); returns the image.
  ImageT& invertImage()
    requires std::same_as<T, uchar>;
  // Every pixel whose mask byte at the same index is 0 becomes value (whole
  // buffer, over the pixels both images have).
  void fillWhereMaskZero(const ImageT<uchar>& maskA, T valueA)
    requires ArithmeticPixel<T>;

  // ---- range normalisation
  // min..max of the working region onto lo..hi (all lo for a range below 1e-6).
  void stretchToRange(float loA, float hiA)
    requires std::same_as<T, float>;
  // The same on exp(v).
  void stretchExpToRange(float loA, float hiA)
    requires std::same_as<T, float>;
  // min..max onto 0..255, truncated (all 0 for a range below 1e-6).
  void stretchTo255()
    requires std::same_as<T, int>;
  // The stored ROI rectangle's min..max onto low..high (flag not consulted).
  void normaliseRange(float highA, float lowA)
    requires std::same_as<T, float>;
  // ln(v + 1) of the working region, min..max onto low..high; v > -1.
  void normaliseLogRange(float highA, float lowA)
    requires std::same_as<T, float>;
  // Grey-level log stretch about the mean of the working region, or only
  // the exponent it would use (x below -1); returns half the exponent.
  float stretchContrastLog(float xA)
    requires std::same_as<T, uchar>;

  // ---- further statistics (sums in single precision, buffer order)
  // Sum over the working region.
  float sumScannedRegion()
    requires ArithmeticPixel<T>;
  // Sum over all pixels; the scan cursor is left at the buffer's end.
  float sum()
    requires ArithmeticPixel<T>;
  // Float images: the stored ROI rectangle; byte images: the working region.
  float sumInRoi()
    requires std::same_as<T, float> || std::same_as<T, uchar>;
  // sumInRoi / ROI area with the ROI in force, else sum / pixel count.
  float mean()
    requires std::same_as<T, float>;
  // Kinds 0..3: deviation / mean, mean absolute deviation / mean,
  // (max - min) / (max + min), sum |v - reference| / (n reference); 0 when
  // a divisor is not positive (float images: kind 3 then gives the plain
  // sum) and for any other kind.
  float contrastMeasure(int kindA, float referenceA = 255.0f)
    requires ArithmeticPixel<T>;
  // Mask bytes not 0 inside this image's ROI rectangle.
  int maskedCountInRoi(const ImageT<uchar>& maskA) const
    requires ArithmeticPixel<T>;
  // Variance of the working region's pixels whose mask byte is set; mean out.
  float maskedMeanVariance(const ImageT<uchar>& maskA, float& meanA)
    requires std::same_as<T, uchar>;
  float maskedStdDevInRoi(const ImageT<uchar>& maskA, float& meanA)
    requires std::same_as<T, uchar>;
  // ROI = bounding box of the pixels above the threshold, flag set; stays
  // (width, height, 0, 0) when there are none.
  void boundingBoxAbove(float thresholdA)
    requires std::same_as<T, float>;
  // Mean column and row of the stored ROI's non-zero pixels; the ROI's
  // centre when there are none.
  void nonZeroCentroid(float& xA, float& yA)
    requires std::same_as<T, uchar>;
  // Adds the stored ROI rectangle's pixels; prints "index = v" for others.
  void accumulateHistogram(HistogramT<int>* histogramA) const
    requires std::same_as<T, int> || std::same_as<T, uchar>;

  // ---- equalisation (v -> trunc(cumulative(v) / total x 255))
  // Whole image, float values truncated to their bin; out-of-bin values 0.
  void equalize()
    requires std::same_as<T, float>;
  void equalizeGlobal()
    requires std::same_as<T, uchar>;
  // Whole side x side tiles of the active ROI (whole image when no ROI is active).
  void equalizeTiles(int sideA)
    requires std::same_as<T, uchar>;
  // Each pixel of the working region through its own window; others kept.
  void equalizeLocal(int sideA)
    requires std::same_as<T, uchar>;
  // Pixels of the percentile bin's range below become 0, above 255 become 255.
  void suppressBelowPercentile(float fractionA)
    requires std::same_as<T, float>;

  // ---- further copies and maps
  // The source ROI's block to this image's ROI origin (cut to both images);
  // both scan cursors are left at their ROI origins.
  void copyRoiFrom(ImageT& sourceA)
    requires std::same_as<T, uchar>;
  // Pixels outside this image's active ROI into the same positions of dst
  // (resized to this size); nothing without buffer or ROI in force.
  void copyOutsideRoi(ImageT& dstA) const
    requires std::same_as<T, uchar>;
  // Allocates width x height (see allocate) and copies the buffer in; a
  // failed allocation throws -1 after the fatal text.
  void assignCopy(int widthA, int heightA, const T* bufferA)
    requires std::same_as<T, uchar>;
  // this = atan2(y, x) over x's ROI rectangle; re-created zero-filled at
  // x's size when the sizes differ.
  void atan2Map(const ImageT& xA, const ImageT& yA)
    requires std::same_as<T, float>;
  // ROI (2, 2) .. (min(right, width - 1), min(bottom, height - 1)), flag set.
  void setRoiFromTwo(int rightA, int bottomA);
  int rowSkip() const { return widthM - roiWidth(); }
  T* scanFrom(int xA, int yA) { return scanPosM = pixelAddress(xA, yA); }

  // ---- kernels
  // 1-row or 1-column image; any other shape throws the int -5.
  void makeGaussianKernel(float sigmaA)
    requires std::same_as<T, float>;
  void makeGaussianKernel2D(float sigmaA)
    requires std::same_as<T, float>;
  void makeGaussianSecondDerivativeKernel(float sigmaA)
    requires std::same_as<T, float>;
  // exp(-(i - c)^2 / (2 sigma^2)), c = (n - 1) / 2, not normalised, on a
  // 1-row or 1-column image; other shapes are left untouched.
  void makeGaussianLine(float sigmaA)
    requires std::same_as<T, float>;
  // -(i - c) exp(-(i - c)^2 / (2 sigma^2)) less its mean (sums to 0) on a
  // 1-row or 1-column image; any other shape throws the int -5.
  void makeGaussianDerivativeLine(float sigmaA)
    requires std::same_as<T, float>;

  // ---- correlation with a float kernel of a columns x b rows (not mirrored):
  // out(x + a/2, y + b/2) = sum kernel[j][i] * this(x + i, y + j), summed in
  // single precision. out takes this size; only positions of the ROI in
  // force where the whole kernel lies inside the image are written, every
  // other pixel is 0; out then takes this ROI. The scan cursor moves.
  void correlate(const ImageT<float>& kernelA, ImageT<float>& outA)
    requires std::same_as<T, uchar> || std::same_as<T, float>;
  // The same, but a kernel wider or taller than this image leaves out
  // sized and unwritten (zero when its buffer is new).
  void correlateValid(const ImageT<float>& kernelA, ImageT<float>& outA)
    requires std::same_as<T, float> || std::same_as<T, int> || std::same_as<T, uchar>;
  // correlateValid with the first kernel over this ROI grown by half its
  // width, then with the second kernel over this ROI; a kernel larger than
  // this image leaves out all 0.
  void filterSeparable(const ImageT<float>& firstA, const ImageT<float>& secondA, ImageT<float>& outA)
    requires std::same_as<T, int> || std::same_as<T, uchar> || std::same_as<T, float>;

  // ---- fields
  int count() const { return countM; }
  T* data() const { return dataM; }
  T* end() const { return dataM + countM; }
  T* dataEnd() const { return end(); }
  T* scanPos() const { return scanPosM; }
  T* scanEnd() const { return scanEndM; }
  void setScanPos(T* positionA) { scanPosM = positionA; }
  int kind() const { return kindM; }
  void setKind(int kindA) { kindM = kindA; }
  int width() const { return widthM; }
  int height() const { return heightM; }
  float bytesPerPixel() const { return bytesPerPixelM; }
  int lineBytes() const { return lineBytesM; }
  int totalBytes() const { return totalBytesM; }
  bool roiActive() const { return roiActiveM; }
  int roiX0() const { return roiX0M; }
  int roiY0() const { return roiY0M; }
  int roiX1() const { return roiX1M; }
  int roiY1() const { return roiY1M; }
  bool isEmpty() const { return countM == 0; }
  bool hasHeight(int heightA) const { return heightM == heightA; }
  float areaAsFloat() const { return float(widthM) * float(heightM); }
  template <class U>
  bool sameSize(const ImageT<U>& otherA) const {
    return widthM == otherA.width() && heightM == otherA.height();
  }
  // Clears the scan row word and returns the image.
  ImageT& clearScanRow() {
    scanRowM = 0;
    return *this;
  }

protected:
  // Frees an owned buffer (lets a borrowed one go), then the empty state.
  void dropBuffer();
  void enterEmptyState();
  void setGeometry(int widthA, int heightA);
  bool allocateOrThrow(std::int64_t countA, const char* tagA);

  std::int32_t countM = 0;
  T* dataM = nullptr;
  std::int32_t scanRowM = 0;
  T* scanPosM = nullptr;
  T* scanEndM = nullptr;
  std::int32_t kindM = 1;
  std::int32_t reservedM = 0;
  std::int32_t widthM = 0;
  std::int32_t heightM = 0;
  float bytesPerPixelM = 0.0f;
  std::int32_t lineBytesM = 0;
  std::int32_t totalBytesM = 0;
  bool roiActiveM = false;
  std::int32_t roiX0M = 0, roiY0M = 0, roiX1M = -1, roiY1M = -1;
  // False only for an ImagePadT that borrows its buffer.
  bool ownsDataM = true;
};

// An image that may borrow its buffer: with ownsBuffer 0 the buffer belongs
// to someone else and is never freed here (wherever a base operation would
// free it, it is let go instead). padValue is carried along only.
template <class T, template <class> class Base = ImageT>
class ImagePadT : public Base<T> {
public:
  ImagePadT() { this->ownsDataM = false; }
  ~ImagePadT() override;
  // Only an owning pad hands its buffer out (and then borrows it); a
  // borrowing pad leaves the outputs alone. padValue 0 either way.
  void release(T*& bufferA, int& widthA, int& heightA) override;
  void forgetBuffer() override;

  // Frees an owned buffer (lets a borrowed one go); empty and not owning.
  void destroy();
  // Works on the caller's buffer, which stays the caller's.
  void borrow(T* bufferA, int widthA, int heightA, float padValueA);
  // Takes the buffer (new[]); this image delete[]s it.
  void adopt(T* bufferA, int widthA, int heightA, float padValueA);
  // Works on other's buffer without owning it; other keeps it.
  void borrowBuffer(const Base<T>& otherA, float padValueA);
  void takeOwnership() { this->ownsDataM = true; }
  // Copies src (its cursor moves); a reallocated buffer is owned.
  ImagePadT& assign(ImagePadT& srcA);
  // Converts a byte image into this int image (zero-extended, its ROI
  // taken). A borrowed buffer of another pixel count is let go first; one
  // that fits is written in place. A new buffer is owned. The pad form also
  // takes the source's pad value.
  void assignFrom(const ImageT<uchar>& srcA)
    requires std::same_as<T, int>;
  void assignFrom(const ImagePadT<uchar>& srcA)
    requires std::same_as<T, int>;
  using Base<T>::resize;
  void resize(int widthA, int heightA, float padValueA);

  int ownsBuffer() const { return this->ownsDataM ? 1 : 0; }
  float padValue() const { return padValueM; }

private:
  float padValueM = 0.0f;
};

// A bare block of width x height x planes elements, without ROI or cursor.
template <class T>
class ImagePlainT {
public:
  ImagePlainT() = default;
  ImagePlainT(const ImagePlainT&) = delete;
  ImagePlainT& operator=(const ImagePlainT&) = delete;
  virtual ~ImagePlainT() { freeBlock(); }

  // All fields 0; nothing is freed.
  void clear();
  // Takes ownership of a new[] buffer; one plane.
  void attach(T* bufferA, int widthA, int heightA);
  void borrow(T* bufferA, int widthA, int heightA, int planesA);
  void adopt() {
    if (dataM != nullptr) ownsBufferM = 1;
  }
  // Hands out the four fields (an owned buffer is now the caller's to delete[]).
  void release(T*& bufferA, int& widthA, int& heightA, int& planesA);
  // A 2048 x 2048 block: kept when the present one has that many elements,
  // else a new one (null, all fields 0, when none can be had).
  T* allocate2048();
  T* pixelAddress(int xA, int yA) const { return dataM + (std::int64_t(xA) + std::int64_t(yA) * widthM) * planesM; }

  T* data() const { return dataM; }
  int width() const { return widthM; }
  int height() const { return heightM; }
  int planes() const { return planesM; }
  int ownsBuffer() const { return ownsBufferM; }

private:
  void freeBlock();

  T* dataM = nullptr;
  int widthM = 0;
  int heightM = 0;
  int planesM = 0;
  int ownsBufferM = 0;
};

extern template class ImageT<uchar>;
extern template class ImageT<GREY8>;
extern template class ImageT<short>;
extern template class ImageT<ushort>;
extern template class ImageT<int>;
extern template class ImageT<float>;
extern template class ImageT<ColorRGB<GREY8>>;
extern template class ImageT<TPixBands<float, 2>>;
extern template class ImagePadT<uchar>;
extern template class ImagePadT<int>;
extern template class ImagePadT<float>;
extern template class ImagePlainT<uchar>;
extern template class ImagePlainT<float>;

}  // namespace Nuvx
