#include "Calder/FaceRenderer.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "Face2DRecord.h"
#include "FittingResult.h"
#include "PositionConversion.h"
#include "face/finding/GrayConversion.h"
#include "face/fitting/FittingModels.h"
#include "face/fitting/Rasterizer.h"

namespace Calder {

struct RendererState {
  int32_t renders = 0;
};

FaceRenderer::FaceRenderer()
    : state_(new (std::nothrow) RendererState), settings_(new (std::nothrow) RendererSettings) {}

FaceRenderer::~FaceRenderer() {
  delete state_;
  delete settings_;
}

CldVoltraCode FaceRenderer::SetSetting(CldFaceRendererSetting::Enum id, int value) const {
  if (settings_) settings_->Set(id, value);
  return kVoltraOk;
}

CldVoltraCode FaceRenderer::GetSetting(CldFaceRendererSetting::Enum id, int& value) const {
  if (settings_) settings_->Get(id, value);
  return kVoltraOk;
}

CldVoltraCode FaceRenderer::ApplyDefaultSettings() const {
  if (settings_) settings_->ApplyDefaults();
  return kVoltraOk;
}

FaceSoftwareRenderer::FaceSoftwareRenderer() : own_(new (std::nothrow) RendererState) {}

FaceSoftwareRenderer::~FaceSoftwareRenderer() { delete own_; }

void* FaceSoftwareRenderer::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}

void FaceSoftwareRenderer::operator delete(void* renderer) { ::operator delete(renderer); }

FaceSoftwareRenderer* FaceSoftwareRenderer::New(CldVoltraCode& code) {
  if (!SharedFittingModels().Complete()) {
    code = kVoltraNotAvailable;
    return nullptr;
  }
  auto* renderer = new (std::nothrow) FaceSoftwareRenderer;
  if (!renderer || !renderer->own_ || !renderer->IsOk()) {
    delete renderer;
    code = kVoltraOutOfMemory;
    return nullptr;
  }
  code = kVoltraOk;
  return renderer;
}

CldVoltraCode FaceSoftwareRenderer::Render(const Face3D& face, VoltraImage& out, Face2D* landmarks) const {
  const FittingResult* fit = face.getVoltraFittingResult();
  if (!fit || !IsOk()) return kVoltraInvalidArgument;
  const Texturemap& map = fit->textureMap;
  const int32_t tbpp = map.bytesPerPixel;
  if (map.width <= 0 || map.height <= 0 || (tbpp != 1 && tbpp != 3) ||
      map.pixels.size() < static_cast<size_t>(map.width) * static_cast<size_t>(map.height) * static_cast<size_t>(tbpp))
    return kVoltraInvalidArgument;
  if (!out.GetBuffer() || out.GetWidth() <= 0 || out.GetHeight() <= 0 || (out.GetStride() != 1 && out.GetStride() != 3))
    return kVoltraInvalidArgument;

  std::lock_guard lock(FittingMutex());
  RendererSettings s = Settings();
  s.width = out.GetWidth();
  s.height = out.GetHeight();
  s.bytesPerPixel = out.GetStride();
  const RenderOutput target{out.GetBuffer(), s.width, s.height, s.bytesPerPixel};

  RenderTexture texture{map.pixels.data(), map.width, map.height, tbpp, nullptr, map.triangleCount};
  std::vector<int32_t> points;
  points.reserve(map.points.size() * 2);
  for (const CldVoltraPoint& p : map.points) points.push_back(p.x), points.push_back(p.y);
  texture.points = points.data();
  texture.triangles = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(map.triangleCount, 0)), map.points.size() / 3));
  std::vector<uint8_t> grey;
  if (s.bytesPerPixel == 1 && tbpp == 3) {
    grey.resize(static_cast<size_t>(map.width) * static_cast<size_t>(map.height));
    VoltraImageRecord record;
    ConvertToGray(record, map.pixels.data(), map.width, map.height, 3, grey.data());
    texture.pixels = grey.data();
    texture.bytesPerPixel = 1;
  }

  FaceModel deformed;
  deformed.SelectModelType(fit->modelType);
  if (!deformed.HasTables()) return kVoltraNotAvailable;
  deformed.ApplyDeformation(fit->deformation.Values());

  SPositionVOLTRA record;
  const int32_t ax = static_cast<int32_t>(s.pitch), ay = static_cast<int32_t>(s.yaw), az = static_cast<int32_t>(s.roll);
  record.pose.first = ax;
  record.pose.yaw = ay;
  record.pose.roll = az;
  const auto outside = [](double a) { return a > 180.0 || a < -180.0; };
  const int32_t scale = RenderScale(deformed, s);
  if (outside(s.yaw) || outside(s.pitch) || outside(s.roll) || scale <= 0) {
    // Refused rotation, or no scale (a degenerate mesh or eye distance):
    // cleared output, landmarks 0.
    std::fill(target.pixels, target.pixels + static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
  } else if (!(s.bytesPerPixel == 3 && texture.bytesPerPixel == 1)) {
    FaceModel rotated;
    rotated.SelectModelType(fit->modelType);
    rotated.Rotate(ax, ay, az);
    RasterizeModel(rotated, s, texture, target, record, scale);
  }
  if (landmarks && landmarks->Record()) *landmarks->Record() = Face2DFromPosition(record);
  return kVoltraOk;
}

}  // namespace Calder
