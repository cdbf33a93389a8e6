#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"

#include "ILM/ILMatch3d"
#include "core/MathUtils.h"

namespace kqcmd {

std::string Ilm3dChangeParameters::initHeader() const { return "Ilm3dChangeParameters::init(...)\n"; }

bool Ilm3dChangeParameters::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "invertLimit")
    invertLimitM = toFloat(valueA);
  else if (nameA == "shapeCalculationMethod")
    shapeCalculationMethodM = valueA;
  else if (nameA == "constraint3dWeight")
    constraint3dWeightM = toFloat(valueA);
  else if (nameA == "yAngle")
    yAngleM = float(toFloat(valueA) * kqutl::MathUtils::piC / 180.0);
  else if (nameA == "explicitAppearanceCalculation")
    return false;  // a 2D setting only
  else
    return IlmChangeParameters::readAttribute(nameA, valueA);
  parameterGiven();
  return true;
}

float Ilm3dChangeParameters::execute() {
  try {
    for (wtilm::ILMatch3d* fitter : dataM->getIlm3dCmdById(ilmIdM)) {
      applyShared(*fitter);
      if (resetAppearanceParamsM) fitter->resetAppearanceParams();
      if (resetGlobalMinimumM) fitter->resetGlobalMinimum();
      if (invertLimitM > 0.0f) fitter->setInvertLimit(invertLimitM);
      if (!shapeCalculationMethodM.empty()) fitter->setShapeCalculationMethod(shapeCalculationMethodM);
      if (constraint3dWeightM > 0.0f) fitter->setConstraint3dWeight(constraint3dWeightM);
      if (yAngleM > -1000.0f) fitter->setYAngle(yAngleM);
    }
  } catch (...) {
    rethrowFailure();
  }
  return 1.0f;
}

}  // namespace kqcmd
