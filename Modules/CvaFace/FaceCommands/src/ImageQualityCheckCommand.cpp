#include "FaceCommands/ImageQualityCheckCommand.h"

#include "FaceCommands/FullFrontalChecks.h"
#include "Command/CommandError.h"
#include "CvaImage/Geometry.h"

#include "Command/CommandData.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"

#include "core/StringUtils.h"

#include <algorithm>
#include <source_location>

namespace kqcmd {

LentRecords LentRecords::fullFrontal(const CommandData& dataA) {
  return {dataA.getFullFrontalImageQualityChecksAppliedBitString(),
          dataA.getFullFrontalImageQualityChecksPassedBitString(), dataA.getFullFrontalImageQualityCheckLogData()};
}

LentRecords LentRecords::token(const CommandData& dataA) {
  return {dataA.getTokenImageQualityChecksAppliedBitString(), dataA.getTokenImageQualityChecksPassedBitString(),
          dataA.getTokenImageQualityCheckLogData()};
}

namespace {
void setBitOf(kqegm::ImageQualityCheckBitString& bitsA, unsigned bitA) {
  if (bitsA.type() == kqegm::tokenC)
    bitsA.setBit(kqegm::TokenIqcBitPos(bitA));
  else
    bitsA.setBit(kqegm::FfIqcBitPos(bitA));
}
}  // namespace

void LentRecords::mark(unsigned bitA, bool failedA) const {
  if (applied != nullptr) setBitOf(*applied, bitA);
  if (failedA && passed != nullptr) setBitOf(*passed, bitA);
}

void LentRecords::logByte(unsigned posA, int valueA) const {
  if (log != nullptr) (*log)(posA) = static_cast<std::uint8_t>(valueA & 0xFF);
}

void LentRecords::log16(unsigned posA, int valueA) const {
  logByte(posA, (valueA >> 8) & 0xFF);
  logByte(posA + 1, valueA & 0xFF);
}

int roundedInt(double valueA) {
  // Beyond int the rounding is undefined: values are bounded first, NaN is 0.
  if (valueA != valueA) return 0;
  return kqutl::pixelRound(std::clamp(valueA, -1e9, 1e9));
}

int roundedLog(double valueA) { return roundedInt(valueA) & 0xFF; }

int truncatedInt(double valueA) {
  if (valueA != valueA) return 0;
  return int(std::clamp(valueA, -1e9, 1e9));
}

EyeCentres requireEyeCentres(const wtimg::FacialFeaturePoints& pointsA, const char* classA, const std::string& idA,
                             const char* revisionA, std::source_location whereA) {
  const std::string head = std::string(classA) + "::execute():\n" + "facialFeaturePointsId: " + idA;
  if (!pointsA.isValid(wtimg::FacialFeaturePoints::leftEyeCenterC))
    throwError(head + "\nPoint leftEyeCenterC undefined.\n", revisionA, whereA);
  if (!pointsA.isValid(wtimg::FacialFeaturePoints::rightEyeCenterC))
    throwError(head + "\nPoint rightEyeCenterC undefined.\n", revisionA, whereA);
  const wtimg::Point2DT<int> left = pointsA.point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  const wtimg::Point2DT<int> right = pointsA.point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  return {float(left.x), float(left.y), float(right.x), float(right.y)};
}

}  // namespace kqcmd
