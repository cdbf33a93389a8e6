// "createTokenImage": a token portrait. The face image is rotated so that the
// eyes lie on one row, cut and scaled so that they sit at the token positions
// for a width. The command registers the token and its cut region, moves a
// copy of the points into token coordinates and records scaling and padding
// in the registry's token quality records. The geometry is stateless and safe
// for concurrent use.
#pragma once

#include "Command/CreateObject.h"

#include <cstdint>
#include <string>

namespace wtimg {
class Image;
class FacialFeaturePoints;
class Roi;
}  // namespace wtimg

namespace kqcmd {

class CreateTokenImage : public CreateObject {
public:
  explicit CreateTokenImage(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

  // Largest side of a token or of its cut, in pixels.
  static constexpr int maxSideC = 100000;

  // Reads points 1 (left eye) and 5 (right eye) of pointsA. widthA is the
  // token width W; the token is W x (W / 0.75) with the left eye at
  // (0.375 W - 1, 0.6 W) and the right eye at (0.625 W - 1, 0.6 W).
  // scaleA receives the scale, paddedA is set when the cut reaches outside
  // the image, movePointsA (optional) is moved into token coordinates,
  // regionA receives the cut in source coordinates. Returns the new token
  // image (owned by the caller) when createA is set, null otherwise; fillA
  // fills what lies outside the source. A width of 0, coincident eyes, or a
  // token or cut side outside 1..maxSideC throw before any out-parameter or
  // point changes.
  static wtimg::Image* createTokenImage(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& pointsA,
                                        unsigned widthA, double& scaleA, bool& paddedA,
                                        wtimg::FacialFeaturePoints* movePointsA, bool createA, wtimg::Roi& regionA,
                                        std::uint8_t fillA);

private:
  void recordQuality(double scaleA, bool paddedA) const;

  std::string srcImageIdM;
  std::string destImageIdM;
  std::string targetWidthM;
  std::string srcFacialFeaturePointsIdM;
  std::string destFacialFeaturePointsIdM;
  std::string destCropRoiIdM;
  std::uint8_t backgroundColorM = 128;
  bool debugM = false;
  bool logScalingM = false;
  bool logPaddingM = false;
};

}  // namespace kqcmd
