// The synthetic eye draws what its layout asks for: the dark pupil's centroid and
// area, the iris grey, the lid rows and the spots.
#include <gtest/gtest.h>

#include <cmath>

#include "SyntheticEye.h"

namespace orlec::testing {
namespace {

struct DarkDisc {
  double x = 0;
  double y = 0;
  double area = 0;
};

// Sums the coordinates of pixels below the threshold and divides by their count. At least one
// pixel must pass, otherwise the centre is 0/0, NaN.
DarkDisc MeasureDarkDisc(const std::vector<uint8_t>& imageA, int thresholdA) {
  DarkDisc disc;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (imageA[size_t(y) * 640 + x] < thresholdA) {
        disc.x += x;
        disc.y += y;
        disc.area += 1;
      }
  disc.x /= disc.area;
  disc.y /= disc.area;
  return disc;
}

TEST(SyntheticEye, DrawsPupilIrisLidsAndSpotsWhereTheLayoutPutsThem) {
  SyntheticEyeLayout layout;
  layout.pupilX = 300;
  layout.pupilY = 250;
  layout.pupilRadius = 35;
  layout.pupilAxisRatio = 1.2;
  layout.irisX = 305;
  layout.irisY = 245;
  layout.upperLidC0 = -80;
  layout.upperLidC2 = 0.004;
  layout.lowerLidC0 = 90;
  layout.lowerLidC2 = -0.003;
  layout.spots = {{330, 230, 4}};
  const SyntheticEye eye = RenderSyntheticEye(layout);
  // 60 lies between the pupil's 18 and the darkest iris, 105 - 28 = 77, and near the half-covered
  // edge grey of about 61, so the count follows the true outline.
  const DarkDisc pupil = MeasureDarkDisc(eye.image, 60);
  EXPECT_NEAR(pupil.x, 300, 0.5);
  EXPECT_NEAR(pupil.y, 250, 0.5);
  EXPECT_NEAR(pupil.area, M_PI * 35 * 42, 0.02 * pupil.area);
  // irisY + c0: 245 - 80 = 165, and 245 + 90 = 335 for the lower lid.
  EXPECT_EQ(eye.upperLidRow, 165);
  EXPECT_EQ(eye.lowerLidRow, 335);
  EXPECT_EQ(eye.image[size_t(230) * 640 + 330], 255);
  EXPECT_EQ(eye.image[size_t(150) * 640 + 305], layout.skinGrey);       // above the upper lid
  // Column 420 is 115 from the iris centre, beyond radius 110, and row 245 lies between the lid
  // edges there, about 218 and 295.
  EXPECT_EQ(eye.image[size_t(245) * 640 + 420], layout.scleraGrey);     // beside the iris
  EXPECT_NEAR(eye.image[size_t(245) * 640 + 390], layout.irisGrey, 30);  // iris, with texture
}

TEST(SyntheticEye, SameSeedSameImageAndTextureFollowsRotation) {
  SyntheticEyeLayout layout;
  // Without noise or lashes the seed would not affect the image.
  layout.noiseSigma = 3;
  layout.seed = 9;
  EXPECT_EQ(RenderSyntheticEye(layout).image, RenderSyntheticEye(layout).image);
  EXPECT_NEAR(IrisTexture(4, 0.3, 0.5), IrisTexture(4, 0.3 + 2 * M_PI, 0.5), 1e-9);
  EXPECT_NE(IrisTexture(4, 0.3, 0.5), IrisTexture(5, 0.3, 0.5));
}

}  // namespace
}  // namespace orlec::testing
