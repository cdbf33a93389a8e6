// A landmark list of the image library handed across the C boundary.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "CvaImage/Geometry.h"

#include <memory>

namespace cvb {

struct LandmarkListStruct : BaseStruct {
  static constexpr const char* kindNameC = "LandmarkListStruct";

  std::unique_ptr<wtimg::LandmarkList> landmarkListPtrM = std::make_unique<wtimg::LandmarkList>();

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!landmarkListPtrM) failConsistency("Internal landmarkList pointer is null.");
  }
};

// A new handle holding a copy of listA.
inline LandmarkListStruct* copyLandmarkList(const wtimg::LandmarkList& listA) {
  auto* handle = newHandle<LandmarkListStruct>();
  *handle->landmarkListPtrM = listA;
  return handle;
}

}  // namespace cvb
