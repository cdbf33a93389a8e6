/*
 * Checks where the midpoint between the eyes lies: close enough to the middle column, and within a
 * band of heights above the lower image edge. The horizontal and the vertical verdict are marked
 * separately in the full frontal records, while execute() returns 1 only when both hold. Lookups
 * and conversions come before the first record is written, so an exception in them leaves the
 * records as they were.
 */
#include "FaceCommands/FullFrontalChecks.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"

#include <cmath>

namespace kqcmd {
namespace {
constexpr const char* centeredHeadRevisionC = "$Revision: 1.7 $";
}

std::span<const Attribute<CheckFfnCenteredHead>> CheckFfnCenteredHead::attributes() {
  static constexpr Attribute<CheckFfnCenteredHead> rowsC[] = {
      {"imageId", &CheckFfnCenteredHead::imageIdM, requiredC},
      {"facialFeaturePointsId", &CheckFfnCenteredHead::pointsIdM, requiredC},
      {"tolerance", &CheckFfnCenteredHead::toleranceM, optionalC, "0"},
      {"minVerticalEyePosition", &CheckFfnCenteredHead::minEyeLineM, optionalC, nullptr},
      {"minVerticalEyePositionChild", &CheckFfnCenteredHead::minEyeLineChildM, optionalC, nullptr},
      {"maxVerticalEyePosition", &CheckFfnCenteredHead::maxEyeLineM, optionalC, nullptr},
      {"isChild", &CheckFfnCenteredHead::isChildM},
      {"debug", &CheckFfnCenteredHead::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CheckFfnCenteredHead::checkAttributes() {
  TableCommand::checkAttributes();
  if (!(toleranceM.rawValue() > 0)) errorM += "\ttolerance invalid or unspecified.\n";
  // The vertical limits have no default text and are recognised as missing by unsetFloatC, unlike
  // the tolerance, whose default 0 is itself refused. They are fractions of the image height.
  if (minEyeLineM == unsetFloatC) errorM += "\tminVerticalEyePosition invalid or unspecified.\n";
  if (minEyeLineChildM == unsetFloatC) errorM += "\tminVerticalEyePositionChild invalid or unspecified.\n";
  if (maxEyeLineM == unsetFloatC) errorM += "\tmaxVerticalEyePosition invalid or unspecified.\n";
}

float CheckFfnCenteredHead::execute() {
  return guarded([this] {
    std::string error;
    // isChild stays text until each execution. A conversion problem comes back in error, which has
    // to be checked before the flag chooses a limit.
    const bool isChild = dataM->stringToBool(isChildM.c_str(), error);
    if (!error.empty()) throwError(error, nullptr);
    // Only the lower limit depends on the flag; the upper one is shared.
    const float lowerFactor = isChild ? minEyeLineChildM : minEyeLineM;
    const wtimg::Image* image = dataM->getConstImageById(imageIdM);
    const wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(pointsIdM);
    const EyeCentres eyes = requireEyeCentres(*points, classNameM, pointsIdM, centeredHeadRevisionC);
    const float width = float(image->width()), height = float(image->height());
    // Pixel centres: the middle of columns 0 to W - 1, so that a face and its
    // mirror image lie equally far off it.
    const float imageCentreX = (width - 1.0f) * 0.5f;
    const float eyeCentreX = (eyes.x1 + eyes.x5) * 0.5f, eyeCentreY = (eyes.y1 + eyes.y5) * 0.5f;
    // In an image 101 pixels wide the middle is 50; eyes at x = 40 and 64 have their centre at 52
    // and are 2 pixels off.
    const float offCentre = std::fabs(imageCentreX - eyeCentreX);
    const float tolerance = toleranceM.value(width);
    const bool horizontalPassed = offCentre <= tolerance;
    // Rows count from the top, so this turns the position into a height above the bottom row,
    // which itself gives 0. With height 480 and eyes at row 199 the result is 280; factors 0.5 and
    // 0.7 allow 240 to 336, so it passes.
    const float eyeLine = height - eyeCentreY - 1.0f;
    const float lower = height * lowerFactor, upper = height * maxEyeLineM;
    const bool verticalPassed = lower <= eyeLine && eyeLine <= upper;
    const LentRecords records = LentRecords::fullFrontal(*dataM);
    // The records hold percentages of the image size, so pixel values are divided back: 280 of 480
    // is logged as about 58. The verdicts above use the unrounded pixels.
    records.logByte(kqegm::ffHeadCentreC, roundedLog(offCentre / width * 100.0f));
    records.logByte(kqegm::ffHeadCentreToleranceC, roundedLog(tolerance / width * 100.0f));
    records.logByte(kqegm::ffEyeLineC, roundedLog(eyeLine / height * 100.0f));
    records.logByte(kqegm::ffEyeLineLowerC, roundedLog(lower / height * 100.0f));
    records.logByte(kqegm::ffEyeLineUpperC, roundedLog(upper / height * 100.0f));
    records.mark(kqegm::ffnHeadCenteredHorC, !horizontalPassed);
    records.mark(kqegm::ffnEyePosVerC, !verticalPassed);
    if (debugM) {
      DebugBlock block(classNameM);
      block.raw() << "\timgCenterXL\t\t: " << imageCentreX << "\n\teyeCenterX\t\t: " << eyeCentreX
                  << "\n\ttolerance\t\t\t: " << tolerance << "\n\teyeDistFromBottom\t: " << eyeLine
                  << "\n\tthresholdLower\t: " << lower << "\n\tthresholdUpperM\t: " << upper << "\n";
      block.emit();
    }
    return horizontalPassed && verticalPassed ? 1.0f : 0.0f;
  });
}

}  // namespace kqcmd
