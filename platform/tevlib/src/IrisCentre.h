// Centre of the iris near a first guess of an eye centre: the circle whose
// rim, on its left and on its right, is darker inside than outside. Only the
// side arcs count, as the lids hide the top and bottom of the iris; the
// contrasts of the two sides are combined by their geometric mean, so an eye
// corner with bright sclera on one side only does not win. Untrained: the
// iris radius is sought between 6 % and 13 % of the eye distance, the centre
// within 15 % of it around the guess.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace tevlib {

struct Iris {
  cv::Point2f centre;  // image pixels
  float contrast;      // grey levels the rim steps up by (geometric mean of both sides)
  float depth = 0;     // grey levels its dark centre lies below the bright part around it
  float bright = 0;    // that bright part's grey
  // Rim contrast and depth (squared) together: a lid or a bag beside the eye
  // may step up as much as the iris but is not as dark.
  float strength() const { return contrast * (depth / 255.0f) * (depth / 255.0f); }
};

// greyA: 8-bit grey image; startA: the guess in its pixels; eyeDistanceA:
// the distance between the two eyes in pixels. Returns the centre and its
// rim contrast, or nothing when the eyes are too small to refine (eye distance
// below 30 pixels; eyes closer than 80 pixels are searched enlarged to that), when no disc around the guess is clearly darker than its
// sides, or when the best centre lies on the edge of the search window. Of
// centres that score about as well as the best, the one nearest the guess
// is taken.
std::optional<Iris> irisCentre(const cv::Mat& greyA, cv::Point2f startA, float eyeDistanceA);

// The strongest local peaks of the same rim score within reachA across and
// verticalReachA (fractions of the eye distance, verticalReachA at most
// reachA) up or down of the guess, with their depth: at most mostA, strongest
// first (Iris::strength), none nearer each other than 3 % of the eye
// distance; empty where irisCentre fails for eyes too close or a search
// outside the image.
std::vector<Iris> irisCandidates(const cv::Mat& greyA, cv::Point2f startA, float eyeDistanceA, float reachA,
                                 float verticalReachA, std::size_t mostA);

}  // namespace tevlib
