#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "ILM/ILMatch3d"

namespace kqcmd {

std::string PerformIlm3dPoseRaster::initHeader() const { return "PerformIlm3dPoseRaster::init(...)\n"; }

bool PerformIlm3dPoseRaster::readAttribute(const std::string& nameA, const char* valueA) {
  return nameA != "debugPath" && PerformIlmPoseRaster::readAttribute(nameA, valueA);
}

std::vector<std::string> PerformIlm3dPoseRaster::attributeNames() const {
  std::vector<std::string> names = PerformIlmPoseRaster::attributeNames();
  std::erase(names, "debugPath");  // a 2D setting only
  return names;
}

void PerformIlm3dPoseRaster::run() {
  const std::vector<wtilm::ILMatch3d*>& fitters = dataM->getIlm3dCmdById(ilmIdM);
  // Named as callers and logs know it.
  if (fitters.empty())
    throwError("fitter list '" + ilmIdM + "' is empty", nullptr,
               {.function = "kqcmd::PerformIlm3dPoseRaster::execute"});
  wtilm::Match3dSettings settings;
  runOn(*fitters.front(), settings);
}

}  // namespace kqcmd
