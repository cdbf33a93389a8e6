#include "IrisCentre.h"
#include "tevlib/EyeCentring.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace {

// One eye on skin, drawn into sceneA: a white almond-shaped opening whose
// lids hide the top and bottom of an iris (radius 9 % of the eye distance,
// irisGreyA) with a darker pupil, and a dark brow above; closed, the brow only.
void drawEye(cv::Mat& sceneA, cv::Point2f irisA, float eyeDistanceA, bool openA, int irisGreyA = 90) {
  const float radius = 0.09f * eyeDistanceA;
  const cv::Point centre(irisA * 16.0f);
  const cv::Size opening(int(radius * 2.6f * 16), int(radius * 0.8f * 16));
  if (openA) {
    cv::Mat eye(sceneA.size(), CV_8UC1, cv::Scalar(0));
    cv::ellipse(eye, centre, opening, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA, 4);
    cv::Mat iris(sceneA.size(), CV_8UC1, cv::Scalar(225));
    cv::circle(iris, centre, int(radius * 16), cv::Scalar(irisGreyA), cv::FILLED, cv::LINE_AA, 4);
    cv::circle(iris, centre, int(radius * 8), cv::Scalar(std::max(0, irisGreyA - (225 - irisGreyA) / 2)), cv::FILLED, cv::LINE_AA, 4);
    iris.copyTo(sceneA, eye > 128);
  }
  const int browTop = int(irisA.y - 0.35f * eyeDistanceA);
  cv::rectangle(sceneA, cv::Rect(int(irisA.x - 0.25f * eyeDistanceA), browTop, int(0.5f * eyeDistanceA),
                                 std::max(2, int(0.06f * eyeDistanceA))),
                cv::Scalar(60), cv::FILLED);
}

// A little seeded noise over the whole scene.
void addNoise(cv::Mat& sceneA) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < sceneA.rows; ++y)
    for (int x = 0; x < sceneA.cols; ++x)
      sceneA.at<unsigned char>(y, x) = cv::saturate_cast<unsigned char>(sceneA.at<unsigned char>(y, x) + noise(random));
}

cv::Mat eyeScene(cv::Size sizeA, cv::Point2f irisA, float eyeDistanceA, bool openA) {
  cv::Mat scene(sizeA, CV_8UC1, cv::Scalar(165));
  drawEye(scene, irisA, eyeDistanceA, openA);
  addNoise(scene);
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
      {"eyes 40 pixels apart, searched enlarged", {120, 100}, {60.4f, 50.3f}, 40, true, {59, 51}, true, 0.6f},
      {"closed eye", {200, 160}, {100, 80}, 100, false, {100, 80}, false, 0},
      {"eyes too close to refine", {120, 100}, {60, 50}, 28, true, {60, 50}, false, 0},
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

// A face's two eyes 100 pixels apart with their irises at (100, 100) and
// (200, 100), centred from guesses that sit outward and above of them as the
// detector's do. Both move or neither does.
TEST(EyeCentringTest, BothEyesMoveOntoTheirIrisesOrNeither) {
  constexpr tevlib::Centring none = tevlib::Centring::none, clear = tevlib::Centring::clear;
  struct Case {
    const char* name;
    bool leftOpen, rightOpen;
    int irisGrey;  // the white of the eye is 225
    tevlib::EyePair guess;
    tevlib::Centring centring;
  };
  const Case cases[] = {
      {"guesses outward and above", true, true, 90, {93, 96, 208, 97}, clear},
      {"guesses on the irises", true, true, 90, {100, 100, 200, 100}, clear},
      {"guesses a fifth of the eye distance off, below", true, true, 90, {88, 112, 212, 110}, clear},
      {"dark irises on dark skin still step up", true, true, 160, {95, 98, 205, 98}, clear},
      {"one eye closed", true, false, 90, {93, 96, 208, 97}, none},
      {"rims too faint to tell from lids", true, true, 218, {93, 96, 208, 97}, none},
      {"guesses a fifth too close, the right one on the inner corner", true, true, 90, {97, 98, 181, 98}, clear},
      {"guesses a fifth too close, the left one on the inner corner", true, true, 90, {119, 98, 203, 98}, clear},
      {"guesses a third too far apart", true, true, 90, {85, 100, 215, 100}, none},
      {"guessed eye line turned by 12 degrees", true, true, 90, {100, 90, 198, 111}, none},
      {"eyes too close to centre", true, true, 90, {135, 100, 162, 100}, none},
  };
  for (const Case& c : cases) {
    cv::Mat scene(cv::Size(300, 200), CV_8UC1, cv::Scalar(165));
    drawEye(scene, {100, 100}, 100, c.leftOpen, c.irisGrey);
    drawEye(scene, {200, 100}, 100, c.rightOpen, c.irisGrey);
    addNoise(scene);
    tevlib::EyePair eyes = c.guess;
    ASSERT_EQ(tevlib::centreEyesOnIrises(scene.data, scene.cols, scene.rows, scene.step, eyes), c.centring) << c.name;
    if (c.centring != none) {
      EXPECT_NEAR(eyes.leftX, 100, 1.0f) << c.name;
      EXPECT_NEAR(eyes.leftY, 100, 1.0f) << c.name;
      EXPECT_NEAR(eyes.rightX, 200, 1.0f) << c.name;
      EXPECT_NEAR(eyes.rightY, 100, 1.0f) << c.name;
    } else {
      EXPECT_EQ(std::make_tuple(eyes.leftX, eyes.leftY, eyes.rightX, eyes.rightY),
                std::make_tuple(c.guess.leftX, c.guess.leftY, c.guess.rightX, c.guess.rightY))
          << c.name;
    }
  }
  tevlib::EyePair eyes{93, 96, 208, 97};
  EXPECT_EQ(tevlib::centreEyesOnIrises(nullptr, 300, 200, 300, eyes), none);
  const std::vector<unsigned char> pixels(300 * 200, 165);
  EXPECT_EQ(tevlib::centreEyesOnIrises(pixels.data(), 300, 200, 299, eyes), none) << "stride below the width";
  for (const tevlib::EyePair& odd : {tevlib::EyePair{-3.0e9f, 96, 208, 97}, tevlib::EyePair{93, 96, 1.0e30f, 97},
                                     tevlib::EyePair{std::nanf(""), 96, 208, 97}}) {
    eyes = odd;
    EXPECT_EQ(tevlib::centreEyesOnIrises(pixels.data(), 300, 200, 300, eyes), none) << "a guess outside the image";
  }
}
