// The geometry checks of a full-frontal portrait: width to height ratio,
// centred head and eye line, head size and eye distance. Each marks its bits
// in the lent full-frontal bit strings, writes its log bytes and returns 1
// when the check passes, 0 when it fails.
#pragma once

#include "Command/CmdUtilities.h"
#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ImageQualityCheckCommand.h"

#include <source_location>
#include <string>

namespace kqcmd {

class CheckFfbpImgWidthToHeightRatio : public TableCommand<CheckFfbpImgWidthToHeightRatio, ImageQualityCheckCommand> {
public:
  static std::span<const Attribute<CheckFfbpImgWidthToHeightRatio>> attributes();
  explicit CheckFfbpImgWidthToHeightRatio(CommandData* dataA)
      : TableCommand(dataA, "CheckFfbpImgWidthToHeightRatio") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string imageIdM;
  RelativeValue minRatioM{0.0f, 0};
  RelativeValue maxRatioM{0.0f, 0};
  bool debugM = false;
};

class CheckFfnCenteredHead : public TableCommand<CheckFfnCenteredHead, ImageQualityCheckCommand> {
public:
  static std::span<const Attribute<CheckFfnCenteredHead>> attributes();
  explicit CheckFfnCenteredHead(CommandData* dataA) : TableCommand(dataA, "CheckFfnCenteredHead") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string imageIdM;
  std::string pointsIdM;
  RelativeValue toleranceM{0.0f, 0};
  float minEyeLineM = unsetFloatC;
  float minEyeLineChildM = unsetFloatC;
  float maxEyeLineM = unsetFloatC;
  std::string isChildM;
  bool debugM = false;
};

class CheckFfnWidthAndLengthOfHead : public TableCommand<CheckFfnWidthAndLengthOfHead, ImageQualityCheckCommand> {
public:
  static std::span<const Attribute<CheckFfnWidthAndLengthOfHead>> attributes();
  explicit CheckFfnWidthAndLengthOfHead(CommandData* dataA)
      : TableCommand(dataA, "CheckFfnWidthAndLengthOfHead") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string imageIdM;
  std::string faceRoiIdM;
  float maxWidthIsoM = unsetFloatC;
  float maxWidthAnsiM = unsetFloatC;
  float maxHeightM = unsetFloatC;
  float minWidthM = unsetFloatC;
  float minHeightM = unsetFloatC;
  std::string standardM;
  bool debugM = false;
};

class CheckFfnEyeDistance : public TableCommand<CheckFfnEyeDistance, ImageQualityCheckCommand> {
public:
  static std::span<const Attribute<CheckFfnEyeDistance>> attributes();
  explicit CheckFfnEyeDistance(CommandData* dataA) : TableCommand(dataA, "CheckFfnEyeDistance") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string imageIdM;
  std::string pointsIdM;
  RelativeValue minDistanceM{0.0f, 0};
  bool debugM = false;
};

// The two eye centres (points 1 and 5) of pointsA, or a thrown
// "<classA>::execute():\nfacialFeaturePointsId: <id>\nPoint ... undefined.\n".
struct EyeCentres {
  float x1, y1, x5, y5;
};
// Failures are thrown in the caller's name and at its line.
EyeCentres requireEyeCentres(const wtimg::FacialFeaturePoints& pointsA, const char* classA, const std::string& idA,
                             const char* revisionA, std::source_location whereA = std::source_location::current());

}  // namespace kqcmd
