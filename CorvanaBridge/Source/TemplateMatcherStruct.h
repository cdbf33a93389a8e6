// A gallery with its multipass matcher handed across the C boundary. Unlike
// other handles it refuses a second caller while a call on it runs.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/TemplateMatcherMultipass.h"

#include <memory>
#include <string>

namespace cvb {

struct TemplateMatcherStruct : BaseStruct {
  static constexpr const char* kindNameC = "TemplateMatcherStruct";

  std::unique_ptr<wtcva::TemplateMatcherMultipass> matcherPtrM = std::make_unique<wtcva::TemplateMatcherMultipass>();

  // Set by a successful cvbTemplateMatcherInit; the text of the last failed one.
  bool initialisedM = false;
  std::string initFailureM;

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!matcherPtrM) failConsistency("Internal template matcher pointer is null.");
  }
  // Why a matcher that is not initialised cannot do the call.
  std::string notInitialisedCause() const {
    return initFailureM.empty() ? "The template matcher is not initialised: cvbTemplateMatcherInit has not been called."
                                : "The template matcher is not initialised: its cvbTemplateMatcherInit failed: " +
                                      initFailureM;
  }
};

// Writes the refusal line of a handle that is already in use.
void reportInUse();

}  // namespace cvb
