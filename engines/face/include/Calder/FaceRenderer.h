// Renderers of a fitted Face3D: the mesh of the face's model type textured
// with its texture map, under a chosen rotation and size, on a plain
// background. FaceRenderer holds the settings; FaceSoftwareRenderer draws in
// software. Renders of the whole process are serialised.
#pragma once

#include <cstddef>
#include <new>

#include "Calder/CldVoltraApi.h"
#include "Calder/Face2D.h"
#include "Calder/Face3D.h"
#include "Calder/VoltraImage.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

struct CldFaceRendererSetting {
  // 0 bytes per pixel; 1-3 background red, green, blue; 4 feathering in
  // 0.5 % of the face width; 5 mirrored texture; 6 mirroring threshold; 7
  // mirroring direction; 8 centre; 9, 10 landmark 0 in placement mode; 11
  // eye distance; 12 yaw, 13 pitch, 14 roll in degrees.
  enum Enum : int32_t {};
};

struct RendererSettings;
struct RendererState;

class CLDVOLTRA_API FaceRenderer {
 public:
  FaceRenderer();
  virtual ~FaceRenderer();
  FaceRenderer(const FaceRenderer&) = delete;
  FaceRenderer& operator=(const FaceRenderer&) = delete;

  // Ids outside 0..14 change nothing (or leave `value`); always 0.
  CldVoltraCode SetSetting(CldFaceRendererSetting::Enum id, int value) const;
  CldVoltraCode GetSetting(CldFaceRendererSetting::Enum id, int& value) const;
  CldVoltraCode ApplyDefaultSettings() const;

 protected:
  bool IsOk() const { return state_ != nullptr && settings_ != nullptr; }
  const RendererSettings& Settings() const { return *settings_; }

 private:
  RendererState* state_ = nullptr;
  RendererSettings* settings_ = nullptr;
};

class CLDVOLTRA_API FaceSoftwareRenderer : public FaceRenderer {
 public:
  // Code 0 and a renderer; 5 and null while the model data is not
  // installed; 6 and null when an allocation fails.
  static FaceSoftwareRenderer* New(CldVoltraCode& code);
  static void operator delete(void* renderer);
  ~FaceSoftwareRenderer() override;

  // Draws `face` into out's buffer (1 or 3 bytes per pixel); 3 for a face
  // without texture pixels or an output without buffer or size.
  CldVoltraCode Render(const Face3D& face, VoltraImage& out, Face2D* landmarks) const;

 private:
  FaceSoftwareRenderer();
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  RendererState* own_ = nullptr;
};

}  // namespace Calder
