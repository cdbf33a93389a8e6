// The per-probe options of an identification and the per-sample settings
// that go into them, handed across the C boundary. Plain settings holders:
// neither has a consistency check.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/ProbeDescriptor.h"

namespace cvb {

struct ProbeSampleDescriptorStruct : BaseStruct {
  static constexpr const char* kindNameC = "ProbeSampleDescriptorStruct";

  wtidy::ProbeSampleDescriptor descriptorM;

  const char* className() const override { return kindNameC; }
};

struct ProbeDescriptorStruct : BaseStruct {
  static constexpr const char* kindNameC = "ProbeDescriptorStruct";

  wtidy::ProbeDescriptor probeDescriptorM;

  const char* className() const override { return kindNameC; }
};

}  // namespace cvb
