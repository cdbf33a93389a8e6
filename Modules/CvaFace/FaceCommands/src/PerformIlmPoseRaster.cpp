#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "IlmCommandSupport.h"

#include "ILM/ILMatch"
#include "ILM/ILMatch3d"
#include "Matrix/Matrix"

#include <sstream>

namespace kqcmd {

std::string PerformIlmPoseRaster::initHeader() const { return "PerformIlmPoseRaster::init(...)\n"; }

bool PerformIlmPoseRaster::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "ilmId")
    ilmIdM = valueA;
  else if (nameA == "currentTotalErrorId")
    currentTotalErrorIdM = valueA;
  else if (nameA == "currentDestShapeId")
    currentDestShapeIdM = valueA;
  else if (nameA == "globalTotalErrorId")
    globalTotalErrorIdM = valueA;
  else if (nameA == "globalDestShapeId")
    globalDestShapeIdM = valueA;
  else if (nameA == "param1") {
    param1M = toFloat(valueA);
    param1GivenM = true;
  } else if (nameA == "param2") {
    param2M = toFloat(valueA);
    param2GivenM = true;
  } else if (nameA == "param1Id")
    param1IdM = valueA;
  else if (nameA == "param2Id")
    param2IdM = valueA;
  else if (nameA == "scale")
    scaleM = toFloat(valueA);
  else if (nameA == "writeResultsToGlobalMinimum")
    writeResultsToGlobalMinimumM = toBool(valueA);
  else if (nameA == "maxIter")
    maxIterM = toInt(valueA);
  else if (nameA == "breakCount")
    breakCountM = toInt(valueA);
  else if (nameA == "errorSmoothRange")
    errorSmoothRangeM = toDouble(valueA);
  else if (nameA == "stepWidth")
    stepWidthM = toDouble(valueA);
  else if (nameA == "debug")
    debugM = toBool(valueA);
  else if (nameA == "debugPath")
    debugPathM = valueA;
  else
    return false;
  return true;
}

void PerformIlmPoseRaster::checkAttributes() {
  if (ilmIdM.empty()) errorM += "\tilmId unspecified.\n";
  if (param1GivenM && !param1IdM.empty())
    errorM += "\tuse only one of the 2 parameter: param1UsedL, param1IdUsedL.\n";
  if (param2GivenM && !param2IdM.empty())
    errorM += "\tuse only one of the 2 parameter: param2UsedL, param2IdUsedL.\n";
  if (!globalDestShapeIdM.empty() && !writeResultsToGlobalMinimumM)
    errorM += "\tparameter globalDestShapeId only allowed for writeResultsToGlobalMinimum==true.\n";
  if (!globalTotalErrorIdM.empty() && !writeResultsToGlobalMinimumM)
    errorM += "\tparameter globalTotalErrorId only allowed for writeResultsToGlobalMinimum==true.\n";
}

void PerformIlmPoseRaster::run() {
  const std::vector<wtilm::ILMatch*>& fitters = dataM->getIlmCmdById(ilmIdM);
  // Named as callers and logs know it.
  if (fitters.empty())
    throwError("fitter list '" + ilmIdM + "' is empty", nullptr, {.function = "kqcmd::PerformIlmPoseRaster::execute"});
  wtilm::MatchSettings settings;
  settings.debugPathA = debugPathM;
  runOn(*fitters.front(), settings);
}

template <class Fitter, class Settings>
void PerformIlmPoseRaster::runOn(Fitter& fitterA, Settings& settingsA) {
  std::string ignored;
  settingsA.param1A = param1IdM.empty() ? param1M : dataM->stringToFloat(param1IdM.c_str(), ignored);
  settingsA.param2A = param2IdM.empty() ? param2M : dataM->stringToFloat(param2IdM.c_str(), ignored);
  settingsA.scaleA = scaleM;
  settingsA.writeResultsToGlobalMinimumA = writeResultsToGlobalMinimumM;
  settingsA.breakCountA = breakCountM;
  settingsA.maxIterA = maxIterM;
  settingsA.debugA = debugM;
  settingsA.errorSmoothRangeA = errorSmoothRangeM;
  settingsA.stepWidthA = stepWidthM;
  fitterA.match(settingsA);
  if (!currentTotalErrorIdM.empty()) dataM->addFloat(currentTotalErrorIdM, fitterA.minimumError());
  if (!currentDestShapeIdM.empty()) fitterA.bestParameters(*dataM->getMatrixById(currentDestShapeIdM));
  if (!globalTotalErrorIdM.empty()) dataM->addFloat(globalTotalErrorIdM, fitterA.globalMinimumError());
  if (!globalDestShapeIdM.empty()) fitterA.globalParameters(*dataM->getMatrixById(globalDestShapeIdM));
}
template void PerformIlmPoseRaster::runOn(wtilm::ILMatch3d&, wtilm::Match3dSettings&);

float PerformIlmPoseRaster::execute() {
  try {
    run();
  } catch (...) {
    std::ostringstream head;
    const bool threeD = std::string(classNameM) == "PerformIlm3dPoseRaster";
    head << classNameM << "::execute() : " << "\nilmId\t: " << ilmIdM << "\nparam1\t: " << param1M
         << "\nparam2\t: " << param2M << "\nscale\t: " << scaleM;
    // Named as callers and logs know each of the two commands.
    detail::rethrowIlmFailure(head.str(), "$Revision: 1.1 $",
                              {.function = threeD ? "kqcmd::PerformIlm3dPoseRaster::execute"
                                                  : "kqcmd::PerformIlmPoseRaster::execute"});
  }
  return 1e11f;
}

}  // namespace kqcmd
