#include "Vultan/PhotoArea.h"

#include "CvaImage/ByteImage.h"

#include <cmath>
#include <complex>

namespace kqfrc {

std::unique_ptr<wtimg::Image> photoAreaMask(unsigned portraitWidthA, unsigned portraitHeightA, unsigned photoWidthA,
                                            unsigned photoHeightA, const wtimg::FacialFeaturePoints& photoEyesA,
                                            const wtimg::FacialFeaturePoints& portraitEyesA, double marginA) {
  using Complex = std::complex<double>;
  auto eye = [](const wtimg::FacialFeaturePoints& pointsA, int indexA) {
    const wtimg::Point2DT<int> p = pointsA.point(indexA);
    return Complex(p.x, p.y);
  };
  const Complex photoLeft = eye(photoEyesA, wtimg::FacialFeaturePoints::leftEyeCenterC);
  const Complex photoRight = eye(photoEyesA, wtimg::FacialFeaturePoints::rightEyeCenterC);
  const Complex portraitLeft = eye(portraitEyesA, wtimg::FacialFeaturePoints::leftEyeCenterC);
  const Complex portraitRight = eye(portraitEyesA, wtimg::FacialFeaturePoints::rightEyeCenterC);
  if (photoLeft == photoRight || portraitLeft == portraitRight) return nullptr;
  // Portrait position p comes from photo position photoLeft + toPhoto (p - portraitLeft).
  const Complex toPhoto = (photoRight - photoLeft) / (portraitRight - portraitLeft);
  const double margin = marginA * std::abs(toPhoto);
  const double right = double(photoWidthA) - 1.0 - margin, bottom = double(photoHeightA) - 1.0 - margin;
  auto mask = std::make_unique<wtimg::ByteImage>(portraitWidthA, portraitHeightA, 1u, 0, 0, nullptr,
                                                 wtimg::UnitResolution(0), 0u, 0u);
  for (unsigned y = 0; y < portraitHeightA; ++y)
    for (unsigned x = 0; x < portraitWidthA; ++x) {
      const Complex source = photoLeft + toPhoto * (Complex(x, y) - portraitLeft);
      const bool inside = source.real() >= margin && source.real() <= right && source.imag() >= margin &&
                          source.imag() <= bottom;
      *mask->data(x, y, 0) = inside ? 255 : 0;
    }
  return mask;
}

}  // namespace kqfrc
