/*
 * Scores cast shadows in an image with the help of a mask image and passes scores up to
 * maxShadowScore. initialised() provides the detector and execute() uses it, writing score, limit
 * and verdict alike to the token and the full frontal records.
 */
#include "FaceCommands/PhotographicChecks.h"

#include "Command/CommandData.h"
#include "EGM/CastShadowDetector.h"
#include "EGM/IsoImageDataType.h"

namespace kqcmd {

CheckFnCastShadow::CheckFnCastShadow(CommandData* dataA) : TableCommand(dataA, "CheckFnCastShadow") {}

CheckFnCastShadow::~CheckFnCastShadow() = default;

std::span<const Attribute<CheckFnCastShadow>> CheckFnCastShadow::attributes() {
  static constexpr Attribute<CheckFnCastShadow> rowsC[] = {
      {"imageId", &CheckFnCastShadow::imageIdM, requiredC},
      {"maskImageId", &CheckFnCastShadow::maskImageIdM, requiredC},
      {"maxShadowScore", &CheckFnCastShadow::maxShadowScoreM, optionalC, nullptr},
      {"debug", &CheckFnCastShadow::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CheckFnCastShadow::checkAttributes() {
  TableCommand::checkAttributes();
  // The largest float marks a limit that was not given, so 0 is accepted as a real limit.
  if (maxShadowScoreM == std::numeric_limits<float>::max()) errorM += "\tmaxShadowScore invalid or unspecified.\n";
}

// Each call replaces the detector, dropping whatever the previous one held.
void CheckFnCastShadow::initialised() { detectorM = std::make_unique<kqegm::CastShadowDetector>(); }

float CheckFnCastShadow::execute() {
  return guarded([this] {
    wtimg::Image* image = dataM->getImageById(imageIdM);
    wtimg::Image* mask = dataM->getImageById(maskImageIdM);
    const LentRecords fullFrontal = LentRecords::fullFrontal(*dataM), token = LentRecords::token(*dataM);
    // Covers an execution without a preceding initialised(); the detector made here is kept for
    // later runs.
    if (!detectorM) detectorM = std::make_unique<kqegm::CastShadowDetector>();
    const float score = detectorM->calculateShadowScore(image, mask);
    // Judged on the exact score: with a limit of 40 a score of 40.2 fails, although both may be
    // logged as 40.
    const bool passed = score <= maxShadowScoreM;
    if (debugM) DebugBlock(classNameM).line("castShadowScore", score).emit();
    for (const LentRecords* records : {&token, &fullFrontal}) {
      records->logByte(kqegm::ffShadowScoreC, roundedLog(score));
      records->logByte(kqegm::ffShadowScoreMaxC, roundedLog(maxShadowScoreM));
      records->mark(kqegm::ffFnFacialAreaShadowC, !passed);
    }
    return passed ? 1.0f : 0.0f;
  });
}

}  // namespace kqcmd
