// The canonical face frame: the face cut out of a source image with the eye
// line horizontal and the eyes at fixed positions and distance.
#pragma once

#include "rd/BImage.h"
#include "rd/BPoint.h"

#include <vector>

namespace RD {

// Left eye, then right eye.
struct BFaceLocation {
  BPoint left;
  BPoint right;

  float eyeDistance() const;
  // asin(dy / d) in radians; positive when the right eye is lower.
  float rollAngle() const;
  // Truncating integer mean of the eyes.
  BPoint midpoint() const { return (left + right) / 2; }
  // Moves each eye to midpoint + (eye - midpoint) * f, truncated per coordinate.
  void scale(float f) {
    const BPoint m = midpoint();
    left = m + (left - m) * f;
    right = m + (right - m) * f;
  }
};

// "lx,ly rx,ry"
std::ostream& operator<<(std::ostream& out, const BFaceLocation& face);

// Bilinear sampling of a byte image along a grid turned by `angle` and
// stepped by `scale`; outside points get `fill`, or the clamped edge pixel
// when fill is negative.
void warpImageRotateScale(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth,
                          int outHeight, float x0, float y0, float scale, float angle, float fill);
void warpImageRotateScale(const float* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                          float x0, float y0, float scale, float angle, float fill);

// Samples the source directly; the target left eye maps to the source left eye.
void makeCanonicalImage(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                        const BPoint& targetLeftEye, float targetEyeDistance, const BFaceLocation& face);

// The same with a fill value for outside points (negative: the nearest edge
// pixel); throws "Eye dist to small in makeCanonicalImageT()\n".
void makeCanonicalImageT(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth,
                         int outHeight, const int* targetLeftEye, int targetEyeDistance, const BFaceLocation& face,
                         float fill);
void makeCanonicalImageT(const float* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                         const int* targetLeftEye, int targetEyeDistance, const BFaceLocation& face, float fill);
// Into the target's own size.
void makeCanonicalImage(const BImage<float>& source, BImage<float>& target, const int* targetLeftEye,
                        int targetEyeDistance, const BFaceLocation& face, float fill);

// The same for three-byte colour pixels: three floats per output pixel.
void makeCanonicalColorImage(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth,
                             int outHeight, const BPoint& targetLeftEye, float targetEyeDistance,
                             const BFaceLocation& face);

// Area-averages the face region down first when it is larger than the target,
// then rotates it. The left eye lands at (m, eyeRow), the right at (m + E, eyeRow),
// m = (outWidth - eyeDistance) / 2, E = outWidth - 2m. A work buffer, when
// given, holds at most 250 000 floats.
void makeCanonicalImageFast(const BImage<uchar>& source, BImage<float>& output, int eyeDistance, int eyeRow,
                            const BFaceLocation& face, float* workBuffer = nullptr);
void makeCanonicalImageFast(const BImage<uchar>& source, BImage<uchar>& output, int eyeDistance, int eyeRow,
                            const BFaceLocation& face);

struct CanonicalSourceRect {
  float xMin, yMin, xMax, yMax;
  float dy, dx;      // top-left corner offsets in target units
  float x1, y1;      // source position of the target's top-left corner
};
CanonicalSourceRect canonicalSourceRect(int width, int height, int margin, int eyeRow, int eyeDistance,
                                        const BFaceLocation& face, int srcWidth, int srcHeight);

// Output sample k covers (1 - weights[k]) of its first source sample,
// counts[k] whole samples and weights[k + 1] of the next, shared sample.
void areaWeights(std::vector<float>& weights, std::vector<int>& counts, int n, int count, float scale, float offset);
void shrinkRegion(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                  float scale, float xMin, float yMin);
// Area-averages a float image down by min(height / outHeight, width / outWidth)
// from its top-left corner; nothing when that factor is below 1.
void shrinkFloatImage(const float* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight);

}  // namespace RD
