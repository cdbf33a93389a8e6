#include "FaceCommands/GraphRestructuring.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "GraphResults.h"

#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <cstdlib>
#include <memory>

namespace kqcmd {

namespace {

constexpr const char* revisionC = "$Revision: 1.4 $";

// The listed nodes of a float graph (positions and values), no edges.
std::unique_ptr<kqegm::FloatGraph> cropGraph(const kqegm::FloatGraph& graphA, const std::vector<int>& nodesA) {
  // Named as callers and logs know it.
  if (graphA.dataType() != kqegm::dataTypeFloat)
    throwError("ReduceTemplate::cropGraph:: only support float features", revisionC,
               {.function = "kqcmd::ReduceTemplate::cropGraph"});
  const std::size_t stride = graphA.featureSize();
  const std::vector<float>& values = graphA.feature();
  std::vector<float> out;
  std::vector<kqegm::Graph::Point> positions;
  for (int node : nodesA) {
    positions.push_back(graphA.nodePosVec()[std::size_t(node)]);
    out.insert(out.end(), values.begin() + std::ptrdiff_t(node * stride),
               values.begin() + std::ptrdiff_t((node + 1) * stride));
  }
  return std::unique_ptr<kqegm::FloatGraph>(detail::floatGraphLike(graphA, unsigned(nodesA.size()), graphA.nFrequencies(),
                                                                   graphA.nOrientations(), out, positions, false));
}

}  // namespace

std::span<const Attribute<ReduceTemplate>> ReduceTemplate::attributes() {
  static constexpr Attribute<ReduceTemplate> rowsC[] = {
      {"inputTemplateId", &ReduceTemplate::inputTemplateIdM, requiredAs("\t Specify a valid inputTemplateId !!\n")},
      {"outputTemplateId", &ReduceTemplate::outputTemplateIdM, requiredAs("\t Specify a valid outputTemplateId !!\n")},
      {"nodeIndex", &ReduceTemplate::readNodeIndex},
  };
  return rowsC;
}

void ReduceTemplate::readNodeIndex(const char* valueA) {
  nodeIndicesM.clear();
  for (const std::string& index : kqutl::separateString(valueA, ",")) nodeIndicesM.push_back(std::atoi(index.c_str()));
}

void ReduceTemplate::checkAttributes() {
  TableCommand::checkAttributes();
  if (nodeIndicesM.empty()) errorM += "\t nodeIndex to select nodes!!\n";
  if (nodeIndicesM.size() > detail::maxGraphNodesC)
    errorM += "\t nodeIndex lists " + std::to_string(nodeIndicesM.size()) + " nodes (at most 511)\n";
}

float ReduceTemplate::execute() {
  try {
    return run();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "ReduceTemplate::execute() \n" << detail::fullText(e) << "\n\nkqxcp::Exception caught!\n\n"
                 << kqntc::notify;
  } catch (...) {
    kqntc::error << "ReduceTemplate::execute() \n" << "\n\nunknown Exception caught!\n\n" << kqntc::notify;
  }
  // Nothing stays under a result id of its own; a source under the same id is kept.
  if (outputTemplateIdM != inputTemplateIdM) dataM->destroyGraph(outputTemplateIdM);
  return 1.0f;
}

float ReduceTemplate::run() {
  // The function name callers and logs know, also where a helper throws.
  constexpr const char* functionC = "kqcmd::ReduceTemplate::execute";
  kqegm::Graph* source = dataM->getGraphById(inputTemplateIdM);
  const std::size_t nodes = source->nodePosVec().size();
  for (int node : nodeIndicesM)
    if (node < 0 || std::size_t(node) >= source->nNodes() || std::size_t(node) >= nodes)
      throwError("node index " + std::to_string(node) + " not a node of '" + inputTemplateIdM + "' (" +
                     std::to_string(source->nNodes()) + " nodes)",
                 revisionC, {.function = functionC});
  std::unique_ptr<kqegm::MinimalGraph> result;
  if (source->graphType() == kqegm::graphTypeFloat) {
    const auto* floatGraph = dynamic_cast<const kqegm::FloatGraph*>(source);
    if (floatGraph == nullptr) throwError("graph of type 3 is not a float graph", revisionC, {.function = functionC});
    result = cropGraph(*floatGraph, nodeIndicesM);
  } else if (const auto* match = dynamic_cast<const kqegm::MatchGraph2D*>(source);
             source->graphType() == kqegm::graphTypeMatch2D && match != nullptr) {
    if (match->nGraphs() >= 1) {
      std::unique_ptr<kqegm::MatchGraph2D> reduced;
      const std::size_t setSize = std::size_t(match->nNodes()) * match->featureSize();
      for (KQuint32 set = 0; set < match->nGraphs(); ++set) {
        const float* first = match->getFeature(set, 0);
        const std::vector<float> values(first, first + setSize);
        std::unique_ptr<kqegm::FloatGraph> whole(
            detail::floatGraphLike(*match, match->nNodes(), match->nFrequencies(), match->nOrientations(), values,
                                   match->nodePosVec()));
        std::unique_ptr<kqegm::FloatGraph> cropped = cropGraph(*whole, nodeIndicesM);
        if (!reduced)
          reduced = std::make_unique<kqegm::MatchGraph2D>(*cropped);
        else
          reduced->addFeaturesToGraph(*cropped);
      }
      result = std::move(reduced);
    } else {
      std::vector<kqegm::Graph::Point> positions;
      for (int node : nodeIndicesM) positions.push_back(match->currentNodePosVec()[std::size_t(node)]);
      result.reset(detail::floatGraphLike(*match, unsigned(nodeIndicesM.size()), match->nFrequencies(),
                                          match->nOrientations(), {}, positions, false));
    }
  }
  if (!result) {
    if (outputTemplateIdM != inputTemplateIdM) dataM->destroyGraph(outputTemplateIdM);
    return 1.0f;
  }
  detail::replaceGraph(*dataM, outputTemplateIdM, result.release());
  return 1.0f;
}

}  // namespace kqcmd
