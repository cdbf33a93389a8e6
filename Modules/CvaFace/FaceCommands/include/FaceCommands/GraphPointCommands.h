// Commands that take geometry from registered face graphs:
// "createFacialFeaturePoints" (eye and mouth centres from chosen nodes, in
// image coordinates) and "copyDisplayGraph" (one graph's display geometry
// given to another).
#pragma once

#include "Command/CreateObject.h"

#include <cstdint>
#include <string>

namespace kqcmd {

class CreateFacialFeaturePoints : public CreateObject {
public:
  explicit CreateFacialFeaturePoints(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  // kqxcp::Exception, registering nothing, for a node index at or beyond the
  // graph's node count.
  float execute() override;

private:
  std::string facialFeaturePointsIdM;
  std::string byGraphIdM;
  std::int32_t nodeIdxLeftEyeCenterM = -1;
  std::int32_t nodeIdxRightEyeCenterM = -1;
  std::int32_t nodeIdxMouthCenterM = -1;
  bool debugM = false;
};

class CopyDisplayGraph : public Command {
public:
  explicit CopyDisplayGraph(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  std::string srcGraphIdM;
  std::string destGraphIdM;
};

}  // namespace kqcmd
