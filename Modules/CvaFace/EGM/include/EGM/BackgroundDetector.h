// Background texture beside a face: the grey-value standard deviations of
// the outer upper triangles of two rectangles placed relative to the eye
// centres, summed. 1000 tells that a region could not be measured. No
// state; safe for concurrent use. Errors of the image library pass through.
#pragma once

#include "CvaImage/Geometry.h"

namespace wtimg {
class Image;
}

namespace kqegm {

class BackgroundDetector {
public:
  float calculateBackgroundScore(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& pointsA,
                                 float xPosFactorA, float yPosFactorA, float xSizeFactorA, float ySizeFactorA,
                                 bool debugA) const;
  // Standard deviation under the upper-left (upperRightA false) or
  // upper-right triangle of the region between the corners; -1 when the
  // region is narrower or lower than 2 or larger than 100000.
  float calculateRegionScore(const wtimg::Image& imageA, wtimg::Point2DT<int> topLeftA,
                             wtimg::Point2DT<int> bottomRightA, bool upperRightA, bool debugA) const;
  // Moves the point by the centre and clamps it 2 pixels inside the image.
  static void movePoint(wtimg::Point2DT<int>& pointA, float cxA, float cyA, const wtimg::Image& imageA);
};

}  // namespace kqegm
