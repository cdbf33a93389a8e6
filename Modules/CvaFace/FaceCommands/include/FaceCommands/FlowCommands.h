// Commands that serve a script's flow: the face tracking indicator and the
// eye finder front.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqcmd {

// 0 (find the face anew) before and at startIdx and every initInterval-th run
// after it, 1 (track) otherwise; published as a float under trackingIndicatorId.
class FaceTracking : public TableCommand<FaceTracking> {
public:
  static std::span<const Attribute<FaceTracking>> attributes();
  explicit FaceTracking(CommandData* dataA) : TableCommand(dataA, "FaceTracking") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string srcGraphIdM, dstGraphIdM, trackingIndicatorIdM;
  int startIdxM = 0;
  int initIntervalM = 0;
  unsigned callsM = 0;
};

// Checks its face geometry parameters; no eye finder kind is built into the
// module, so every run ends with a report on the error channel.
class FindEyes : public TableCommand<FindEyes> {
public:
  static std::span<const Attribute<FindEyes>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit FindEyes(CommandData* dataA) : TableCommand(dataA, "FindEyes") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string imageIdM, faceRoiIdM, pointsIdM, eyeFinderIdM;
  float fTopM = 0, fLeftM = 0, fHeightM = 0;
  float minEyeDistFactorM = 0, maxEyeDistFactorM = 1.0f, maxEyeYFactorM = 0;
  bool debugM = false;
};

}  // namespace kqcmd
