#pragma once
// The software renderer's drawing: settings, scale, rasterising a rotated
// model with its texture, and edge feathering.
#include <cstdint>
#include <vector>

#include "face/finding/PositionRecords.h"
#include "face/fitting/FaceModel.h"

namespace Calder {

inline constexpr int32_t kRendererSettings = 15;

struct RendererSettings {
  int32_t bytesPerPixel = 0;                 // 0
  uint8_t background[3] = {128, 128, 128};   // 1-3
  int32_t feather = 0;                       // 4
  bool mirror = false;                       // 5
  int32_t mirrorThreshold = 0;               // 6
  int32_t mirrorDirection = 0;               // 7
  bool centre = true;                        // 8
  double landmarkX = -1, landmarkY = -1;     // 9, 10
  int32_t eyeDistance = 0;                   // 11
  double yaw = 0, pitch = 0, roll = 0;       // 12-14
  // Working copy only.
  int32_t width = 0, height = 0;

  void Set(int32_t id, int32_t value);
  bool Get(int32_t id, int32_t& value) const;
  void ApplyDefaults();
};

// Texture of a drawing: pixels (width x height x bytesPerPixel) and three
// texture points per triangle.
struct RenderTexture {
  const uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0, bytesPerPixel = 1;
  const int32_t* points = nullptr;  // x, y per corner
  int32_t triangles = 0;
};

struct RenderOutput {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0, bytesPerPixel = 1;
};

// Model units per output pixel x 1024: the whole deformed mesh, or the eye
// distance of setting 11. 0 or less when no scale exists.
int32_t RenderScale(const FaceModel& deformed, const RendererSettings& s);
// Draws the rotated model; fills the record's landmarks.
void RasterizeModel(const FaceModel& rotated, const RendererSettings& s, const RenderTexture& texture,
                    const RenderOutput& out, SPositionVOLTRA& record, int32_t scale);
// Ramps of `amount` x 0.5 % of the face width at each row's face edges.
void FeatherEdges(const RenderOutput& out, int32_t amount, const uint8_t* background);

}  // namespace Calder
