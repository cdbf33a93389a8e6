// The imaging-primitive view of an image: operations that work on the
// wrapped image's own pixels or make new images from them. The wrapped image
// must outlive the wrapper; not safe for concurrent use on one image.
#pragma once

#include "CvaImage/Geometry.h"

#include <cstdint>
#include <vector>

namespace wtimg {
class Image;
}

namespace kqipp {

class IppImage {
public:
  explicit IppImage(wtimg::Image& imageA) : imageM(imageA) {}
  IppImage(const IppImage&) = delete;
  IppImage& operator=(const IppImage&) = delete;

  // Turns the content in place by angleA degrees about centreA: (x, y) moves
  // to (cx + dx cos a + dy sin a, cy + dy cos a - dx sin a); pixels without
  // source get fillA. interpolationA: 1 nearest, 2 linear, 4 cubic; others
  // give std::runtime_error.
  void rotate(const wtimg::Point2DT<int>& centreA, double angleA, int interpolationA, std::uint8_t fillA);
  // The same turn, worked out only for the pixels of regionA (clipped to the
  // image); every other pixel gets fillA. Those pixels equal rotate()'s.
  void rotate(const wtimg::Point2DT<int>& centreA, double angleA, int interpolationA, std::uint8_t fillA,
              const wtimg::Roi& regionA);

  // A new widthA x heightA image (owned by the caller) showing regionA scaled
  // to that size, fillA where the region leaves the image. The region may
  // reach outside the image; placedRegionA, when given, receives the part of
  // the region that lies inside it (empty when none does). Empty sizes give
  // std::invalid_argument.
  wtimg::Image* createCroppedImage(const wtimg::Roi& regionA, unsigned widthA, unsigned heightA,
                                   wtimg::Roi* placedRegionA, std::uint8_t fillA) const;

  // Replaces the background around the face outlined by pointsA (a polygon
  // in order; one or two points stand for a point or a segment) by
  // backgroundA. Background pixels are those like the median colour of the
  // image border (each channel within 32) and joined to the border through
  // such pixels; others stay. Of the background pixels, those inside the
  // outline or within borderDilateA pixels of it stay, the next borderWidthA
  // pixels blend linearly into backgroundA, the rest become backgroundA. No
  // points change nothing. Negative widths or a background outside 0..255:
  // std::invalid_argument.
  void backgroundSuppression(const std::vector<wtimg::Point2DT<int>>& pointsA, int borderDilateA, int backgroundA,
                             int borderWidthA);

  // Normalises the grey values inside the convex hull of polygonA (in any
  // order; the whole image when fewer than three points span an area) to
  // mean muA and standard deviation sigmaA, per channel: the values inside
  // are sorted, cutPercentA / 2 percent are dropped at each end, and the
  // rest give the mean m and deviation s; each pixel inside becomes
  // (v - m) * sigmaA / s + muA, rounded and kept in 0..255 (muA when s is 0).
  // Pixels outside the hull stay. meanA and deviationA receive m and s of
  // the last channel, insideA the share of pixels inside. A cut outside
  // 0..100 or non-finite targets: std::invalid_argument.
  void illuminationCorrection(const std::vector<wtimg::Point2DT<int>>& polygonA, double sigmaA, double muA,
                              double cutPercentA, float& meanA, float& deviationA, float& insideA);

  // Channel c of every pixel of regionA becomes valuesA[c] (valuesA holds
  // one value per channel). A region leaving the image: std::out_of_range.
  void fillRegion(const wtimg::Roi& regionA, const std::uint8_t* valuesA);
  // Region sourceRegionA of sourceA onto targetRegionA of this image. Both
  // regions must lie inside their images (std::out_of_range) and agree in
  // size, and the images in channels (std::invalid_argument).
  void copyRoi(const wtimg::Image& sourceA, const wtimg::Roi& sourceRegionA, const wtimg::Roi& targetRegionA);
  // This image's pixels into destinationA (same size and channels), or only
  // those where the one-channel maskA of that size is non-zero. Other sizes:
  // std::invalid_argument.
  void copyImageData(wtimg::Image& destinationA, const wtimg::Image* maskA = nullptr) const;
  // Box mean in place: pixel (x, y) becomes the rounded mean, per channel, of
  // the widthA x heightA window whose pixel (anchorXA, anchorYA) lies on
  // (x, y), clipped to the image. A window of less than 1 x 1 or an anchor
  // outside it: std::invalid_argument.
  void blur(int widthA, int heightA, int anchorXA, int anchorYA);
  // destinationA becomes a one-channel image of this size: 255 where every
  // channel of the pixel compares true with valueA, else 0. operationA:
  // 0 less, 1 less or equal, 2 equal, 3 greater or equal, 4 greater; others
  // give std::invalid_argument.
  void compareWithConstant(wtimg::Image& destinationA, std::uint8_t valueA, int operationA) const;

private:
  wtimg::Image& imageM;
};

}  // namespace kqipp
