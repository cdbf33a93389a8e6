/*
 * Tests whether the width to height ratio of an image lies between two limits, both inclusive.
 * checkAttributes() refuses limits that are not positive; execute() compares, then writes the
 * ratio, the limits and the verdict to the full frontal records.
 */
#include "FaceCommands/FullFrontalChecks.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Image.h"
#include "core/StringUtils.h"

#include <algorithm>

namespace kqcmd {

std::span<const Attribute<CheckFfbpImgWidthToHeightRatio>> CheckFfbpImgWidthToHeightRatio::attributes() {
  static constexpr Attribute<CheckFfbpImgWidthToHeightRatio> rowsC[] = {
      {"imageId", &CheckFfbpImgWidthToHeightRatio::imageIdM, requiredC},
      {"minWidthToHeightRatio", &CheckFfbpImgWidthToHeightRatio::minRatioM, optionalC, "0"},
      {"maxWidthToHeightRatio", &CheckFfbpImgWidthToHeightRatio::maxRatioM, optionalC, "0"},
      {"debug", &CheckFfbpImgWidthToHeightRatio::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CheckFfbpImgWidthToHeightRatio::checkAttributes() {
  TableCommand::checkAttributes();
  // Both limits default to 0, so leaving one out is reported here just like a zero, negative or
  // NaN value.
  if (!(minRatioM.rawValue() > 0)) errorM += "\tminWidthToHeightRatio invalid or unspecified.\n";
  if (!(maxRatioM.rawValue() > 0)) errorM += "\tmaxWidthToHeightRatio invalid or unspecified.\n";
}

float CheckFfbpImgWidthToHeightRatio::execute() {
  return guarded([this] {
    const wtimg::Image* image = dataM->getConstImageById(imageIdM);
    // Converted before dividing, as whole numbers would turn 480 / 640 into 0 instead of 0.75.
    const float ratio = float(image->width()) / float(image->height());
    const float minimum = minRatioM.rawValue(), maximum = maxRatioM.rawValue();
    // The ratio itself against the limits: rounded to whole numbers 0.5 to 1.49 would pass
    // 0.74 to 0.8, rounded to hundredths 0.7396 would pass 0.746 and 0.8027 would pass 0.8.
    const bool passed = minimum <= ratio && ratio <= maximum;
    const LentRecords records = LentRecords::fullFrontal(*dataM);
    // Logged in hundredths, 0.75 as 75. The cap at 2.55 keeps the entry within a byte, so a ratio
    // of 3 is logged as 255; the verdict was taken from the uncapped ratio.
    records.logByte(kqegm::ffWidthToHeightC, roundedLog(std::min(ratio, 2.55f) * 100.0f));
    records.logByte(kqegm::ffWidthToHeightMinC, roundedLog(minimum * 100.0f));
    records.logByte(kqegm::ffWidthToHeightMaxC, roundedLog(maximum * 100.0f));
    // mark() is given the failure, hence the negation.
    records.mark(kqegm::ffbpImgWidthToHeightRatioC, !passed);
    if (debugM) {
      DebugBlock(classNameM)
          .line("widthToHeightRatio", ratio)
          .line("minWidthToHeightRatio", minimum)
          .line("maxWidthToHeightRatio", maximum)
          .emit();
    }
    return passed ? 1.0f : 0.0f;
  });
}

}  // namespace kqcmd
