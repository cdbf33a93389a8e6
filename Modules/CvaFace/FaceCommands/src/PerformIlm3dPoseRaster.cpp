#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "ILM/ILMatch3d"

namespace kqcmd {

std::string PerformIlm3dPoseRaster::initHeader() const { return "PerformIlm3dPoseRaster::init(...)\n"; }

std::span<const Attribute<PerformIlm3dPoseRaster>> PerformIlm3dPoseRaster::attributes() {
  static constexpr Attribute<PerformIlm3dPoseRaster> rowsC[] = {
      {"debugPath", notTakenC},  // a 2D setting only
  };
  return rowsC;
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
