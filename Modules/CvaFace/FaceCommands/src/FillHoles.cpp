#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"

namespace kqcmd {

std::string FillHoles::initHeader() const { return "FillHoles::init(...)\n"; }

std::span<const Attribute<FillHoles>> FillHoles::attributes() {
  static constexpr Attribute<FillHoles> rowsC[] = {
      {"rendererId", &FillHoles::rendererIdM, requiredC},
      {"depthModelId", &FillHoles::depthModelIdM, requiredC},
      {"depthImageId", &FillHoles::depthImageIdM, requiredC},
      {"textureImageId", &FillHoles::textureImageIdM, requiredC},
  };
  return rowsC;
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
