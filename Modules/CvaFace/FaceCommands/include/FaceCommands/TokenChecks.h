// The token portrait checks: eyes where the face classifier accepts them and
// far enough apart, and the exact width to height ratio. They record only in
// the lent token bit strings and log data.
#pragma once

#include "Command/CmdUtilities.h"
#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ImageQualityCheckCommand.h"

#include <string>

namespace kqcmd {

class CheckTnEyePos : public TableCommand<CheckTnEyePos, ImageQualityCheckCommand> {
public:
  static std::span<const Attribute<CheckTnEyePos>> attributes();
  explicit CheckTnEyePos(CommandData* dataA) : TableCommand(dataA, "CheckTnEyePos") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string pointsIdM;
  std::string imageIdM;
  std::string minEyeDistanceM;
  std::string graphIdM;
  double maxResidualM = -1.0;
  double bestResidualM = -1.0;
  std::string classifierIdM;
  bool debugM = false;
};

class CheckTnGeometricFormat : public TableCommand<CheckTnGeometricFormat, ImageQualityCheckCommand> {
public:
  static std::span<const Attribute<CheckTnGeometricFormat>> attributes();
  explicit CheckTnGeometricFormat(CommandData* dataA) : TableCommand(dataA, "CheckTnGeometricFormat") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string imageIdM;
  RelativeValue ratioM{0.0f, 0};
  bool debugM = false;
};

}  // namespace kqcmd
