// Stream pieces shared by the sample descriptors: the three stored feature
// points and images as PNG streams.
#pragma once

#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"

#include <iosfwd>
#include <memory>

namespace wtimg {
class FacialFeaturePoints;
class Image;
}  // namespace wtimg

namespace wtcva::detail {

// Points 1, 5 and 9, each x then y (unset points as 0, 0).
void writeThreePoints(wtidy::detail::LittleEndianWriter& outA, const wtimg::FacialFeaturePoints& pointsA);
std::unique_ptr<wtimg::FacialFeaturePoints> readThreePoints(wtidy::detail::LittleEndianReader& inA);

void writeImage(std::ostream& outA, const wtimg::Image& imageA);
std::unique_ptr<wtimg::Image> readImage(std::istream& inA);

// A copy of the image (null for null).
std::unique_ptr<wtimg::Image> copyOf(const wtimg::Image* imageA);
template <class T>
std::unique_ptr<T> copyOf(const std::unique_ptr<T>& valueA) {
  return valueA ? std::make_unique<T>(*valueA) : nullptr;
}

}  // namespace wtcva::detail
