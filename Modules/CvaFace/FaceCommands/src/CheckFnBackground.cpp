/*
 * Lets a detector score the background of a portrait and passes scores up to maxScore. The
 * detector is created once with the command and reused by each execution. Score, limit and verdict
 * are written alike to the full frontal and the token records. execute() catches nothing itself,
 * so exceptions from lookups or the detector reach its caller.
 */
#include "FaceCommands/PhotographicChecks.h"

#include "Command/CommandData.h"
#include "EGM/BackgroundDetector.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "core/Notification.h"

#include <algorithm>
#include <cmath>

namespace kqcmd {

CheckFnBackground::CheckFnBackground(CommandData* dataA)
    : TableCommand(dataA, "CheckFnBackground"), detectorM(std::make_unique<kqegm::BackgroundDetector>()) {}

// Defined here because deleting the detector needs its complete type, which this file includes.
CheckFnBackground::~CheckFnBackground() = default;

std::span<const Attribute<CheckFnBackground>> CheckFnBackground::attributes() {
  static constexpr Attribute<CheckFnBackground> rowsC[] = {
      {"imageId", &CheckFnBackground::imageIdM},
      {"facialFeaturePointsId", &CheckFnBackground::pointsIdM},
      {"photoMaskImageId", &CheckFnBackground::photoMaskIdM, optionalC, ""},
      {"xPosFactor", &CheckFnBackground::xPosFactorM, optionalC, "0"},
      {"yPosFactor", &CheckFnBackground::yPosFactorM, optionalC, "0"},
      {"xSizeFactor", &CheckFnBackground::xSizeFactorM, optionalC, "0"},
      {"ySizeFactor", &CheckFnBackground::ySizeFactorM, optionalC, "0"},
      {"maxScore", &CheckFnBackground::maxScoreM, optionalC, "0"},
      {"debug", &CheckFnBackground::debugM, optionalC, "false"},
  };
  return rowsC;
}

float CheckFnBackground::execute() {
  const LentRecords fullFrontal = LentRecords::fullFrontal(*dataM), token = LentRecords::token(*dataM);
  const wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(pointsIdM);
  const wtimg::Image* image = dataM->getConstImageById(imageIdM);
  // The photo mask is optional: an empty id is not looked up, and the detector receives a null
  // pointer.
  const wtimg::Image* photoMask = photoMaskIdM.empty() ? nullptr : dataM->getConstImageById(photoMaskIdM);
  float score = detectorM->calculateBackgroundScore(*image, *points, xPosFactorM, yPosFactorM, xSizeFactorM,
                                                    ySizeFactorM, debugM, photoMask);
  if (debugM) kqntc::debug << "CheckFnBackground. Value : " << score << "\n";
  // 1000: the measure could not score.
  if (std::fabs(score - 1000.0f) < 0.00001f) return 0.0f;
  // The early return above leaves both sets of records untouched. The verdict has to be taken
  // before the clamp: with a limit of 260 a score of 300 fails, but clamped to 255 it would pass.
  const bool passed = score <= maxScoreM;
  // Brings the score into the range of a byte for logByte().
  score = std::clamp(score, 0.0f, 255.0f);
  for (const LentRecords* records : {&fullFrontal, &token}) {
    records->logByte(kqegm::ffBackgroundScoreC, roundedLog(score));
    records->logByte(kqegm::ffBackgroundScoreMaxC, roundedLog(maxScoreM));
    records->mark(kqegm::ffFnbpBackgroundTextureC, !passed);
  }
  return passed ? 1.0f : 0.0f;
}

}  // namespace kqcmd
