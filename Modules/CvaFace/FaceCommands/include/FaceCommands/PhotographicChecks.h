// The photographic checks of token and full-frontal portraits: uniform
// background, cast shadow on the face, distinct grey values in the face.
// Each marks its bit in every lent bit string (both image types) and writes
// its log bytes into both lent log data.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ImageQualityCheckCommand.h"

#include <limits>
#include <memory>
#include <string>

namespace kqegm {
class BackgroundDetector;
class CastShadowDetector;
}  // namespace kqegm

namespace kqcmd {

// Errors pass to the engine unreported.
class CheckFnBackground : public TableCommand<CheckFnBackground> {
public:
  static std::span<const Attribute<CheckFnBackground>> attributes();
  explicit CheckFnBackground(CommandData* dataA);
  ~CheckFnBackground() override;
  float execute() override;

private:
  std::string imageIdM;
  std::string pointsIdM;
  std::string photoMaskIdM;  // a creator's image: where its photo lies (see BackgroundDetector)
  float xPosFactorM = 0, yPosFactorM = 0, xSizeFactorM = 0, ySizeFactorM = 0;
  float maxScoreM = 0;
  bool debugM = false;
  std::unique_ptr<kqegm::BackgroundDetector> detectorM;
};

class CheckFnCastShadow : public TableCommand<CheckFnCastShadow, ImageQualityCheckCommand> {
public:
  static std::span<const Attribute<CheckFnCastShadow>> attributes();
  explicit CheckFnCastShadow(CommandData* dataA);
  ~CheckFnCastShadow() override;
  float execute() override;

protected:
  void checkAttributes() override;
  void initialised() override;

private:
  std::string imageIdM;
  std::string maskImageIdM;
  float maxShadowScoreM = std::numeric_limits<float>::max();
  bool debugM = false;
  std::unique_ptr<kqegm::CastShadowDetector> detectorM;
};

class CheckFnIllumination : public TableCommand<CheckFnIllumination, ImageQualityCheckCommand> {
public:
  static std::span<const Attribute<CheckFnIllumination>> attributes();
  explicit CheckFnIllumination(CommandData* dataA) : TableCommand(dataA, "CheckFnIllumination") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string imageIdM;
  std::string faceRoiIdM;
  int nBitsM = 0;
  std::uint32_t requiredM = 1;
  bool debugM = false;
};

}  // namespace kqcmd
