#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kqipp {

namespace {

bool inside(const wtimg::Roi& regionA, const wtimg::Image& imageA) {
  return regionA.left() >= 0 && regionA.top() >= 0 &&
         std::int64_t(regionA.left()) + regionA.width() <= std::int64_t(imageA.width()) &&
         std::int64_t(regionA.top()) + regionA.height() <= std::int64_t(imageA.height());
}

std::string describe(const wtimg::Roi& regionA, const wtimg::Image& imageA) {
  return "region (" + std::to_string(regionA.left()) + ", " + std::to_string(regionA.top()) + ", " +
         std::to_string(regionA.width()) + " x " + std::to_string(regionA.height()) + ") of a " +
         std::to_string(imageA.width()) + " x " + std::to_string(imageA.height()) + " image";
}

}  // namespace

void IppImage::fillRegion(const wtimg::Roi& regionA, const std::uint8_t* valuesA) {
  if (!inside(regionA, imageM)) throw std::out_of_range("IppImage::fillRegion: " + describe(regionA, imageM));
  const unsigned channels = imageM.channelsPerPixel();
  for (unsigned y = 0; y < regionA.height(); ++y)
    for (unsigned x = 0; x < regionA.width(); ++x)
      for (unsigned c = 0; c < channels; ++c)
        *imageM.data(unsigned(regionA.left()) + x, unsigned(regionA.top()) + y, c) = valuesA[c];
}

void IppImage::copyRoi(const wtimg::Image& sourceA, const wtimg::Roi& sourceRegionA,
                       const wtimg::Roi& targetRegionA) {
  if (!inside(sourceRegionA, sourceA))
    throw std::out_of_range("IppImage::copyRoi: source " + describe(sourceRegionA, sourceA));
  if (!inside(targetRegionA, imageM))
    throw std::out_of_range("IppImage::copyRoi: target " + describe(targetRegionA, imageM));
  if (sourceRegionA.width() != targetRegionA.width() || sourceRegionA.height() != targetRegionA.height() ||
      sourceA.channelsPerPixel() != imageM.channelsPerPixel())
    throw std::invalid_argument("IppImage::copyRoi: the " + describe(sourceRegionA, sourceA) + " does not fit the " +
                                describe(targetRegionA, imageM));
  const unsigned channels = imageM.channelsPerPixel();
  for (unsigned y = 0; y < sourceRegionA.height(); ++y)
    for (unsigned x = 0; x < sourceRegionA.width(); ++x)
      for (unsigned c = 0; c < channels; ++c)
        *imageM.data(unsigned(targetRegionA.left()) + x, unsigned(targetRegionA.top()) + y, c) =
            *sourceA.data(unsigned(sourceRegionA.left()) + x, unsigned(sourceRegionA.top()) + y, c);
}

}  // namespace kqipp
