/*
 * Changes the resolution of a ridge skeleton while trying to keep its lines one pixel wide and
 * connected. Ridge pixels are first placed one by one on a blank scaled image. Enlarging then
 * fills the gaps along links traced in the source and repairs junctions, while shrinking thins the
 * crowded pixels and tidies line ends. The source stays unmodified as the reference for both
 * repairs.
 */
#include "finger7/SkeletonRescale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace finger7 {
namespace {

constexpr std::uint8_t kRidge = 0;
constexpr std::uint8_t kBackground = 255;
// Together with kDy this runs clockwise from the pixel above, with y growing downwards.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Positions outside the image count as background, so neighbour loops may step over the border
// without their own tests.
bool IsRidge(const GreyImage& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height &&
         image.pixels[std::size_t(y) * image.width + x] == kRidge;
}

void Set(GreyImage& image, int x, int y, std::uint8_t value) {
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.pixels[std::size_t(y) * image.width + x] = value;
}

struct Link {
  int parentX, parentY, childX, childY;
};

// Depth-first walks over 8-connected ridge pixels, column order of starts.
std::vector<Link> TraceSkeleton(const GreyImage& image) {
  std::vector<Link> links;
  std::vector<bool> visited(image.pixels.size(), false);
  struct Frame {
    int x, y, next;
  };
  std::vector<Frame> stack;
  for (int x = 0; x < image.width; ++x) {
    for (int y = 0; y < image.height; ++y) {
      if (!IsRidge(image, x, y) || visited[std::size_t(y) * image.width + x]) continue;
      visited[std::size_t(y) * image.width + x] = true;
      stack.push_back({x, y, 0});
      while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == 8) {
          stack.pop_back();
          continue;
        }
        const int nx = top.x + kDx[top.next], ny = top.y + kDy[top.next];
        // Advance before the push below: push_back may move the frames and leave top dangling, and
        // the walk has to resume at the next direction.
        ++top.next;
        if (!IsRidge(image, nx, ny) || visited[std::size_t(ny) * image.width + nx]) continue;
        visited[std::size_t(ny) * image.width + nx] = true;
        links.push_back({top.x, top.y, nx, ny});
        stack.push_back({nx, ny, 0});
      }
    }
  }
  return links;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// True when some ridge neighbour of (x, y) is also a neighbour of (ox, oy).
bool IsLinkedViaNeighbour(const GreyImage& image, int x, int y, int ox, int oy) {
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kDx[k], ny = y + kDy[k];
    if (IsRidge(image, nx, ny) && std::abs(nx - ox) <= 1 && std::abs(ny - oy) <= 1) return true;
  }
  return false;
}

// Counts separate ridge runs around the pixel; more than one means its removal could split a line.
// Left and right neighbours alone give 2, so the pixel stays. Neighbours above and to the right
// touch each other and give 1, so such a corner can go.
bool IsRidgeJunction(const GreyImage& image, int x, int y) {
  auto r = [&](int dx, int dy) { return IsRidge(image, x + dx, y + dy); };
  int ends = 0;
  ends += r(-1, -1) && !r(0, -1);
  ends += r(0, -1) && !r(1, -1) && !r(1, 0);
  ends += r(1, -1) && !r(1, 0);
  ends += r(1, 0) && !r(1, 1) && !r(0, 1);
  ends += r(1, 1) && !r(0, 1);
  ends += r(0, 1) && !r(-1, 1) && !r(-1, 0);
  ends += r(-1, 1) && !r(-1, 0);
  ends += r(-1, 0) && !r(-1, -1) && !r(0, -1);
  return ends > 1;
}

}  // namespace

int CountRidgeNeighbours(const GreyImage& image, int x, int y) {
  int count = 0;
  for (int k = 0; k < 8; ++k) count += IsRidge(image, x + kDx[k], y + kDy[k]);
  return count;
}

// Works in place, so every removal is seen by the tests that follow it; collecting removals first
// could delete both pixels of a double line. Pixels with fewer than two neighbours stay, which
// preserves line ends, and the outermost rows and columns are not thinned.
void ThinSkeleton(GreyImage& image) {
  for (int y = 1; y < image.height - 1; ++y) {
    for (int x = 1; x < image.width - 1; ++x) {
      if (!IsRidge(image, x, y)) continue;
      const bool edgeOpen =
          !IsRidge(image, x, y - 1) || !IsRidge(image, x + 1, y) || !IsRidge(image, x, y + 1) || !IsRidge(image, x - 1, y);
      if (edgeOpen && CountRidgeNeighbours(image, x, y) > 1 && !IsRidgeJunction(image, x, y)) Set(image, x, y, kBackground);
    }
  }
}

namespace {

// Source positions on the scaled image; a source edge pixel can round onto
// the scaled size when shrinking.
struct Scaling {
  float f;
  int width, height;
  // At f = 0.5 a width of 10 becomes 5, but x = 9 gives 4.5 and rounds to 5, so it is held at 4.
  int X(int x) const { return std::min(int(std::lround(float(x) * f)), width - 1); }
  int Y(int y) const { return std::min(int(std::lround(float(y) * f)), height - 1); }
};

inline bool Interior(const GreyImage& image, int x, int y) {
  return x >= 2 && y >= 2 && x < image.width - 2 && y < image.height - 2;
}

// Every source ridge pixel onto the scaled image; false when there is none.
bool PlaceRidges(const GreyImage& source, const Scaling& s, GreyImage& scaled) {
  bool anyRidge = false;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      if (IsRidge(source, x, y)) anyRidge = true, Set(scaled, s.X(x), s.Y(y), kRidge);
  return anyRidge;
}

// Enlarging: joins the placed pixels along the source's links and restores
// the branches of three-way junctions.
void JoinEnlarged(const GreyImage& source, const Scaling& s, GreyImage& scaled) {
  for (const Link& link : TraceSkeleton(source)) {
    const int px = s.X(link.parentX), py = s.Y(link.parentY);
    const int cx = s.X(link.childX), cy = s.Y(link.childY);
    // Step from the parent towards the child until the two touch; above a
    // factor of 2 one step would leave a gap.
    for (int x = px, y = py; std::abs(cx - x) > 1 || std::abs(cy - y) > 1;) {
      x += Sign(cx - x), y += Sign(cy - y);
      Set(scaled, x, y, kRidge);
    }
  }
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      if (!Interior(source, x, y) || !IsRidge(source, x, y) || CountRidgeNeighbours(source, x, y) != 3) continue;
      const int sx = s.X(x), sy = s.Y(y);
      if (CountRidgeNeighbours(scaled, sx, sy) == 3) continue;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          // Only the outer ring of the 5 by 5 square is examined, as the inner pixels already
          // touch the centre.
          if (std::abs(dx) < 2 && std::abs(dy) < 2) continue;
          if (!IsRidge(scaled, sx + dx, sy + dy) || IsLinkedViaNeighbour(scaled, sx, sy, sx + dx, sy + dy)) continue;
          // Fills the pixel between centre and ring: an offset of (2, 1) sets (1, 1), which
          // touches both. Later ring pixels see it and need no second bridge.
          Set(scaled, sx + Sign(dx), sy + Sign(dy), kRidge);
        }
      }
    }
  }
  if (s.f != 2.0f) ThinSkeleton(scaled);
}

// Shrinking: thins, then clears scaled ends that are no longer ends.
void ThinReduced(const GreyImage& source, const Scaling& s, GreyImage& scaled) {
  ThinSkeleton(scaled);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      if (!Interior(source, x, y) || !IsRidge(source, x, y) || CountRidgeNeighbours(source, x, y) != 1) continue;
      const int sx = s.X(x), sy = s.Y(y);
      // Runs after thinning, so that the neighbour count is final for the lines around it. A count
      // of 0 is cleared too: a short line that shrank to a single pixel disappears.
      if (CountRidgeNeighbours(scaled, sx, sy) != 1) Set(scaled, sx, sy, kBackground);
    }
  }
}

}  // namespace

int RescaleSkeleton(const GreyImage& source, int sourceResolution, int targetResolution, GreyImage& out) {
  // A target of 0 means the source resolution is kept, which leads to the plain copy below.
  if (targetResolution == 0) targetResolution = sourceResolution;
  // Differences up to 10 are not worth a rescale: a source at 500 is copied for targets from 490
  // to 510.
  if (std::abs(targetResolution - sourceResolution) <= 10) {
    out = source;
    return 0;
  }
  const float f = float(targetResolution) / float(sourceResolution);
  const long width = std::lround(float(source.width) * f), height = std::lround(float(source.height) * f);
  // Tested before the allocation; on -2 out keeps its former content.
  if (width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) > kMaxSkeletonBytes) return -2;

  GreyImage scaled{int(width), int(height), std::vector<std::uint8_t>(std::size_t(width) * height, kBackground)};
  const Scaling s{f, scaled.width, scaled.height};
  // An image without ridge pixels skips both repairs and comes out as plain background in the new
  // size.
  if (PlaceRidges(source, s, scaled)) {
    if (f > 1.0f) JoinEnlarged(source, s, scaled);
    else ThinReduced(source, s, scaled);
  }
  // out is written only after the last read of source, so both may be the same object.
  out = std::move(scaled);
  return 0;
}

}  // namespace finger7
