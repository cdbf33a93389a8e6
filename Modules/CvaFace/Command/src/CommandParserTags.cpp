// The tag table: which command each script element makes.
#include "Command/CommandFactory.h"
#include "Command/CommandParser.h"

#include "Command/Command.h"
#include "Command/Conditionals.h"
#include "Command/CreateEyeFinder.h"
#include "Command/CreateFeatureArray.h"
#include "Command/CreateObject.h"
#include "Command/DestroyCommands.h"
#include "Command/ImageCreators.h"
#include "Command/SavingCommands.h"
#include "Command/SetFacialFeaturePoints.h"
#include "Command/SetRoi.h"
#include "Command/SmallCreators.h"
#include "Command/ScriptCommands.h"
#include "Command/TimingCommands.h"
#include "Command/CommandError.h"
#include "TagTable.h"

#include "core/CorvanaInformation.h"
#include "core/Notification.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kqcmd {
namespace {

constexpr const char* revisionC = "$Revision: 1.75 $";

// Tags whose command is a plain container.
constexpr const char* containerTagsC[] = {"createWindow", "deactivateDebugCommands", "destroyWindow",
                                          "perform",      "saveWindow",              "showWindow"};

struct TagEntry {
  const char* tag;
  CommandFactory factory;  // null: not available
};

// Every tag that makes a command, with the factory of the engine's own.
constexpr TagEntry commandTagsC[] = {
    // The engine's own commands: control flow, object commands.
    {"breakPoint", &makeCommand<BreakPoint>},
    {"choose", &makeCommand<Choose>},
    {"executeTag", &makeCommand<ExecuteTag>},
    {"externalParameters", &makeCommand<ExternalParameters>},
    {"if", &makeCommand<If>},
    {"memory", &makeCommand<MemoryCmd>},
    {"otherwise", &makeCommand<Otherwise>},
    {"perfCount", &makeCommand<PerfCount>},
    {"when", &makeCommand<When>},
    {"createEyeFinder", &makeCommand<CreateEyeFinder>},
    {"createFeatureArray", &makeCommand<CreateFeatureArray>},
    {"createIlm3dCmd", &makeCommand<CreateIlm3dCmd>},
    {"createIlmCmd", &makeCommand<CreateIlmCmd>},
    {"createImage", &makeCommand<CreateImage>},
    {"createImageFromFile", &makeCommand<CreateImageFromFile>},
    {"createResultPath", &makeCommand<CreateResultPath>},
    {"createRoi", &makeCommand<CreateRoi>},
    {"createValue", &makeCommand<CreateValue>},
    {"destroyDepthImage", &makeCommand<DestroyDepthImage>},
    {"destroyDepthModel", &makeCommand<DestroyDepthModel>},
    {"destroyDerotation", &makeCommand<DestroyDerotation>},
    {"destroyEyeFinder", &makeCommand<DestroyEyeFinder>},
    {"destroyFacialFeaturePoints", &makeCommand<DestroyFacialFeaturePoints>},
    {"destroyFeatureImage", &makeCommand<DestroyFeatureImage>},
    {"destroyGraph", &makeCommand<DestroyGraph>},
    {"destroyImage", &makeCommand<DestroyImage>},
    {"destroyMatchConstraint", &makeCommand<DestroyMatchConstraint>},
    {"destroyRenderer", &makeCommand<DestroyRenderer>},
    {"destroyRoi", &makeCommand<DestroyRoi>},
    {"destroySubspaceTrafo", &makeCommand<DestroySubspaceTrafo>},
    {"destroyTransform", &makeCommand<DestroyTransform>},
    {"saveFacialFeaturePoints", &makeCommand<SaveFacialFeaturePoints>},
    {"saveImage", &makeCommand<SaveImage>},
    {"saveRoi", &makeCommand<SaveRoi>},
    {"setFaceDataToRoiFactor", &makeCommand<SetFaceDataToRoiFactor>},
    {"setFacialFeaturePoints", &makeCommand<SetFacialFeaturePoints>},
    {"setRoi", &makeCommand<SetRoi>},
    // Commands of the module (processing commands, creators of its objects):
    // their factories are entered when the module loads.
    {"assignToMatrix", nullptr}, {"copyDisplayGraph", nullptr}, {"copyMatrix", nullptr},
    {"createBitTemplate", nullptr}, {"createDepthImageFromFile", nullptr}, {"createDepthModel", nullptr},
    {"createDerotation", nullptr}, {"createFaceClassifier", nullptr}, {"createFacialFeaturePoints", nullptr},
    {"createFastHgmTemplate", nullptr}, {"createFeatureImage", nullptr}, {"createFullFrontalImage", nullptr},
    {"createGraph", nullptr}, {"createGraphFromFile", nullptr}, {"createMatchConstraint", nullptr},
    {"createMatchGraphFromFile", nullptr}, {"createMatrix", nullptr}, {"createMatrixFromFile", nullptr},
    {"createPromatNormalization", nullptr}, {"createPromatSelector", nullptr}, {"createQCheck", nullptr},
    {"createRearrangedTemplate", nullptr}, {"createRenderer", nullptr}, {"createTokenImage", nullptr},
    {"createTransform", nullptr}, {"saveGraph", nullptr}, {"saveMatrix", nullptr}, {"setDepthModel", nullptr},
    {"setGraph", nullptr}, {"setMatchConstraint", nullptr}, {"setNodePos", nullptr}, {"setParamId", nullptr},
    {"setRenderLights", nullptr}, {"addBorderToImage", nullptr}, {"backgroundSuppression", nullptr},
    {"checkFfbpImgWidthToHeightRatio", nullptr}, {"checkFfnCenteredHead", nullptr}, {"checkFfnEyeDistance", nullptr},
    {"checkFfnWidthAndLengthOfHead", nullptr}, {"checkFnBackground", nullptr}, {"checkFnCastShadow", nullptr},
    {"checkFnIllumination", nullptr}, {"checkISO3D", nullptr}, {"checkTnEyePos", nullptr},
    {"checkTnGeometricFormat", nullptr}, {"convertToMatchGraph", nullptr}, {"cropImage", nullptr},
    {"dispLocalMove", nullptr}, {"dispScaleMove", nullptr}, {"extractDisplayDepthImage", nullptr},
    {"extractFeatures", nullptr}, {"extractHgmPyrFeatures", nullptr}, {"faceTracking", nullptr},
    {"fillHolese", nullptr}, {"filterImage", nullptr}, {"filterMeasurementErrors", nullptr}, {"findEyes", nullptr},
    {"fixGraph", nullptr}, {"globalMove", nullptr}, {"graphSim", nullptr}, {"illuminationCorrection", nullptr},
    {"ilm3dChangeParameters", nullptr}, {"ilm3dFinalize", nullptr}, {"ilm3dFinalizeMultiView", nullptr},
    {"ilm3dSetInputData", nullptr}, {"ilm3dSetMultiView", nullptr}, {"ilmChangeParameters", nullptr},
    {"ilmFinalize", nullptr}, {"ilmSaveCoefficients", nullptr}, {"ilmSetInputData", nullptr}, {"localMove", nullptr},
    {"match", nullptr}, {"matchUse", nullptr}, {"mergeGraph", nullptr}, {"modifyGraph", nullptr},
    {"modifyImage", nullptr}, {"normalize", nullptr}, {"performDerotation", nullptr}, {"performDicarpe", nullptr},
    {"performFmfFilter", nullptr}, {"performIlm", nullptr}, {"performIlm3dPoseRaster", nullptr},
    {"performIlmPoseRaster", nullptr}, {"performNUVXQualityChecks", nullptr}, {"performPromatNormalization", nullptr},
    {"performRotation", nullptr}, {"performSubspaceTrafo", nullptr}, {"performTransformation", nullptr},
    {"placeMatchGraph", nullptr}, {"preprocessDepthImage", nullptr}, {"qCheck", nullptr},
    {"rearrangeFeatures", nullptr}, {"reduceTemplate", nullptr}, {"renderDepthModel", nullptr},
    {"roiInOriginalImage", nullptr}, {"rotateFacialFeaturePoints", nullptr}, {"rotationMove", nullptr},
    {"rotationWarp", nullptr}, {"scaleMove", nullptr}, {"selectPromatAndTransformGraph", nullptr},
};

// A known tag whose area is not built: accepted while parsing, refused when run.
class UnavailableCommand : public CommandTree {
public:
  UnavailableCommand(CommandData* dataA, const std::string& tagA) : CommandTree(dataA), tagM(tagA) {}
  float execute() override {
    // Named as callers and logs know it.
    throwError("command '" + tagM + "' is not available", revisionC,
               {.function = "kqcmd::UnavailableCommand::execute"});
  }

private:
  std::string tagM;
};

struct TagTable {
  std::mutex guard;
  std::map<std::string, CommandFactory> factories;  // every known tag; null: not available
  std::map<std::string, bool> containers;
};

TagTable& tagTable() {
  static TagTable* tableS = [] {
    auto* table = new TagTable;
    for (const TagEntry& entry : commandTagsC) table->factories[entry.tag] = entry.factory;
    for (const char* tag : containerTagsC) table->containers[tag] = true;
    return table;
  }();
  return *tableS;
}

std::atomic<bool> deactivateDebugCommandsS{false};

CommandFactory factoryOf(const std::string& tagA, bool& knownA) {
  TagTable& table = tagTable();
  std::lock_guard<std::mutex> hold(table.guard);
  auto found = table.factories.find(tagA);
  knownA = found != table.factories.end();
  return knownA ? found->second : nullptr;
}

}  // namespace

namespace detail {
void deactivateDebugCommands() { deactivateDebugCommandsS = true; }
bool debugCommandsDeactivated() { return deactivateDebugCommandsS; }
}  // namespace detail

bool CommandParser::debugCommandsDeactivated() { return deactivateDebugCommandsS; }

void registerCommandFactory(const std::string& tagA, CommandFactory factoryA) {
  TagTable& table = tagTable();
  std::lock_guard<std::mutex> hold(table.guard);
  auto found = table.factories.find(tagA);
  if (found == table.factories.end()) throw std::invalid_argument("not a command tag: " + tagA);
  found->second = factoryA;
}

std::vector<std::string> knownCommandTags() {
  TagTable& table = tagTable();
  std::lock_guard<std::mutex> hold(table.guard);
  std::vector<std::string> tags;
  for (const auto& entry : table.factories) tags.push_back(entry.first);
  for (const auto& entry : table.containers) tags.push_back(entry.first);
  std::sort(tags.begin(), tags.end());
  return tags;
}

bool commandAvailable(const std::string& tagA) {
  bool known = false;
  return factoryOf(tagA, known) != nullptr;
}

Command* CommandParser::createCommand(const char* tagA, CommandData* dataA) {
  if (tagA == nullptr) {
    kqntc::error << "tag name is null!" << kqntc::notify;
    throwError("tag name is null!", revisionC);
  }
  const std::string tag = tagA;
  if (tag == "breakPoint" && deactivateDebugCommandsS) {
    kqntc::warning << "command 'breakPoint' is deactivated" << kqntc::notify;
    return new CommandTree(dataA);
  }
  if (tag == "deactivateDebugCommands") {
    deactivateDebugCommandsS = true;
    return new CommandTree(dataA);
  }
  bool known = false;
  const CommandFactory factory = factoryOf(tag, known);
  if (factory != nullptr) return factory(dataA);
  if (known) return new UnavailableCommand(dataA, tag);
  const bool container = tagTable().containers.count(tag) != 0;
  if (!container && kqutl::CorvanaInformation::debugLevelS > 4) {
    kqntc::warning << "Unknown XML Tag : " << tag << kqntc::notify;
  }
  return new CommandTree(dataA);
}

}  // namespace kqcmd
