#include "FaceCommands/Ilm3dCommands.h"

#include "Command/CommandData.h"

#include "ILM/ILMatch3d"

namespace kqcmd {

std::string Ilm3dSetInputData::initHeader() const { return "Ilm3dSetInputData::init(...)\n"; }

std::span<const Attribute<Ilm3dSetInputData>> Ilm3dSetInputData::attributes() {
  static constexpr Attribute<Ilm3dSetInputData> rowsC[] = {
      {"debugPath", &Ilm3dSetInputData::debugPathM},
  };
  return rowsC;
}

float Ilm3dSetInputData::execute() {
  try {
    // A copy: the registry's list may change while the fitters run.
    const std::vector<wtilm::ILMatch3d*> fitters = dataM->getIlm3dCmdById(ilmIdM);
    for (wtilm::ILMatch3d* fitter : fitters) {
      const wtimg::Image* image = dataM->getConstImageById(ilmInputImageIdM);
      setStartShape(*fitter);
      if (!debugPathM.empty()) fitter->setInputName(debugPathM);
      fitter->setInputImage(*image);
      fitter->initILMIteration();
    }
  } catch (...) {
    rethrowFailure();
  }
  return 1.0f;
}

}  // namespace kqcmd
