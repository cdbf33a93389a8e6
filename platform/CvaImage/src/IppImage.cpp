/*
 * Works on the wrapped image imageM: fading its background around a polygon, rotating it in place,
 * and cutting out a region scaled to a given size. Suppression and rotation change imageM itself,
 * while createCroppedImage() leaves it alone and returns a new image. Regions may extend past the
 * image; insidePart() finds the usable part, and the fill value stands in for the rest. The
 * rotation and scaling run on primitives that return a status, and this is checked once the image
 * is in a consistent state.
 */
#include "CvaImage/IppImage.h"

#include "CvaImage/Image.h"
#include "IppViews.h"

#include "platform/ipp/arithmetic.h"
#include "platform/ipp/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kqipp {
namespace {
namespace ipp = platform::ipp;
using wtimg::detail::blankLike;
using wtimg::detail::checkStatus;
using wtimg::detail::inPixelOrder;
using wtimg::detail::ippImageOf;

// The part of the region inside a width x height image, empty when none is.
wtimg::Roi insidePart(const wtimg::Roi& regionA, unsigned widthA, unsigned heightA) {
  // Computed in 64 bits so that left + width cannot overflow. Left -5 with width 20 in an image
  // 100 wide gives 0..15, so a part 15 wide.
  const std::int64_t left = std::max<std::int64_t>(regionA.left(), 0);
  const std::int64_t top = std::max<std::int64_t>(regionA.top(), 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(regionA.left()) + regionA.width(), widthA);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(regionA.top()) + regionA.height(), heightA);
  if (right <= left || bottom <= top) return {};
  return {int(left), int(top), unsigned(right - left), unsigned(bottom - top)};
}
// Distance from p to the polygon's outline; 0 inside it.
double distanceOutside(const std::vector<wtimg::Point2DT<int>>& polygonA, double xA, double yA) {
  bool inside = false;
  double nearest = INFINITY;
  for (std::size_t i = 0, j = polygonA.size() - 1; i < polygonA.size(); j = i++) {
    const double ax = polygonA[j].x, ay = polygonA[j].y, bx = polygonA[i].x, by = polygonA[i].y;
    // Even-odd rule: each edge crossed by a ray from the point flips the state. The first test
    // also rules out horizontal edges, for which the division would be by zero.
    if ((by > yA) != (ay > yA) && xA < ax + (bx - ax) * (yA - ay) / (by - ay)) inside = !inside;
    const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
    // Position of the nearest point along the edge, held to its ends. For the edge (0,0)-(10,0)
    // and the point (13,4) it is 1.3, limited to 1, and the distance is 5. Zero-length edges, as
    // in a one-point polygon, count as their starting point.
    const double t = length > 0 ? std::clamp(((xA - ax) * dx + (yA - ay) * dy) / length, 0.0, 1.0) : 0.0;
    nearest = std::min(nearest, std::hypot(xA - (ax + t * dx), yA - (ay + t * dy)));
  }
  return inside ? 0 : nearest;
}
// Pixels like the image border's median colour (every channel within
// backgroundToleranceC) and joined to the border through such pixels (4-neighbours): 1.
constexpr int backgroundToleranceC = 32;
std::vector<std::uint8_t> backgroundLike(const wtimg::Image& imageA) {
  // Width and height must not be 0, since height - 1 and width - 1 would wrap;
  // backgroundSuppression() returns before the call in that case.
  const unsigned width = imageA.width(), height = imageA.height(), channels = imageA.channelsPerPixel();
  std::vector<int> median(channels);
  for (unsigned c = 0; c < channels; ++c) {
    std::vector<std::uint8_t> border;
    for (unsigned x = 0; x < width; ++x) border.push_back(*imageA.data(x, 0, c)), border.push_back(*imageA.data(x, height - 1, c));
    for (unsigned y = 0; y < height; ++y) border.push_back(*imageA.data(0, y, c)), border.push_back(*imageA.data(width - 1, y, c));
    // A median holds up when some foreground touches the border, where an average would be pulled
    // towards it. A partial sort is enough to find it.
    std::nth_element(border.begin(), border.begin() + border.size() / 2, border.end());
    median[c] = border[border.size() / 2];
  }
  auto similar = [&](unsigned xA, unsigned yA) {
    for (unsigned c = 0; c < channels; ++c)
      if (std::abs(int(*imageA.data(xA, yA, c)) - median[c]) > backgroundToleranceC) return false;
    return true;
  };
  std::vector<std::uint8_t> like(std::size_t(width) * height, 0);
  std::vector<std::pair<unsigned, unsigned>> pending;
  // Marking a pixel before it is queued means it enters the list at most once, which bounds the
  // work and ends the loop below.
  auto visit = [&](unsigned xA, unsigned yA) {
    std::uint8_t& mark = like[std::size_t(yA) * width + xA];
    if (mark == 0 && similar(xA, yA)) {
      mark = 1;
      pending.emplace_back(xA, yA);
    }
  };
  for (unsigned x = 0; x < width; ++x) visit(x, 0), visit(x, height - 1);
  for (unsigned y = 0; y < height; ++y) visit(0, y), visit(width - 1, y);
  // An explicit list takes the place of recursion, whose depth could grow with the number of
  // pixels.
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x > 0) visit(x - 1, y);
    if (x + 1 < width) visit(x + 1, y);
    if (y > 0) visit(x, y - 1);
    if (y + 1 < height) visit(x, y + 1);
  }
  return like;
}
}  // namespace

// Replaces background near the image border by the given grey value, with a soft transition around
// the polygon. Pixels that differ from the border colour, or are not joined to the border, stay
// unchanged even far outside the polygon.
void IppImage::backgroundSuppression(const std::vector<wtimg::Point2DT<int>>& pointsA, int borderDilateA,
                                     int backgroundA, int borderWidthA) {
  if (borderDilateA < 0 || borderWidthA < 0 || backgroundA < 0 || backgroundA > 255) {
    throw std::invalid_argument("IppImage::backgroundSuppression: border dilation " + std::to_string(borderDilateA) +
                                ", border width " + std::to_string(borderWidthA) + " and background " +
                                std::to_string(backgroundA) + " must be >= 0, >= 0 and in 0..255");
  }
  const unsigned width = imageM.width(), height = imageM.height(), channels = imageM.channelsPerPixel();
  if (pointsA.empty() || width == 0 || height == 0) return;
  // Taken before any pixel changes, so that values already blended cannot influence which pixels
  // count as background.
  const std::vector<std::uint8_t> like = backgroundLike(imageM);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      if (!like[std::size_t(y) * width + x]) continue;
      // The dilation widens the protected area: pixels inside the polygon or up to borderDilateA
      // away from it are left alone.
      const double beyond = distanceOutside(pointsA, x, y) - borderDilateA;
      if (beyond <= 0) continue;
      // Linear fade: with dilation 5 and border width 10, a pixel at distance 9 is 4 beyond and
      // keeps 0.6, so 200 against background 255 becomes 120 + 102 = 222. With border width 0 the
      // first branch is taken, and nothing is divided by it.
      const double keep = beyond >= borderWidthA ? 0.0 : 1.0 - beyond / borderWidthA;
      for (unsigned c = 0; c < channels; ++c) {
        std::uint8_t* value = imageM.data(x, y, c);
        *value = static_cast<std::uint8_t>(std::lround(keep * *value + (1 - keep) * backgroundA));
      }
    }
  }
}

void IppImage::rotate(const wtimg::Point2DT<int>& centreA, double angleA, int interpolationA, std::uint8_t fillA) {
  rotate(centreA, angleA, interpolationA, fillA, wtimg::Roi(0, 0, imageM.width(), imageM.height()));
}

void IppImage::rotate(const wtimg::Point2DT<int>& centreA, double angleA, int interpolationA, std::uint8_t fillA,
                      const wtimg::Roi& regionA) {
  // Remembered because the rotation runs in pixel order; the caller gets the original order back,
  // but not the padding.
  const wtimg::DataOrder order = imageM.dataOrder();
  imageM.removePadding();
  imageM.convertDataOrder(wtimg::dataOrderPixel);
  // The rotation reads from this copy, since writing into its own source would destroy pixels
  // still to be read.
  auto source = blankLike(imageM, imageM.width(), imageM.height(), 0);
  if (imageM.byteCount() != 0) std::memcpy(source->pixelPtr(), imageM.pixelPtr(), imageM.byteCount());
  // The whole image is filled, not just the region, so pixels outside regionA end up as fillA too.
  if (imageM.byteCount() != 0) std::memset(imageM.pixelPtr(), fillA, imageM.byteCount());
  const wtimg::Roi inside = insidePart(regionA, imageM.width(), imageM.height());
  const ipp::View<std::uint8_t> target{ippImageOf(imageM),
                                       {inside.left(), inside.top(), int(inside.width()), int(inside.height())}};
  const ipp::IppStatus status =
      ipp::Rotate(ipp::Whole(ippImageOf(static_cast<const wtimg::Image&>(*source))), target, angleA, centreA.x,
                  centreA.y, static_cast<ipp::Interpolation>(interpolationA));
  // Negative statuses are errors and positive ones warnings, so a warning keeps the rotated
  // result.
  if (status < 0 && source->byteCount() != 0)
    std::memcpy(imageM.pixelPtr(), source->pixelPtr(), source->byteCount());  // failures change nothing
  // The order is restored before checkStatus(), which may throw and would otherwise leave the
  // image in pixel order.
  imageM.convertDataOrder(order);
  checkStatus(status, "IppImage::rotate with interpolation " + std::to_string(interpolationA));
}

// Scales the region to widthA x heightA in one of three ways: directly when it lies inside the
// image, through a padded copy when it sticks out and is reduced, and otherwise by an affine warp
// onto the filled result. The caller owns the returned image.
wtimg::Image* IppImage::createCroppedImage(const wtimg::Roi& regionA, unsigned widthA, unsigned heightA,
                                           wtimg::Roi* placedRegionA, std::uint8_t fillA) const {
  if (regionA.width() == 0 || regionA.height() == 0 || widthA == 0 || heightA == 0) {
    throw std::invalid_argument("IppImage::createCroppedImage: cannot scale a " + std::to_string(regionA.width()) +
                                "x" + std::to_string(regionA.height()) + " region to " + std::to_string(widthA) +
                                "x" + std::to_string(heightA));
  }
  std::unique_ptr<wtimg::Image> holder;
  const wtimg::Image& source = inPixelOrder(imageM, holder);
  auto result = blankLike(source, widthA, heightA, fillA);
  const wtimg::Roi inside = insidePart(regionA, source.width(), source.height());
  const double xFactor = double(widthA) / regionA.width(), yFactor = double(heightA) / regionA.height();
  const bool shrinking = xFactor <= 1 && yFactor <= 1;
  const std::uint64_t regionArea = std::uint64_t(regionA.width()) * regionA.height();
  // Limits the temporary copy relative to the images involved. For a 100x100 source and a 50x50
  // result it is 50,000 pixels: a 200x200 region is padded, while one of 300x300 is warped
  // instead.
  const std::uint64_t paddingLimit =
      4 * (std::uint64_t(source.width()) * source.height() + std::uint64_t(widthA) * heightA);
  ipp::IppStatus status;
  if (inside == regionA) {
    const ipp::View<const std::uint8_t> region{
        ippImageOf(source), {regionA.left(), regionA.top(), int(regionA.width()), int(regionA.height())}};
    status = ipp::Resize(region, ipp::Whole(ippImageOf(*result)), xFactor, yFactor,
                         shrinking ? ipp::kSuper : ipp::kLinear);
  } else if (shrinking && regionArea <= paddingLimit) {
    // Averaging takes every pixel the region covers: the fill around the image's part.
    auto padded = blankLike(source, regionA.width(), regionA.height(), fillA);
    // If the region misses the image altogether, the padded copy simply stays all fill.
    if (inside.width() != 0) {
      const ipp::View<const std::uint8_t> from{
          ippImageOf(source), {inside.left(), inside.top(), int(inside.width()), int(inside.height())}};
      // The part keeps its position within the region: with region left -20 and image part left 0,
      // it is placed at column 20.
      const ipp::View<std::uint8_t> to{ippImageOf(*padded),
                                       {inside.left() - regionA.left(), inside.top() - regionA.top(),
                                        int(inside.width()), int(inside.height())}};
      checkStatus(ipp::Copy(from, to), "IppImage::createCroppedImage");
    }
    status = ipp::Resize(ipp::Whole(ippImageOf(static_cast<const wtimg::Image&>(*padded))),
                         ipp::Whole(ippImageOf(*result)), xFactor, yFactor, ipp::kSuper);
  } else {
    // Destination x samples source (x + 0.5) / f - 0.5 + left, as a resize of the region would.
    const double coeffs[2][3] = {{xFactor, 0, (0.5 - regionA.left()) * xFactor - 0.5},
                                 {0, yFactor, (0.5 - regionA.top()) * yFactor - 0.5}};
    status = ipp::WarpAffine(ipp::Whole(ippImageOf(source)), ipp::Whole(ippImageOf(*result)), coeffs, ipp::kLinear);
  }
  checkStatus(status, "IppImage::createCroppedImage");
  // Given in source coordinates, not those of the result, and set only after the scaling has
  // succeeded. It is an empty region when nothing overlapped.
  if (placedRegionA != nullptr) *placedRegionA = inside;
  return result.release();
}

}  // namespace kqipp
