#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"

namespace kqcmd {

std::string FillHoles::initHeader() const { return "FillHoles::init(...)\n"; }

bool FillHoles::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "rendererId")
    rendererIdM = valueA;
  else if (nameA == "depthModelId")
    depthModelIdM = valueA;
  else if (nameA == "depthImageId")
    depthImageIdM = valueA;
  else if (nameA == "textureImageId")
    textureImageIdM = valueA;
  else
    return false;
  return true;
}

void FillHoles::checkAttributes() {
  if (rendererIdM.empty()) errorM += "\trendererId unspecified.\n";
  if (depthModelIdM.empty()) errorM += "\tdepthModelId unspecified.\n";
  if (depthImageIdM.empty()) errorM += "\tdepthImageId unspecified.\n";
  if (textureImageIdM.empty()) errorM += "\ttextureImageId unspecified.\n";
}

float FillHoles::execute() {
  if (textureImageIdM.empty() && depthModelIdM.empty() && depthImageIdM.empty()) return 0.0f;
  dataM->getImageById(textureImageIdM);
  dataM->getDepthImageById(depthImageIdM);
  dataM->getDepthModelById(depthModelIdM);
  dataM->getRendererById(rendererIdM);
  return 1.0f;
}

}  // namespace kqcmd
