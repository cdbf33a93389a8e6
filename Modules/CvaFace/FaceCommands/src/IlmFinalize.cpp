#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "IlmCommandSupport.h"

#include "CvaImage/Image.h"
#include "EGM/Graph.h"
#include "ILM/ILMatch"
#include "ILM/ILMatch3d"
#include "Matrix/Matrix"

#include <memory>

namespace kqcmd {

std::string IlmFinalize::initHeader() const { return "IlmFinalize::init(...)\n"; }

std::span<const Attribute<IlmFinalize>> IlmFinalize::attributes() {
  static constexpr Attribute<IlmFinalize> rowsC[] = {
      {"ilmId", &IlmFinalize::ilmIdM},
      {"outputImageId", &IlmFinalize::outputImageIdM},
      {"warpInputImageId", &IlmFinalize::warpInputImageIdM},
      {"srcGraphId", &IlmFinalize::srcGraphIdM},
      {"destGraphMatchToInputImageId", &IlmFinalize::destGraphMatchToInputImageIdM},
      {"destGraphMatchToOutputImageId", &IlmFinalize::destGraphMatchToOutputImageIdM},
      {"destPositionsMatchToInputImageId", &IlmFinalize::destPositionsMatchToInputImageIdM},
  };
  return rowsC;
}

void IlmFinalize::checkAttributes() {
  if (!outputImageIdM.empty() && warpInputImageIdM.empty()) errorM += "\twarpInputImageId unspecified.\n";
  if (ilmIdM.empty()) errorM += "\tilmId unspecified.\n";
  if (!destGraphMatchToInputImageIdM.empty() && srcGraphIdM.empty())
    errorM += "\tif destGraphMatchToInputImageId is specified, srcGraphId must be specified.\n";
  if (!destGraphMatchToOutputImageIdM.empty() && srcGraphIdM.empty())
    errorM += "\tif destGraphMatchToOutputImageId is specified, srcGraphId must be specified.\n";
}

void IlmFinalize::run() {
  const std::vector<wtilm::ILMatch*>& fitters = dataM->getIlmCmdById(ilmIdM);
  // Named as callers and logs know it.
  if (fitters.empty())
    throwError("fitter list '" + ilmIdM + "' is empty", nullptr, {.function = "kqcmd::IlmFinalize::execute"});
  wtilm::ILMatch& fitter = *fitters.front();
  fitter.finalizeResult();
  if (!outputImageIdM.empty())
    fitter.resultImage(*dataM->getImageById(warpInputImageIdM), *dataM->getImageById(outputImageIdM));
  publish(fitter);
}

void IlmFinalize::replaceGraph(const std::string& idA, kqegm::Graph* graphA) {
  std::unique_ptr<kqegm::MinimalGraph> made(graphA);
  dataM->destroyGraph(idA);
  dataM->addGraph(idA, Owned<kqegm::MinimalGraph>(made.release()));
}

template <class Fitter>
void IlmFinalize::publish(Fitter& fitterA) {
  if (!destGraphMatchToInputImageIdM.empty() && !srcGraphIdM.empty())
    replaceGraph(destGraphMatchToInputImageIdM, fitterA.graphMatchToInputImage(*dataM->getGraphById(srcGraphIdM)));
  if (!destGraphMatchToOutputImageIdM.empty() && !srcGraphIdM.empty() && !outputImageIdM.empty())
    replaceGraph(destGraphMatchToOutputImageIdM, fitterA.graphMatchToOutputImage(*dataM->getGraphById(srcGraphIdM),
                                                                                 *dataM->getImageById(outputImageIdM)));
  if (!destPositionsMatchToInputImageIdM.empty())
    fitterA.positionsMatchToInputImage(*dataM->getMatrixById(destPositionsMatchToInputImageIdM));
}
template void IlmFinalize::publish(wtilm::ILMatch3d&);

float IlmFinalize::execute() {
  try {
    run();
  } catch (...) {
    const std::string name(classNameM);
    // Named as callers and logs know each of the two commands.
    detail::rethrowIlmFailure(name + "::execute() : \nilmId\t\t\t\t\t\t\t: " + ilmIdM + "\noutputImageId\t\t\t\t\t: " +
                                  outputImageIdM + "\nwarpInputImageId\t\t\t\t\t: " + warpInputImageIdM +
                                  "\ndestGraphMatchToInputImageId\t\t: " + destGraphMatchToInputImageIdM +
                                  "\ndestGraphMatchToOutputImageId\t: " + destGraphMatchToOutputImageIdM,
                              "$Revision: 1.1 $", {.function = ("kqcmd::" + name + "::execute").c_str()});
  }
  return 1.0f;
}

}  // namespace kqcmd
