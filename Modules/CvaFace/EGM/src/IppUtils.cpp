#include "EGM/IppUtils.h"

#include "EGM/NormalizeGraph.h"
#include "GraphStreamIo.h"
#include "platform/ipp/types.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace kqipp {

void IppUtils::checkIppError(int statusA, std::source_location whereA) {
  if (statusA >= 0) return;
  kqegm::graphio::fail(std::string(kqxcp::qualifiedName(whereA.function_name())) +
                           "(): " + platform::ipp::StatusText(static_cast<platform::ipp::IppStatus>(statusA)) + " (" +
                           std::to_string(statusA) + ")",
                       {}, whereA);
}

void IppUtils::normalizeGraphFeatureVectorPerLevel(const float* sourceA, float* destinationA, unsigned nNodesA,
                                                   unsigned nFrequenciesA, unsigned nOrientationsA,
                                                   unsigned sourceNodeStrideA, unsigned destinationNodeStrideA) {
  const std::size_t block = std::size_t(nFrequenciesA) * nOrientationsA;
  if (sourceNodeStrideA < block || destinationNodeStrideA < block) {
    kqegm::graphio::fail("node strides " + std::to_string(sourceNodeStrideA) + " and " +
                         std::to_string(destinationNodeStrideA) + " are below the " + std::to_string(block) +
                         " values of a node");
  }
  const kqegm::NormalizeGraph normalizer;
  for (unsigned node = 0; node < nNodesA; ++node) {
    const float* from = sourceA + std::size_t(node) * sourceNodeStrideA;
    float* to = destinationA + std::size_t(node) * destinationNodeStrideA;
    std::copy(from, from + block, to);
    normalizer.normalizePerLevel(to, nOrientationsA, nFrequenciesA);
  }
}

}  // namespace kqipp
