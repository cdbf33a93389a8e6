#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "ILM/ILMatch3d"
#include "Matrix/Matrix"

namespace kqcmd {

std::string Ilm3dFinalize::initHeader() const { return "Ilm3dFinalize::init(...)\n"; }

std::span<const Attribute<Ilm3dFinalize>> Ilm3dFinalize::attributes() {
  static constexpr Attribute<Ilm3dFinalize> rowsC[] = {
      {"destShapeMatchToInputImageId", &Ilm3dFinalize::destShapeMatchToInputImageIdM},
      {"backgroundColor", &Ilm3dFinalize::backgroundColorM, optionalC, "128"},
  };
  return rowsC;
}

void Ilm3dFinalize::run() {
  const std::vector<wtilm::ILMatch3d*>& fitters = dataM->getIlm3dCmdById(ilmIdM);
  // Named as callers and logs know it.
  if (fitters.empty())
    throwError("fitter list '" + ilmIdM + "' is empty", nullptr, {.function = "kqcmd::Ilm3dFinalize::execute"});
  wtilm::ILMatch3d& fitter = *fitters.front();
  fitter.finalizeResult();
  if (!outputImageIdM.empty())
    fitter.resultImage(*dataM->getImageById(warpInputImageIdM), *dataM->getImageById(outputImageIdM),
                       static_cast<unsigned char>(backgroundColorM & 0xFF));
  publish(fitter);
  if (!destShapeMatchToInputImageIdM.empty()) fitter.shapePositions(*dataM->getMatrixById(destShapeMatchToInputImageIdM));
}

}  // namespace kqcmd
