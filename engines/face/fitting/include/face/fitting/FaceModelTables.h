#pragma once
// Model data of the two 3D face model types, read from table files: neutral
// mesh, triangles, landmark vertices, displacements, shape bounds, standard
// render sizes and the standard-frame sampling tables.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Calder/ModelTypes.h"
#include "face/cascades/TableFile.h"

namespace Calder {

inline constexpr TableKind kFaceModelTableKind = static_cast<TableKind>(7);
inline constexpr int32_t kModelShapeParameters = 25;
inline constexpr int32_t kModelExpressionParameters = 6;
inline constexpr int32_t kModelLandmarks = 8;

struct Displacement {
  int32_t vertex = 0;
  int32_t dx = 0;
  int32_t dy = 0;
  int32_t dz = 0;
  bool operator==(const Displacement&) const = default;
};

struct IndexRange {
  int32_t first = 0;
  int32_t end = 0;
  bool operator==(const IndexRange&) const = default;
};

struct WeightBounds {
  int32_t negative = 0;
  int32_t positive = 0;
  bool operator==(const WeightBounds&) const = default;
};

// One pixel of a standard render: triangle (-1 outside the face) and two
// barycentric weights in 1/1024 (w2 = 1024 - w0 - w1).
struct SampleEntry {
  int32_t triangle = -1;
  int16_t w0 = 0;
  int16_t w1 = 0;
  bool operator==(const SampleEntry&) const = default;
};

struct MirrorTriangle {
  int32_t triangle = 0;
  std::array<int32_t, 3> v{};  // mirror's vertices in this triangle's corner order
  bool operator==(const MirrorTriangle&) const = default;
};

struct StandardSizes {
  int32_t height = 0;
  int32_t width = 0;
  int32_t halfWidth = 0;
  int32_t profileWidth = 0;
  bool operator==(const StandardSizes&) const = default;
};

// The fixed counts and sizes of a model type (0, else 1).
struct ModelTypeShape {
  int32_t vertices;
  int32_t triangles;
  int32_t shapeRecords;
  int32_t expressionRecords;
  int32_t profileTables;
  StandardSizes sizes;
};
const ModelTypeShape& ModelTypeShapeOf(int32_t type);

struct FaceModelTables {
  int32_t type = 0;
  std::vector<Vertex> neutral;
  std::vector<Triangle> triangles;
  std::array<int32_t, kModelLandmarks> landmarks{};
  std::array<IndexRange, kModelShapeParameters> shapeRanges{};
  std::array<IndexRange, kModelExpressionParameters> expressionRanges{};
  std::vector<Displacement> shapeRecords;
  std::vector<Displacement> expressionRecords;
  std::array<WeightBounds, kModelShapeParameters> shapeWeights{};
  StandardSizes sizes;
  std::vector<SampleEntry> frontal;                // width x height
  std::vector<std::vector<SampleEntry>> profiles;  // type 1: two, profileWidth x height
  std::vector<MirrorTriangle> mirrors;             // per triangle
  std::vector<std::array<int32_t, 3>> mirrorCorners;
  std::vector<int32_t> sides;  // rounded neutral centroid x per triangle
  bool operator==(const FaceModelTables&) const = default;
};

// Payload: i32 type, vertex count, triangle count; vertices (3 x i32);
// triangles (3 x i32); 8 landmark vertices; 25 + 6 ranges (2 x i32); i32
// count and records (4 x i32) for shape, then expression; 25 shape bounds
// (2 x i32); the four sizes; frontal samples (i32, i16, i16); i32 profile
// table count and the tables; per triangle the mirror (4 x i32), corners
// (3 x i32) and side (i32).
std::vector<uint8_t> WriteFaceModelTable(const FaceModelTables& model);
// Checks every count, index, weight and given value; throws TableError.
FaceModelTables ReadFaceModelTable(const std::string& name, std::span<const uint8_t> file, int32_t expectedType);
// "face_model_<type>.cvtb"
std::string FaceModelFileName(int32_t type);

}  // namespace Calder
