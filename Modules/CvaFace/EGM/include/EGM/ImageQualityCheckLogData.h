// The 256 log bytes of the portrait checks. A value; not safe for
// concurrent modification.
#pragma once

#include "core/KQtypes.h"

#include <array>

namespace kqegm {

class ImageQualityCheckLogData {
public:
  ImageQualityCheckLogData() { bytesM.fill(0); }
  ImageQualityCheckLogData(const ImageQualityCheckLogData&) = default;
  ImageQualityCheckLogData& operator=(const ImageQualityCheckLogData&) = default;
  virtual ~ImageQualityCheckLogData();

  // REQUIRES: indexA < 256.
  KQuint8 at(unsigned indexA) const { return bytesM[indexA]; }
  void set(unsigned indexA, KQuint8 valueA) { bytesM[indexA] = valueA; }

private:
  std::array<KQuint8, 256> bytesM;
};

}  // namespace kqegm
