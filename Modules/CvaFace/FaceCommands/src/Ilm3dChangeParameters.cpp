/*
 * Changes settings on every 3D fitter registered under ilmIdM, skipping those whose field still
 * holds a value that means not given.
 */
#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"

#include "ILM/ILMatch3d"
#include "core/MathUtils.h"

namespace kqcmd {

std::string Ilm3dChangeParameters::initHeader() const { return "Ilm3dChangeParameters::init(...)\n"; }

std::span<const Attribute<Ilm3dChangeParameters>> Ilm3dChangeParameters::attributes() {
  using C = Ilm3dChangeParameters;
  // The defaults "0" and "" are the values that execute's guards treat as not given, so both must
  // change together.
  static constexpr Attribute<C> rowsC[] = {
      {"invertLimit", &C::invertLimitM, optionalC, "0", &C::parameterGiven},
      {"shapeCalculationMethod", &C::shapeCalculationMethodM, optionalC, "", &C::parameterGiven},
      {"constraint3dWeight", &C::constraint3dWeightM, optionalC, "0", &C::parameterGiven},
      {"yAngle", &C::readYAngle, optionalC, "", &C::parameterGiven},
      {"explicitAppearanceCalculation", notTakenC},  // a 2D setting only
  };
  return rowsC;
}

// Takes degrees and stores radians: 90 becomes about 1.5708.
void Ilm3dChangeParameters::readYAngle(const char* valueA) {
  yAngleM = float(toFloat(valueA) * kqutl::MathUtils::piC / 180.0);
}

float Ilm3dChangeParameters::execute() {
  try {
    for (wtilm::ILMatch3d* fitter : dataM->getIlm3dCmdById(ilmIdM)) {
      applyShared(*fitter);
      if (resetAppearanceParamsM) fitter->resetAppearanceParams();
      if (resetGlobalMinimumM) fitter->resetGlobalMinimum();
      // A limit of 0 or below cannot be set through this command; it leaves the fitter as it is.
      if (invertLimitM > 0.0f) fitter->setInvertLimit(invertLimitM);
      if (!shapeCalculationMethodM.empty()) fitter->setShapeCalculationMethod(shapeCalculationMethodM);
      if (constraint3dWeightM > 0.0f) fitter->setConstraint3dWeight(constraint3dWeightM);
      // Zero and negative angles are valid, so the bound lies far below them: -90 degrees is about
      // -1.57 and passes.
      if (yAngleM > -1000.0f) fitter->setYAngle(yAngleM);
    }
  } catch (...) {
    // Fitters handled before the failure keep their new settings.
    rethrowFailure();
  }
  return 1.0f;
}

}  // namespace kqcmd
