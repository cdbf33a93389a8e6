/*
 * Appends the frequencies of a second float graph to those of a first, node by node, and puts the
 * result in place of the first graph under its id. readMethod accepts three method names, of which
 * execute carries out addFrequenciesC and throws for the others. The checks on type, node count,
 * orientation count, limits and array length come before the merge, so a refused pair leaves the
 * first graph as it was.
 */
#include "FaceCommands/GraphRestructuring.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "GraphResults.h"

#include "core/Exception.h"

namespace kqcmd {

namespace {
// The function name callers and logs know, also where a helper throws.
constexpr const char* mergeFunctionC = "kqcmd::MergeGraph::execute";

const kqegm::FloatGraph& floatGraphOf(kqegm::Graph* graphA, const std::string& idA) {
  const auto* floatGraph = dynamic_cast<const kqegm::FloatGraph*>(graphA);
  if (floatGraph == nullptr)
    throwError("graphId: '" + idA + "': not a float graph", nullptr, {.function = mergeFunctionC});
  // The offsets in execute count one float per node, frequency and orientation, so a feature type
  // with more values would be cut wrongly.
  if (floatGraph->featureType() != kqegm::absC)
    throwError("graphId: '" + idA + "': only graphs of one value per feature are merged", nullptr,
               {.function = mergeFunctionC});
  return *floatGraph;
}
}  // namespace

std::span<const Attribute<MergeGraph>> MergeGraph::attributes() {
  static constexpr Attribute<MergeGraph> rowsC[] = {
      {"graphId", &MergeGraph::graphIdM, requiredC},
      {"byGraphId", &MergeGraph::byGraphIdM, requiredC},
      {"method", &MergeGraph::readMethod},
  };
  return rowsC;
}

void MergeGraph::readMethod(const char* valueA) {
  const std::string method = valueA;
  if (method == "addNodesC")
    methodM = addNodesC;
  else if (method == "addFrequenciesC")
    methodM = addFrequenciesC;
  else if (method == "addOrientationsC")
    methodM = addOrientationsC;
  else
    errorM += "method: '" + method + "' unknown.\n";
}

float MergeGraph::execute() {
  const kqegm::FloatGraph& first = floatGraphOf(dataM->getGraphById(graphIdM), graphIdM);
  const kqegm::FloatGraph& second = floatGraphOf(dataM->getGraphById(byGraphIdM), byGraphIdM);
  if (methodM != addFrequenciesC) throwError("unknown method: " + std::to_string(methodM), nullptr);
  const std::string ids = "graphId: '" + graphIdM + "', byGraphId: '" + byGraphIdM + "': Graphs incompatible: ";
  if (first.nNodes() != second.nNodes())
    throwError(ids + "number of nodes does not match (" + std::to_string(first.nNodes()) + "," +
                   std::to_string(second.nNodes()) + ")",
               nullptr);
  if (first.nOrientations() != second.nOrientations())
    throwError(ids + "number of orientations does not match (" + std::to_string(first.nOrientations()) + "," +
                   std::to_string(second.nOrientations()) + ")",
               nullptr);
  const std::size_t f1 = first.nFrequencies(), f2 = second.nFrequencies(), o = first.nOrientations();
  // Tested on the sum, since two graphs within the limits can exceed them together.
  if (const std::string tooMany = detail::headerLimits(0, f1 + f2, o); !tooMany.empty())
    throwError(ids + "the merged graph would hold " + tooMany, nullptr);
  const std::vector<float>& a = first.feature();
  const std::vector<float>& b = second.feature();
  // Keeps the iterators below inside the arrays. Longer arrays pass, and their surplus is not
  // read.
  if (a.size() < first.nNodes() * f1 * o || b.size() < second.nNodes() * f2 * o)
    throwError(ids + "feature arrays shorter than their headers", nullptr);
  std::vector<float> merged;
  merged.reserve(first.nNodes() * (f1 + f2) * o);
  // With f1 = 2, f2 = 3 and o = 4, node 1 takes a[8] to a[15] and then b[12] to b[23], so each
  // merged node holds 20 floats: the first graph's frequencies, then the second's.
  for (std::size_t n = 0; n < first.nNodes(); ++n) {
    merged.insert(merged.end(), a.begin() + std::ptrdiff_t(n * f1 * o), a.begin() + std::ptrdiff_t((n + 1) * f1 * o));
    merged.insert(merged.end(), b.begin() + std::ptrdiff_t(n * f2 * o), b.begin() + std::ptrdiff_t((n + 1) * f2 * o));
  }
  // The new graph is built from first, as its pattern, before replaceGraph is entered; first
  // refers to the graph being replaced and must not be used afterwards.
  detail::replaceGraph(*dataM, graphIdM,
                       detail::floatGraphLike(first, first.nNodes(), unsigned(f1 + f2), unsigned(o), merged,
                                              first.nodePosVec()));
  return 1.0f;
}

}  // namespace kqcmd
