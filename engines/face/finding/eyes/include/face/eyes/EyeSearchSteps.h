#pragma once
// Single steps of the eye search on a face candidate: the pose class of a
// yaw estimate, the labelling of a dark-pixel mask into 8-connected blobs,
// and the rule by which a frontal eye pair with more face-check confidence
// outweighs a darker one. Pure functions; reentrant.
#include <cstdint>
#include <vector>

#include "face/finding/FinderGeometry.h"

namespace Calder {

inline constexpr int16_t kDarkPixel = -1;  // 0xFFFF in the mask
inline constexpr int32_t kMaxBlobLabels = 30;

// Pose class 0..4 of yaw90 (90 = frontal): [0, 35) 0, [35, 75) 1,
// [75, 105] 2, (105, 145] 3, (145, 180] 4; outside 0..180 `current` stays.
int32_t PoseClassOfYaw(int32_t yaw90, int32_t current);

// Search regions around the two eyes of a face `faceWidth` pixels wide,
// x1/y1 exclusive, in downsampled pixels (image pixels / scale). A region
// with x0 == x1 is empty: A in pose class 0, B in class 4.
struct EyeRegion {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 == x1; }
};
struct EyeRegions {
  EyeRegion a;  // around eye A (the eye with the larger x)
  EyeRegion b;
  int32_t scale = 1;   // face width / 96, at least 1
  int32_t margin = 0;  // border margin, downsampled pixels
};
EyeRegions SetEyeRegions(int32_t faceWidth, int32_t poseClass, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         int32_t imageWidth, int32_t imageHeight);

// Each output pixel = 16 x the mean of its scale x scale block of the image
// region (values 16 x grey). REQUIRES: the region, scaled back, lies inside
// the image.
void DownsampleRegion(const uint8_t* image, int32_t imageWidth, const EyeRegion& region, int32_t scale,
                      int16_t* out);

// Band-pass of a region image in place (values 16 x grey): log-grey table,
// minus the local mean over a (2r+1) x (2r+1) window, then that window's
// mean again, stretched to 0..255 (all 255 when flat). Windows are cut at
// the buffer's edges.
void BandPassRegion(int16_t* buffer, int32_t width, int32_t height, int32_t radius);

// Marks the darkest 7 percent (of the whole region's area) of the pixels
// 0..255 inside a `margin` border as kDarkPixel in `mask` and clears the
// rest; returns the grey level L below which pixels count as dark, or -1
// (nothing marked) when L would reach 255. L = 0 marks nothing.
int32_t MarkDarkPixels(const int16_t* region, int16_t* mask, int32_t width, int32_t height, int32_t margin);

// A region's dark-pixel mask placed at (x0, y0) of the downsampled image.
struct DarkMask {
  const int16_t* mask = nullptr;  // nullptr: the region is empty
  int32_t width = 0;
  int32_t height = 0;
  int32_t x0 = 0;
  int32_t y0 = 0;
};

// Least-squares eye line y = (slope x + intercept) / 1024 through the dark
// pixels of both masks. With one region empty the line is level at the mean
// row. False when there is no dark pixel or the fit is degenerate.
bool FitEyeLine(const DarkMask& a, const DarkMask& b, int32_t& slope, int32_t& intercept);

// Labels the kDarkPixel entries of a width x height mask (row stride width)
// in place with 1..K, 8-connected, and returns K. Blobs joined anywhere along
// their outline are one label (U and W shapes included). Only 30 blobs get a
// label: pixels that would open a 31st stay background (0), as do pixels
// that touch only such pixels.
int32_t LabelComponents(int16_t* mask, int32_t width, int32_t height);

// One labelled blob; coordinates in downsampled image pixels, max exclusive.
struct BlobRecord {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  int32_t aspect = 0;  // height * 1024 / width
  int32_t pixelCount = 0;
  int32_t centroidX = 0, centroidY = 0;  // weighted by 255 - value
  int32_t darkestValue = 255;
  int32_t darkestX = 0, darkestY = 0;
  bool rejected = false;
};

struct EyeCandidate {
  int32_t x = 0;
  int32_t y = 0;
  int32_t darkness = 0;  // darkest filtered value 0..255
};

inline constexpr int32_t kMaxEyeCandidates = 7;

// Measures blobs 1..`count` of a labelled region at (x0, y0) and rejects
// those that look like eyebrows against the eye line y = (slope x +
// intercept) >> 10: small blobs on or above it, and tall blobs near it with
// a matching blob below; after the first rejection only blobs within a
// quarter region height of it. Returns records 0..count (0: background,
// rejected).
std::vector<BlobRecord> MeasureComponents(const int16_t* region, const int16_t* labels, int32_t width,
                                          int32_t height, int32_t x0, int32_t y0, int32_t count,
                                          int32_t lineSlope, int32_t lineIntercept);

// Kept blobs before rejected ones, each by ascending darkest value; the
// leading kept blobs, at most seven, as eye candidates.
std::vector<EyeCandidate> RankComponents(std::vector<BlobRecord> records);

// Whether a pair of darkness d and face-check confidence f replaces the best
// pair so far (bestD, bestF): never when equal in both; always when at least
// as good in both; otherwise when the confidence gain buys the darkness loss
// (18 points for 128, 26 for 256, ... 76 for 896).
bool PairReplacesBest(int32_t d, int32_t f, int32_t bestD, int32_t bestF);

// Dark-circle (iris) search around an eye inside a face rectangle (bounds
// inclusive) of an 8-bit image: a 12 x 12 grid of centres, each needing a
// bright surround and at least 88.4 percent dark samples on five circles.
// Succeeds only for rectangles narrower than 176 pixels and windows not
// mostly dark; returns the best centre in image pixels and its score
// (fraction x 1024).
struct IrisResult {
  bool found = false;
  int32_t x = 0;
  int32_t y = 0;
  int32_t score = -1;
};
IrisResult FindIris(const uint8_t* image, int32_t width, int32_t height, int32_t eyeX, int32_t eyeY,
                    const FinderRect& face);

}  // namespace Calder
