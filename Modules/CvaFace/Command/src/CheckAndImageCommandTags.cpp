// The face module's portrait check, image and feature extraction commands in the engine's tag
// table, registered when the module is loaded.
#include "Command/CommandFactory.h"
#include "Command/FeatureExtraction.h"
#include "Command/FlowCommands.h"
#include "Command/FullFrontalChecks.h"
#include "Command/ImageCommands.h"
#include "Command/ModifyImage.h"
#include "Command/PhotographicChecks.h"
#include "Command/QualityCommands.h"
#include "Command/RotationCommands.h"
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
    registerCommandFactory("addBorderToImage", &makeCommand<AddBorderToImage>);
    registerCommandFactory("backgroundSuppression", &makeCommand<BackgroundSuppression>);
    registerCommandFactory("cropImage", &makeCommand<CropImage>);
    registerCommandFactory("extractFeatures", &makeCommand<ExtractFeatures>);
    registerCommandFactory("extractHgmPyrFeatures", &makeCommand<ExtractHgmPyrFeatures>);
    registerCommandFactory("faceTracking", &makeCommand<FaceTracking>);
    registerCommandFactory("filterImage", &makeCommand<FilterImage>);
    registerCommandFactory("findEyes", &makeCommand<FindEyes>);
    registerCommandFactory("illuminationCorrection", &makeCommand<IlluminationCorrection>);
    registerCommandFactory("modifyImage", &makeCommand<ModifyImage>);
    registerCommandFactory("performDerotation", &makeCommand<PerformDerotation>);
    registerCommandFactory("performFmfFilter", &makeCommand<PerformFmfFilter>);
    registerCommandFactory("performRotation", &makeCommand<PerformRotation>);
    registerCommandFactory("rotateFacialFeaturePoints", &makeCommand<RotateFacialFeaturePoints>);
    registerCommandFactory("roiInOriginalImage", &makeCommand<RoiInOriginalImage>);
  }
} const checkAndImageCommandTagsS;

}  // namespace
}  // namespace kqcmd
