// The tag table of the face module's own commands (processing commands and
// the creators of the module's objects): every tag with its factory, entered
// into the engine's table when the module loads, before any script is parsed.
#include "Command/CommandFactory.h"
#include "FaceCommands/CreateDerotation.h"
#include "FaceCommands/CreateFaceClassifier.h"
#include "FaceCommands/CreateFastHgmTemplate.h"
#include "FaceCommands/CreateFullFrontalImage.h"
#include "FaceCommands/CreateGraph.h"
#include "FaceCommands/CreateGraphFromFile.h"
#include "FaceCommands/CreateMatchConstraint.h"
#include "FaceCommands/CreateMatchGraphFromFile.h"
#include "FaceCommands/CreateQCheck.h"
#include "FaceCommands/CreateTokenImage.h"
#include "FaceCommands/DepthCreators.h"
#include "FaceCommands/DepthImageCommands.h"
#include "FaceCommands/FeatureCommands.h"
#include "FaceCommands/FeatureExtraction.h"
#include "FaceCommands/FeatureTransformCommands.h"
#include "FaceCommands/FlowCommands.h"
#include "FaceCommands/FullFrontalChecks.h"
#include "FaceCommands/GraphCommands.h"
#include "FaceCommands/GraphPlacement.h"
#include "FaceCommands/GraphPointCommands.h"
#include "FaceCommands/GraphRestructuring.h"
#include "FaceCommands/Ilm3dCommands.h"
#include "FaceCommands/IlmCommands.h"
#include "FaceCommands/ImageCommands.h"
#include "FaceCommands/MatchingCommands.h"
#include "FaceCommands/MatrixCommands.h"
#include "FaceCommands/ModifyImage.h"
#include "FaceCommands/PerformDICARPE.h"
#include "FaceCommands/PhotographicChecks.h"
#include "FaceCommands/PromatCreators.h"
#include "FaceCommands/QualityCommands.h"
#include "FaceCommands/RendererCommands.h"
#include "FaceCommands/RotationCommands.h"
#include "FaceCommands/RotationWarp.h"
#include "FaceCommands/SaveMatrix.h"
#include "FaceCommands/SetMatchConstraint.h"
#include "FaceCommands/TemplateCreators.h"
#include "FaceCommands/TokenChecks.h"

namespace kqcmd {
namespace {

struct TagEntry {
  const char* tag;
  CommandFactory factory;
};

constexpr TagEntry moduleCommandsC[] = {
    {"addBorderToImage", &makeCommand<AddBorderToImage>},
    {"assignToMatrix", &makeCommand<AssignToMatrix>},
    {"backgroundSuppression", &makeCommand<BackgroundSuppression>},
    {"checkFfbpImgWidthToHeightRatio", &makeCommand<CheckFfbpImgWidthToHeightRatio>},
    {"checkFfnCenteredHead", &makeCommand<CheckFfnCenteredHead>},
    {"checkFfnEyeDistance", &makeCommand<CheckFfnEyeDistance>},
    {"checkFfnWidthAndLengthOfHead", &makeCommand<CheckFfnWidthAndLengthOfHead>},
    {"checkFnBackground", &makeCommand<CheckFnBackground>},
    {"checkFnCastShadow", &makeCommand<CheckFnCastShadow>},
    {"checkFnIllumination", &makeCommand<CheckFnIllumination>},
    {"checkISO3D", &makeCommand<CheckISO3D>},
    {"checkTnEyePos", &makeCommand<CheckTnEyePos>},
    {"checkTnGeometricFormat", &makeCommand<CheckTnGeometricFormat>},
    {"convertToMatchGraph", &makeCommand<ConvertToMatchGraph>},
    {"copyDisplayGraph", &makeCommand<CopyDisplayGraph>},
    {"copyMatrix", &makeCommand<CopyMatrix>},
    {"createBitTemplate", &makeCommand<CreateBitTemplate>},
    {"createDepthImageFromFile", &makeCommand<CreateDepthImageFromFile>},
    {"createDepthModel", &makeCommand<CreateDepthModel>},
    {"createDerotation", &makeCommand<CreateDerotation>},
    {"createFaceClassifier", &makeCommand<CreateFaceClassifier>},
    {"createFacialFeaturePoints", &makeCommand<CreateFacialFeaturePoints>},
    {"createFastHgmTemplate", &makeCommand<CreateFastHgmTemplate>},
    {"createFeatureImage", &makeCommand<CreateFeatureImage>},
    {"createFullFrontalImage", &makeCommand<CreateFullFrontalImage>},
    {"createGraph", &makeCommand<CreateGraph>},
    {"createGraphFromFile", &makeCommand<CreateGraphFromFile>},
    {"createMatchConstraint", &makeCommand<CreateMatchConstraint>},
    {"createMatchGraphFromFile", &makeCommand<CreateMatchGraphFromFile>},
    {"createMatrix", &makeCommand<CreateMatrix>},
    {"createMatrixFromFile", &makeCommand<CreateMatrixFromFile>},
    {"createPromatNormalization", &makeCommand<CreatePromatNormalization>},
    {"createPromatSelector", &makeCommand<CreatePromatSelector>},
    {"createQCheck", &makeCommand<CreateQCheck>},
    {"createRearrangedTemplate", &makeCommand<CreateRearrangedTemplate>},
    {"createRenderer", &makeCommand<CreateRenderer>},
    {"createTokenImage", &makeCommand<CreateTokenImage>},
    {"createTransform", &makeCommand<CreateTransform>},
    {"cropImage", &makeCommand<CropImage>},
    {"dispLocalMove", &makeCommand<DispLocalMove>},
    {"dispScaleMove", &makeCommand<DispScaleMove>},
    {"extractDisplayDepthImage", &makeCommand<ExtractDisplayDepthImage>},
    {"extractFeatures", &makeCommand<ExtractFeatures>},
    {"extractHgmPyrFeatures", &makeCommand<ExtractHgmPyrFeatures>},
    {"faceTracking", &makeCommand<FaceTracking>},
    {"fillHolese", &makeCommand<FillHoles>},
    {"filterImage", &makeCommand<FilterImage>},
    {"filterMeasurementErrors", &makeCommand<FilterMeasurementErrors>},
    {"findEyes", &makeCommand<FindEyes>},
    {"fixGraph", &makeCommand<FixGraph>},
    {"globalMove", &makeCommand<GlobalMove>},
    {"graphSim", &makeCommand<GraphSim>},
    {"illuminationCorrection", &makeCommand<IlluminationCorrection>},
    {"ilm3dChangeParameters", &makeCommand<Ilm3dChangeParameters>},
    {"ilm3dFinalize", &makeCommand<Ilm3dFinalize>},
    {"ilm3dFinalizeMultiView", &makeCommand<Ilm3dFinalizeMultiView>},
    {"ilm3dSetInputData", &makeCommand<Ilm3dSetInputData>},
    {"ilm3dSetMultiView", &makeCommand<Ilm3dSetMultiView>},
    {"ilmChangeParameters", &makeCommand<IlmChangeParameters>},
    {"ilmFinalize", &makeCommand<IlmFinalize>},
    {"ilmSaveCoefficients", &makeCommand<IlmSaveCoefficients>},
    {"ilmSetInputData", &makeCommand<IlmSetInputData>},
    {"localMove", &makeCommand<LocalMove>},
    {"match", &makeCommand<MatchCmd>},
    {"matchUse", &makeCommand<MatchUse>},
    {"mergeGraph", &makeCommand<MergeGraph>},
    {"modifyGraph", &makeCommand<ModifyGraph>},
    {"modifyImage", &makeCommand<ModifyImage>},
    {"normalize", &makeCommand<Normalize>},
    {"performDerotation", &makeCommand<PerformDerotation>},
    {"performDicarpe", &makeCommand<PerformDICARPE>},
    {"performFmfFilter", &makeCommand<PerformFmfFilter>},
    {"performIlm", &makeCommand<PerformIlm>},
    {"performIlm3dPoseRaster", &makeCommand<PerformIlm3dPoseRaster>},
    {"performIlmPoseRaster", &makeCommand<PerformIlmPoseRaster>},
    {"performNUVXQualityChecks", &makeCommand<PerformNUVXQualityChecks>},
    {"performPromatNormalization", &makeCommand<PerformPromatNormalization>},
    {"performRotation", &makeCommand<PerformRotation>},
    {"performSubspaceTrafo", &makeCommand<PerformSubspaceTransformation>},
    {"performTransformation", &makeCommand<PerformTransformation>},
    {"placeMatchGraph", &makeCommand<PlaceMatchGraph>},
    {"preprocessDepthImage", &makeCommand<PreprocessDepthImage>},
    {"qCheck", &makeCommand<Qcheck>},
    {"rearrangeFeatures", &makeCommand<RearrangeFeatures>},
    {"reduceTemplate", &makeCommand<ReduceTemplate>},
    {"renderDepthModel", &makeCommand<RenderDepthModel>},
    {"roiInOriginalImage", &makeCommand<RoiInOriginalImage>},
    {"rotateFacialFeaturePoints", &makeCommand<RotateFacialFeaturePoints>},
    {"rotationMove", &makeCommand<RotationMove>},
    {"rotationWarp", &makeCommand<RotationWarp>},
    {"saveGraph", &makeCommand<SaveGraphCmd>},
    {"saveMatrix", &makeCommand<SaveMatrix>},
    {"scaleMove", &makeCommand<ScaleMove>},
    {"selectPromatAndTransformGraph", &makeCommand<SelectPromatAndTransformGraph>},
    {"setDepthModel", &makeCommand<SetDepthModel>},
    {"setGraph", &makeCommand<SetGraph>},
    {"setMatchConstraint", &makeCommand<SetMatchConstraint>},
    {"setNodePos", &makeCommand<SetNodePos>},
    {"setParamId", &makeCommand<SetParamId>},
    {"setRenderLights", &makeCommand<SetRenderLights>},
};

const bool moduleCommandsRegisteredC = [] {
  for (const TagEntry& entry : moduleCommandsC) registerCommandFactory(entry.tag, entry.factory);
  return true;
}();

}  // namespace
}  // namespace kqcmd
