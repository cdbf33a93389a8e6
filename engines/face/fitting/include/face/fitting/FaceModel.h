#pragma once
// The mesh holder of the 3D face model: the selected type's tables and the
// current (deformed, rotated) vertices.
#include <cstdint>
#include <vector>

#include "Calder/Deformation.h"
#include "face/fitting/FaceModelTables.h"

namespace Calder {

class FaceModel {
 public:
  virtual ~FaceModel() = default;

  // Points at the type's installed tables, sets the sizes, resets the mesh
  // and makes the type's sampling tables current. Without installed tables
  // the holder has no tables and no vertices (GetStatus 5).
  void SelectModelType(int32_t type);
  bool HasTables() const { return tables_ != nullptr; }
  const FaceModelTables* Tables() const { return tables_; }

  int32_t Type() const { return type_; }
  int32_t NumVertices() const { return ModelTypeShapeOf(type_).vertices; }
  int32_t NumTriangles() const { return ModelTypeShapeOf(type_).triangles; }
  const StandardSizes& Sizes() const { return ModelTypeShapeOf(type_).sizes; }

  void ResetVertices();
  void ApplyDeformation(const int32_t* values);  // 25 shape then 6 expression values
  void Rotate(int32_t ax, int32_t ay, int32_t az);
  // Copies the type and current vertices of `other`.
  void CopyFrom(const FaceModel& other);

  // Out-of-range indices give zeros (or false).
  Vertex GetVertex(int32_t i) const;
  Triangle GetTriangle(int32_t i) const;
  Vertex GetLandmarkVertex(int32_t id) const;
  bool IsVertexChangedInDeformation(int32_t triangle, int32_t corner, int32_t parameter) const;
  int32_t ShapeWeightNegative(int32_t i) const;
  int32_t ShapeWeightPositive(int32_t i) const;
  // Largest and smallest coordinate per axis of the current mesh.
  void Extents(Vertex& low, Vertex& high) const;

  std::vector<Vertex>& Vertices() { return vertices_; }
  const std::vector<Vertex>& Vertices() const { return vertices_; }

 private:
  int32_t type_ = 0;
  std::vector<Vertex> vertices_;
  const FaceModelTables* tables_ = nullptr;
};

}  // namespace Calder
