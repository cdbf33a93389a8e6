/*
 * Turns and scales a grey image into a canvas just large enough for its turned corners. The target
 * size comes from mapping the corners forward, while the pixels come from stepping backwards
 * through the source, so no target pixel is left as a hole between samples. A request that changes
 * nothing bypasses the warp and is copied.
 */
#include "finger7/OrientedImage.h"

#include <algorithm>
#include <cmath>

namespace finger7 {
namespace {

// Bilinear warp of the turned and scaled image.
void RotateScaleWarp(const GreyImage& source, float angle, float scale, GreyImage& out) {
  const float r = angle / 180.0f * 3.1415925f;
  const float c = std::cos(r), n = std::sin(r);
  const float w1 = float(source.width - 1), h1 = float(source.height - 1);
  const float xs[4] = {0.0f, scale * w1 * c, -(scale * h1 * n), scale * w1 * c - scale * h1 * n};
  const float ys[4] = {0.0f, scale * w1 * n, scale * h1 * c, scale * w1 * n + scale * h1 * c};
  const float xmin = std::floor(*std::min_element(xs, xs + 4)), xmax = std::ceil(*std::max_element(xs, xs + 4));
  const float ymin = std::floor(*std::min_element(ys, ys + 4)), ymax = std::ceil(*std::max_element(ys, ys + 4));
  // The extent includes both end pixels: a width of 101 at scale 2 and angle 0 spans 0 to 200,
  // hence 201 columns.
  out.width = int(xmax - xmin) + 1;
  out.height = int(ymax - ymin) + 1;
  // Target pixels without a usable source position keep this 255. The buffer is replaced before
  // the source is read, so out must be a different object from source.
  out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
  const float cs = std::cos(-r) / scale, ns = std::sin(-r) / scale;
  const float u0 = (xmin * c + ymin * n) / scale, v0 = (ymin * c - xmin * n) / scale;
  const auto P = [&](int row, int column) { return float(source.pixels[std::size_t(row) * source.width + column]); };
  for (int i = 0; i < out.height; ++i) {
    for (int j = 0; j < out.width; ++j) {
      const float u = u0 + float(j) * cs - float(i) * ns;
      const float v = v0 + float(i) * cs + float(j) * ns;
      // Written as a negated test so that a NaN coordinate is skipped too.
      if (!(u >= 2.0f && v >= 2.0f && u < float(source.width) && v < float(source.height))) continue;
      const int U = int(u), V = int(v);
      if (U + 3 >= source.width || V + 3 >= source.height) continue;
      const float fu = u - float(U), fv = v - float(V);
      const float value = (P(V + 1, U) * (1.0f - fu) + P(V + 1, U + 1) * fu) * fv +
                          (P(V, U) * (1.0f - fu) + P(V, U + 1) * fu) * (1.0f - fv);
      out.pixels[std::size_t(i) * out.width + j] = std::uint8_t(value);
    }
  }
}

}  // namespace

void RotateScaleByteImage(const GreyImage& source, float angle, float scale, GreyImage& out) {
  if (std::fabs(double(angle)) > 0.0001 || scale != 1.0f) {
    RotateScaleWarp(source, std::fabs(double(angle)) > 0.0001 ? angle : 0.0f, scale, out);
    return;
  }
  out = source;
}

}  // namespace finger7
