#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "IlmCommandSupport.h"

#include "ILM/ILMatch"
#include "ILM/ILMatch3d"
#include "core/Exception.h"
#include "core/StringUtils.h"

#include <sstream>
#include <type_traits>

namespace kqcmd {

IlmChangeParameters::IlmChangeParameters(CommandData* dataA) : TableCommand(dataA, "IlmChangeParameters") {}
IlmChangeParameters::IlmChangeParameters(CommandData* dataA, const char* classNameA)
    : TableCommand(dataA, classNameA) {}
IlmChangeParameters::~IlmChangeParameters() = default;

std::string IlmChangeParameters::initHeader() const { return "IlmChangeParameters::init(...)\n"; }

void IlmChangeParameters::readConstraints(const char* valueA) {
  std::vector<std::pair<int, float>> pieces;
  std::string problem;
  for (const std::string& piece : kqutl::separateString(valueA, ",")) {
    const std::vector<std::string> parts = kqutl::separateString(piece, ":");
    if (parts.size() != 2) {
      problem = "wrong formal";
      break;
    }
    const int index = toInt(parts[0].c_str());
    if (index < 0) {
      problem = "negative index";
      break;
    }
    // Entries follow the model's parameters: a list of thousands is a mistake.
    if (index >= maxConstraintsC) {
      problem = "index " + std::to_string(index) + " beyond " + std::to_string(maxConstraintsC - 1);
      break;
    }
    pieces.emplace_back(index, toFloat(parts[1].c_str()));
  }
  int largest = 0;
  for (const auto& [index, delta] : pieces) largest = std::max(largest, index);
  shapeConstraintsM.assign(std::size_t(largest) + 1, wtilm::ShapeConstraint());
  try {
    for (const auto& [index, delta] : pieces) shapeConstraintsM[std::size_t(index)] = wtilm::ShapeConstraint(delta, true);
  } catch (const kqxcp::Exception& e) {
    const std::string text = detail::fullText(e);
    if (problem.empty()) problem = text.substr(0, text.find('\n'));
  }
  if (!problem.empty()) {
    errorM += "\tshape constraint: " + problem + "\n";
    constraintsRefusedM = true;
  }
}

std::span<const Attribute<IlmChangeParameters>> IlmChangeParameters::attributes() {
  using C = IlmChangeParameters;
  static constexpr Attribute<C> rowsC[] = {
      {"ilmId", &C::ilmIdM, requiredC},
      {"numberOfShapes", &C::numberOfShapesM, optionalC, "-1", &C::parameterGiven},
      {"numberOfAppearances", &C::numberOfAppearancesM, optionalC, "-1", &C::parameterGiven},
      {"breakCounter", &C::breakCounterM, optionalC, "-1", &C::parameterGiven},
      {"sigma", &C::sigmaM, optionalC, "-1", &C::parameterGiven},
      {"diffErrFunctionName", &C::readDiffErrFunctionName, optionalC, "", &C::parameterGiven},
      {"bilinearResultWarp", &C::bilinearResultWarpM, optionalC, "true", &C::parameterGiven},
      {"bilinearAdaptionWarp", &C::bilinearAdaptionWarpM, optionalC, "false", &C::parameterGiven},
      {"shapeConstraints", &C::readConstraints, optionalC, "", &C::parameterGiven},
      {"clearPreviousShapeConstraints", &C::clearPreviousShapeConstraintsM, optionalC, "false", &C::parameterGiven},
      {"resetAppearanceParams", &C::resetAppearanceParamsM, optionalC, "true", &C::parameterGiven},
      {"resetGlobalMinimum", &C::resetGlobalMinimumM, optionalC, "true", &C::parameterGiven},
      {"fixedInplaneEyeDistance", &C::readEyeDistance, optionalC, "", &C::parameterGiven},
      {"explicitAppearanceCalculation", &C::explicitAppearanceCalculationM, optionalC, "false", &C::parameterGiven},
  };
  return rowsC;
}

void IlmChangeParameters::readDiffErrFunctionName(const char* valueA) {
  diffErrFunctionNameM = dataM->checkEnvironment(valueA);
}

void IlmChangeParameters::readEyeDistance(const char* valueA) {
  fixedInplaneEyeDistanceM = toFloat(valueA);
  eyeDistanceGivenM = true;
}

void IlmChangeParameters::checkAttributes() {
  TableCommand::checkAttributes();
  if (!parameterGivenM) errorM += "\tNon parameters specified.\n";
  if (eyeDistanceGivenM && fixedInplaneEyeDistanceM <= 0.0f)
    errorM = "parameter fixedInplaneEyeDistance must be greater than 0.0";
}

template <class Fitter>
void IlmChangeParameters::applyShared(Fitter& fitterA) const {
  if (numberOfShapesM > 0) {
    if constexpr (std::is_same_v<Fitter, wtilm::ILMatch3d>)
      fitterA.setNumberOfShapes2d(unsigned(numberOfShapesM));
    else
      fitterA.setNumberOfShapes(unsigned(numberOfShapesM));
  }
  if (numberOfAppearancesM > 0) fitterA.setNumberOfAppearances(unsigned(numberOfAppearancesM));
  if (breakCounterM > 0) fitterA.setBreakCounter(breakCounterM);
  if (sigmaM > 0.0f) fitterA.setErrorFunctionWidth(sigmaM);
  if (!diffErrFunctionNameM.empty()) fitterA.setDiffErrorFunctionType(diffErrFunctionNameM);
  fitterA.setBilinearAdaptionWarp(bilinearAdaptionWarpM);
  fitterA.setBilinearResultWarp(bilinearResultWarpM);
  if (clearPreviousShapeConstraintsM) fitterA.clearShapeConstraints();
  if (!shapeConstraintsM.empty()) fitterA.setShapeConstraints(shapeConstraintsM);
  if (fixedInplaneEyeDistanceM > 0.0f) fitterA.setFixedInplaneEyeDistance(fixedInplaneEyeDistanceM);
  fitterA.checkShapeConstraints();
}
template void IlmChangeParameters::applyShared(wtilm::ILMatch3d&) const;

void IlmChangeParameters::rethrowFailure() const {
  const bool threeD = std::string(classNameM) == "Ilm3dChangeParameters";
  std::ostringstream head;
  head << classNameM << "::execute() : " << "\nilmId\t\t\t\t: " << ilmIdM << "\nnumberOfShapes\t\t: "
       << numberOfShapesM << "\nnumberOfAppearances\t: " << numberOfAppearancesM << "\nbreakCounter\t\t\t: "
       << breakCounterM << "\nsigma\t\t\t\t: " << sigmaM;
  // Named as callers and logs know each of the two commands.
  detail::rethrowIlmFailure(head.str(), "$Revision: 1.2 $",
                            {.function = threeD ? "kqcmd::Ilm3dChangeParameters::execute"
                                                : "kqcmd::IlmChangeParameters::execute"});
}

float IlmChangeParameters::execute() {
  try {
    for (wtilm::ILMatch* fitter : dataM->getIlmCmdById(ilmIdM)) {
      applyShared(*fitter);
      if (explicitAppearanceCalculationM) fitter->setExplicitAppearanceCalculation(true);
      if (resetAppearanceParamsM) fitter->resetAppearanceParams();
      if (resetGlobalMinimumM) fitter->resetGlobalMinimum();
    }
  } catch (...) {
    rethrowFailure();
  }
  return 1.0f;
}

}  // namespace kqcmd
