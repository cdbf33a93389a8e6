#include "FaceCommands/Ilm3dCommands.h"

#include "Command/CommandData.h"

#include "CvaImage/Image.h"
#include "EGM/Graph.h"
#include "ILM/ILMatch3d"
#include "Matrix/Matrix"

#include <vector>

namespace kqcmd {

std::string Ilm3dFinalizeMultiView::initHeader() const { return "Ilm3dFinalizeMultiView::init(...)\n"; }

std::span<const Attribute<Ilm3dFinalizeMultiView>> Ilm3dFinalizeMultiView::attributes() {
  static constexpr Attribute<Ilm3dFinalizeMultiView> rowsC[] = {
      {"poseName", &Ilm3dFinalizeMultiView::poseNameM},
  };
  return rowsC;
}

void Ilm3dFinalizeMultiView::run() {
  const std::vector<wtilm::ILMatch3d*> fitters = dataM->getIlm3dCmdById(ilmIdM);
  wtilm::ILMatch3d& fitter = *fitters.at(0);
  fitter.finalizeMultiView();
  if (!outputImageIdM.empty())
    fitter.resultMultiViewImage(*dataM->getImageById(warpInputImageIdM), *dataM->getImageById(outputImageIdM),
                                static_cast<unsigned char>(backgroundColorM & 0xFF), poseNameM);
  if (!destGraphMatchToInputImageIdM.empty() && !srcGraphIdM.empty())
    replaceGraph(destGraphMatchToInputImageIdM, fitter.graphMatchToInputImage(*dataM->getGraphById(srcGraphIdM)));
  if (!destGraphMatchToOutputImageIdM.empty() && !srcGraphIdM.empty() && !outputImageIdM.empty())
    replaceGraph(destGraphMatchToOutputImageIdM,
                 fitter.multiViewGraph(*dataM->getGraphById(srcGraphIdM), poseNameM, *dataM->getImageById(outputImageIdM)));
  if (!destPositionsMatchToInputImageIdM.empty())
    fitter.positionsMatchToInputImage(*dataM->getMatrixById(destPositionsMatchToInputImageIdM));
  if (!destShapeMatchToInputImageIdM.empty()) fitter.shapePositions(*dataM->getMatrixById(destShapeMatchToInputImageIdM));
}

}  // namespace kqcmd
