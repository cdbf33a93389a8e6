// The geometric operations of wtimg::Image, on the imaging primitives.
#include "CvaImage/Image.h"

#include "IppViews.h"

#include "platform/ipp/arithmetic.h"
#include "platform/ipp/geometry.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace wtimg {
namespace {
namespace ipp = platform::ipp;
using detail::blankLike;
using detail::checkStatus;
using detail::inPixelOrder;
using detail::ippImageOf;

// Least-squares affine map taking the source points to the targets:
// row r of the result gives target coordinate r as c0 x + c1 y + c2.
void fitAffine(const std::array<Point2DT<int>, 4>& fromA, const std::array<Point2DT<double>, 4>& toA,
               double coeffsA[2][3]) {
  // Sums up the normal equations. The 3x3 matrix depends on the source points alone, so both
  // target coordinates share it and differ only in their right-hand sides.
  double m[3][3] = {}, rhs[2][3] = {};
  for (std::size_t i = 0; i < fromA.size(); ++i) {
    const double row[3] = {double(fromA[i].x), double(fromA[i].y), 1.0};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) m[a][b] += row[a] * row[b];
      rhs[0][a] += row[a] * toA[i].x;
      rhs[1][a] += row[a] * toA[i].y;
    }
  }
  auto det3 = [](const double q[3][3]) {
    return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
           q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  };
  const double det = det3(m);
  // The determinant is the sum of the squared doubled areas of the triangles formed by the points,
  // hence 0 when they are collinear or coincide. With integer points it is otherwise at least 1;
  // the square (0,0), (9,0), (9,9), (0,9) gives 4 * 81 * 81 = 26244.
  if (std::fabs(det) < 1e-9) throw std::invalid_argument("Image::affineTransform: the four points lie on one line");
  for (int r = 0; r < 2; ++r) {
    for (int column = 0; column < 3; ++column) {  // Cramer's rule
      double q[3][3];
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) q[a][b] = b == column ? rhs[r][a] : m[a][b];
      coeffsA[r][column] = det3(q) / det;
    }
  }
}
}  // namespace

Image* Image::crop(int leftA, int topA, unsigned widthA, unsigned heightA) const {
  // The sums are formed in 64 bits so that a large width cannot wrap round and pass. In an image
  // 100 wide, left 90 with width 20 reaches 110 and is refused; the region is never trimmed to
  // fit.
  if (leftA < 0 || topA < 0 || widthA == 0 || heightA == 0 || std::int64_t(leftA) + widthA > widthM ||
      std::int64_t(topA) + heightA > heightM) {
    throw std::out_of_range("Image::crop: region (" + std::to_string(leftA) + ", " + std::to_string(topA) + ", " +
                            std::to_string(widthA) + "x" + std::to_string(heightA) + ") is not inside the " +
                            std::to_string(widthM) + "x" + std::to_string(heightM) + " image");
  }
  // The holder must outlive source, which may refer to an image kept in it. The other operations
  // here start the same way, and this image itself stays unchanged.
  std::unique_ptr<Image> holder;
  const Image& source = inPixelOrder(*this, holder);
  auto result = blankLike(source, widthA, heightA, 0);
  const ipp::View<const std::uint8_t> region{ippImageOf(source), {leftA, topA, int(widthA), int(heightA)}};
  checkStatus(ipp::Copy(region, ipp::Whole(ippImageOf(*result))), "Image::crop");
  return result.release();
}

Image* Image::mirror() const {
  std::unique_ptr<Image> holder;
  const Image& source = inPixelOrder(*this, holder);
  // The result is a separate image of equal size, so source pixels are not overwritten while they
  // are still to be read.
  auto result = blankLike(source, widthM, heightM, 0);
  checkStatus(ipp::Mirror(ipp::Whole(ippImageOf(source)), ipp::Whole(ippImageOf(*result)), ipp::MirrorAxis::kVertical),
              "Image::mirror");
  return result.release();
}

Image* Image::rotate(int xA, int yA, float angleA) const {
  std::unique_ptr<Image> holder;
  const Image& source = inPixelOrder(*this, holder);
  // The output keeps the source's size: whatever turns past its edges is lost, and the result
  // starts out filled with 0.
  auto result = blankLike(source, widthM, heightM, 0);
  checkStatus(ipp::Rotate(ipp::Whole(ippImageOf(source)), ipp::Whole(ippImageOf(*result)), angleA, xA, yA,
                          ipp::kLinear),
              "Image::rotate by " + std::to_string(angleA) + " degrees");
  return result.release();
}

Image* Image::ippResize(unsigned widthA, unsigned heightA) const {
  // Beyond refusing an empty output, this keeps the scale factors below from dividing by zero.
  if (widthA == 0 || heightA == 0 || widthM == 0 || heightM == 0) {
    throw std::invalid_argument("Image::ippResize: cannot scale " + std::to_string(widthM) + "x" +
                                std::to_string(heightM) + " to " + std::to_string(widthA) + "x" +
                                std::to_string(heightA));
  }
  std::unique_ptr<Image> holder;
  const Image& source = inPixelOrder(*this, holder);
  auto result = blankLike(source, widthA, heightA, 0);
  const double xFactor = double(widthA) / widthM, yFactor = double(heightA) / heightM;
  // Super-sampling is for reductions, so one growing axis is enough to choose linear. From 400x200
  // to 200x300 the factors are 0.5 and 1.5, which gives linear.
  const ipp::Interpolation interpolation = xFactor <= 1 && yFactor <= 1 ? ipp::kSuper : ipp::kLinear;
  checkStatus(ipp::Resize(ipp::Whole(ippImageOf(source)), ipp::Whole(ippImageOf(*result)), xFactor, yFactor,
                          interpolation),
              "Image::ippResize");
  // Scaling the resolution along with the pixels keeps the physical size: 400 pixels at 500 per
  // unit become 200 at 250.
  result->setResolution(unitM, static_cast<unsigned>(std::lround(xResolutionM * xFactor)),
                        static_cast<unsigned>(std::lround(yResolutionM * yFactor)));
  return result.release();
}

// Maps the four points, in this order, to the top left, top right, bottom right and bottom left
// corner pixels of the output.
Image* Image::affineTransform(unsigned widthA, unsigned heightA, Point2DT<int> p1A, Point2DT<int> p2A,
                              Point2DT<int> p3A, Point2DT<int> p4A) const {
  if (widthA == 0 || heightA == 0) throw std::invalid_argument("Image::affineTransform: the output size is empty");
  // Corners are addressed by pixel index, so a width of 100 puts the right-hand ones at 99.
  const double right = double(widthA) - 1, bottom = double(heightA) - 1;
  double coeffs[2][3];
  // Eight conditions meet six coefficients, so the corners are hit exactly when the points form a
  // parallelogram and are otherwise approximated. Running the fit first lets collinear points
  // throw before any image is created.
  fitAffine({p1A, p2A, p3A, p4A}, {Point2DT<double>{0, 0}, {right, 0}, {right, bottom}, {0, bottom}}, coeffs);
  std::unique_ptr<Image> holder;
  const Image& source = inPixelOrder(*this, holder);
  auto result = blankLike(source, widthA, heightA, 0);
  // The map may stretch and shear, so the source's resolution no longer describes the result.
  result->setResolution(unitNone, 0, 0);
  checkStatus(ipp::WarpAffine(ipp::Whole(ippImageOf(source)), ipp::Whole(ippImageOf(*result)), coeffs, ipp::kLinear),
              "Image::affineTransform");
  return result.release();
}

}  // namespace wtimg
