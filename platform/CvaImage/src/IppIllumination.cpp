// Illumination normalisation of the wrapped image inside a polygon's hull.
#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kqipp {
namespace {

using Point = wtimg::Point2DT<int>;

// Positive when o, a, b turn counter-clockwise, 0 when they are collinear: (0,0), (4,0), (4,3)
// gives 4 * 3 - 0 * 4 = 12. The products are formed in 64 bits.
std::int64_t cross(const Point& oA, const Point& aA, const Point& bA) {
  return std::int64_t(aA.x - oA.x) * (bA.y - oA.y) - std::int64_t(aA.y - oA.y) * (bA.x - oA.x);
}

// Counter-clockwise hull (monotone chain); fewer than 3 points when the input spans no area.
std::vector<Point> convexHull(std::vector<Point> pointsA) {
  // The chain needs points ordered by x and then y, and unique() removes just adjacent duplicates,
  // so it also depends on the sort.
  std::sort(pointsA.begin(), pointsA.end(), [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  pointsA.erase(std::unique(pointsA.begin(), pointsA.end()), pointsA.end());
  if (pointsA.size() < 3) return pointsA;
  std::vector<Point> hull(2 * pointsA.size());
  std::size_t k = 0;
  // First the lower chain from left to right. A point that makes no left turn is removed again,
  // which also drops points in the middle of an edge.
  for (std::size_t i = 0; i < pointsA.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pointsA[i]) <= 0) --k;
    hull[k++] = pointsA[i];
  }
  // Then the upper chain back to the start. The bound lower protects the finished lower chain from
  // being removed.
  for (std::size_t i = pointsA.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], pointsA[i - 1]) <= 0) --k;
    hull[k++] = pointsA[i - 1];
  }
  // The way back ends on the starting point, which is therefore stored twice; the last entry is
  // dropped. Collinear input shrinks to two points here.
  hull.resize(k - 1);
  return hull;
}

// Inside or on the outline of a counter-clockwise hull.
bool insideHull(const std::vector<Point>& hullA, int xA, int yA) {
  const Point p(xA, yA);
  for (std::size_t i = 0; i < hullA.size(); ++i)
    if (cross(hullA[i], hullA[(i + 1) % hullA.size()], p) < 0) return false;
  return true;
}

}  // namespace

void IppImage::illuminationCorrection(const std::vector<wtimg::Point2DT<int>>& polygonA, double sigmaA, double muA,
                                      double cutPercentA, float& meanA, float& deviationA, float& insideA) {
  // Written as a negated range test so that a NaN cut is refused as well.
  if (!(cutPercentA >= 0 && cutPercentA <= 100) || !std::isfinite(sigmaA) || !std::isfinite(muA))
    throw std::invalid_argument("IppImage::illuminationCorrection: cut " + std::to_string(cutPercentA) +
                                " must lie in 0..100 and sigma " + std::to_string(sigmaA) + ", mu " +
                                std::to_string(muA) + " must be finite");
  // Set before the early returns so that the outputs are defined even when nothing is corrected.
  meanA = deviationA = insideA = 0;
  const unsigned width = imageM.width(), height = imageM.height();
  if (width == 0 || height == 0) return;
  const std::vector<Point> hull = convexHull(polygonA);
  // Without a real area, for instance with no points given, the whole image is used.
  const bool whole = hull.size() < 3;
  std::vector<std::uint8_t> inside(std::size_t(width) * height);
  std::size_t count = 0;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      count += inside[std::size_t(y) * width + x] = whole || insideHull(hull, int(x), int(y)) ? 1 : 0;
  insideA = float(double(count) / (double(width) * height));
  // The hull may lie entirely outside the image; the pixels then stay as they are.
  if (count == 0) return;
  std::vector<std::uint8_t> values;
  values.reserve(count);
  for (unsigned c = 0; c < imageM.channelsPerPixel(); ++c) {
    values.clear();
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        if (inside[std::size_t(y) * width + x]) values.push_back(*imageM.data(x, y, c));
    std::sort(values.begin(), values.end());
    // The percentage covers both ends together: 10 percent of 1000 values cuts 50 at each end and
    // keeps 900. The bound of half the values keeps 2 * cut from exceeding the count. At 100
    // percent an even count leaves nothing, and mean and deviation become 0.
    const std::size_t cut = std::min(values.size() / 2, std::size_t(double(values.size()) * cutPercentA / 200.0));
    double sum = 0, squares = 0;
    const std::size_t kept = values.size() - 2 * cut;
    for (std::size_t i = cut; i < values.size() - cut; ++i) sum += values[i];
    const double mean = kept != 0 ? sum / double(kept) : 0.0;
    for (std::size_t i = cut; i < values.size() - cut; ++i) squares += (values[i] - mean) * (values[i] - mean);
    const double deviation = kept != 0 ? std::sqrt(squares / double(kept)) : 0.0;
    // A flat channel has no contrast to scale, so with gain 0 its inside pixels all become muA.
    const double gain = deviation > 0 ? sigmaA / deviation : 0.0;
    for (unsigned y = 0; y < height; ++y) {
      for (unsigned x = 0; x < width; ++x) {
        if (!inside[std::size_t(y) * width + x]) continue;
        std::uint8_t* value = imageM.data(x, y, c);
        // With mean 100, deviation 20, sigma 40 and mu 128, the value 110 becomes 10 * 2 + 128 =
        // 148. The trimmed extremes took no part in the statistics but are corrected too, which is
        // why the result is clamped.
        const double corrected = (*value - mean) * gain + muA;
        *value = std::uint8_t(std::lround(std::clamp(corrected, 0.0, 255.0)));
      }
    }
    // These are the values measured before the correction. Each channel overwrites them, so the
    // last one's remain for the caller.
    meanA = float(mean);
    deviationA = float(deviation);
  }
}

}  // namespace kqipp
