#include "PupilCentre.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace tevlib {

namespace {

// Boxes are scaled to this width before voting: the vote costs the square of
// the pixel count.
constexpr int voteWidthC = 40;

struct Edge {
  float x, y, gx, gy;
};

}  // namespace

std::optional<cv::Point2f> pupilCentre(const cv::Mat& eyeA) {
  if (eyeA.cols < 8 || eyeA.rows < 8) return std::nullopt;
  const double scale = double(voteWidthC) / eyeA.cols;
  cv::Mat eye;
  cv::resize(eyeA, eye, cv::Size(voteWidthC, std::max(8, int(std::lround(eyeA.rows * scale)))), 0, 0, cv::INTER_AREA);
  cv::Mat smooth;
  cv::GaussianBlur(eye, smooth, cv::Size(5, 5), 0);
  cv::Mat gx, gy;
  cv::Sobel(smooth, gx, CV_32F, 1, 0, 3);
  cv::Sobel(smooth, gy, CV_32F, 0, 1, 3);
  cv::Mat magnitude;
  cv::magnitude(gx, gy, magnitude);
  cv::Scalar mean, deviation;
  cv::meanStdDev(magnitude, mean, deviation);
  // Only clear edges vote: flat skin and noise would pull to the box centre.
  const float threshold = float(mean[0] + 0.3 * deviation[0]);
  std::vector<Edge> edges;
  for (int y = 0; y < eye.rows; ++y)
    for (int x = 0; x < eye.cols; ++x) {
      const float m = magnitude.at<float>(y, x);
      if (m > threshold && m > 0.0f) edges.push_back({float(x), float(y), gx.at<float>(y, x) / m, gy.at<float>(y, x) / m});
    }
  if (edges.empty()) return std::nullopt;

  // A dark centre with gradients pointing outwards on its rim scores highest.
  cv::Mat darkness;
  cv::GaussianBlur(eye, darkness, cv::Size(0, 0), 1.5);
  float best = -1.0f;
  cv::Point bestAt;
  // The cascade's box is centred on the eye: centres are sought in its
  // middle half only, where brows and frames at the box edges cannot win.
  const cv::Rect middle(eye.cols / 4, eye.rows / 4, eye.cols - 2 * (eye.cols / 4), eye.rows - 2 * (eye.rows / 4));
  for (int cy = middle.y; cy < middle.y + middle.height; ++cy)
    for (int cx = middle.x; cx < middle.x + middle.width; ++cx) {
      float sum = 0.0f;
      for (const Edge& e : edges) {
        const float dx = e.x - float(cx), dy = e.y - float(cy);
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length == 0.0f) continue;
        const float dot = (dx * e.gx + dy * e.gy) / length;
        if (dot > 0.0f) sum += dot * dot;
      }
      const float score = sum * float(255 - darkness.at<unsigned char>(cy, cx));
      if (score > best) best = score, bestAt = {cx, cy};
    }
  if (bestAt.x == middle.x || bestAt.y == middle.y || bestAt.x == middle.x + middle.width - 1 ||
      bestAt.y == middle.y + middle.height - 1)
    return std::nullopt;
  return cv::Point2f(float((bestAt.x + 0.5) / scale), float((bestAt.y + 0.5) * eyeA.rows / double(eye.rows)));
}

}  // namespace tevlib
