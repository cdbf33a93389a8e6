#include "Calder/TextureMap.h"

#include <new>

#include "FittingResult.h"

namespace Calder {

void TextureMap::AllocateTextureMap() {
  record_ = new (std::nothrow) Texturemap;
  if (!record_) return;
  record_->triangleCount = count_;
  try {
    record_->points.assign(static_cast<size_t>(count_ > 0 ? count_ : 0) * 3, CldVoltraPoint{});
  } catch (const std::bad_alloc&) {
    delete record_;
    record_ = nullptr;
  }
}

TextureMap::TextureMap(int triangles) : count_(triangles) { AllocateTextureMap(); }

TextureMap::TextureMap(const Texturemap& record) : count_(record.triangleCount) {
  AllocateTextureMap();
  if (record_) *record_ = record;
}

TextureMap::TextureMap(const TextureMap& other) : count_(other.count_) {
  AllocateTextureMap();
  if (record_ && other.record_) *record_ = *other.record_;
}

TextureMap& TextureMap::operator=(const TextureMap& other) {
  if (this == &other || !record_ || !other.record_) return *this;
  count_ = other.count_;
  *record_ = *other.record_;
  return *this;
}

TextureMap::~TextureMap() { delete record_; }

int TextureMap::GetWidth() const { return record_ ? record_->width : 0; }
int TextureMap::GetHeight() const { return record_ ? record_->height : 0; }
int TextureMap::GetStride() const { return record_ ? record_->bytesPerPixel : 0; }

CldVoltraPoint TextureMap::GetTriangleVertex(int triangle, int corner) const {
  if (!record_ || triangle < 0 || corner < 0 || corner > 2) return {};
  const size_t i = static_cast<size_t>(triangle) * 3 + static_cast<size_t>(corner);
  return i < record_->points.size() ? record_->points[i] : CldVoltraPoint{};
}

VoltraImage TextureMap::GetTextureBitmap() const {
  VoltraImage image;
  if (record_)
    image.SetImageBuffer(record_->pixels.empty() ? nullptr : record_->pixels.data(), record_->width, record_->height,
                         record_->bytesPerPixel);
  return image;
}

}  // namespace Calder
