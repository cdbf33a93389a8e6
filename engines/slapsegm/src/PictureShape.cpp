#include "slapsegm/PictureShape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace Nuvx::Slap {

namespace {

constexpr int kBlock = 8, kWindow = 4, kWindowStep = 2, kFillSpread = 24;

// The mean of the kWindow x kWindow window whose top-left pixel is (xA, yA),
// clipped to the image.
double windowMean(const std::uint8_t* pixelsA, int widthA, int heightA, int xA, int yA) {
  const int x1 = std::min(xA + kWindow, widthA), y1 = std::min(yA + kWindow, heightA);
  unsigned sum = 0;
  for (int y = yA; y < y1; ++y)
    for (int x = xA; x < x1; ++x) sum += pixelsA[std::size_t(y) * std::size_t(widthA) + std::size_t(x)];
  return double(sum) / double((x1 - xA) * (y1 - yA));
}

// The picture blocks of the image, one flag per block, rows top down.
struct BlockGrid {
  int width = 0, height = 0;
  std::vector<std::uint8_t> picture;
};

BlockGrid pictureBlocks(const std::uint8_t* pixelsA, int widthA, int heightA) {
  BlockGrid grid;
  grid.width = (widthA + kBlock - 1) / kBlock;
  grid.height = (heightA + kBlock - 1) / kBlock;
  grid.picture.assign(std::size_t(grid.width) * std::size_t(grid.height), 0);
  for (int gy = 0; gy < grid.height; ++gy)
    for (int gx = 0; gx < grid.width; ++gx) {
      const int bx = gx * kBlock, by = gy * kBlock;
      const int lastY = std::max(by, std::min(by + kBlock, heightA) - kWindow);
      const int lastX = std::max(bx, std::min(bx + kBlock, widthA) - kWindow);
      double low = 255.0, high = 0.0;
      for (int y = by; y <= lastY; y += kWindowStep)
        for (int x = bx; x <= lastX; x += kWindowStep) {
          const double m = windowMean(pixelsA, widthA, heightA, x, y);
          low = std::min(low, m), high = std::max(high, m);
        }
      grid.picture[std::size_t(gy) * std::size_t(grid.width) + std::size_t(gx)] = high - low > kFillSpread;
    }
  return grid;
}

int narrowestWidth(const BlockGrid& gridA, int maxTurnA) {
  std::vector<std::pair<double, double>> centres;
  for (int gy = 0; gy < gridA.height; ++gy)
    for (int gx = 0; gx < gridA.width; ++gx)
      if (gridA.picture[std::size_t(gy) * std::size_t(gridA.width) + std::size_t(gx)] != 0)
        centres.emplace_back(gx * kBlock + kBlock / 2.0, gy * kBlock + kBlock / 2.0);
  if (centres.empty()) return -1;
  double narrowest = DBL_MAX;
  for (int degrees = -maxTurnA; degrees <= maxTurnA; ++degrees) {
    const double r = degrees * 3.14159265358979323846 / 180.0, c = std::cos(r), s = std::sin(r);
    double low = DBL_MAX, high = -DBL_MAX;
    for (const auto& [x, y] : centres) {
      const double across = c * x - s * y;
      low = std::min(low, across), high = std::max(high, across);
    }
    narrowest = std::min(narrowest, high - low + kBlock);
  }
  return int(std::ceil(narrowest));
}

// A part of the picture: its size in blocks, its centre and its spread.
struct Part {
  int size = 0;
  double x = 0.0, y = 0.0;     // centre
  double xx = 0.0, yy = 0.0, xy = 0.0;  // second moments about the centre
  // The direction of the part's long axis, as a unit vector.
  std::pair<double, double> axis() const {
    const double angle = 0.5 * std::atan2(2.0 * xy, xx - yy);
    return {std::cos(angle), std::sin(angle)};
  }
};

// The picture's parts; blocks that share a side belong to one part.
std::vector<Part> partsOf(const BlockGrid& gridA) {
  std::vector<std::uint8_t> seen(gridA.picture.size(), 0);
  std::vector<Part> parts;
  std::vector<int> stack;
  for (int start = 0; start < int(gridA.picture.size()); ++start) {
    if (gridA.picture[std::size_t(start)] == 0 || seen[std::size_t(start)] != 0) continue;
    Part part;
    seen[std::size_t(start)] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % gridA.width, y = at / gridA.width;
      ++part.size, part.x += x, part.y += y;
      part.xx += double(x) * x, part.yy += double(y) * y, part.xy += double(x) * y;
      const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& [nx, ny] : around) {
        if (nx < 0 || ny < 0 || nx >= gridA.width || ny >= gridA.height) continue;
        const int next = ny * gridA.width + nx;
        if (gridA.picture[std::size_t(next)] == 0 || seen[std::size_t(next)] != 0) continue;
        seen[std::size_t(next)] = 1;
        stack.push_back(next);
      }
    }
    part.x /= part.size, part.y /= part.size;
    part.xx = part.xx / part.size - part.x * part.x;
    part.yy = part.yy / part.size - part.y * part.y;
    part.xy = part.xy / part.size - part.x * part.y;
    parts.push_back(part);
  }
  return parts;
}

// Whether two of the parts of at least minSizeA blocks lie side by side:
// their centres further apart across the image than along it, and across
// the larger one's long axis than along it. A crease parts a print's lower
// joint from its tip one above the other, a faint print falls apart into
// pieces smaller than a fingertip.
bool partsSideBySide(const std::vector<Part>& partsA, double minSizeA) {
  std::vector<const Part*> large;
  for (const Part& p : partsA)
    if (p.size >= minSizeA) large.push_back(&p);
  for (std::size_t i = 0; i < large.size(); ++i)
    for (std::size_t j = i + 1; j < large.size(); ++j) {
      const Part& a = *large[i];
      const Part& b = *large[j];
      const auto [ax, ay] = (a.size >= b.size ? a : b).axis();
      const double dx = b.x - a.x, dy = b.y - a.y;
      if (std::abs(dx) > std::abs(dy) && std::abs(dx * ay - dy * ax) > std::abs(dx * ax + dy * ay)) return true;
    }
  return false;
}

}  // namespace

double fingertipArea(int ppiA) { return 0.2 * double(ppiA) * double(ppiA); }

bool PictureShape::isOnePrint(int slapWidthA, int ppiA) const {
  return narrowestWidth >= 0 && narrowestWidth < slapWidthA && !sideBySide && double(area) >= fingertipArea(ppiA);
}

PictureShape pictureShapeOf(const std::uint8_t* pixelsA, int widthA, int heightA, int ppiA, int maxTurnA) {
  PictureShape shape;
  if (pixelsA == nullptr || widthA <= 0 || heightA <= 0) return shape;
  const BlockGrid grid = pictureBlocks(pixelsA, widthA, heightA);
  shape.narrowestWidth = narrowestWidth(grid, maxTurnA);
  shape.area = std::count(grid.picture.begin(), grid.picture.end(), 1) * (kBlock * kBlock);
  shape.sideBySide = partsSideBySide(partsOf(grid), fingertipArea(ppiA) / (kBlock * kBlock));
  return shape;
}

}  // namespace Nuvx::Slap
