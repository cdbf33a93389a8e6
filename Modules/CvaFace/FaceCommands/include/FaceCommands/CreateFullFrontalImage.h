// "createFullFrontalImage": a full-frontal portrait cut from a face image
// with located eyes, in one of two modes: an exact width-to-height ratio
// with the standard's eye position and head size limits, or the least
// cropping the portrait rules allow (optionally levelling the eyes). The
// transformed feature points and the crop region go into registry objects
// that already exist; cropping, padding and scaling are recorded in the
// registry's full-frontal quality bit strings and log data.
#pragma once

#include "FaceCommands/AttributeTable.h"

#include <cstdint>
#include <limits>
#include <string>

namespace kqcmd {

class CreateFullFrontalImage : public TableCommand<CreateFullFrontalImage> {
public:
  static std::span<const Attribute<CreateFullFrontalImage>> attributes();
  explicit CreateFullFrontalImage(CommandData* dataA) : TableCommand(dataA, "CreateFullFrontalImage") {}
  float execute() override;

  // Largest side of a portrait or crop region, in pixels.
  static constexpr int maxSideC = 100000;

protected:
  void checkAttributes() override;

private:
  void readCreationMode(const char* valueA);
  // A limit's value until the script gives it.
  static constexpr float unsetC = std::numeric_limits<float>::max();

  float executeFixWidthToHeightRatio();
  float executeMinCrop();
  void recordQuality(bool croppedA, bool paddedA, bool scaledA, float scaleA, bool scalingRecordsA) const;

  std::string srcImageIdM;
  std::string destImageIdM;
  std::string isChildM;
  std::string srcFacialFeaturePointsIdM;
  std::string destFacialFeaturePointsIdM;
  std::string destCropRoiIdM;
  std::string destWidthToHeightRatioM;
  std::string maxDestWidthToEyeDistRatioM;
  std::string targetWidthM;
  std::string standardM;
  bool enableRotationM = false;
  bool logCroppingM = false;
  bool logPaddingM = false;
  bool logScalingM = false;
  int creationModeM = -1;
  std::string windowIdM;
  float minVerticalEyePositionM = unsetC;
  float minVerticalEyePositionChildM = unsetC;
  float maxVerticalEyePositionM = unsetC;
  float maxRelativeHeadWidthIsoM = unsetC;
  float maxRelativeHeadWidthAnsiM = unsetC;
  float maxRelativeHeadHeightM = unsetC;
  std::uint8_t backgroundColorM = 128;
  bool debugM = false;
};

}  // namespace kqcmd
