#include "IsoImage.h"

#include <algorithm>
#include <cstring>

#include "BitCount.h"
#include "IsoMask.h"

namespace orlec {

CropSize IsoCropSize(int32_t radiusA) {
  const int64_t r = radiusA;
  const int64_t width = 2 * (r + NearestInteger(0.6f * float(radiusA)));
  const int64_t height = 2 * (r + NearestInteger(0.2f * float(radiusA)));
  return {static_cast<int32_t>(std::clamp<int64_t>(width, 0, kImageWidth)),
          static_cast<int32_t>(std::clamp<int64_t>(height, 0, kImageHeight))};
}

void CropIsoImage(const uint8_t* savedImageA, int32_t centreXA, int32_t centreYA, int32_t radiusA, uint8_t* outputA,
                  int32_t* widthA, int32_t* heightA) {
  const CropSize size = IsoCropSize(radiusA);
  std::memset(outputA, 0, size_t(size.width) * size_t(size.height));
  *widthA = size.width;
  *heightA = size.height;
  const int64_t left = int64_t(centreXA) - size.width / 2;
  const int64_t top = int64_t(centreYA) - size.height / 2;
  const int64_t firstX = std::max<int64_t>(left, 0);
  const int64_t lastX = std::min<int64_t>(left + size.width, kImageWidth);
  if (firstX >= lastX) return;
  for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(top + size.height, kImageHeight); ++y) {
    std::memcpy(outputA + (y - top) * size.width + (firstX - left), savedImageA + y * kImageWidth + firstX,
                size_t(lastX - firstX));
  }
}

int32_t WriteIsoImage(int32_t typeA, uint8_t* savedImageA, HalvekEye& shiftedEyeA, int32_t* widthA, int32_t* heightA,
                      uint8_t* bufferA) {
  switch (typeA) {
    case 0:
      return HALVEK_OK;
    case 1:
    case 2:
      if (widthA != nullptr) *widthA = kImageWidth;
      if (heightA != nullptr) *heightA = kImageHeight;
      if (bufferA != nullptr) std::memcpy(bufferA, savedImageA, size_t(kImageWidth) * kImageHeight);
      return HALVEK_OK;
    case 3:
    case 7:
      if (bufferA == nullptr || widthA == nullptr || heightA == nullptr) return HALVEK_OK;
      if (typeA == 7) MaskIsoImage(savedImageA, shiftedEyeA);
      CropIsoImage(savedImageA, shiftedEyeA.irisX, shiftedEyeA.irisY, shiftedEyeA.irisRadius, bufferA, widthA, heightA);
      return HALVEK_OK;
    default:
      return HALVEK_UNSUPPORTED_ISO_TYPE;
  }
}

}  // namespace orlec
