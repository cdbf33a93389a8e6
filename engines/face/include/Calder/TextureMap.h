// The texture map of a fitted face: pixels cut from the image and three
// texture points per model triangle. A handle on an owned record; copies are
// deep. Out-of-range triangle or corner indices give the point (0, 0).
#pragma once

#include "Calder/CldVoltraApi.h"
#include "Calder/VoltraImage.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

struct Texturemap;

class CLDVOLTRA_API TextureMap {
 public:
  explicit TextureMap(int triangles);
  explicit TextureMap(const Texturemap& record);
  TextureMap(const TextureMap& other);
  TextureMap& operator=(const TextureMap& other);
  ~TextureMap();

  int GetWidth() const;
  int GetHeight() const;
  int GetStride() const;  // bytes per pixel
  int GetNumTriangles() const { return count_; }
  CldVoltraPoint GetTriangleVertex(int triangle, int corner) const;
  // An image on the map's own pixels (shared, not copied).
  VoltraImage GetTextureBitmap() const;
  Texturemap* GetTexturemap() const { return record_; }

 private:
  void AllocateTextureMap();
  Texturemap* record_ = nullptr;
  int count_ = 0;
};

}  // namespace Calder
