// An aligned face image generator: a multibiometric template generator of
// its own behind a handle, made with the handle and made anew when an Init
// fails; it makes images only after an Init that succeeded.
#pragma once

#include "InitOutcome.h"
#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/MultibiometricTemplateGenerator.h"

#include <cstdint>
#include <memory>

namespace cvb {

struct AlignedFaceImageGeneratorStruct : BaseStruct {
  static constexpr const char* kindNameC = "AlignedFaceImageGeneratorStruct";

  std::unique_ptr<wtcva::MultibiometricTemplateGenerator> generatorPtrM =
      std::make_unique<wtcva::MultibiometricTemplateGenerator>(engineId());
  InitOutcome initM{"aligned face image generator", "cvbAlignedFaceImageGeneratorInit"};

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!generatorPtrM) failConsistency("Internal aligned image creator pointer is null.");
  }
  // The generator's engine id: this handle's address.
  KQuint64 engineId() const { return reinterpret_cast<std::uintptr_t>(this); }
};

}  // namespace cvb
