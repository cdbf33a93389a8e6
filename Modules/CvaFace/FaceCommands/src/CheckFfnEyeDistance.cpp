/*
 * Measures the straight-line distance between the two eye centres in pixels and compares it with a
 * minimum, allowing a small shortfall. Distance, minimum and verdict go to the full frontal
 * records.
 */
#include "FaceCommands/FullFrontalChecks.h"

#include "Command/CommandData.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"

#include <cmath>

namespace kqcmd {

std::span<const Attribute<CheckFfnEyeDistance>> CheckFfnEyeDistance::attributes() {
  static constexpr Attribute<CheckFfnEyeDistance> rowsC[] = {
      {"imageId", &CheckFfnEyeDistance::imageIdM, requiredC},
      {"facialFeaturePointsId", &CheckFfnEyeDistance::pointsIdM, requiredC},
      {"minEyeDistance", &CheckFfnEyeDistance::minDistanceM, optionalC, "0"},
      {"debug", &CheckFfnEyeDistance::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CheckFfnEyeDistance::checkAttributes() {
  TableCommand::checkAttributes();
  // The default 0 is refused, so the attribute has to be given although its row is optional.
  if (!(minDistanceM.rawValue() > 0)) errorM += "\tminEyeDistance invalid or unspecified.\n";
}

float CheckFfnEyeDistance::execute() {
  return guarded([this] {
    const wtimg::Image* image = dataM->getConstImageById(imageIdM);
    const wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(pointsIdM);
    const EyeCentres eyes = requireEyeCentres(*points, classNameM, pointsIdM, "$Revision: 1.11 $");
    const float dx = std::fabs(eyes.x1 - eyes.x5), dy = std::fabs(eyes.y1 - eyes.y5);
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float minimum = minDistanceM.value(float(image->width()));
    // Three pixels of slack: a minimum of 90 accepts 87 and refuses 86.9.
    const bool passed = distance >= minimum - 3.0f;
    const LentRecords records = LentRecords::fullFrontal(*dataM);
    // Pixel distances can exceed 255, hence log16() rather than logByte(). The minimum is logged
    // without the slack, so a logged 88 against 90 can belong to a passed check.
    records.log16(kqegm::ffEyeDistanceC, truncatedInt(distance));
    records.log16(kqegm::ffEyeDistanceMinC, truncatedInt(minimum));
    records.mark(kqegm::ffnEyeDistanceC, !passed);
    if (debugM) DebugBlock(classNameM).line("eyeDist", distance).line("minEyeDistance", minimum).emit();
    return passed ? 1.0f : 0.0f;
  });
}

}  // namespace kqcmd
