// A 128-bit string of applied or passed portrait checks, one bit per check.
// A value; not safe for concurrent modification.
#pragma once

#include "core/KQtypes.h"

namespace kqegm {

class ImageQualityCheckBitString {
public:
  ImageQualityCheckBitString() = default;
  ImageQualityCheckBitString(const ImageQualityCheckBitString&) = default;
  ImageQualityCheckBitString& operator=(const ImageQualityCheckBitString&) = default;
  virtual ~ImageQualityCheckBitString();

  // REQUIRES: bitA < 128.
  bool test(unsigned bitA) const { return (wordsM[bitA / 64] >> (bitA % 64)) & 1u; }
  void set(unsigned bitA, bool onA);

private:
  KQuint64 wordsM[2] = {0, 0};
};

}  // namespace kqegm
