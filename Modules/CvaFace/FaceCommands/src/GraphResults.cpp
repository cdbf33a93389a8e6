/*
 * Provides the separate steps for deriving a graph from another, namely testing its counts,
 * building it and storing it under an id; none of them calls another, so the caller sets the
 * order.
 */
#include "GraphResults.h"

#include "Command/CommandData.h"

namespace kqcmd::detail {

// The limits themselves still fit: 511 nodes add nothing, 512 add "512 nodes (at most 511) ". The
// trailing blank separates the parts when several counts are too large.
std::string headerLimits(std::size_t nodesA, std::size_t frequenciesA, std::size_t orientationsA) {
  std::string text;
  if (nodesA > maxGraphNodesC) text += std::to_string(nodesA) + " nodes (at most 511) ";
  if (frequenciesA > maxGraphFrequenciesC) text += std::to_string(frequenciesA) + " frequencies (at most 15) ";
  if (orientationsA > maxGraphOrientationsC) text += std::to_string(orientationsA) + " orientations (at most 31) ";
  return text;
}

// The counts are not tested here. The caller owns the returned graph until it passes it on, for
// instance to replaceGraph.
kqegm::FloatGraph* floatGraphLike(const kqegm::Graph& sourceA, unsigned nodesA, unsigned frequenciesA,
                                  unsigned orientationsA, const std::vector<float>& valuesA,
                                  const std::vector<kqegm::Graph::Point>& positionsA, bool withEdgesA,
                                  int featureTypeA) {
  // Any negative value selects the source's type, so 0 counts as an explicit type.
  const auto featureType = kqegm::FeatureType(featureTypeA < 0 ? int(sourceA.featureType()) : featureTypeA);
  return new kqegm::FloatGraph(sourceA.transformed() ? kqegm::transformedC : kqegm::notTransformedC, nodesA,
                               frequenciesA, orientationsA, featureType,
                               sourceA.featureNormType(), sourceA.paramId(), sourceA.personId(), sourceA.imageId(),
                               valuesA.data(), sourceA.stationId(), positionsA,
                               withEdgesA ? sourceA.edgeVec() : std::vector<kqegm::Graph::Edge>(),
                               sourceA.displayGraph());
}

// The old graph goes first, so resultA must be fully built and need nothing from it by now.
void replaceGraph(CommandData& dataA, const std::string& idA, kqegm::MinimalGraph* resultA) {
  dataA.destroyGraph(idA);
  if (resultA != nullptr) dataA.addGraph(idA, Owned<kqegm::MinimalGraph>(resultA));
}

}  // namespace kqcmd::detail
