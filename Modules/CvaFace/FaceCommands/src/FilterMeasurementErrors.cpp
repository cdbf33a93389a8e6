#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"

#include "EGM/DepthImage.h"

namespace kqcmd {

std::string FilterMeasurementErrors::initHeader() const { return "FilterMeasurementErrors::init(...)\n"; }

bool FilterMeasurementErrors::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "depthImageId")
    depthImageIdM = valueA;
  else if (nameA == "threshold")
    thresholdM = toFloat(valueA);
  else if (nameA == "maskWidth")
    maskWidthM = toInt(valueA);
  else if (nameA == "maskHeight")
    maskHeightM = toInt(valueA);
  else if (nameA == "debug")
    debugM = toBool(valueA);
  else
    return false;
  return true;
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
