// A region of interest (left, top, width, height) of the image library.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "CvaImage/Geometry.h"

#include <memory>

namespace cvb {

struct RoiStruct : BaseStruct {
  static constexpr const char* kindNameC = "RoiStruct";

  std::unique_ptr<wtimg::Roi> roiM = std::make_unique<wtimg::Roi>();

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!roiM) failConsistency("Internal roi pointer is null.");
  }
};

}  // namespace cvb
