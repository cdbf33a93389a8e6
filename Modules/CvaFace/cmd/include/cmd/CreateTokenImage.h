// Token portrait geometry: the face image rotated so that the eyes lie on one
// row, cut and scaled so that they sit at the token positions for a width.
// Stateless; safe for concurrent use.
#pragma once

#include <cstdint>

namespace wtimg {
class Image;
class FacialFeaturePoints;
class Roi;
}  // namespace wtimg

namespace kqcmd {

class CreateTokenImage {
public:
  // Reads points 1 (left eye) and 5 (right eye) of pointsA. widthA is the
  // token width W; the token is W x (W / 0.75) with the left eye at
  // (0.375 W - 1, 0.6 W) and the right eye at (0.625 W - 1, 0.6 W).
  // scaleA receives the scale, paddedA is set when the cut reaches outside
  // the image, movePointsA (optional) is moved into token coordinates,
  // regionA receives the cut in source coordinates. Returns the new token
  // image (owned by the caller) when createA is set, null otherwise; fillA
  // fills what lies outside the source.
  static wtimg::Image* createTokenImage(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& pointsA,
                                        unsigned widthA, double& scaleA, bool& paddedA,
                                        wtimg::FacialFeaturePoints* movePointsA, bool createA, wtimg::Roi& regionA,
                                        std::uint8_t fillA);
};

}  // namespace kqcmd
