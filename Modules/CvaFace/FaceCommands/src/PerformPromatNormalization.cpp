#include "FaceCommands/FeatureTransformCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/MinimalGraph.h"
#include "EGM/PromatNormalization.h"
#include "core/Exception.h"

namespace kqcmd {

std::span<const Attribute<PerformPromatNormalization>> PerformPromatNormalization::attributes() {
  static constexpr Attribute<PerformPromatNormalization> rowsC[] = {
      {"promatNormId", &PerformPromatNormalization::promatNormIdM,
       requiredAs("\tprojection matrix normalization object ID unspecified")},
      {"graphId", &PerformPromatNormalization::graphIdM, requiredAs("\tgraph ID unspecified")},
  };
  return rowsC;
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
