/*
 * Decodes WSQ bytes into a grey image, turning the decoder's wsq::Error into a false return and
 * leaving the caller's image untouched on failure.
 */
#include "finger7/WsqImage.h"

#include <cstdio>
#include <new>

#include "wsq/Wsq.h"

namespace finger7 {

bool DecodeWsq(std::span<const std::uint8_t> source, GreyImage& image) {
  wsq::DecodedImage decoded;
  try {
    decoded = wsq::decode(source);
  } catch (const wsq::Error&) {
    return false;
  }
  // Both sides are known to be positive before the casts to size_t.
  if (decoded.width <= 0 || decoded.height <= 0 ||
      std::size_t(decoded.width) * std::size_t(decoded.height) != decoded.pixels.size()) {
    std::fprintf(stderr, "Width x Height is not the same as the image size\n");
    return false;
  }
  image = {decoded.width, decoded.height, std::move(decoded.pixels)};
  return true;
}

}  // namespace finger7
