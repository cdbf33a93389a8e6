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
  // A rectangle reaching past the image is clamped 2 pixels inside it. With
  // a photo mask (one grey byte a pixel, the image's size; 255 where the
  // pixel is the photo), the image is a creator's cut of a photo: a
  // rectangle keeps its triangle where it was placed, the image's edge
  // (2 pixels in) cuts pixels off it without moving it toward the head, and
  // pixels outside the photo (the creator's padding) are not measured. A
  // mask of another size is not used.
  float calculateBackgroundScore(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& pointsA,
                                 float xPosFactorA, float yPosFactorA, float xSizeFactorA, float ySizeFactorA,
                                 bool debugA, const wtimg::Image* photoMaskA = nullptr) const;
  // Standard deviation under the upper-left (upperRightA false) or
  // upper-right triangle of the region between the corners; -1 when the
  // region is narrower or lower than 2 or larger than 100000.
  float calculateRegionScore(const wtimg::Image& imageA, wtimg::Point2DT<int> topLeftA,
                             wtimg::Point2DT<int> bottomRightA, bool upperRightA, bool debugA) const;
  // Moves the point by the centre and clamps it 2 pixels inside the image.
  static void movePoint(wtimg::Point2DT<int>& pointA, float cxA, float cyA, const wtimg::Image& imageA);

  // A placed rectangle and the part of it that is measured.
  struct Region {
    wtimg::Point2DT<int> topLeft, bottomRight;              // as placed, possibly past the image
    wtimg::Point2DT<int> visibleTopLeft, visibleBottomRight;  // clamped into the image
    bool upperRight = false;
  };
  // Standard deviation under the region's triangle, over the pixels inside
  // the visible part that the photo mask (if given) marks as photo; -1 when
  // the rectangle or its visible part is narrower or lower than 2 or larger
  // than 100000, or when the cut or the mask leaves no pixel of the triangle.
  float calculateTriangleScore(const wtimg::Image& imageA, const Region& regionA, bool debugA,
                               const wtimg::Image* photoMaskA = nullptr) const;
};

}  // namespace kqegm
