/*
 * Logs and returns the similarity held by a stored 2D or 3D match graph, turning any failure into
 * an error notification and a result of 0.
 */
#include "FaceCommands/MatchingCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"
#include "core/Notification.h"

namespace kqcmd {

// Reading stops at the first null name or value, and unknown names are ignored.
void GraphSim::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2) {
    const std::string name = a[0];
    if (name == "comment")
      commentM = a[1];
    else if (name == "graphId")
      graphIdM = a[1];
    else if (name == "imageId")
      imageIdM = a[1];
  }
}

// A result of 0 is ambiguous: it may be a real similarity or a failure.
float GraphSim::execute() {
  try {
    kqntc::log << "GraphSim::execute(), ";
    if (!imageIdM.empty()) kqntc::log << dataM->removePath(dataM->getImageNameById(imageIdM)) << ", ";
    kqegm::Graph* graph = dataM->getGraphById(graphIdM);
    auto* match = dynamic_cast<kqegm::MatchGraph2D*>(graph);
    // The null test must come first, as it also keeps graphType from being called on a null graph.
    // A mismatch ends in a handler below.
    if (match == nullptr ||
        (graph->graphType() != kqegm::graphTypeMatch2D && graph->graphType() != kqegm::graphTypeMatch3D))
      throwError("wrong graph type: type must be matchGraph 2D or 3D", "$Revision: 1.4 $");
    const float similarity = float(match->similarity());
    kqntc::log << commentM << " " << similarity << kqntc::notify;
    return similarity;
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "GraphSim::execute() : " << "\n\nkqxcp::Exception caught!\n\n" << detail::fullText(e)
                 << kqntc::notify;
  } catch (...) {
    kqntc::error << "GraphSim::execute() :" << "\n\nunknown exception caught!\n" << kqntc::notify;
  }
  return 0.0f;
}

}  // namespace kqcmd
