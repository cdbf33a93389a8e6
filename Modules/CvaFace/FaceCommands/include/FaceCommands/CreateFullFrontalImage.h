// "createFullFrontalImage": a full-frontal portrait cut from a face image
// with located eyes, in one of two modes: an exact width-to-height ratio
// with the standard's eye position and head size limits, or the least
// cropping the portrait rules allow (optionally levelling the eyes). The
// transformed feature points and the crop region go into registry objects
// that already exist; cropping, padding and scaling are recorded in the
// registry's full-frontal quality bit strings and log data.
#pragma once

#include "Command/CreateObject.h"

#include <cstdint>
#include <limits>
#include <string>

namespace kqcmd {

class CreateFullFrontalImage : public CreateObject {
public:
  explicit CreateFullFrontalImage(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

  // Largest side of a portrait or crop region, in pixels.
  static constexpr int maxSideC = 100000;

private:
  // A limit read from a float attribute; unset until the script gives it.
  struct LimitField {
    const char* name;
    float CreateFullFrontalImage::*member;
  };
  static const LimitField limitFieldsC[6];

  // Reads one attribute; an unknown name or a bad value adds to errorA.
  void readAttribute(const std::string& nameA, const char* valueA, std::string& errorA);
  // Adds a line to errorA for every required attribute left unset.
  void checkAttributes(std::string& errorA) const;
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
