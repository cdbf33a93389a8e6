// Slaps turned about their centre and placed in a larger white frame, with
// the fingertips marked by eye carried through the same turn and shift.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CardFingertips.h"

namespace slap_testing {

struct TurnedSlap {
  std::string tag;  // image, angle and placement, for traces
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<TipOutline> tips;  // the image's marked tips in frame pixels
};

// Where the marked tips' bounding box goes in the frame, per axis: against
// the near edge (0), centred (1) or against the far edge (2), kept the
// margin away from the edge.
struct Placement {
  int column, row;
};

// The slap turned by degrees (clockwise on screen, y downwards) about its
// centre and scaled by scale, bilinearly sampled, and shifted so that its
// marked tips lie at the placement in a white frame of frameWidth x
// frameHeight, margin pixels from the edge (a negative margin puts the tips
// past the edge: the frame cuts them).
inline TurnedSlap turnSlap(const std::string& imageA, const std::vector<std::uint8_t>& pixelsA, int widthA,
                           int heightA, double degreesA, int frameWidthA, int frameHeightA, Placement placeA,
                           int marginA = 12, double scaleA = 1.0) {
  const double r = degreesA * 3.14159265358979323846 / 180.0;
  const double c = std::cos(r) * scaleA, s = std::sin(r) * scaleA;
  const double cx = (widthA - 1) / 2.0, cy = (heightA - 1) / 2.0;
  TurnedSlap out;
  out.tag = imageA + " turned " + std::to_string(int(degreesA)) + " placed " + std::to_string(placeA.column) + "," +
            std::to_string(placeA.row);
  double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
  for (TipOutline t : tipOutlines()) {
    if (t.image != imageA) continue;
    for (int k = 0; k < 4; ++k) {
      const double x = c * (t.x[k] - cx) - s * (t.y[k] - cy), y = s * (t.x[k] - cx) + c * (t.y[k] - cy);
      t.x[k] = x;
      t.y[k] = y;
      lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
      lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
    }
    out.tips.push_back(t);
  }
  // Frame position of the turned slap's centre.
  auto place = [&](int whereA, int axisA, int frameA) {
    if (whereA == 0) return marginA - lo[axisA];
    if (whereA == 2) return frameA - 1 - marginA - hi[axisA];
    return (frameA - 1) / 2.0 - (lo[axisA] + hi[axisA]) / 2.0;
  };
  const double fx = std::round(place(placeA.column, 0, frameWidthA)), fy = std::round(place(placeA.row, 1, frameHeightA));
  for (TipOutline& t : out.tips)
    for (int k = 0; k < 4; ++k) t.x[k] += fx, t.y[k] += fy;
  out.width = frameWidthA;
  out.height = frameHeightA;
  out.pixels.assign(std::size_t(frameWidthA) * std::size_t(frameHeightA), 255);
  auto at = [&](int xA, int yA) -> double {
    if (xA < 0 || yA < 0 || xA >= widthA || yA >= heightA) return 255.0;
    return pixelsA[std::size_t(yA) * std::size_t(widthA) + std::size_t(xA)];
  };
  for (int y = 0; y < frameHeightA; ++y)
    for (int x = 0; x < frameWidthA; ++x) {
      // Back into the slap: the inverse turn about its centre.
      const double dx = x - fx, dy = y - fy;
      const double q = scaleA * scaleA;
      const double sx = (c * dx + s * dy) / q + cx, sy = (-s * dx + c * dy) / q + cy;
      if (sx <= -1.0 || sy <= -1.0 || sx >= widthA || sy >= heightA) continue;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double ax = sx - x0, ay = sy - y0;
      const double v = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                       ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
      out.pixels[std::size_t(y) * std::size_t(frameWidthA) + std::size_t(x)] = std::uint8_t(std::lround(v));
    }
  return out;
}

}  // namespace slap_testing
