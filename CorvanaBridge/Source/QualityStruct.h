// The quality result of one sample handed across the C boundary.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/Quality.h"

#include <memory>

namespace cvb {

struct QualityStruct : BaseStruct {
  static constexpr const char* kindNameC = "QualityStruct";

  int modalityM = 0;
  std::unique_ptr<wtcva::QualityResultStruct> qualityResultPtrM;

  const char* className() const override { return kindNameC; }
  // A handle without result reads as a result without checks.
  const wtcva::QualityResultStruct& result() const;
};

}  // namespace cvb
