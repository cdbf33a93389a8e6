#include "imaging-toolkit/AllocImage.h"

#include <cstdint>
#include <cstdio>

#include "imaging-toolkit/Allocation.h"

namespace Nuvx {

AllocatedImage* allocImage(int widthA, int heightA, int typeA) {
  AllocatedImage* image = allocateArray<AllocatedImage>(1);
  if (image == nullptr) {
    std::fputs("allocImage: Insufficient memory\n", stderr);
    return nullptr;
  }
  image->width = widthA;
  image->height = heightA;
  image->plane = image->secondPlane = nullptr;
  const std::int64_t pixels = widthA < 0 || heightA < 0 ? -1 : std::int64_t(widthA) * heightA;
  unsigned char* plane = nullptr;
  if (typeA == 0 || typeA == 1) {
    if (pixels >= 0) plane = allocateArray<unsigned char>(std::uint64_t(pixels));
  } else if (typeA == 2) {
    if (pixels >= 0) plane = allocateArray<unsigned char>(std::uint64_t(pixels) * 8u);
    if (plane != nullptr) image->secondPlane = plane + pixels * std::int64_t(sizeof(float));
  } else {
    std::fprintf(stderr, "allocImage: Bad type %d\n", typeA);
    delete[] image;
    return nullptr;
  }
  if (plane == nullptr) {
    // The record goes with the plane that could not be had.
    std::fputs("allocImage: Insufficient memory\n", stderr);
    delete[] image;
    return nullptr;
  }
  image->plane = plane;
  return image;
}

void freeImage(AllocatedImage* imageA) {
  if (imageA == nullptr) return;
  delete[] static_cast<unsigned char*>(imageA->plane);
  delete[] imageA;
}

}  // namespace Nuvx
