// Putting a graph into a known place without searching: a match graph onto
// the eye (and mouth) points of a face, resets of a match graph's placement,
// and a square frame for a graph's display graph.
#pragma once

#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqcmd {

// Scales and shifts a match graph so that its eye nodes (and mouth node)
// lie on the eye (and mouth) points, in the coordinates of a working image
// cut from a margin ROI.
class PlaceMatchGraph : public ProcessingCommand {
public:
  explicit PlaceMatchGraph(CommandData* dataA) : ProcessingCommand(dataA, "PlaceMatchGraph") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  void place();

  bool debugM = false;
  std::string facialFeaturePointsIdM, graphIdM, imageIdM, marginRoiIdM;
  int nodeIdxLeftEyeCenterM = -1, nodeIdxRightEyeCenterM = -1, nodeIdxMouthCenterM = -1;
};

// Resets chosen parts of a match graph's placement and sets its display graph's ROI.
class ModifyGraph : public ProcessingCommand {
public:
  explicit ModifyGraph(CommandData* dataA) : ProcessingCommand(dataA, "ModifyGraph") {}
  float execute() override;

protected:
  // Takes every name: unknown ones are skipped.
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string graphIdM, marginRoiIdM;
  bool resetDisplayGraphM = false, resetGraphScaleM = false, resetGraphRotationM = false;
  bool resetGraphFeatureM = false, centerNodePositionM = false;
};

// Gives a graph's display graph a square frame as large as the image's longer side.
class FixGraph : public ProcessingCommand {
public:
  explicit FixGraph(CommandData* dataA) : ProcessingCommand(dataA, "FixGraph") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  std::string graphIdM, imageIdM;
};

}  // namespace kqcmd
