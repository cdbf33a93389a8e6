// NBIS's nfseg program as the NFSEG path's segmenter, and the growth of its
// boxes into the gaps between a hand's fingers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/nbis/Nfseg.h"
#include "slapsegm/SlapSegmentation.h"

namespace Nuvx::Slap {

InkedRegion inkedRegion(const std::uint8_t* pixelsA, int widthA, int heightA) {
  constexpr int block = 16, margin = 32, smallest = 256;
  int x0 = widthA, y0 = heightA, x1 = -1, y1 = -1;
  for (int by = 0; by < heightA; by += block)
    for (int bx = 0; bx < widthA; bx += block) {
      const int ex = std::min(bx + block, widthA), ey = std::min(by + block, heightA);
      int dark = 0;
      for (int y = by; y < ey; ++y) {
        const std::uint8_t* row = pixelsA + std::size_t(y) * std::size_t(widthA);
        dark += int(std::count_if(row + bx, row + ex, [](std::uint8_t vA) { return vA < 200; }));
      }
      if (4 * dark < (ex - bx) * (ey - by)) continue;
      x0 = std::min(x0, bx), y0 = std::min(y0, by), x1 = std::max(x1, ex), y1 = std::max(y1, ey);
    }
  if (x1 < 0) return {0, 0, widthA, heightA};
  // The ink's bounds and the margin, widened about their middle to the smallest side.
  const auto span = [](int loA, int hiA, int sideA) {
    loA -= margin, hiA += margin;
    const int grow = std::max(smallest - (hiA - loA), 0);
    loA -= grow / 2, hiA += grow - grow / 2;
    if (loA < 0) hiA -= loA, loA = 0;
    if (hiA > sideA) loA -= hiA - sideA, hiA = sideA;
    return std::pair{std::max(loA, 0), hiA};
  };
  const auto [left, right] = span(x0, x1, widthA);
  const auto [top, bottom] = span(y0, y1, heightA);
  return {left, top, right - left, bottom - top};
}

namespace {

// A box of corners 0..3 (top-left, top-right, bottom-left, bottom-right).
struct Frame {
  double cx, cy, ux, uy, vx, vy, width, height;  // centre, unit width and height axes, sides
};
Frame frameOf(const int* cA) {
  Frame f{};
  f.cx = (cA[0] + cA[2] + cA[4] + cA[6]) / 4.0, f.cy = (cA[1] + cA[3] + cA[5] + cA[7]) / 4.0;
  f.width = std::hypot(cA[2] - cA[0], cA[3] - cA[1]), f.height = std::hypot(cA[4] - cA[0], cA[5] - cA[1]);
  if (f.width > 0.0) f.ux = (cA[2] - cA[0]) / f.width, f.uy = (cA[3] - cA[1]) / f.width;
  if (f.height > 0.0) f.vx = (cA[4] - cA[0]) / f.height, f.vy = (cA[5] - cA[1]) / f.height;
  return f;
}

// The box's corners projected on an axis: lowest and highest.
std::pair<double, double> projection(const int* cA, double axA, double ayA) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int k = 0; k < 8; k += 2) {
    const double p = cA[k] * axA + cA[k + 1] * ayA;
    lo = std::min(lo, p), hi = std::max(hi, p);
  }
  return {lo, hi};
}

// Whether two boxes share more than an edge: no side of either separates them.
bool overlap(const int* aA, const int* bA) {
  for (const int* box : {aA, bA}) {
    const int edges[2][2] = {{0, 1}, {0, 2}};
    for (const auto& e : edges) {
      const double nx = -(box[2 * e[1] + 1] - box[2 * e[0] + 1]), ny = box[2 * e[1]] - box[2 * e[0]];
      const auto [aLo, aHi] = projection(aA, nx, ny);
      const auto [bLo, bHi] = projection(bA, nx, ny);
      if (aHi <= bLo || bHi <= aLo) return false;
    }
  }
  return true;
}

// The box grown by the margin on its sides and top, and by the margin or
// the reach, the larger, at its lower end.
void grow(const int* fromA, int marginA, int reachA, int* toA) {
  const Frame f = frameOf(fromA);
  const int sides[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const int lower = std::max(marginA, reachA);
  for (int k = 0; k < 4; ++k) {
    const int along = sides[k][1] < 0 ? marginA : lower;
    toA[2 * k] = int(std::lround(fromA[2 * k] + marginA * sides[k][0] * f.ux + along * sides[k][1] * f.vx));
    toA[2 * k + 1] = int(std::lround(fromA[2 * k + 1] + marginA * sides[k][0] * f.uy + along * sides[k][1] * f.vy));
  }
}

}  // namespace

void growIntoTheGaps(int* boxesA, int countA, const bool* fixedA, const int* reachesA) {
  const std::vector<int> given(boxesA, boxesA + 8 * std::max(countA, 0));
  std::vector<int> margins(std::size_t(std::max(countA, 0)), 0), reaches(margins);
  for (int i = 0; i < countA; ++i) {
    if (fixedA[i]) continue;
    if (reachesA != nullptr) reaches[std::size_t(i)] = std::max(reachesA[i], 0);
    const Frame f = frameOf(boxesA + 8 * i);
    const double centre = f.cx * f.ux + f.cy * f.uy;
    double narrowest = std::numeric_limits<double>::infinity();
    for (int j = 0; j < countA; ++j) {
      if (j == i) continue;
      auto [lo, hi] = projection(boxesA + 8 * j, f.ux, f.uy);
      lo -= centre, hi -= centre;
      narrowest = std::min(narrowest, lo > 0.0 ? lo - f.width / 2.0 : hi < 0.0 ? -hi - f.width / 2.0 : 0.0);
    }
    if (std::isfinite(narrowest)) margins[std::size_t(i)] = int(std::floor(std::max(narrowest, 0.0) / 2.0));
  }
  // Corners land on whole pixels: where two boxes that were apart come to
  // overlap by that rounding, both give up a pixel until they are apart.
  for (bool again = true; again;) {
    again = false;
    for (int i = 0; i < countA; ++i)
      grow(given.data() + 8 * i, margins[std::size_t(i)], reaches[std::size_t(i)], boxesA + 8 * i);
    for (int i = 0; i < countA; ++i)
      for (int j = i + 1; j < countA; ++j) {
        const auto moved = [&](int kA) { return margins[std::size_t(kA)] + reaches[std::size_t(kA)] > 0; };
        if ((!moved(i) && !moved(j)) || !overlap(boxesA + 8 * i, boxesA + 8 * j) ||
            overlap(given.data() + 8 * i, given.data() + 8 * j))
          continue;
        for (const int k : {i, j}) {
          margins[std::size_t(k)] = std::max(margins[std::size_t(k)] - 1, 0);
          reaches[std::size_t(k)] = std::max(reaches[std::size_t(k)] - 1, 0);
        }
        again = true;
      }
  }
}

void reachCutSide(int* boxA, int widthA, double widestA) {
  const Frame f = frameOf(boxA);
  const double lacking = widestA - f.width;
  if (!(f.ux >= std::numbers::sqrt2 / 2.0) || !(lacking > 0.0)) return;
  // Corners 0 and 2 lie on the box's left edge, 1 and 3 on its right.
  const auto moveOut = [&](int firstA, double sideA, double directionA) {
    double t = 0.0;
    for (const int k : {firstA, firstA + 2}) t = std::max(t, directionA * (sideA - boxA[2 * k]) / f.ux);
    t = std::min(t, lacking);
    for (const int k : {firstA, firstA + 2}) {
      boxA[2 * k] = int(std::lround(boxA[2 * k] + directionA * t * f.ux));
      boxA[2 * k + 1] = int(std::lround(boxA[2 * k + 1] + directionA * t * f.uy));
    }
  };
  const int lo = std::min({boxA[0], boxA[2], boxA[4], boxA[6]}), hi = std::max({boxA[0], boxA[2], boxA[4], boxA[6]});
  if (lo < 0) moveOut(0, 0.0, -1.0);
  if (hi > widthA - 1) moveOut(1, double(widthA - 1), 1.0);
}

int nfsegProgram(const std::uint8_t* pixelsA, int widthA, int heightA, int fingerCountA, int positionA,
                 NfsegFinger** fingersA) {
  *fingersA = nullptr;
  // The program takes the finger count from the position.
  const int position = fingerCountA == 2 ? int(NfsegPosition::BothThumbs) : positionA;
  // A wide white frame leads the program astray (it boxes a finger's lower
  // part or the paper): it sees only the inked part.
  const InkedRegion inked = inkedRegion(pixelsA, widthA, heightA);
  std::vector<std::uint8_t> cut(std::size_t(inked.width) * std::size_t(inked.height));
  for (int y = 0; y < inked.height; ++y)
    std::copy_n(pixelsA + std::size_t(inked.y + y) * std::size_t(widthA) + std::size_t(inked.x), inked.width,
                cut.begin() + std::ptrdiff_t(y) * inked.width);
  try {
    platform::nbis::NfsegResult result =
        platform::nbis::SegmentWithNfseg(cut, inked.width, inked.height, position, fingerCountA);
    if (result.result != 0) return result.result;
    auto* out = static_cast<NfsegFinger*>(std::calloc(result.fingers.size(), sizeof(NfsegFinger)));
    if (out == nullptr) return kNfsegNotAvailable;
    for (std::size_t i = 0; i < result.fingers.size(); ++i) {
      const auto corners = result.fingers[i].Corners();
      for (int k = 0; k < 8; ++k) out[i].corners[k] = corners[std::size_t(k)] + (k % 2 == 0 ? inked.x : inked.y);
      out[i].angle = float(result.fingers[i].degrees * std::numbers::pi / 180.0);
    }
    *fingersA = out;
    return 0;
  } catch (...) {
    return kNfsegNotAvailable;
  }
}

int nfsegProgramTurned(const std::uint8_t* pixelsA, int widthA, int heightA, int fingerCountA, int positionA,
                       double degreesA, NfsegFinger** fingersA) {
  *fingersA = nullptr;
  // The inked region turned clockwise on screen about its centre, on a white
  // canvas that holds all of it.
  const InkedRegion inked = inkedRegion(pixelsA, widthA, heightA);
  const double r = degreesA * std::numbers::pi / 180.0, c = std::cos(r), s = std::sin(r);
  // A hair off the sides, so that a quarter turn keeps them whole.
  const int width = int(std::ceil(inked.width * std::fabs(c) + inked.height * std::fabs(s) - 1e-9));
  const int height = int(std::ceil(inked.width * std::fabs(s) + inked.height * std::fabs(c) - 1e-9));
  const double icx = (inked.width - 1) / 2.0, icy = (inked.height - 1) / 2.0;
  const double tcx = (width - 1) / 2.0, tcy = (height - 1) / 2.0;
  const auto at = [&](int xA, int yA) -> double {
    if (xA < 0 || yA < 0 || xA >= inked.width || yA >= inked.height) return 255.0;
    return pixelsA[std::size_t(inked.y + yA) * std::size_t(widthA) + std::size_t(inked.x + xA)];
  };
  std::vector<std::uint8_t> turned(std::size_t(width) * std::size_t(height), 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = x - tcx, dy = y - tcy;
      const double sx = c * dx + s * dy + icx, sy = -s * dx + c * dy + icy;
      if (sx <= -1.0 || sy <= -1.0 || sx >= inked.width || sy >= inked.height) continue;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double ax = sx - x0, ay = sy - y0;
      const double v = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                       ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
      turned[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t(std::lround(v));
    }
  NfsegFinger* found = nullptr;
  const int code = nfsegProgram(turned.data(), width, height, fingerCountA, positionA, &found);
  if (code != 0) return code;
  // Boxes and angles back into the image: the turn undone.
  for (int i = 0; i < fingerCountA; ++i) {
    NfsegFinger& f = found[i];
    if (std::all_of(f.corners, f.corners + 8, [](std::int32_t vA) { return vA == 0; })) continue;
    for (int k = 0; k < 8; k += 2) {
      const double dx = f.corners[k] - tcx, dy = f.corners[k + 1] - tcy;
      f.corners[k] = int(std::lround(c * dx + s * dy + icx)) + inked.x;
      f.corners[k + 1] = int(std::lround(-s * dx + c * dy + icy)) + inked.y;
    }
    f.angle += float(r);
  }
  *fingersA = found;
  return 0;
}

}  // namespace Nuvx::Slap
