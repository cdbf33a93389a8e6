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

std::span<const Attribute<PerformIlmPoseRaster>> PerformIlmPoseRaster::attributes() {
  static constexpr Attribute<PerformIlmPoseRaster> rowsC[] = {
      {"ilmId", &PerformIlmPoseRaster::ilmIdM, requiredC},
      {"currentTotalErrorId", &PerformIlmPoseRaster::currentTotalErrorIdM},
      {"currentDestShapeId", &PerformIlmPoseRaster::currentDestShapeIdM},
      {"globalTotalErrorId", &PerformIlmPoseRaster::globalTotalErrorIdM},
      {"globalDestShapeId", &PerformIlmPoseRaster::globalDestShapeIdM},
      {"param1", &PerformIlmPoseRaster::readParam1},
      {"param2", &PerformIlmPoseRaster::readParam2},
      {"param1Id", &PerformIlmPoseRaster::param1IdM},
      {"param2Id", &PerformIlmPoseRaster::param2IdM},
      {"scale", &PerformIlmPoseRaster::scaleM, optionalC, "0"},
      {"writeResultsToGlobalMinimum", &PerformIlmPoseRaster::writeResultsToGlobalMinimumM, optionalC, "false"},
      {"maxIter", &PerformIlmPoseRaster::maxIterM, optionalC, "10"},
      {"breakCount", &PerformIlmPoseRaster::breakCountM, optionalC, "10"},
      {"errorSmoothRange", &PerformIlmPoseRaster::errorSmoothRangeM, optionalC, "0"},
      {"stepWidth", &PerformIlmPoseRaster::stepWidthM, optionalC, "1"},
      {"debug", &PerformIlmPoseRaster::debugM, optionalC, "false"},
      {"debugPath", &PerformIlmPoseRaster::debugPathM},
  };
  return rowsC;
}

void PerformIlmPoseRaster::readParam1(const char* valueA) {
  param1M = toFloat(valueA);
  param1GivenM = true;
}

void PerformIlmPoseRaster::readParam2(const char* valueA) {
  param2M = toFloat(valueA);
  param2GivenM = true;
}

void PerformIlmPoseRaster::checkAttributes() {
  TableCommand::checkAttributes();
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
