#include "FaceCommands/FeatureTransformCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/MinimalGraph.h"
#include "EGM/PromatNormalization.h"
#include "core/Exception.h"

namespace kqcmd {

bool PerformPromatNormalization::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "promatNormId")
    promatNormIdM = valueA;
  else if (nameA == "graphId")
    graphIdM = valueA;
  else
    return false;
  return true;
}

void PerformPromatNormalization::checkAttributes() {
  if (promatNormIdM.empty()) errorM += "\tprojection matrix normalization object ID unspecified";
  if (graphIdM.empty()) errorM += "\tgraph ID unspecified";
}

std::string PerformPromatNormalization::initHeader() const { return "PerformPromatNormalization::init(...)\n"; }

float PerformPromatNormalization::execute() {
  try {
    kqegm::PromatNormalization* normalization = dataM->getPromatNormalizationById(promatNormIdM);
    normalization->calcMeanSigma(*dataM->getMinimalGraphById(graphIdM));
  } catch (const kqxcp::Exception&) {
    throw;
  } catch (...) {
    throwError("unable to perform projection matrix normalization", "%version: 1 %");
  }
  return 1.0f;
}

}  // namespace kqcmd
