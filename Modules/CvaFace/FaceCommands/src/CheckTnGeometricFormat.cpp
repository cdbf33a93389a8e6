#include "FaceCommands/TokenChecks.h"

#include "Command/CommandData.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Image.h"

#include <algorithm>

namespace kqcmd {

std::span<const Attribute<CheckTnGeometricFormat>> CheckTnGeometricFormat::attributes() {
  static constexpr Attribute<CheckTnGeometricFormat> rowsC[] = {
      {"imageId", &CheckTnGeometricFormat::imageIdM},
      {"widthToHeightRatio", &CheckTnGeometricFormat::ratioM, optionalC, "0"},
      {"debug", &CheckTnGeometricFormat::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CheckTnGeometricFormat::checkAttributes() {
  if (!(ratioM.rawValue() > 0)) errorM += "\twidthToHeightRatio invalid or unspecified.\n";
  if (imageIdM.empty()) errorM += "\timageId unspecified.\n";
}

float CheckTnGeometricFormat::execute() {
  return guarded([this] {
    const wtimg::Image* image = dataM->getConstImageById(imageIdM);
    const float ratio = float(image->width()) / float(image->height());
    const float wanted = ratioM.rawValue();
    const bool passed = ratio == wanted;
    if (debugM) {
      DebugBlock(classNameM).line("widthToHeightRatio", ratio).line("widthToHeightRatio desired value", wanted).emit();
    }
    const LentRecords records = LentRecords::token(*dataM);
    records.logByte(kqegm::tWidthToHeightC, roundedLog(std::min(ratio, 2.55f) * 100.0f));
    records.logByte(kqegm::tWidthToHeightRefC, roundedLog(wanted * 100.0f));
    records.mark(kqegm::tnGeometricFormatC, !passed);
    return passed ? 1.0f : 0.0f;
  });
}

}  // namespace kqcmd
