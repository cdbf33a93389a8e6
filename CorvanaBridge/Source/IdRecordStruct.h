// An identity record of the framework handed across the C boundary.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/IdRecordImp.h"

#include <memory>

namespace cvb {

struct IdRecordStruct : BaseStruct {
  static constexpr const char* kindNameC = "IdRecordStruct";

  std::unique_ptr<wtidy::IdRecordImp> idRecordPtrM = std::make_unique<wtidy::IdRecordImp>();

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!idRecordPtrM) failConsistency("Internal IdRecord pointer is null.");
  }
};

}  // namespace cvb
