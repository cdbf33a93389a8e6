#include "FaceCommands/PhotographicChecks.h"

#include "Command/CommandData.h"
#include "EGM/CastShadowDetector.h"
#include "EGM/IsoImageDataType.h"

namespace kqcmd {

CheckFnCastShadow::CheckFnCastShadow(CommandData* dataA) : ImageQualityCheckCommand(dataA, "CheckFnCastShadow") {}

CheckFnCastShadow::~CheckFnCastShadow() = default;

bool CheckFnCastShadow::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "imageId")
    imageIdM = valueA;
  else if (nameA == "maskImageId")
    maskImageIdM = valueA;
  else if (nameA == "maxShadowScore")
    maxShadowScoreM = toFloat(valueA);
  else if (nameA == "debug")
    debugM = toBool(valueA);
  else
    return false;
  return true;
}

void CheckFnCastShadow::checkAttributes() {
  if (imageIdM.empty()) errorM += "\timageId unspecified.\n";
  if (maskImageIdM.empty()) errorM += "\tmaskImageId unspecified.\n";
  if (maxShadowScoreM == std::numeric_limits<float>::max()) errorM += "\tmaxShadowScore invalid or unspecified.\n";
}

void CheckFnCastShadow::initialised() { detectorM = std::make_unique<kqegm::CastShadowDetector>(); }

float CheckFnCastShadow::execute() {
  return guarded([this] {
    wtimg::Image* image = dataM->getImageById(imageIdM);
    wtimg::Image* mask = dataM->getImageById(maskImageIdM);
    const LentRecords fullFrontal = LentRecords::fullFrontal(*dataM), token = LentRecords::token(*dataM);
    if (!detectorM) detectorM = std::make_unique<kqegm::CastShadowDetector>();
    const float score = detectorM->calculateShadowScore(image, mask);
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
