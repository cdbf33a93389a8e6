// The commands that make the 3D objects of the registry: "createDepthImageFromFile"
// (a depth image read from a file, named directly or by a registered image's
// file name), "createDepthModel" (an empty depth model of a given size) and
// "setDepthModel" (a registered depth model rebuilt from a registered depth
// image). Failures of execute throw kqxcp::Exception; a failed run registers
// nothing and leaves a registered model as it was.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqcmd {

// The most points of a depth model: a face model has some thousand; the bound
// keeps a mistyped count from allocating gigabytes.
constexpr int maxDepthModelPointsC = 1000000;

class CreateDepthImageFromFile : public TableCommand<CreateDepthImageFromFile> {
public:
  static std::span<const Attribute<CreateDepthImageFromFile>> attributes();
  explicit CreateDepthImageFromFile(CommandData* dataA) : TableCommand(dataA, "CreateDepthImageFromFile") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string depthImageIdM;
  std::string filenameM;
  std::string byImageIdM;
  bool debugM = false;
};

class CreateDepthModel : public TableCommand<CreateDepthModel> {
public:
  static std::span<const Attribute<CreateDepthModel>> attributes();
  explicit CreateDepthModel(CommandData* dataA) : TableCommand(dataA, "CreateDepthModel") {}
  // 0.0 without an id or points: nothing is made.
  float execute() override;

protected:
  void checkAttributes() override;

private:
  void readNumberOfPoints(const char* valueA);
  void readPointsPerEdge(const char* valueA);
  std::string depthModelIdM;
  unsigned numberOfPointsM = 0;
  unsigned pointsPerEdgeM = 5;
};

class SetDepthModel : public TableCommand<SetDepthModel> {
public:
  static std::span<const Attribute<SetDepthModel>> attributes();
  explicit SetDepthModel(CommandData* dataA) : TableCommand(dataA, "SetDepthModel") {}
  // A new model of the registered one's size, filled from the depth image,
  // replaces it; 0.0 when both ids are empty.
  float execute() override;

private:
  std::string depthModelIdM;
  std::string depthImageIdM;
  bool addBackgroundM = true;
  float backgroundDepthM = 0.1f;
};

}  // namespace kqcmd
