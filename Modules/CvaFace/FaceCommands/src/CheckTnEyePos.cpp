#include "FaceCommands/TokenChecks.h"

#include "Command/CommandData.h"
#include "FaceCommands/FullFrontalChecks.h"
#include "Command/CommandError.h"
#include "EGM/FaceClassifier.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"

#include <cmath>

namespace kqcmd {

std::span<const Attribute<CheckTnEyePos>> CheckTnEyePos::attributes() {
  static constexpr Attribute<CheckTnEyePos> rowsC[] = {
      {"facialFeaturePointsId", &CheckTnEyePos::pointsIdM, requiredC},
      {"imageId", &CheckTnEyePos::imageIdM},
      {"minEyeDistance", &CheckTnEyePos::minEyeDistanceM, requiredC},
      {"graphId", &CheckTnEyePos::graphIdM, requiredC},
      {"maxFaceClassifierResidual", &CheckTnEyePos::maxResidualM, optionalC, "-1"},
      {"bestFaceClassifierResidual", &CheckTnEyePos::bestResidualM, optionalC, "-1"},
      {"faceClassifierId", &CheckTnEyePos::classifierIdM},
      {"debug", &CheckTnEyePos::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CheckTnEyePos::checkAttributes() {
  TableCommand::checkAttributes();
  if (!(maxResidualM > 0)) errorM += "\tmaxFaceClassifierResidual invalid or unspecified.\n";
  if (!(bestResidualM > 0)) errorM += "\tbestFaceClassifierResidual invalid or unspecified.\n";
  if (maxResidualM < bestResidualM) errorM += "\tbestFaceClassifierResidual id greater than maxFaceClassifierResidual.\n";
  if (classifierIdM.empty()) errorM += "\tfaceClassifierId unspecified.\n";
}

float CheckTnEyePos::execute() {
  return guarded([this] {
    const wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(pointsIdM);
    const kqegm::MinimalGraph* graph = dataM->getMinimalGraphById(graphIdM);
    kqegm::FaceClassifier* classifier = dataM->getFaceClassifierById(classifierIdM);
    std::string unused;
    const RelativeValue given = parseRelativeValue(dataM->checkEnvironment(minEyeDistanceM).c_str(), unused);
    float minimum = given.rawValue();
    if (given.isPercent()) {
      if (imageIdM.empty())
        throwError("minEyeDistance is relative to image width, but imageId is unspecified.", nullptr);
      minimum = given.value(float(dataM->getConstImageById(imageIdM)->width()));
    }
    const EyeCentres eyes = requireEyeCentres(*points, classNameM, pointsIdM, "$Revision: 1.8 $");
    const float dx = std::fabs(eyes.x1 - eyes.x5), dy = std::fabs(eyes.y1 - eyes.y5);
    const float distance = std::sqrt(dx * dx + dy * dy);
    const bool distancePassed = distance >= minimum - 3.0f;
    const float residual = classifier->classify(graph);
    const bool positionPassed = residual <= maxResidualM;
    if (debugM) {
      DebugBlock(classNameM)
          .line("eyeDist", distance)
          .line("minEyeDistance", minimum)
          .line("residual", residual)
          .line("maxFaceClassifierResidual", maxResidualM)
          .emit();
    }
    const LentRecords records = LentRecords::token(*dataM);
    records.mark(kqegm::tnEyeDistanceC, !distancePassed);
    records.mark(kqegm::tnEyePosFoundC, !positionPassed);
    records.logByte(kqegm::tResidualC, roundedLog(residual * 10.0f));
    records.logByte(kqegm::tResidualMaxC, roundedLog(maxResidualM * 10.0));
    records.log16(kqegm::tEyeDistanceC, truncatedInt(distance));
    records.log16(kqegm::tEyeDistanceMinC, truncatedInt(minimum));
    return distancePassed && positionPassed ? 1.0f : 0.0f;
  });
}

}  // namespace kqcmd
