// The engine's own commands in the tag table.
#include "Command/CommandFactory.h"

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
#include "TagTable.h"

namespace kqcmd::detail {

void registerEngineCommands() {
  registerCommandFactory("breakPoint", &makeCommand<BreakPoint>);
  registerCommandFactory("choose", &makeCommand<Choose>);
  registerCommandFactory("executeTag", &makeCommand<ExecuteTag>);
  registerCommandFactory("externalParameters", &makeCommand<ExternalParameters>);
  registerCommandFactory("if", &makeCommand<If>);
  registerCommandFactory("memory", &makeCommand<MemoryCmd>);
  registerCommandFactory("otherwise", &makeCommand<Otherwise>);
  registerCommandFactory("perfCount", &makeCommand<PerfCount>);
  registerCommandFactory("when", &makeCommand<When>);
  registerCommandFactory("createIlmCmd", &makeCommand<CreateIlmCmd>);
  registerCommandFactory("createIlm3dCmd", &makeCommand<CreateIlm3dCmd>);
  registerCommandFactory("createEyeFinder", &makeCommand<CreateEyeFinder>);
  registerCommandFactory("createFeatureArray", &makeCommand<CreateFeatureArray>);
  registerCommandFactory("createImage", &makeCommand<CreateImage>);
  registerCommandFactory("createImageFromFile", &makeCommand<CreateImageFromFile>);
  registerCommandFactory("destroyDepthImage", &makeCommand<DestroyDepthImage>);
  registerCommandFactory("destroyDepthModel", &makeCommand<DestroyDepthModel>);
  registerCommandFactory("destroyDerotation", &makeCommand<DestroyDerotation>);
  registerCommandFactory("destroyEyeFinder", &makeCommand<DestroyEyeFinder>);
  registerCommandFactory("destroyFacialFeaturePoints", &makeCommand<DestroyFacialFeaturePoints>);
  registerCommandFactory("destroyFeatureImage", &makeCommand<DestroyFeatureImage>);
  registerCommandFactory("destroyGraph", &makeCommand<DestroyGraph>);
  registerCommandFactory("destroyImage", &makeCommand<DestroyImage>);
  registerCommandFactory("destroyMatchConstraint", &makeCommand<DestroyMatchConstraint>);
  registerCommandFactory("destroyRenderer", &makeCommand<DestroyRenderer>);
  registerCommandFactory("destroyRoi", &makeCommand<DestroyRoi>);
  registerCommandFactory("destroySubspaceTrafo", &makeCommand<DestroySubspaceTrafo>);
  registerCommandFactory("destroyTransform", &makeCommand<DestroyTransform>);
  registerCommandFactory("saveFacialFeaturePoints", &makeCommand<SaveFacialFeaturePoints>);
  registerCommandFactory("saveImage", &makeCommand<SaveImage>);
  registerCommandFactory("saveRoi", &makeCommand<SaveRoi>);
  registerCommandFactory("setFacialFeaturePoints", &makeCommand<SetFacialFeaturePoints>);
  registerCommandFactory("setRoi", &makeCommand<SetRoi>);
  registerCommandFactory("createResultPath", &makeCommand<CreateResultPath>);
  registerCommandFactory("createRoi", &makeCommand<CreateRoi>);
  registerCommandFactory("createValue", &makeCommand<CreateValue>);
  registerCommandFactory("setFaceDataToRoiFactor", &makeCommand<SetFaceDataToRoiFactor>);
}

}  // namespace kqcmd::detail
