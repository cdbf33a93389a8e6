// The tag table: which command each script element makes.
#include "Command/CommandFactory.h"
#include "Command/CommandParser.h"

#include "Command/Command.h"
#include "CommandError.h"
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

// Tags of commands: control flow, object commands, processing commands.
constexpr const char* commandTagsC[] = {
    "breakPoint", "choose", "executeTag", "externalParameters", "if", "memory", "otherwise", "perfCount", "when",
    "assignToMatrix", "copyDisplayGraph", "copyMatrix", "createBitTemplate", "createDepthImageFromFile",
    "createDepthModel", "createDerotation", "createEyeFinder", "createFaceClassifier", "createFacialFeaturePoints",
    "createFastHgmTemplate", "createFeatureArray", "createFeatureImage", "createFullFrontalImage", "createGraph",
    "createGraphFromFile", "createIlm3dCmd", "createIlmCmd", "createImage", "createImageFromFile",
    "createMatchConstraint", "createMatchGraphFromFile", "createMatrix", "createMatrixFromFile",
    "createPromatNormalization", "createPromatSelector", "createQCheck", "createRearrangedTemplate",
    "createRenderer", "createResultPath", "createRoi", "createTokenImage", "createTransform", "createValue",
    "destroyDepthImage", "destroyDepthModel", "destroyDerotation", "destroyEyeFinder", "destroyFacialFeaturePoints",
    "destroyFeatureImage", "destroyGraph", "destroyImage", "destroyMatchConstraint", "destroyRenderer",
    "destroyRoi", "destroySubspaceTrafo", "destroyTransform", "saveFacialFeaturePoints", "saveGraph", "saveImage",
    "saveMatrix", "saveRoi", "setDepthModel", "setFaceDataToRoiFactor", "setFacialFeaturePoints", "setGraph",
    "setMatchConstraint", "setNodePos", "setParamId", "setRenderLights", "setRoi",
    "addBorderToImage", "backgroundSuppression", "checkFfbpImgWidthToHeightRatio", "checkFfnCenteredHead",
    "checkFfnEyeDistance", "checkFfnWidthAndLengthOfHead", "checkFnBackground", "checkFnCastShadow",
    "checkFnIllumination", "checkISO3D", "checkTnEyePos", "checkTnGeometricFormat", "convertToMatchGraph",
    "cropImage", "dispLocalMove", "dispScaleMove", "extractDisplayDepthImage", "extractFeatures",
    "extractHgmPyrFeatures", "faceTracking", "fillHolese", "filterImage", "filterMeasurementErrors", "findEyes",
    "fixGraph", "globalMove", "graphSim", "illuminationCorrection", "ilm3dChangeParameters", "ilm3dFinalize",
    "ilm3dFinalizeMultiView", "ilm3dSetInputData", "ilm3dSetMultiView", "ilmChangeParameters", "ilmFinalize",
    "ilmSaveCoefficients", "ilmSetInputData", "localMove", "match", "matchUse", "mergeGraph", "modifyGraph",
    "modifyImage", "normalize", "performDerotation", "performDicarpe", "performFmfFilter", "performIlm",
    "performIlm3dPoseRaster", "performIlmPoseRaster", "performNUVXQualityChecks", "performPromatNormalization",
    "performRotation", "performSubspaceTrafo", "performTransformation", "placeMatchGraph", "preprocessDepthImage",
    "qCheck", "rearrangeFeatures", "reduceTemplate", "renderDepthModel", "roiInOriginalImage",
    "rotateFacialFeaturePoints", "rotationMove", "rotationWarp", "scaleMove", "selectPromatAndTransformGraph"};

// A known tag whose area is not built: accepted while parsing, refused when run.
class UnavailableCommand : public CommandTree {
public:
  UnavailableCommand(CommandData* dataA, const std::string& tagA) : CommandTree(dataA), tagM(tagA) {}
  float execute() override {
    KQCMD_THROW("command '" + tagM + "' is not available", "kqcmd::UnavailableCommand::execute", revisionC);
  }

private:
  std::string tagM;
};

struct TagTable {
  std::mutex guard;
  std::map<std::string, CommandFactory> factories;  // every known tag; null: not available
  std::map<std::string, bool> containers;
};

// The table alone; tagTable() also has the engine's own commands in it.
TagTable& rawTable() {
  static TagTable* tableS = [] {
    auto* table = new TagTable;
    for (const char* tag : commandTagsC) table->factories[tag] = nullptr;
    for (const char* tag : containerTagsC) table->containers[tag] = true;
    return table;
  }();
  return *tableS;
}

// Set while the engine registers its own commands on this thread.
thread_local bool registeringEngineCommandsS = false;

TagTable& tagTable() {
  static std::once_flag engineCommandsS;
  std::call_once(engineCommandsS, [] {
    struct Flag {
      Flag() { registeringEngineCommandsS = true; }
      ~Flag() { registeringEngineCommandsS = false; }
    } flag;
    detail::registerEngineCommands();
  });
  return rawTable();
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
  // Other registrations wait for the engine's own, which would otherwise
  // replace them; the engine's come from inside tagTable's once-guard.
  TagTable& table = registeringEngineCommandsS ? rawTable() : tagTable();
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
    KQCMD_THROW("tag name is null!", "kqcmd::CommandParser::createCommand", revisionC);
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
