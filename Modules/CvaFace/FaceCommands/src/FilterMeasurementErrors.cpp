#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"

#include "EGM/DepthImage.h"

namespace kqcmd {

std::string FilterMeasurementErrors::initHeader() const { return "FilterMeasurementErrors::init(...)\n"; }

std::span<const Attribute<FilterMeasurementErrors>> FilterMeasurementErrors::attributes() {
  static constexpr Attribute<FilterMeasurementErrors> rowsC[] = {
      {"depthImageId", &FilterMeasurementErrors::depthImageIdM},
      {"threshold", &FilterMeasurementErrors::thresholdM, optionalC, "0"},
      {"maskWidth", &FilterMeasurementErrors::maskWidthM, optionalC, "0"},
      {"maskHeight", &FilterMeasurementErrors::maskHeightM, optionalC, "0"},
      {"debug", &FilterMeasurementErrors::debugM, optionalC, "false"},
  };
  return rowsC;
}

void FilterMeasurementErrors::checkAttributes() {
  if (double(thresholdM) < 0.0001) errorM += "\t threshold unspecified.\n";
  if (maskHeightM == 0) errorM += "\t maskHeight unspecified.\n";
  if (maskWidthM == 0) errorM += "\t maskWidth unspecified.\n";
  if (depthImageIdM.empty()) errorM += "\tdepthImageId unspecified.\n";
}

float FilterMeasurementErrors::execute() {
  dataM->getDepthImageById(depthImageIdM)->filterMeasurementErrors(thresholdM, maskWidthM, maskHeightM);
  return 1.0f;
}

}  // namespace kqcmd
