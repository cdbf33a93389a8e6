#include "FaceCommands/FeatureTransformCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/Graph.h"
#include "EGM/SubspaceTransform.h"
#include "core/Exception.h"
#include "core/Notification.h"

namespace kqcmd {

std::span<const Attribute<PerformSubspaceTransformation>> PerformSubspaceTransformation::attributes() {
  static constexpr Attribute<PerformSubspaceTransformation> rowsC[] = {
      {"subspaceTrafoId", &PerformSubspaceTransformation::subspaceTrafoIdM},
      {"graphId", &PerformSubspaceTransformation::graphIdM},
  };
  return rowsC;
}

float PerformSubspaceTransformation::execute() {
  try {
    kqegm::Graph* graph = dataM->getGraphById(graphIdM);
    dataM->getSubspaceById(subspaceTrafoIdM)->transformGraph(*graph, {});
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "PerformSubspaceTransformation::execute() : " << "\n\nkqxcp::Exception caught!\n\n"
                 << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << "PerformSubspaceTransformation::execute() :" << "\n\nunknown exception caught!\n" << kqntc::notify;
  }
  return 1.0f;
}

}  // namespace kqcmd
