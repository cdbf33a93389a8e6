// A copy of a matching pipeline's configuration handed across the C
// boundary; changing it changes no matcher.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/MultipassConfig.h"

#include <memory>

namespace cvb {

struct MultipassConfigStruct : BaseStruct {
  static constexpr const char* kindNameC = "MultipassConfigStruct";

  std::unique_ptr<wtcva::MultipassConfig> configPtrM = std::make_unique<wtcva::MultipassConfig>();

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!configPtrM) failConsistency("Internal configuration pointer is null.");
  }
};

// A new configuration handle holding a copy of configA, handed to the
// caller's variable.
inline void handOutConfigurationCopy(const wtcva::MultipassConfig& configA, void** variableA) {
  auto config = std::make_unique<wtcva::MultipassConfig>(configA);
  auto* handle = newHandle<MultipassConfigStruct>();
  handle->configPtrM = std::move(config);
  *variableA = static_cast<BaseStruct*>(handle);
}

}  // namespace cvb
