#include "FaceCommands/GraphRestructuring.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "GraphResults.h"

#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"

#include <memory>

namespace kqcmd {

namespace {
constexpr const char* revisionC = "$Revision: 1.5 $";
}  // namespace

std::span<const Attribute<ConvertToMatchGraph>> ConvertToMatchGraph::attributes() {
  static constexpr Attribute<ConvertToMatchGraph> rowsC[] = {
      {"graphId", &ConvertToMatchGraph::graphIdM},
      {"destGraphId", &ConvertToMatchGraph::destGraphIdM},
  };
  return rowsC;
}

float ConvertToMatchGraph::execute() {
  try {
    std::unique_ptr<kqegm::MatchGraph2D> result;
    try {
      kqegm::Graph* source = dataM->getGraphById(graphIdM);
      const auto* floatGraph = dynamic_cast<const kqegm::FloatGraph*>(source);
      if (source->graphType() != kqegm::graphTypeFloat || floatGraph == nullptr)
        throwError(std::string("\nConvertToMatchGraph::execute() : ") +
                       "graph is not a FloatGraph, other graphs types are not supported yet",
                   revisionC);
      result = std::make_unique<kqegm::MatchGraph2D>(*floatGraph);
    } catch (...) {
      // Nothing stays under a result id of its own; a source under the same id is kept.
      if (destGraphIdM != graphIdM) dataM->destroyGraph(destGraphIdM);
      throw;
    }
    detail::replaceGraph(*dataM, destGraphIdM, result.release());
  } catch (const kqxcp::Exception& e) {
    throwError("\nConvertToMatchGraph::execute() : " + detail::fullText(e), revisionC);
  }
  return 1.0f;
}

}  // namespace kqcmd
