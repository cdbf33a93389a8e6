// Small helpers of the engine tests.
#pragma once

#include "core/Exception.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace enginetest {

using Bytes = std::vector<unsigned char>;

// The framework exception's message, or "(nothing thrown)".
inline std::string messageOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "(nothing thrown)";
}

inline Bytes randomBytes(size_t sizeA, unsigned seedA) {
  std::mt19937 random(seedA);
  Bytes bytes(sizeA);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// hgmFloat keys: two node-weighted sections over 8 floats. The section
// settings are read once per process, so every test gives these.
inline std::string hgmFloatKeys(bool projectionNormalisationA) {
  return std::string("[TEMPLATE_MATCHING_MULTIPASS]\nhgmFloat_useProMatNorm=") +
         (projectionNormalisationA ? "true" : "false") +
         "\nhgmFloat_proMatNormStdDev=1\nhgmFloat_proMatNormMu=0\nhgmFloat_useNodeWeights=true\n"
         "hgmFloat_nFeatureSections=2\nhgmFloat_nSectionBlocks=2,1\nhgmFloat_sectionBlockSizes=2,4\n"
         "hgmFloat_sectionWeights=1,3\nhgmFloat_sectionBlocksSquaredL2norms=2,0.5\nhgmFloat_node_weights=1,3,2\n";
}

// The finger decorator's blocks. Its definition and size caches are filled
// once per process, so every test of this binary gives these lists; a test's
// further keys of the two blocks come first.
inline std::string fingerDecoratorKeys(const std::string& definitionExtrasA = "",
                                       const std::string& sizeExtrasA = "") {
  return "[MATCHING_DECORATOR_DEFINITION]\n" + definitionExtrasA +
         "rpb=fingerRightIndex,fingerRightMiddle\nrpv=fingerRightIndex,fingerRightMiddle\n"
         "rqv=fingerRightIndex,fingerRightMiddle\nfva=fingerRightIndex\n"
         "useRpbClassifierAsMissingMask=false\nRpbClassifierAsMissingMaskConfidence=0.5\n"
         "[MATCHING_DECORATOR_SIZE]\n" +
         sizeExtrasA + "rpb=8\nrpv=16\nrqv=16\nfva=16\n";
}

}  // namespace enginetest
