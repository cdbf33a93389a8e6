#include "Command/Ilm3dCommands.h"

#include "Command/CommandData.h"
#include "IlmCommandSupport.h"

#include "EGM/Graph.h"
#include "ILM/ILMatch3d"
#include "Matrix/Matrix"

namespace kqcmd {

std::string Ilm3dSetInputData::initHeader() const { return "Ilm3dSetInputData::init(...)\n"; }

bool Ilm3dSetInputData::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "ilmId")
    ilmIdM = valueA;
  else if (nameA == "ilmInputImageId")
    ilmInputImageIdM = valueA;
  else if (nameA == "srcGraphId")
    srcGraphIdM = valueA;
  else if (nameA == "srcPositionsId")
    srcPositionsIdM = valueA;
  else if (nameA == "srcShapeId")
    srcShapeIdM = valueA;
  else if (nameA == "debugPath")
    debugPathM = valueA;
  else
    return false;
  return true;
}

void Ilm3dSetInputData::checkAttributes() {
  if (ilmIdM.empty()) errorM += "\tilmId unspecified.\n";
  if (ilmInputImageIdM.empty()) errorM += "\tinputImageId unspecified.\n";
  const int sources = int(!srcGraphIdM.empty()) + int(!srcPositionsIdM.empty()) + int(!srcShapeIdM.empty());
  if (sources == 0) errorM += "\tno source for initialization of shapes defined.\n";
  if (sources > 1) errorM += "\tuse only one parameter of srcGraphId, srcPositionsId or srcShapeId.\n";
}

float Ilm3dSetInputData::execute() {
  try {
    // A copy: the registry's list may change while the fitters run.
    const std::vector<wtilm::ILMatch3d*> fitters = dataM->getIlm3dCmdById(ilmIdM);
    for (wtilm::ILMatch3d* fitter : fitters) {
      const wtimg::Image* image = dataM->getConstImageById(ilmInputImageIdM);
      if (!srcGraphIdM.empty())
        fitter->setShapeFromGraph(*dataM->getGraphById(srcGraphIdM));
      else if (!srcPositionsIdM.empty())
        fitter->setShapeFromMatrix(*dataM->getMatrixById(srcPositionsIdM));
      else
        fitter->setParamsFromMatrix(*dataM->getMatrixById(srcShapeIdM));
      if (!debugPathM.empty()) fitter->setInputName(debugPathM);
      fitter->setInputImage(*image);
      fitter->initILMIteration();
    }
  } catch (...) {
    detail::rethrowIlmFailure("Ilm3dSetInputData::execute() : \nilmId\t\t\t: " + ilmIdM + "\nilmInputImageId\t: " +
                                  ilmInputImageIdM + "\nsrcGraphIdM\t\t: " + srcGraphIdM,
                              __FILE__, __LINE__, "kqcmd::Ilm3dSetInputData::execute", "$Revision: 1.1 $");
  }
  return 1.0f;
}

}  // namespace kqcmd
