// NBIS's nfseg program as the NFSEG path's segmenter.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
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

// nfseg's boxes hold its finger blobs tightly, on a coarse grid that cuts
// the faint ridges at a print's edge. The paper between two neighbouring
// fingers belongs to neither: each box of a hand takes, on all four sides,
// half the narrowest gap across its axis to another box (none where they
// overlap), so that no two boxes grown this way overlap. A box nfseg flags
// (too small, or spaced too near or too far from a neighbour) is one it does
// not vouch for: it stays as nfseg gives it, and bounds its neighbours.
void growIntoTheGaps(std::vector<platform::nbis::NfsegFingerBox>& boxesA) {
  std::vector<int> margins(boxesA.size(), 0);
  for (std::size_t i = 0; i < boxesA.size(); ++i) {
    const platform::nbis::NfsegFingerBox& b = boxesA[i];
    if (b.error != 0) continue;
    // The box's width axis on screen, as Corners() turns it.
    const double radians = -b.degrees * std::numbers::pi / 180.0;
    const double ux = std::cos(radians), uy = std::sin(radians);
    double narrowest = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < boxesA.size(); ++j) {
      if (j == i) continue;
      const std::array<int, 8> corners = boxesA[j].Corners();
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (std::size_t k = 0; k < 8; k += 2) {
        const double u = (corners[k] - b.centreX) * ux + (corners[k + 1] - b.centreY) * uy;
        lo = std::min(lo, u), hi = std::max(hi, u);
      }
      narrowest = std::min(narrowest, lo > 0.0 ? lo - b.width / 2.0 : hi < 0.0 ? -hi - b.width / 2.0 : 0.0);
    }
    if (std::isfinite(narrowest)) margins[i] = int(std::floor(std::max(narrowest, 0.0) / 2.0));
  }
  for (std::size_t i = 0; i < boxesA.size(); ++i) {
    boxesA[i].width += 2 * margins[i];
    boxesA[i].height += 2 * margins[i];
  }
}

}  // namespace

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
    // A hand's fingers lie side by side; two thumbs lie apart.
    if (fingerCountA == 4) growIntoTheGaps(result.fingers);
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

}  // namespace Nuvx::Slap
