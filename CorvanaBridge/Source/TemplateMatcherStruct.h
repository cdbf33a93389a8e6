// A gallery with its multipass matcher handed across the C boundary. Unlike
// other handles it refuses a second caller while a call on it runs.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/TemplateMatcherMultipass.h"

#include <memory>

namespace cvb {

struct TemplateMatcherStruct : BaseStruct {
  static constexpr const char* kindNameC = "TemplateMatcherStruct";

  std::unique_ptr<wtcva::TemplateMatcherMultipass> matcherPtrM = std::make_unique<wtcva::TemplateMatcherMultipass>();

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!matcherPtrM) failConsistency("Internal template matcher pointer is null.");
  }
};

// Writes the refusal line of a handle that is already in use.
void reportInUse();

}  // namespace cvb
