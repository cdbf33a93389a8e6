// Small image builders for the slap engine's tests; numpy references come
// from the toolkit's test helpers.
#pragma once

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ImageT.h"

namespace slap_testing {

using Nuvx::ImageT;
using Nuvx::uchar;
using Nuvx::ushort;

// '#' pixels become the value, others 0.
template <class T>
std::unique_ptr<ImageT<T>> imageFrom(const std::vector<std::string>& rowsA, T valueA = T(1)) {
  auto image = std::make_unique<ImageT<T>>(int(rowsA[0].size()), int(rowsA.size()));
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x) *image->pixelAddress(x, y) = rowsA[std::size_t(y)][std::size_t(x)] == '#' ? valueA : T(0);
  return image;
}

// Pixels within radius of a centre set to the value.
template <class T>
void paintDisc(ImageT<T>& imageA, int cxA, int cyA, int radiusA, T valueA) {
  for (int y = 0; y < imageA.height(); ++y)
    for (int x = 0; x < imageA.width(); ++x)
      if ((x - cxA) * (x - cxA) + (y - cyA) * (y - cyA) <= radiusA * radiusA) *imageA.pixelAddress(x, y) = valueA;
}

// "w h |" then the pixels in row order, one line per image.
template <class T>
void writeImage(std::ostream& outA, const ImageT<T>& imageA) {
  outA << imageA.width() << ' ' << imageA.height() << " |";
  for (int i = 0; i < imageA.count(); ++i) outA << ' ' << +imageA.data()[i];
  outA << '\n';
}

}  // namespace slap_testing
