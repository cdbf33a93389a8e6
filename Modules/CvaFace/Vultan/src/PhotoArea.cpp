#include "Vultan/PhotoArea.h"

#include "CvaImage/ByteImage.h"
#include "Vultan/ISOImageGenerator.h"

#include <algorithm>

namespace kqfrc {
namespace {

// The plain photo's grey: away from the generator's fill (128) and from 0
// and 255, so that the resampling's ringing next to the fill, which
// saturated values would clip away, shows as well.
constexpr std::uint8_t plainC = 200;
constexpr std::uint8_t photoC = 255;

}  // namespace

std::unique_ptr<wtimg::Image> photoAreaMask(ISOImageGenerator& generatorA, const wtimg::Image& photoA,
                                            const wtimg::FacialFeaturePoints& pointsA) {
  wtimg::ByteImage plain(photoA.width(), photoA.height(), 1u, 0, 0, nullptr, wtimg::UnitResolution(0), 0u, 0u);
  std::fill(plain.bytePixelPtr(), plain.bytePixelPtr() + plain.byteCount(), plainC);
  wtimg::FacialFeaturePoints unused;
  const std::unique_ptr<wtimg::Image> portrait(generatorA.createImage(plain, pointsA, unused));
  const unsigned width = portrait->width(), height = portrait->height();
  auto mask = std::make_unique<wtimg::ByteImage>(width, height, 1u, 0, 0, nullptr, wtimg::UnitResolution(0), 0u, 0u);
  auto photo = [&](int xA, int yA) {
    return xA >= 0 && yA >= 0 && xA < int(width) && yA < int(height) &&
           *portrait->data(unsigned(xA), unsigned(yA), 0) == plainC;
  };
  for (int y = 0; y < int(height); ++y)
    for (int x = 0; x < int(width); ++x) {
      bool inside = true;
      for (int dy = -1; dy <= 1 && inside; ++dy)
        for (int dx = -1; dx <= 1 && inside; ++dx) inside = photo(x + dx, y + dy);
      *mask->data(unsigned(x), unsigned(y), 0) = inside ? photoC : 0;
    }
  return mask;
}

}  // namespace kqfrc
