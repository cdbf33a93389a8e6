// The token portrait checks: eyes where the face classifier accepts them and
// far enough apart, and the exact width to height ratio. They record only in
// the lent token bit strings and log data.
#pragma once

#include "Command/CmdUtilities.h"
#include "FaceCommands/ImageQualityCheckCommand.h"

#include <string>

namespace kqcmd {

class CheckTnEyePos : public ImageQualityCheckCommand {
public:
  explicit CheckTnEyePos(CommandData* dataA) : ImageQualityCheckCommand(dataA, "CheckTnEyePos") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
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

class CheckTnGeometricFormat : public ImageQualityCheckCommand {
public:
  explicit CheckTnGeometricFormat(CommandData* dataA) : ImageQualityCheckCommand(dataA, "CheckTnGeometricFormat") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  std::string imageIdM;
  RelativeValue ratioM{0.0f, 0};
  bool debugM = false;
};

}  // namespace kqcmd
