// The box of one finger in a slap image (four corner points) and the
// finger's instance: a plain value held in its handle.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "CvaImage/Geometry.h"

#include <cstdint>

namespace cvb {

// Four corners, all (0, 0) when made; no checks of its own.
struct RectangleRegionStruct : BaseStruct {
  static constexpr const char* kindNameC = "RectangleRegionStruct";

  wtimg::Point2DT<int> firstCornerM;
  wtimg::Point2DT<int> secondCornerM;
  wtimg::Point2DT<int> thirdCornerM;
  wtimg::Point2DT<int> fourthCornerM;

  const char* className() const override { return kindNameC; }
};

struct FingerprintPositionStruct : RectangleRegionStruct {
  static constexpr const char* kindNameC = "FingerprintPositionStruct";
  static constexpr std::int32_t unknownFingerC = 100;

  std::int32_t instanceM = unknownFingerC;

  const char* className() const override { return kindNameC; }
};

}  // namespace cvb
