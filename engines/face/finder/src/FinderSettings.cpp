#include "FinderSettings.h"

#include <array>
#include <limits>

namespace Calder {
namespace {

constexpr int32_t kAny = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
using P = FinderParameters;
constexpr CldVoltraCode k3 = kVoltraInvalidArgument;
constexpr CldVoltraCode k4 = kVoltraOutOfRange;
constexpr SettingForm kPlain = SettingForm::Plain;

constexpr std::array<SettingRule, kSettingCount> kRules = {{
    {0, "voltraMaxFacesToFind", 1, kMax, k3, &P::maxFaces, kPlain},
    {1, "voltraMinEyeSpacingRatio", 1, 1024, k4, &P::minEyeSpacingRatio, kPlain},
    {2, "voltraMaxEyeSpacingRatio", 1, 1024, k4, &P::maxEyeSpacingRatio, kPlain},
    {3, "voltraFaceFindingConfidenceThreshold", 0, 1024, k4, &P::confidenceThreshold, kPlain},
    {4, "voltraUseInterFrameRelationship", 0, 0, kVoltraNotSupported, nullptr, kPlain},
    {5, "voltraLandmarksFindingMode", 0, 3, k4, &P::landmarksFindingMode, kPlain},
    {6, "voltraAllowFaceFindingAtRoll", 0, 1, k3, &P::allowRoll, kPlain},
    {7, "voltraMinAllowedFaceFindingRoll", -90, 90, k4, &P::minRoll, kPlain},
    {8, "voltraMaxAllowedFaceFindingRoll", -90, 90, k4, &P::maxRoll, kPlain},
    {9, "voltraAllowFaceFindingAtYaw", 0, 1, k3, &P::yawSearchOff, SettingForm::Inverted},
    {10, "voltraMinAllowedFaceFindingYaw", -90, 90, k4, &P::minYawCoded, SettingForm::Yaw90},
    {11, "voltraMaxAllowedFaceFindingYaw", -90, 90, k4, &P::maxYawCoded, SettingForm::Yaw90},
    {12, "voltraYawEstimationConfidenceThreshold", 0, 1024, k4, &P::yawConfidenceThreshold, kPlain},
    {13, "voltraAllowImageROI", 0, 1, k3, &P::roiEnabled, kPlain},
    {14, "voltraImageROILeftRatio", 0, 1024, k4, &P::roiLeftRatio, kPlain},
    {15, "voltraImageROITopRatio", 0, 1024, k4, &P::roiTopRatio, kPlain},
    {16, "voltraImageROIRightRatio", 0, 1024, k4, &P::roiRightRatio, kPlain},
    {17, "voltraImageROIBottomRatio", 0, 1024, k4, &P::roiBottomRatio, kPlain},
    {18, "voltraAllowMultipleSearchTrials", 0, 1, k3, &P::multipleSearchTrials, kPlain},
    {19, "voltraScanStepX", kAny, kMax, k3, &P::scanStepX, kPlain},
    {20, "voltraScanStepY", kAny, kMax, k3, &P::scanStepY, kPlain},
    {21, "voltraScaleStepFactor", 1, 1023, k4, &P::scaleStepFactor, kPlain},
    {22, "voltraFullImageScan", 0, 1, k3, &P::fullImageScan, kPlain},
    {23, "voltraFullScanOption", 0, 1, k3, &P::fullScanOption, kPlain},
    {24, "voltraHeadCandidateLimit", 1, kMax, k3, &P::headCandidateLimit, kPlain},
    {25, "voltraPresetFlag", 0, 1, k3, &P::presetFlag, kPlain},
    {26, "voltraAutoHeadSizeLevels", 0, 1, k3, &P::autoHeadSizeLevels, kPlain},
    {27, "voltraHeadSizeLevels", 1, kMax, k3, &P::headSizeLevels, kPlain},
    {28, "voltraAutoHeadSizeStep", 0, 1, k3, &P::autoHeadSizeStep, kPlain},
    {29, "voltraHeadSizeStep", 1, kMax, k3, &P::headSizeStep, kPlain},
    {30, "voltraHeadMarginX", kAny, kMax, k3, &P::headMarginX, kPlain},
    {31, "voltraHeadMarginY", kAny, kMax, k3, &P::headMarginY, kPlain},
    {32, "voltraScaleStepCount", 0, kMax, k3, &P::scaleStepCount, kPlain},
    {33, "voltraKeepDiagnostics", 0, 1, k3, &P::keepDiagnostics, kPlain},
}};

const SettingRule* FindRule(int32_t id) {
  if (id < 0 || id >= kSettingCount) return nullptr;
  return &kRules[static_cast<size_t>(id)];
}

}  // namespace

std::span<const SettingRule> SettingRules() { return kRules; }

CldVoltraCode StoreSetting(FinderParameters& p, int32_t id, int32_t value) {
  const SettingRule* rule = FindRule(id);
  if (rule == nullptr) return kVoltraInvalidArgument;
  if (rule->field == nullptr) return rule->rejectCode;
  if (value < rule->min || value > rule->max) return rule->rejectCode;
  switch (rule->form) {
    case SettingForm::Plain: p.*rule->field = value; break;
    case SettingForm::Inverted: p.*rule->field = 1 - value; break;
    case SettingForm::Yaw90: p.*rule->field = 90 - value; break;
  }
  return kVoltraOk;
}

CldVoltraCode ReadSetting(const FinderParameters& p, int32_t id, int32_t& value) {
  const SettingRule* rule = FindRule(id);
  if (rule == nullptr) return kVoltraInvalidArgument;
  if (rule->field == nullptr) return rule->rejectCode;
  const int32_t stored = p.*rule->field;
  switch (rule->form) {
    case SettingForm::Plain: value = stored; break;
    case SettingForm::Inverted: value = stored == 0 ? 1 : 0; break;
    case SettingForm::Yaw90: value = 90 - stored; break;
  }
  return kVoltraOk;
}

}  // namespace Calder
