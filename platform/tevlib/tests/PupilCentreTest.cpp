#include "PupilCentre.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace {

// Skin with a dark iris and darker pupil, optionally a brow bar along the top
// edge, and a little seeded noise.
cv::Mat eyeBox(cv::Size sizeA, cv::Point2f irisA, float radiusA, bool browA) {
  cv::Mat box(sizeA, CV_8UC1, cv::Scalar(190));
  if (radiusA > 0) {
    cv::circle(box, cv::Point(irisA * 16.0f), int(radiusA * 16), cv::Scalar(95), cv::FILLED, cv::LINE_AA, 4);
    cv::circle(box, cv::Point(irisA * 16.0f), int(radiusA * 8), cv::Scalar(35), cv::FILLED, cv::LINE_AA, 4);
  }
  if (browA) cv::rectangle(box, cv::Rect(0, 0, sizeA.width, sizeA.height / 8), cv::Scalar(30), cv::FILLED);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < box.rows; ++y)
    for (int x = 0; x < box.cols; ++x) box.at<unsigned char>(y, x) = cv::saturate_cast<unsigned char>(box.at<unsigned char>(y, x) + noise(random));
  return box;
}

}  // namespace

TEST(PupilCentreTest, FindsTheIrisCentreOrNothing) {
  struct Case {
    const char* name;
    cv::Size size;
    cv::Point2f iris;
    float radius;
    bool brow;
    std::optional<cv::Point2f> expected;
    float tolerance;
  };
  const Case cases[] = {
      {"centred", {40, 40}, {20, 20}, 7, false, cv::Point2f(20, 20), 1.0f},
      {"off centre under a brow", {40, 40}, {16.5f, 23}, 7, true, cv::Point2f(16.5f, 23), 1.0f},
      {"wide box", {48, 36}, {27, 17}, 6, true, cv::Point2f(27, 17), 1.5f},
      {"large box scaled for voting", {150, 150}, {66, 82}, 24, true, cv::Point2f(66, 82), 4.0f},
      {"flat box", {40, 40}, {20, 20}, 0, false, std::nullopt, 0},
      {"iris at the box edge", {40, 40}, {4, 20}, 6, false, std::nullopt, 0},
      {"too small", {7, 7}, {3.5f, 3.5f}, 2, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<cv::Point2f> found = tevlib::pupilCentre(eyeBox(c.size, c.iris, c.radius, c.brow));
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    if (found) {
      EXPECT_NEAR(found->x, c.expected->x, c.tolerance) << c.name;
      EXPECT_NEAR(found->y, c.expected->y, c.tolerance) << c.name;
    }
  }
}
