/*
 * Fills the finder's parameters from a table with one row per field and one column per preset. A
 * mode is applied as the reset column followed by its own column, while the progressive preset is
 * a small overlay on whatever is already set. Cells equal to kKeep leave the field alone, and
 * fields without a row, such as keepDiagnostics, minRoll and maxRoll, are never touched here.
 */
#include "FinderPresets.h"

#include <array>

namespace Calder {
namespace {

using P = FinderParameters;
// Short name that keeps the table's columns narrow.
constexpr int32_t K = kKeep;

//                                      reset  Mug  Small Video General PoseTol
constexpr std::array<PresetRow, 35> kRows = {{
    {&P::maxFaces,               {1, 1, 1, 1, 1, 1}},
    {&P::minEyeSpacingRatio,     {51, 102, 51, 102, 51, 46}},
    {&P::maxEyeSpacingRatio,     {430, 420, 164, 430, 430, 231}},
    {&P::confidenceThreshold,    {512, 512, 512, 512, 768, 922}},
    {&P::landmarksFindingMode,   {1, 2, 2, 1, 2, 2}},
    {&P::allowRoll,              {K, 1, 0, 0, 0, 0}},
    {&P::yawSearchOff,           {1, 1, 1, 1, 1, 0}},
    {&P::minYawCoded,            {90, 90, 90, 90, 90, 180}},
    {&P::maxYawCoded,            {90, 90, 90, 90, 90, 0}},
    {&P::yawConfidenceThreshold, {896, 896, 896, 896, 896, 896}},
    {&P::roiEnabled,             {0, 0, 0, 0, 0, 0}},
    {&P::roiLeftRatio,           {0, 0, 0, 0, 0, 0}},
    {&P::roiTopRatio,            {0, 0, 0, 0, 0, 0}},
    {&P::roiRightRatio,          {1024, 1024, 1024, 1024, 1024, 1024}},
    {&P::roiBottomRatio,         {1024, 1024, 1024, 1024, 1024, 1024}},
    {&P::multipleSearchTrials,   {0, 1, 0, 0, 0, 1}},
    {&P::scanStepX,              {2, 2, 1, 2, 1, 2}},
    {&P::scanStepY,              {2, 1, 1, 2, 1, 2}},
    {&P::scaleStepFactor,        {891, 922, 922, 891, 891, 891}},
    {&P::fullImageScan,          {0, 0, 0, 0, 1, 1}},
    {&P::fullScanOption,         {0, 0, 0, 0, 1, 1}},
    {&P::headCandidateLimit,     {5, 19, 19, 5, 5, 5}},
    {&P::presetFlag,             {1, 0, 0, 1, 1, 1}},
    {&P::autoHeadSizeLevels,     {1, 1, 1, 1, 1, 1}},
    {&P::autoHeadSizeStep,       {1, 1, 1, 1, 1, 1}},
    {&P::headSizeStep,           {7, 7, 7, 7, 7, 7}},
    {&P::headMarginX,            {5, 5, 9, 5, 5, 5}},
    {&P::headMarginY,            {7, 9, 9, 7, 7, 7}},
    {&P::scaleStepCount,         {1, 1, 1, 0, 1, 1}},
    {&P::headSizeStepOffset,     {0, 2, 2, 0, 0, 0}},
    {&P::headPresetFlag,         {1, 0, 0, 1, 1, 1}},
    {&P::headExtraSizeLevel,     {0, 0, 0, 0, 0, 0}},
    {&P::headShapeSetIndex,      {3, 3, 3, 4, 3, 3}},
    {&P::progressiveLevels,      {-1, -1, -1, -1, -1, -1}},
    // headSizeLevels and keepDiagnostics are never set by a preset.
    {&P::headSizeLevels,         {K, K, K, K, K, K}},
}};

void ApplyColumn(FinderParameters& p, PresetColumn column) {
  for (const PresetRow& row : kRows) {
    const int32_t value = row.values[static_cast<size_t>(column)];
    // The row holds a pointer to member, so a new parameter needs only a new row and a larger
    // array size.
    if (value != kKeep) p.*row.field = value;
  }
}

}  // namespace

std::span<const PresetRow> PresetRows() { return kRows; }

// Leaves allowRoll as it is, since its reset cell is kKeep.
void ResetDetectorParameters(FinderParameters& p) { ApplyColumn(p, PresetColumn::Reset); }

void ApplyModePreset(FinderParameters& p, int32_t mode) {
  ResetDetectorParameters(p);
  // Column 0 is the reset, so mode n reads column n + 1. Mode 4 reads the last one: coded yaw
  // limits 180 and 0 stand for 90 - 180 = -90 and 90 - 0 = 90 degrees, and yawSearchOff 0 turns
  // the yaw search on.
  ApplyColumn(p, static_cast<PresetColumn>(mode + 1));
}

// Does no reset first: coming from mode 2, minEyeSpacingRatio stays 102. A later table mode sets
// progressiveLevels back to -1.
void ApplyProgressivePreset(FinderParameters& p) {
  p.progressiveLevels = 8;
  p.confidenceThreshold = 512;
  p.landmarksFindingMode = 2;
  p.allowRoll = 0;
  p.yawSearchOff = 1;
}

}  // namespace Calder
