/*
 * Narrows a quality range after each encoding, with the lower end at the best quality that has
 * fitted, or at 44 while none has.
 */
#include "Vultan/JpegBudget.h"

#include "core/Throw.h"

#include <algorithm>

namespace kqfrc {

std::string jpegWithinBudget(const std::function<std::string(int)>& encodeA, unsigned maxSizeA,
                             std::vector<int>* qualitiesA) {
  auto encode = [&](int qualityA) {
    if (qualitiesA != nullptr) qualitiesA->push_back(qualityA);
    return encodeA(qualityA);
  };
  std::string jpeg = encode(70);
  std::size_t size = jpeg.size();
  // For a budget of 10000, sizes from 9876 to 10000 end the search at once.
  if (size <= maxSizeA && size >= std::size_t(double(maxSizeA) * 0.98765)) return jpeg;
  int lower = 44, upper = 99, current = 70;
  for (int step = 0; step < 20; ++step) {
    if (size > maxSizeA)
      upper = current - 1;
    else
      lower = current;
    // Rounding up makes a range of two try its upper end: 63 and 64 give 64. If that is too large,
    // the range closes on 63, which is encoded again.
    int candidate = step == 0 ? 63 : step == 1 ? 77 : (upper + lower + 1) / 2;
    candidate = std::min(std::max(candidate, lower), upper);
    if (candidate != current) {
      jpeg = encode(candidate);
      size = jpeg.size();
    }
    current = candidate;
    if (lower >= upper) break;
  }
  // Named as callers and logs know it.
  if (current < 45)
    kqxcp::throwError("Reducing jpeg to requested block size exceeds minumum quality settings.", nullptr,
                      {.function = "kqfrc::ISOImageGenerator::writeJpeg"});
  return jpeg;
}

}  // namespace kqfrc
