#include "IrisCentre.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace {

// One open eye on skin: a white almond-shaped opening whose lids hide the
// top and bottom of a dark iris (radius 9 % of the eye distance) with a
// darker pupil, a dark brow above, and a little seeded noise.
cv::Mat eyeScene(cv::Size sizeA, cv::Point2f irisA, float eyeDistanceA, bool openA) {
  cv::Mat scene(sizeA, CV_8UC1, cv::Scalar(165));
  const float radius = 0.09f * eyeDistanceA;
  const cv::Point centre(irisA * 16.0f);
  const cv::Size opening(int(radius * 2.6f * 16), int(radius * 0.8f * 16));
  if (openA) {
    cv::Mat eye(sizeA, CV_8UC1, cv::Scalar(0));
    cv::ellipse(eye, centre, opening, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA, 4);
    cv::Mat iris(sizeA, CV_8UC1, cv::Scalar(225));
    cv::circle(iris, centre, int(radius * 16), cv::Scalar(90), cv::FILLED, cv::LINE_AA, 4);
    cv::circle(iris, centre, int(radius * 8), cv::Scalar(30), cv::FILLED, cv::LINE_AA, 4);
    iris.copyTo(scene, eye > 128);
  }
  const int browTop = int(irisA.y - 0.35f * eyeDistanceA);
  cv::rectangle(scene, cv::Rect(int(irisA.x - 0.25f * eyeDistanceA), browTop, int(0.5f * eyeDistanceA),
                                std::max(2, int(0.06f * eyeDistanceA))),
                cv::Scalar(60), cv::FILLED);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < scene.rows; ++y)
    for (int x = 0; x < scene.cols; ++x)
      scene.at<unsigned char>(y, x) = cv::saturate_cast<unsigned char>(scene.at<unsigned char>(y, x) + noise(random));
  return scene;
}

}  // namespace

TEST(IrisCentreTest, CentresOnTheIrisFromAGuessNearItOrGivesNothing) {
  struct Case {
    const char* name;
    cv::Size size;
    cv::Point2f iris;
    float eyeDistance;
    bool open;
    cv::Point2f guess;
    bool found;
    float tolerance;
  };
  const Case cases[] = {
      {"guess on the iris", {200, 160}, {100.3f, 80.6f}, 100, true, {100, 81}, true, 0.8f},
      {"guess 12 % of the eye distance off", {200, 160}, {96.5f, 78}, 100, true, {108, 73}, true, 0.8f},
      {"eyes far apart, searched scaled down", {600, 480}, {310, 250}, 300, true, {290, 262}, true, 2.5f},
      {"small eyes", {160, 120}, {80, 60}, 52, true, {78, 61}, true, 0.8f},
      {"closed eye", {200, 160}, {100, 80}, 100, false, {100, 80}, false, 0},
      {"eyes too close to refine", {120, 100}, {60, 50}, 45, true, {60, 50}, false, 0},
      {"search window outside the image", {200, 160}, {20, 80}, 100, true, {20, 80}, false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<tevlib::Iris> iris =
        tevlib::irisCentre(eyeScene(c.size, c.iris, c.eyeDistance, c.open), c.guess, c.eyeDistance);
    ASSERT_EQ(iris.has_value(), c.found) << c.name;
    if (iris) {
      const cv::Point2f* centre = &iris->centre;
      // The scene's iris is 135 grey levels below the white of the eye.
      EXPECT_GT(iris->contrast, 40.0f) << c.name;
      EXPECT_NEAR(centre->x, c.iris.x, c.tolerance) << c.name;
      EXPECT_NEAR(centre->y, c.iris.y, c.tolerance) << c.name;
    }
  }
}
