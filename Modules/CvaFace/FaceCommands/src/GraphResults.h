// What the graph restructuring commands share: the header limits of a graph,
// a float graph built from another's attributes, and registering a result
// in place of what its id held.
#pragma once

#include "EGM/FloatGraph.h"

#include <string>
#include <vector>

namespace kqcmd {
class CommandData;
}

namespace kqcmd::detail {

// The parameter word holds 9 bits of nodes, 4 of frequencies, 5 of orientations.
constexpr unsigned maxGraphNodesC = 511;
constexpr unsigned maxGraphFrequenciesC = 15;
constexpr unsigned maxGraphOrientationsC = 31;

// Empty when the counts fit the header, else what does not fit.
std::string headerLimits(std::size_t nodesA, std::size_t frequenciesA, std::size_t orientationsA);

// A float graph with sourceA's header values, station id, edges and display
// graph, the given counts, node positions and values; the source's feature
// type unless one is given. REQUIRES: valuesA holds nodes x feature size values.
kqegm::FloatGraph* floatGraphLike(const kqegm::Graph& sourceA, unsigned nodesA, unsigned frequenciesA,
                                  unsigned orientationsA, const std::vector<float>& valuesA,
                                  const std::vector<kqegm::Graph::Point>& positionsA, bool withEdgesA = true,
                                  int featureTypeA = -1);

// Replaces whatever idA holds by the result (null: only clears idA).
void replaceGraph(CommandData& dataA, const std::string& idA, kqegm::MinimalGraph* resultA);

}  // namespace kqcmd::detail
