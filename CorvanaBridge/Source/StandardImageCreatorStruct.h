// A standard image creator: the face image generator behind a handle, made
// with the handle and made anew when an Init fails.
#pragma once

#include "InitOutcome.h"
#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/FaceImageGenerator.h"

#include <memory>

namespace cvb {

struct StandardImageCreatorStruct : BaseStruct {
  static constexpr const char* kindNameC = "StandardImageCreatorStruct";

  std::unique_ptr<wtcva::FaceImageGenerator> generatorPtrM = std::make_unique<wtcva::FaceImageGenerator>();
  InitOutcome initM{"standard image creator", "cvbStandardImageCreatorInit"};
  // The generator's code before an Init that succeeded.
  static constexpr int notInitialisedCodeC = 11001;

  const char* className() const override { return kindNameC; }
};

}  // namespace cvb
