#include "Command/Ilm3dCommands.h"

#include "Command/CommandData.h"
#include "IlmCommandSupport.h"

#include "CvaImage/Image.h"
#include "EGM/Graph.h"
#include "ILM/ILMatch3d"
#include "Matrix/Matrix"

#include <memory>
#include <vector>

namespace kqcmd {

std::string Ilm3dFinalizeMultiView::initHeader() const { return "Ilm3dFinalizeMultiView::init(...)\n"; }

bool Ilm3dFinalizeMultiView::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "ilmId")
    ilmIdM = valueA;
  else if (nameA == "outputImageId")
    outputImageIdM = valueA;
  else if (nameA == "warpInputImageId")
    warpInputImageIdM = valueA;
  else if (nameA == "srcGraphId")
    srcGraphIdM = valueA;
  else if (nameA == "destGraphMatchToInputImageId")
    destGraphMatchToInputImageIdM = valueA;
  else if (nameA == "destGraphMatchToOutputImageId")
    destGraphMatchToOutputImageIdM = valueA;
  else if (nameA == "destPositionsMatchToInputImageId")
    destPositionsMatchToInputImageIdM = valueA;
  else if (nameA == "destShapeMatchToInputImageId")
    destShapeMatchToInputImageIdM = valueA;
  else if (nameA == "poseName")
    poseNameM = valueA;
  else if (nameA == "backgroundColor")
    backgroundColorM = toInt(valueA);
  else
    return false;
  return true;
}

void Ilm3dFinalizeMultiView::checkAttributes() {
  if (!outputImageIdM.empty() && warpInputImageIdM.empty()) errorM += "\twarpInputImageId unspecified.\n";
  if (ilmIdM.empty()) errorM += "\tilmId unspecified.\n";
  if (!destGraphMatchToInputImageIdM.empty() && srcGraphIdM.empty())
    errorM += "\tif destGraphMatchToInputImageId is specified, srcGraphId must be specified.\n";
  if (!destGraphMatchToOutputImageIdM.empty() && srcGraphIdM.empty())
    errorM += "\tif destGraphMatchToOutputImageId is specified, srcGraphId must be specified.\n";
}

void Ilm3dFinalizeMultiView::run() {
  const std::vector<wtilm::ILMatch3d*> fitters = dataM->getIlm3dCmdById(ilmIdM);
  wtilm::ILMatch3d& fitter = *fitters.at(0);
  fitter.finalizeMultiView();
  if (!outputImageIdM.empty())
    fitter.resultMultiViewImage(*dataM->getImageById(warpInputImageIdM), *dataM->getImageById(outputImageIdM),
                                static_cast<unsigned char>(backgroundColorM & 0xFF), poseNameM);
  // The new graph is made before the old one goes, so the source may be the destination.
  const auto replace = [this](const std::string& idA, kqegm::Graph* graphA) {
    std::unique_ptr<kqegm::MinimalGraph> made(graphA);
    dataM->destroyGraph(idA);
    dataM->addGraph(idA, Owned<kqegm::MinimalGraph>(made.release()));
  };
  if (!destGraphMatchToInputImageIdM.empty() && !srcGraphIdM.empty())
    replace(destGraphMatchToInputImageIdM, fitter.graphMatchToInputImage(*dataM->getGraphById(srcGraphIdM)));
  if (!destGraphMatchToOutputImageIdM.empty() && !srcGraphIdM.empty() && !outputImageIdM.empty())
    replace(destGraphMatchToOutputImageIdM,
            fitter.multiViewGraph(*dataM->getGraphById(srcGraphIdM), poseNameM, *dataM->getImageById(outputImageIdM)));
  if (!destPositionsMatchToInputImageIdM.empty())
    fitter.positionsMatchToInputImage(*dataM->getMatrixById(destPositionsMatchToInputImageIdM));
  if (!destShapeMatchToInputImageIdM.empty()) fitter.shapePositions(*dataM->getMatrixById(destShapeMatchToInputImageIdM));
}

float Ilm3dFinalizeMultiView::execute() {
  try {
    run();
  } catch (...) {
    detail::rethrowIlmFailure(
        "Ilm3dFinalizeMultiView::execute() : \nilmId\t\t\t\t\t\t\t: " + ilmIdM + "\noutputImageId\t\t\t\t\t: " +
            outputImageIdM + "\nwarpInputImageId\t\t\t\t\t: " + warpInputImageIdM +
            "\ndestGraphMatchToInputImageId\t\t: " + destGraphMatchToInputImageIdM +
            "\ndestGraphMatchToOutputImageId\t: " + destGraphMatchToOutputImageIdM,
        __FILE__, __LINE__, "kqcmd::Ilm3dFinalizeMultiView::execute", "$Revision: 1.1 $");
  }
  return 1.0f;
}

}  // namespace kqcmd
