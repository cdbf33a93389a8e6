// One exhaustive comparison of a probe code with a plain-order gallery code
// through the engine's exports, searching 10 units either way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Orlec2007.h"

namespace orlec::testing {

inline HalvekMatchResult CompareCodes(std::vector<uint8_t>& probeCodeA, std::vector<uint8_t>& galleryCodeA) {
  HalvekIrisCode record{};
  record.code = probeCodeA.data();
  record.length = int32_t(probeCodeA.size());
  HalvekIrisProbe probe{};
  EXPECT_EQ(HalvekDLLRecogLoadIrisProbe(&record, &probe), HALVEK_OK);
  HalvekMatchRequest request{galleryCodeA.data(), int32_t(galleryCodeA.size()), 1, 0, 10, 0};
  HalvekMatchResult result{};
  EXPECT_EQ(HalvekDLLRecogIriscode(&probe, &request, &result), HALVEK_OK);
  HalvekDLLRecogDestroyIrisProbe(&probe);
  return result;
}

}  // namespace orlec::testing
