// A plain image record with one byte plane (types 0 and 1) or two float
// planes in one block (type 2). allocImage returns null with a message when
// the type is unknown or memory cannot be had; freeImage frees record and planes.
#pragma once

namespace Nuvx {

struct AllocatedImage {
  int width;
  int height;
  void* plane;        // type 2: the whole block
  void* secondPlane;  // type 2 only: width x height floats after plane
};

// The caller frees the record with freeImage.
AllocatedImage* allocImage(int widthA, int heightA, int typeA);
void freeImage(AllocatedImage* imageA);

}  // namespace Nuvx
