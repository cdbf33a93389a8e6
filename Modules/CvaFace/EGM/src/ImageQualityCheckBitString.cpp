#include "EGM/ImageQualityCheckBitString.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqegm {

ImageQualityCheckBitString::~ImageQualityCheckBitString() = default;

void ImageQualityCheckBitString::set(unsigned bitA, bool onA) {
  KQuint64 mask = KQuint64(1) << (bitA % 64);
  if (onA) {
    wordsM[bitA / 64] |= mask;
  } else {
    wordsM[bitA / 64] &= ~mask;
  }
}

}  // namespace kqegm
