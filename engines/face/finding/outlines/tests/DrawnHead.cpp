#include "DrawnHead.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "face/outlines/HoughInt.h"

namespace Calder {
namespace {

// Template 1 of the standard set, evaluated densely as the template builder
// does (Hermite basis with five-fold tangents, y flipped).
const SplineKnot kOutline1[5] = {{-71.312950f, -69.682678f, 34.396725f, 1.054603f},
                                 {-46.474152f, 13.286749f, -4.207753f, 10.384465f},
                                 {2.305726f, 71.496658f, 25.961868f, 0.306880f},
                                 {51.384571f, 14.065889f, -0.916861f, -8.434548f},
                                 {68.200577f, -67.436356f, 29.868961f, -3.799205f}};
constexpr double kNorm1 = 43, kRefY1 = -6.5;

struct Point {
  double x, y;
};

std::vector<Point> OutlinePoints() {
  std::vector<Point> out;
  for (int k = 1; k < 5; ++k)
    for (int i = 0; i < 400; ++i) {
      const double t = i / 400.0, t2 = t * t, t3 = t2 * t;
      const double h00 = 2 * t3 - 3 * t2 + 1, h01 = 3 * t2 - 2 * t3, h10 = 5 * (t3 - 2 * t2 + t), h11 = 5 * (t3 - t2);
      const SplineKnot &a = kOutline1[k - 1], &b = kOutline1[k];
      out.push_back({h00 * a.x + h01 * b.x + h10 * a.tx + h11 * b.tx,
                     -(h00 * a.y + h01 * b.y + h10 * a.ty + h11 * b.ty)});
    }
  return out;
}

std::vector<Point> Polygon(double cx, double cy, double pixelsPerNorm) {
  std::vector<Point> poly;
  for (const Point& p : OutlinePoints())
    poly.push_back({cx + p.x * pixelsPerNorm / kNorm1, cy + (p.y - kRefY1) * pixelsPerNorm / kNorm1});
  return poly;
}

// Even-odd rule over the polygon closed by a line between its ends.
bool Inside(const std::vector<Point>& poly, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > y) != (poly[j].y > y) &&
        x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      inside = !inside;
  return inside;
}

}  // namespace

void DrawHead(std::vector<uint8_t>& img, int32_t w, int32_t h, double cx, double cy, double pixelsPerNorm,
              uint32_t seed) {
  const std::vector<Point> poly = Polygon(cx, cy, pixelsPerNorm);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-20, 20);
  // Only pixels within the outline's bounding box can be inside; the noise
  // is drawn for inside pixels in row order, as over the whole image.
  double x0 = poly[0].x, x1 = poly[0].x, y0 = poly[0].y, y1 = poly[0].y;
  for (const Point& p : poly) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  const auto clampTo = [](double v, int32_t n) {
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(n)));
  };
  for (int32_t y = clampTo(std::floor(y0), h); y < clampTo(std::ceil(y1) + 1, h); ++y)
    for (int32_t x = clampTo(std::floor(x0), w); x < clampTo(std::ceil(x1) + 1, w); ++x)
      if (Inside(poly, x, y)) img[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(170 + noise(rng));
}

// The outline is closed by a straight line between its ends.
std::vector<uint8_t> HeadImage(int32_t w, int32_t h, double cx, double cy, double pixelsPerNorm, uint32_t seed) {
  const std::vector<Point> poly = Polygon(cx, cy, pixelsPerNorm);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-20, 20);
  std::vector<uint8_t> img(static_cast<size_t>(w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      img[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((Inside(poly, x, y) ? 170 : 80) + noise(rng));
  return img;
}

}  // namespace Calder
