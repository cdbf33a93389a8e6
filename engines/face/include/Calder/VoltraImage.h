// The face engine's image: a handle on a record of pixel pointer, width,
// height and bytes per pixel. It never owns the pixels; copies share them.
// When the record cannot be allocated, GetStatus reports 6 and only
// GetStatus, assignment to the image and destruction are valid. One thread at
// a time per image.
#pragma once

#include "Calder/CldVoltraApi.h"

namespace Calder {

struct VoltraImageRecord;

class CLDVOLTRA_API VoltraImage {
 public:
  VoltraImage();
  VoltraImage(const VoltraImage& other);
  VoltraImage& operator=(const VoltraImage& other);
  ~VoltraImage();

  // 0 with a record, 6 (out of memory) without.
  int GetStatus() const;

  // Stores the four values unchecked; rows are packed.
  void SetImageBuffer(unsigned char* buffer, int width, int height, int bytesPerPixel);
  unsigned char* GetBuffer() const;
  int GetWidth() const;
  int GetHeight() const;
  // Bytes per pixel (not the row length).
  int GetStride() const;

  // Grey copy into `out` (width x height bytes) and an image on it with 1
  // byte per pixel. Pixels of 1, 3 and 4 bytes (red, green, blue first) are
  // converted; any other size writes nothing and gives an image without a
  // buffer.
  VoltraImage GetGrayscaleImage(unsigned char* out) const;

 private:
  void AllocateImage();
  VoltraImageRecord* record_ = nullptr;
};

}  // namespace Calder
