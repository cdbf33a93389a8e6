// Token geometry: eye positions, scale, cut region and padding.
#include "cmd/CreateTokenImage.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A grey image with two dark dots (3 x 3) at the eye positions.
std::unique_ptr<wtimg::ByteImage> faceWithEyes(unsigned widthA, unsigned heightA, wtimg::Point2DT<int> leftA,
                                               wtimg::Point2DT<int> rightA) {
  auto image = std::make_unique<wtimg::ByteImage>(widthA, heightA, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  std::fill(image->bytePixelPtr(), image->bytePixelPtr() + image->byteCount(), std::uint8_t(200));
  for (const auto& eye : {leftA, rightA}) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) *image->data(unsigned(eye.x + dx), unsigned(eye.y + dy), 0) = 0;
  }
  return image;
}

wtimg::FacialFeaturePoints eyes(wtimg::Point2DT<int> leftA, wtimg::Point2DT<int> rightA) {
  wtimg::FacialFeaturePoints points;
  points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, leftA);
  points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, rightA);
  return points;
}

TEST(CreateTokenImage, LevelEyesLandAtTheTokenPositions) {
  const auto image = faceWithEyes(400, 500, {100, 200}, {160, 200});
  wtimg::FacialFeaturePoints moved = eyes({100, 200}, {160, 200});
  double scale = 0;
  bool padded = false;
  wtimg::Roi region;
  std::unique_ptr<wtimg::Image> token(kqcmd::CreateTokenImage::createTokenImage(
      *image, eyes({100, 200}, {160, 200}), 240, scale, padded, &moved, true, region, 128));
  ASSERT_TRUE(token);
  EXPECT_EQ(token->width(), 240u);
  EXPECT_EQ(token->height(), 320u);
  EXPECT_DOUBLE_EQ(scale, 1.0);
  EXPECT_FALSE(padded);
  EXPECT_EQ(region, wtimg::Roi(11, 56, 240, 320));
  EXPECT_EQ(moved.point(wtimg::FacialFeaturePoints::leftEyeCenterC), wtimg::Point2DT<int>(89, 144));
  EXPECT_EQ(moved.point(wtimg::FacialFeaturePoints::rightEyeCenterC), wtimg::Point2DT<int>(149, 144));
  EXPECT_EQ(*token->data(89, 144, 0), 0);
  EXPECT_EQ(*token->data(149, 144, 0), 0);
  EXPECT_EQ(*token->data(120, 144, 0), 200);
}

TEST(CreateTokenImage, ScaleRegionAndPaddingNearTheEdge) {
  const auto image = faceWithEyes(300, 300, {20, 40}, {140, 40});
  double scale = 0;
  bool padded = false;
  wtimg::Roi region;
  std::unique_ptr<wtimg::Image> token(kqcmd::CreateTokenImage::createTokenImage(
      *image, eyes({20, 40}, {140, 40}), 240, scale, padded, nullptr, true, region, 128));
  EXPECT_DOUBLE_EQ(scale, 0.5);
  EXPECT_TRUE(padded);
  EXPECT_EQ(region.width(), 480u);
  EXPECT_EQ(region.height(), 640u);
  EXPECT_LT(region.left(), 0) << "the region keeps source coordinates";
  ASSERT_TRUE(token);
  EXPECT_EQ(*token->data(0, 0, 0), 128) << "outside the source takes the fill value";
}

TEST(CreateTokenImage, TiltedEyesComeOutLevel) {
  const auto image = faceWithEyes(400, 400, {150, 200}, {210, 230});
  double scale = 0;
  bool padded = false;
  wtimg::Roi region;
  wtimg::FacialFeaturePoints moved = eyes({150, 200}, {210, 230});
  std::unique_ptr<wtimg::Image> token(kqcmd::CreateTokenImage::createTokenImage(
      *image, eyes({150, 200}, {210, 230}), 240, scale, padded, &moved, false, region, 128));
  EXPECT_FALSE(token) << "no image requested";
  EXPECT_EQ(moved.point(1).y, moved.point(5).y);
  EXPECT_EQ(moved.point(1), wtimg::Point2DT<int>(89, 144));
}

}  // namespace
