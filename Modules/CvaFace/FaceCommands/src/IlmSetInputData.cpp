#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "IlmCommandSupport.h"

#include "EGM/Graph.h"
#include "ILM/ILMatch"
#include "ILM/ILMatch3d"
#include "Matrix/Matrix"

namespace kqcmd {

std::string IlmSetInputData::initHeader() const { return "IlmSetInputData::init(...)\n"; }

std::span<const Attribute<IlmSetInputData>> IlmSetInputData::attributes() {
  static constexpr Attribute<IlmSetInputData> rowsC[] = {
      {"ilmId", &IlmSetInputData::ilmIdM, requiredC},
      {"ilmInputImageId", &IlmSetInputData::ilmInputImageIdM, requiredAs("\tinputImageId unspecified.\n")},
      {"srcGraphId", &IlmSetInputData::srcGraphIdM},
      {"srcPositionsId", &IlmSetInputData::srcPositionsIdM},
      {"srcShapeId", &IlmSetInputData::srcShapeIdM},
  };
  return rowsC;
}

void IlmSetInputData::checkAttributes() {
  TableCommand::checkAttributes();
  const int sources = int(!srcGraphIdM.empty()) + int(!srcPositionsIdM.empty()) + int(!srcShapeIdM.empty());
  if (sources == 0) errorM += "\tno source for initialization of shapes defined.\n";
  if (sources > 1) errorM += "\tuse only one parameter of srcGraphId, srcPositionsId or srcShapeId.\n";
}

template <class Fitter>
void IlmSetInputData::setStartShape(Fitter& fitterA) {
  if (!srcGraphIdM.empty())
    fitterA.setShapeFromGraph(*dataM->getGraphById(srcGraphIdM));
  else if (!srcPositionsIdM.empty())
    fitterA.setShapeFromMatrix(*dataM->getMatrixById(srcPositionsIdM));
  else
    fitterA.setParamsFromMatrix(*dataM->getMatrixById(srcShapeIdM));
}
template void IlmSetInputData::setStartShape(wtilm::ILMatch3d&);

void IlmSetInputData::rethrowFailure() const {
  const std::string name(classNameM);
  // Named as callers and logs know each of the two commands.
  detail::rethrowIlmFailure(name + "::execute() : \nilmId\t\t\t: " + ilmIdM + "\nilmInputImageId\t: " + ilmInputImageIdM +
                                "\nsrcGraphIdM\t\t: " + srcGraphIdM,
                            "$Revision: 1.1 $", {.function = ("kqcmd::" + name + "::execute").c_str()});
}

float IlmSetInputData::execute() {
  try {
    for (wtilm::ILMatch* fitter : dataM->getIlmCmdById(ilmIdM)) {
      const wtimg::Image* image = dataM->getConstImageById(ilmInputImageIdM);
      setStartShape(*fitter);
      fitter->setInputImage(*image);
      fitter->initILMIteration();
    }
  } catch (...) {
    rethrowFailure();
  }
  return 1.0f;
}

}  // namespace kqcmd
