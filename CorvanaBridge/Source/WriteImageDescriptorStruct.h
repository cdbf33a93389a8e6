// Encoder settings for the image writers.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include <cstdint>

namespace cvb {

struct WriteImageDescriptorStruct : BaseStruct {
  static constexpr const char* kindNameC = "WriteImageDescriptorStruct";

  float wsqCompressionRatioM = 2.0f;
  float jp2CompressionFractionM = 0.8f;
  std::int32_t jpegQualityM = 80;
  std::int32_t jpegRoiNumRegionsM = 0;
  std::int32_t jpegRoiMaxDataSizeM = 51200;
  std::int32_t pngCompressionLevelM = 6;

  const char* className() const override { return kindNameC; }
};

}  // namespace cvb
