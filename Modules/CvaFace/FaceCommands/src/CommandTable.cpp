// The tag table: every script tag with its factory (CommandTags.def), the
// engine's commands and the module's alike, entered into the engine when the
// module loads, before any script is parsed.
#include "FaceCommands/CommandTable.h"

#include "Command/EngineCommands.h"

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

constexpr TagEntry commandTableC[] = {
#define FACE_CONTAINER_TAG(tagA) {tagA, nullptr, TagKind::container},
#define FACE_ENGINE_TAG(tagA, classA) {tagA, &makeCommand<classA>},
#define FACE_MODULE_TAG(tagA, classA) {tagA, &makeCommand<classA>},
#include "CommandTags.def"
#undef FACE_CONTAINER_TAG
#undef FACE_ENGINE_TAG
#undef FACE_MODULE_TAG
};

const bool commandTableEnteredC = [] {
  enterTagTable(commandTableC);
  return true;
}();

}  // namespace

std::span<const TagEntry> commandTable() { return commandTableC; }

}  // namespace kqcmd
