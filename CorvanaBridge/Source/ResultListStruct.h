// The candidates of an identification handed across the C boundary.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/ResultTree.h"

#include <memory>

namespace cvb {

struct TemplateMatcherResultStruct : BaseStruct {
  static constexpr const char* kindNameC = "TemplateMatcherResultStruct";

  std::unique_ptr<wtidy::ResultTreeList> resultListPtrM = std::make_unique<wtidy::ResultTreeList>();

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!resultListPtrM) failConsistency("Internal result pointer is null.");
  }
  // The candidate at indexA; an index at or above the count is recorded
  // (code 1, severity 3) and raised.
  wtidy::ResultIdRecord& checkRange(unsigned indexA);
};

}  // namespace cvb
