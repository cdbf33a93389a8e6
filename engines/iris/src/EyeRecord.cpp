#include "EyeRecord.h"

#include <cstring>

namespace orlec {

namespace {

int32_t Subtract(int32_t valueA, int32_t offsetA) {
  return static_cast<int32_t>(static_cast<uint32_t>(valueA) - static_cast<uint32_t>(offsetA));
}

void SubtractFromContour(int16_t* contourA, int32_t offsetA) {
  for (int k = 0; k < 256; ++k)
    contourA[k] = static_cast<int16_t>(static_cast<uint16_t>(uint32_t(contourA[k]) - uint32_t(offsetA)));
}

}  // namespace

int32_t CopyEyeShifted(HalvekEye* destinationA, const HalvekEye* sourceA, int32_t columnOffsetA, int32_t rowOffsetA) {
  if (destinationA == nullptr || sourceA == nullptr) return -1;
  std::memmove(destinationA, sourceA, sizeof(HalvekEye));
  destinationA->irisX = Subtract(destinationA->irisX, columnOffsetA);
  destinationA->pupilX = Subtract(destinationA->pupilX, columnOffsetA);
  destinationA->irisY = Subtract(destinationA->irisY, rowOffsetA);
  destinationA->pupilY = Subtract(destinationA->pupilY, rowOffsetA);
  SubtractFromContour(destinationA->pupilBoundaryX, columnOffsetA);
  SubtractFromContour(destinationA->irisBoundaryX, columnOffsetA);
  SubtractFromContour(destinationA->pupilBoundaryY, rowOffsetA);
  SubtractFromContour(destinationA->irisBoundaryY, rowOffsetA);
  return 0;
}

}  // namespace orlec
