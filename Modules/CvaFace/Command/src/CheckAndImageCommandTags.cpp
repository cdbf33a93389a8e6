// The face module's processing commands (portrait checks, images, features,
// graph matching) in the engine's tag table, registered when the module is loaded.
#include "Command/CommandFactory.h"
#include "Command/CreateDerotation.h"
#include "Command/DepthCreators.h"
#include "Command/DepthImageCommands.h"
#include "Command/FeatureExtraction.h"
#include "Command/FeatureTransformCommands.h"
#include "Command/FlowCommands.h"
#include "Command/FullFrontalChecks.h"
#include "Command/GraphPlacement.h"
#include "Command/GraphRestructuring.h"
#include "Command/Ilm3dCommands.h"
#include "Command/IlmCommands.h"
#include "Command/ImageCommands.h"
#include "Command/MatchingCommands.h"
#include "Command/ModifyImage.h"
#include "Command/PerformDICARPE.h"
#include "Command/PhotographicChecks.h"
#include "Command/QualityCommands.h"
#include "Command/RendererCommands.h"
#include "Command/RotationCommands.h"
#include "Command/RotationWarp.h"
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
    registerCommandFactory("matchUse", &makeCommand<MatchUse>);
    registerCommandFactory("extractDisplayDepthImage", &makeCommand<ExtractDisplayDepthImage>);
    registerCommandFactory("filterMeasurementErrors", &makeCommand<FilterMeasurementErrors>);
    registerCommandFactory("preprocessDepthImage", &makeCommand<PreprocessDepthImage>);
    registerCommandFactory("fillHolese", &makeCommand<FillHoles>);
    registerCommandFactory("renderDepthModel", &makeCommand<RenderDepthModel>);
    registerCommandFactory("checkISO3D", &makeCommand<CheckISO3D>);
    registerCommandFactory("performDicarpe", &makeCommand<PerformDICARPE>);
    registerCommandFactory("ilmChangeParameters", &makeCommand<IlmChangeParameters>);
    registerCommandFactory("ilmSetInputData", &makeCommand<IlmSetInputData>);
    registerCommandFactory("performIlmPoseRaster", &makeCommand<PerformIlmPoseRaster>);
    registerCommandFactory("ilmFinalize", &makeCommand<IlmFinalize>);
    registerCommandFactory("ilmSaveCoefficients", &makeCommand<IlmSaveCoefficients>);
    registerCommandFactory("performIlm", &makeCommand<PerformIlm>);
    registerCommandFactory("ilm3dChangeParameters", &makeCommand<Ilm3dChangeParameters>);
    registerCommandFactory("ilm3dSetInputData", &makeCommand<Ilm3dSetInputData>);
    registerCommandFactory("performIlm3dPoseRaster", &makeCommand<PerformIlm3dPoseRaster>);
    registerCommandFactory("ilm3dFinalize", &makeCommand<Ilm3dFinalize>);
    registerCommandFactory("ilm3dSetMultiView", &makeCommand<Ilm3dSetMultiView>);
    registerCommandFactory("ilm3dFinalizeMultiView", &makeCommand<Ilm3dFinalizeMultiView>);
    registerCommandFactory("performTransformation", &makeCommand<PerformTransformation>);
    registerCommandFactory("normalize", &makeCommand<Normalize>);
    registerCommandFactory("performSubspaceTrafo", &makeCommand<PerformSubspaceTransformation>);
    registerCommandFactory("selectPromatAndTransformGraph", &makeCommand<SelectPromatAndTransformGraph>);
    registerCommandFactory("performPromatNormalization", &makeCommand<PerformPromatNormalization>);
    registerCommandFactory("placeMatchGraph", &makeCommand<PlaceMatchGraph>);
    registerCommandFactory("modifyGraph", &makeCommand<ModifyGraph>);
    registerCommandFactory("fixGraph", &makeCommand<FixGraph>);
    registerCommandFactory("convertToMatchGraph", &makeCommand<ConvertToMatchGraph>);
    registerCommandFactory("mergeGraph", &makeCommand<MergeGraph>);
    registerCommandFactory("rearrangeFeatures", &makeCommand<RearrangeFeatures>);
    registerCommandFactory("reduceTemplate", &makeCommand<ReduceTemplate>);
    registerCommandFactory("match", &makeCommand<MatchCmd>);
    registerCommandFactory("graphSim", &makeCommand<GraphSim>);
    registerCommandFactory("globalMove", &makeCommand<GlobalMove>);
    registerCommandFactory("localMove", &makeCommand<LocalMove>);
    registerCommandFactory("scaleMove", &makeCommand<ScaleMove>);
    registerCommandFactory("rotationMove", &makeCommand<RotationMove>);
    registerCommandFactory("dispLocalMove", &makeCommand<DispLocalMove>);
    registerCommandFactory("dispScaleMove", &makeCommand<DispScaleMove>);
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
    registerCommandFactory("rotationWarp", &makeCommand<RotationWarp>);
    registerCommandFactory("createDepthImageFromFile", &makeCommand<CreateDepthImageFromFile>);
    registerCommandFactory("createDepthModel", &makeCommand<CreateDepthModel>);
    registerCommandFactory("setDepthModel", &makeCommand<SetDepthModel>);
    registerCommandFactory("createDerotation", &makeCommand<CreateDerotation>);
    registerCommandFactory("createRenderer", &makeCommand<CreateRenderer>);
    registerCommandFactory("setRenderLights", &makeCommand<SetRenderLights>);
  }
} const checkAndImageCommandTagsS;

}  // namespace
}  // namespace kqcmd
