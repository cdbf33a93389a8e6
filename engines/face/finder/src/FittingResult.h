// The record behind Face3D; internal to the engine.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Calder/Deformation.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

struct Face3DModelSize {
  int32_t vertices;
  int32_t triangles;
};
// Vertex and triangle counts of model types 0 and 1.
Face3DModelSize ModelSize(int32_t modelType);

struct FaceVertex {
  int32_t x = 0;
  int32_t y = 0;
  int32_t depth = 0;
};

// Texture triangles of a fitted face: three corner points per triangle; no
// pixels until the fitter makes them.
struct Texturemap {
  int32_t triangleCount = 0;
  std::vector<CldVoltraPoint> points;  // triangleCount x 3
  std::vector<uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 1;
};

inline constexpr int32_t kFittingResults = 11;
// Four images back to back: 80 x 126, 40 x 126, 80 x 126, 80 x 126.
inline constexpr int32_t kFitterDiagnosticBytes = 35280;

struct FittingResult {
  int32_t modelType = 0;
  Deformation deformation;
  std::array<int32_t, 3> pivotLandmarkIds{};
  std::array<CldVoltraPoint, 3> pivotLandmarks{};
  float modelScaleFactor = 0.0f;
  CldFacePose pose;
  std::vector<FaceVertex> vertices;
  std::array<int32_t, kFittingResults> fittingResults{};
  Texturemap textureMap;
  std::array<uint8_t, kFitterDiagnosticBytes> diagnosticImages{};
  int32_t pivotArrangement = 0;
};

}  // namespace Calder
