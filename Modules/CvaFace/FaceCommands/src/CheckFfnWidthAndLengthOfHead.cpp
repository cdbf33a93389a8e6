/*
 * Compares the size of a registered head region with limits given as fractions of the image size.
 * The largest permitted width depends on the standard named in the script, which is resolved at
 * execution. Width and height are judged and marked separately in the full frontal records, and
 * execute() returns 1 only when both pass.
 */
#include "FaceCommands/FullFrontalChecks.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"

namespace kqcmd {

std::span<const Attribute<CheckFfnWidthAndLengthOfHead>> CheckFfnWidthAndLengthOfHead::attributes() {
  static constexpr Attribute<CheckFfnWidthAndLengthOfHead> rowsC[] = {
      {"imageId", &CheckFfnWidthAndLengthOfHead::imageIdM, requiredC},
      {"faceRoiId", &CheckFfnWidthAndLengthOfHead::faceRoiIdM, requiredC},
      {"maxRelativeHeadWidthIso", &CheckFfnWidthAndLengthOfHead::maxWidthIsoM, optionalC, nullptr},
      {"maxRelativeHeadWidthAnsi", &CheckFfnWidthAndLengthOfHead::maxWidthAnsiM, optionalC, nullptr},
      {"maxRelativeHeadHeight", &CheckFfnWidthAndLengthOfHead::maxHeightM, optionalC, nullptr},
      {"minRelativeHeadWidth", &CheckFfnWidthAndLengthOfHead::minWidthM, optionalC, nullptr},
      {"minRelativeHeadHeight", &CheckFfnWidthAndLengthOfHead::minHeightM, optionalC, nullptr},
      {"standard", &CheckFfnWidthAndLengthOfHead::standardM},
      {"debug", &CheckFfnWidthAndLengthOfHead::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CheckFfnWidthAndLengthOfHead::checkAttributes() {
  TableCommand::checkAttributes();
  // Both width maxima are demanded even though a run uses one of them, because the standard is not
  // known until execute() resolves it. A limit of 0 counts as given, since only unsetFloatC means
  // missing.
  if (maxWidthIsoM == unsetFloatC) errorM += "\tmaxRelativeHeadWidthIso invalid or unspecified.\n";
  if (maxWidthAnsiM == unsetFloatC) errorM += "\tmaxRelativeHeadWidthAnsi invalid or unspecified.\n";
  if (maxHeightM == unsetFloatC) errorM += "\tmaxRelativeHeadHeight invalid or unspecified.\n";
  if (minWidthM == unsetFloatC) errorM += "\tminRelativeHeadWidth invalid or unspecified.\n";
  if (minHeightM == unsetFloatC) errorM += "\tminRelativeHeadHeight invalid or unspecified.\n";
  if (standardM.empty()) errorM += "\t standard unspecified.\n";
}

float CheckFfnWidthAndLengthOfHead::execute() {
  return guarded([this] {
    // The text returned by checkEnvironment(), not the attribute itself, has to equal one of the
    // two names exactly, including case.
    const std::string standard = dataM->checkEnvironment(standardM);
    // The 0 never reaches the comparison: an unknown standard throws before the image is looked up
    // or a record is written.
    float maxWidth = 0;
    if (standard == "StandardISO_19794_5_FDIS")
      maxWidth = maxWidthIsoM;
    else if (standard == "StandardANSI_385_2004")
      maxWidth = maxWidthAnsiM;
    else
      throwError("unknown standard: " + standard, nullptr);
    const wtimg::Image* image = dataM->getConstImageById(imageIdM);
    const wtimg::Roi head = *dataM->getRoiById(faceRoiIdM);
    const float width = float(image->width()), height = float(image->height());
    const float headWidth = float(head.width()), headHeight = float(head.height());
    // Both ends are inclusive. For an image 600 pixels wide, factors 0.5 and 0.75 allow 300 to
    // 450, so a head of 420 passes.
    const bool widthPassed = width * minWidthM <= headWidth && headWidth <= width * maxWidth;
    const bool heightPassed = headHeight <= height * maxHeightM;
    const LentRecords records = LentRecords::fullFrontal(*dataM);
    // Measured sizes are divided by the image size to give percentages, 420 of 600 being 70. The
    // limits are fractions already and are just multiplied by 100, which makes the entries
    // comparable.
    records.logByte(kqegm::ffHeadWidthC, roundedLog(headWidth / width * 100.0f));
    records.logByte(kqegm::ffHeadHeightC, roundedLog(headHeight / height * 100.0f));
    records.logByte(kqegm::ffHeadWidthMinC, roundedLog(minWidthM * 100.0f));
    // Logs the maximum of the chosen standard, the one the verdict was based on.
    records.logByte(kqegm::ffHeadWidthMaxC, roundedLog(maxWidth * 100.0f));
    records.logByte(kqegm::ffHeadHeightMaxC, roundedLog(maxHeightM * 100.0f));
    records.mark(kqegm::ffnWidthOfHeadC, !widthPassed);
    records.mark(kqegm::ffnLengthOfHeadC, !heightPassed);
    if (debugM) {
      // Unlike the records, the debug block shows the limits in pixels of this image.
      DebugBlock(classNameM)
          .line("headWidth", headWidth)
          .line("imgWidth", width)
          .line("imgHeight", height)
          .line("minHeadWidth", width * minWidthM)
          .line("maxHeadLength", height * maxHeightM)
          .emit();
    }
    return widthPassed && heightPassed ? 1.0f : 0.0f;
  });
}

}  // namespace kqcmd
