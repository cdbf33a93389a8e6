// The slap-level finger finder: on a grid of 16 x 16-pixel blocks of a
// 500 ppi image it thresholds orientation strength and darkness, finds up
// to four finger seeds as peaks of the curl of the ridge flow, splits
// merged fingers, measures each finger's box and axis angle, rates the
// fingers and the slap, and writes an image of the finger areas at a
// target resolution, with one of where a finger runs on beneath an
// occluder. One finder per call.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/ImageT.h"
#include "slapsegm/ComponentTable.h"

namespace Nuvx {

struct FingerFinderOptions {
  std::int32_t mode = 0;
  std::int32_t kind = 0;
  std::int32_t meanAngle = 0;  // out
  std::int32_t slapScore = 0;  // out
  // Out: the finger image's cells where a finger runs on beneath an
  // occluder (a dark blob without ridges lying on it), larger = more
  // finger, the finger image's size; empty when there is none.
  std::vector<std::uint8_t> occluders;
};

// During the search x[0], y[0] hold the finger's centre and x[1], y[1] its
// width and height (grid pixels); at the end the corners of its box in
// slot order (top-left, top-right, bottom-left, bottom-right), in pixels of
// the output image.
struct FingerAxisEstimate {
  std::int32_t x[4] = {};
  std::int32_t y[4] = {};
  float angle = 0.0f;  // degrees
  std::int32_t unused[3] = {};
  float weight = 0.0f;
  float axisAgreement = 0.0f;
  float centreScore = 0.0f;
  float shapeScore = 0.0f;
  float areaScore = 0.0f;

  void clear() { *this = FingerAxisEstimate{}; }
};

template <class P, int N>
class TFpL0Finder;

template <>
class TFpL0Finder<uchar, 4> {
public:
  TFpL0Finder() = default;
  TFpL0Finder(const TFpL0Finder&) = delete;
  TFpL0Finder& operator=(const TFpL0Finder&) = delete;
  virtual ~TFpL0Finder() = default;

  // inputImage borrows the pixels (never written).
  void setImage(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA);
  // Fills up to four (kind 2: two) estimates, the integer angles and
  // outputImage; targetPpi not above 0 gives the output at 75 ppi.
  void findFingers(FingerAxisEstimate* estimatesA, int* angleOutA, float targetPpiA, int kindA);

  ImagePadT<uchar> outputImage;
  // outputImage's cells where a finger runs on beneath an occluder (a dark
  // blob without ridges lying on it); no buffer when there is none.
  ImageT<uchar> occluderImage;
  int areaState = 0;
  int kind = 0;
  float slapScore = 0.0f;
  ImagePadT<uchar> inputImage;
  float inputPpi = 0.0f;
  ImageT<ushort> labelImage;
  Slap::CCTable components;
};

// Weighted mean of the angles strictly between -90 and 90 (weights the
// integer parts of the weights; the plain weighted sum when they add up to
// 0 or less), truncated.
int meanFingerAngle(const FingerAxisEstimate* estimatesA);

// Value-weighted principal axes of the non-zero pixels in the 35 x 35
// window at the point: eigenvalues (larger first) and their axis angles in
// degrees [0, 180). Nothing is written for a window without such pixels.
void blobAxes(Coord2D<int> centreA, const ImageT<uchar>& imageA, float* eigenvaluesA, float* anglesA);

// No pixel of the size x size window at (x, y) (clamped) exceeds (x, y).
bool isLocalMaximum(int sizeA, int xA, int yA, const ImageT<float>& imageA);

// |v| from [min, max] onto [lo, hi] over the ROI in force; all hi when the
// range is below 1e-6.
void normalizeAbsFloat(ImageT<float>& imageA, float hiA, float loA);

// Background (not 200) components other than the one labelled 1 become 200.
void fillSmallHoles(ImageT<uchar>& maskA);

// Finds the fingers of the slap and hands out the finger-area image (new[],
// the caller frees it), the mean angle and the slap score. Bad arguments
// write nothing. Returns 0.
int enhanceFingerImage(FingerFinderOptions& optionsA, const std::uint8_t* pixelsA, int widthA, int heightA,
                       float ppiA, std::uint8_t** outBufferA, int* outWidthA, int* outHeightA, float* targetPpiA);

}  // namespace Nuvx
