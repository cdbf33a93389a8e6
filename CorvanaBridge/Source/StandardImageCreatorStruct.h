// A standard image creator: the face image generator behind a handle, made
// with the handle and kept until it goes.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/FaceImageGenerator.h"

#include <memory>

namespace cvb {

struct StandardImageCreatorStruct : BaseStruct {
  static constexpr const char* kindNameC = "StandardImageCreatorStruct";

  std::unique_ptr<wtcva::FaceImageGenerator> generatorPtrM = std::make_unique<wtcva::FaceImageGenerator>();

  const char* className() const override { return kindNameC; }
};

}  // namespace cvb
