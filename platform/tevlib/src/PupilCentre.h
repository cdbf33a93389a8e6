// Centre of the pupil inside an eye box, by gradient voting: the point that
// most image gradients of the smoothed box point away from, weighted by how
// dark the point is. Untrained; works on any box of at least 8 x 8 pixels.
#pragma once

#include <opencv2/core.hpp>

#include <optional>

namespace tevlib {

// eyeA: 8-bit grey pixels of one eye box. Returns the centre in box
// coordinates, or nothing when the box is too small or flat, or the best
// centre lies on the box border (no closed dark disc inside the box).
std::optional<cv::Point2f> pupilCentre(const cv::Mat& eyeA);

}  // namespace tevlib
