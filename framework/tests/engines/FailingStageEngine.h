// A stage engine that holds the probe as the real engines do and whose
// matching always fails: for the failure paths of the stage identifiers.
#pragma once

#include "core/Exception.h"
#include "framework/StageMatchEngine_Base.h"

namespace enginetest {

class FailingStageEngine : public wtidy::StageMatchEngine_Base {
 public:
  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override {
    StageMatchEngine_Base::setProbeForIdentification(dataA, sizeA);
    setProbeSet(true);
  }
  float match(const unsigned char*, unsigned) override { throw kqxcp::Exception("no score", "", 0, "", nullptr, 3); }
};

}  // namespace enginetest
