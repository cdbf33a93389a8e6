#include "face/finding/GrayConversion.h"

#include <cstddef>
#include <cstring>

namespace Calder {

bool ConvertToGray(VoltraImageRecord& out, const uint8_t* source, int32_t width, int32_t height,
                   int32_t bytesPerPixel, uint8_t* destination) {
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return false;
  if (width > 0 && height > 0) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bytesPerPixel == 1) {
      std::memcpy(destination, source, n);
    } else {
      const size_t step = static_cast<size_t>(bytesPerPixel);
      for (size_t i = 0; i < n; ++i, source += step) destination[i] = GrayOf(source[0], source[1], source[2]);
    }
  }
  out = VoltraImageRecord{platform::GreyView(destination, width, height), 1};
  return true;
}

}  // namespace Calder
