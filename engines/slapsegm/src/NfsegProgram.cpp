// NBIS's nfseg program as the NFSEG path's segmenter.
#include <cstdlib>
#include <numbers>

#include "platform/nbis/Nfseg.h"
#include "slapsegm/SlapSegmentation.h"

namespace Nuvx::Slap {

int nfsegProgram(const std::uint8_t* pixelsA, int widthA, int heightA, int fingerCountA, int positionA,
                 NfsegFinger** fingersA) {
  *fingersA = nullptr;
  // The program takes the finger count from the position.
  const int position = fingerCountA == 2 ? int(NfsegPosition::BothThumbs) : positionA;
  try {
    const platform::nbis::NfsegResult result = platform::nbis::SegmentWithNfseg(
        {pixelsA, std::size_t(widthA) * std::size_t(heightA)}, widthA, heightA, position, fingerCountA);
    if (result.result != 0) return result.result;
    auto* out = static_cast<NfsegFinger*>(std::calloc(result.fingers.size(), sizeof(NfsegFinger)));
    if (out == nullptr) return kNfsegNotAvailable;
    for (std::size_t i = 0; i < result.fingers.size(); ++i) {
      const auto corners = result.fingers[i].Corners();
      for (int k = 0; k < 8; ++k) out[i].corners[k] = corners[std::size_t(k)];
      out[i].angle = float(result.fingers[i].degrees * std::numbers::pi / 180.0);
    }
    *fingersA = out;
    return 0;
  } catch (...) {
    return kNfsegNotAvailable;
  }
}

}  // namespace Nuvx::Slap
