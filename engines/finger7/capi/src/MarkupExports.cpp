// The caller's image turned to the orientation a markup record carries.
#include <cmath>
#include <cstring>
#include <string_view>

#include "Context.h"
#include "finger7/MarkupReader.h"
#include "finger7/OrientedImage.h"

using namespace finger7;
using namespace finger7::capi;

extern "C" {

int RqMgetMarkupOrientedImage(const uint8_t* image, int width, int height, const char* markup, uint8_t* out,
                              int* outWidth, int* outHeight) {
  if (!image || !markup || !out || !outWidth || !outHeight || width <= 0 || height <= 0 || *outWidth <= 0 ||
      *outHeight <= 0)
    return kBadArgument;
  return Guarded([&] {
    MarkupOffsets offsets;
    ReadMarkupMask(std::string_view(markup), {}, offsets);
    for (int v = 1; v <= 4; ++v)
      if (offsets.value[std::size_t(v)] != 0) return -9;
    const std::size_t room = std::size_t(*outWidth) * std::size_t(*outHeight);
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (offsets.real9 == 0.0) {
      if (room < pixels) return kMemory;
      std::memcpy(out, image, pixels);
      *outWidth = width, *outHeight = height;
      return 0;
    }
    const double side = std::trunc(2.0 * std::sqrt(double(width) * width + double(height) * height));
    if (side * side > double(room)) return kMemory;
    const GreyImage source{width, height, std::vector<std::uint8_t>(image, image + pixels)};
    GreyImage turned;
    RotateScaleByteImage(source, float(offsets.real9), 1.0f, turned);
    if (turned.pixels.size() > room) return kMemory;
    std::memcpy(out, turned.pixels.data(), turned.pixels.size());
    *outWidth = turned.width, *outHeight = turned.height;
    return 0;
  });
}

}  // extern "C"
