// The face module's range image: a width x height grid whose pixels carry a
// measured 3D point (X, Y, Z) and a validity flag (valid when exactly 1).
// A handle: copies share one data block, which the last handle releases;
// filtering, smoothing and the pixel setters change the shared block, reading
// or converting gives this handle a new block. Reads depth files (text
// "ABS", also gzip or compress compressed through zcat, and the binary 3DV,
// 3DR and 3DS formats), filters measurement errors, smooths depth and renders
// X, Y or Z as grey images. Failures throw kqxcp::Exception; a failed read
// keeps the old grid. Not safe for concurrent use of handles sharing a block.
#pragma once

#include "CvaImage/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wtimg {
class Image;
}

namespace kqegm {

struct DepthImageData;

class DepthImage {
public:
  DepthImage();
  // Adopts the four arrays (allocated with array new, width x height each).
  DepthImage(unsigned widthA, unsigned heightA, unsigned char* validA, float* xA, float* yA, float* zA);
  DepthImage(const DepthImage& otherA);
  DepthImage& operator=(const DepthImage& otherA);
  ~DepthImage();

  // A new handle on this data block.
  std::unique_ptr<DepthImage> copy() const;
  // A new handle on a full copy of the data block.
  std::unique_ptr<DepthImage> deepCopy() const;
  unsigned width() const;
  unsigned height() const;
  // Row-major arrays of width x height (null for 0 x 0).
  const unsigned char* valid() const;
  const float* x() const;
  const float* y() const;
  const float* z() const;

  // False with (0, 0, 0) outside the grid or at an invalid pixel.
  [[nodiscard]] bool get3DCoordsByPixelPosition(const wtimg::Point2DT<int>& positionA, float& xA, float& yA, float& zA) const;
  // Only at a valid pixel inside the grid; never makes a pixel valid.
  [[nodiscard]] bool set3DCoordsByPixelPosition(const wtimg::Point2DT<int>& positionA, float xA, float yA, float zA);
  // REQUIRES: (xA, yA) inside the grid.
  void setInvalid(unsigned xA, unsigned yA);
  // Makes the pixel valid with depth zA; its X and Y stay. REQUIRES: (xA, yA) inside the grid.
  void setValidDepth(unsigned xA, unsigned yA, float zA);
  // On imageA: pixels whose flag is not 1 get flag 0 and X = Y = Z = 0.
  static void setInvalidPointsToZero(DepthImage* imageA);

  // The reader chosen by the name's end: ".Z"/".gz" compressed text, ".3d",
  // ".3dr", ".3ds" binary, anything else text.
  void readDepthImageFromFile(const char* fileNameA);
  // pointsA: width x height (X, Y, Z) triples listed column by column; every
  // pixel becomes valid.
  void convertXYZ1Format(const float* pointsA, int widthA, int heightA);

  // Invalidates pixels whose depth differs from the median of the window
  // around them (on a scale of 2000 standard deviations) by more than
  // thresholdA; masks must be at least 1 x 1.
  void filterMeasurementErrors(float thresholdA, int maskWidthA, int maskHeightA);
  // Gaussian smoothing of Z over valid pixels, rows then columns, in place;
  // sigmaA and minWeightA must be positive.
  void smoothZValue(float sigmaA, float minWeightA);

  // Z, X or Y stretched to 0..255 over the valid pixels (invalid pixels 255;
  // a constant grid 0): new 8-bit grey images owned by the caller.
  std::unique_ptr<wtimg::Image> displayDepthImage() const;
  std::unique_ptr<wtimg::Image> getDepthImageX() const;
  std::unique_ptr<wtimg::Image> getDepthImageY() const;
  // Writes the minimum and maximum of X, Y and Z over imageA's valid pixels
  // to the log channel, under nameA.
  static void minMax(const DepthImage* imageA, const std::string& nameA);

private:
  void readAbsText(const std::string& textA, const std::string& fileNameA);
  void readCompressedDepthImageFromFile(const char* fileNameA);
  void readDepthImageFromAbsFile(const char* fileNameA);
  void readBinary(const std::string& fileNameA, int formatA);
  std::unique_ptr<wtimg::Image> display(const float* valuesA) const;

  std::shared_ptr<DepthImageData> dataM;
};

}  // namespace kqegm
