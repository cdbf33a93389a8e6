// The face module's portrait check and image commands in the engine's tag
// table, registered when the module is loaded.
#include "Command/CommandFactory.h"
#include "Command/FullFrontalChecks.h"
#include "Command/PhotographicChecks.h"
#include "Command/QualityCommands.h"
#include "Command/TokenChecks.h"

namespace kqcmd {
namespace {

struct CheckAndImageCommandTags {
  CheckAndImageCommandTags() {
    registerCommandFactory("checkFfbpImgWidthToHeightRatio", &makeCommand<CheckFfbpImgWidthToHeightRatio>);
    registerCommandFactory("checkFfnCenteredHead", &makeCommand<CheckFfnCenteredHead>);
    registerCommandFactory("checkFfnWidthAndLengthOfHead", &makeCommand<CheckFfnWidthAndLengthOfHead>);
    registerCommandFactory("checkFfnEyeDistance", &makeCommand<CheckFfnEyeDistance>);
    registerCommandFactory("checkFnBackground", &makeCommand<CheckFnBackground>);
    registerCommandFactory("checkFnCastShadow", &makeCommand<CheckFnCastShadow>);
    registerCommandFactory("checkFnIllumination", &makeCommand<CheckFnIllumination>);
    registerCommandFactory("checkTnEyePos", &makeCommand<CheckTnEyePos>);
    registerCommandFactory("checkTnGeometricFormat", &makeCommand<CheckTnGeometricFormat>);
    registerCommandFactory("qCheck", &makeCommand<Qcheck>);
    registerCommandFactory("performNUVXQualityChecks", &makeCommand<PerformNUVXQualityChecks>);
  }
} const checkAndImageCommandTagsS;

}  // namespace
}  // namespace kqcmd
