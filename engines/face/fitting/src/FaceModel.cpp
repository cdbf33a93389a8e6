/*
 * Holds a working copy of a model type's neutral mesh, deforms and rotates it in integer
 * arithmetic, and answers range-checked queries on it. SelectModelType comes first, because
 * without tables the lookups give default values. The tables are only read here, while the
 * vertices belong to the object. ApplyDeformation rebuilds the mesh from neutral and Rotate works
 * in place on what it finds, so deform first and rotate after.
 */
#include "face/fitting/FaceModel.h"

#include <algorithm>

#include "face/finding/FixedPoint.h"
#include "face/fitting/FittingModels.h"

namespace Calder {

void FaceModel::SelectModelType(int32_t type) {
  type_ = type;
  tables_ = SharedFittingModels().Model(type);
  vertices_.clear();
  if (!tables_) return;
  vertices_ = tables_->neutral;
  SelectSamplingTables(*tables_);
}

void FaceModel::ResetVertices() {
  if (tables_) vertices_ = tables_->neutral;
}

void FaceModel::ApplyDeformation(const int32_t* values) {
  ResetVertices();
  if (!tables_) return;
  auto apply = [this](const IndexRange& range, const std::vector<Displacement>& records, int32_t w) {
    if (w == 0) return;
    for (int32_t r = range.first; r < range.end; ++r) {
      const Displacement& d = records[static_cast<size_t>(r)];
      Vertex& v = vertices_[static_cast<size_t>(d.vertex)];
      // Products in 64 bits and sums modulo 2^32: any weight is defined.
      auto add = [w](int32_t& c, int32_t delta) {
        // Weights count sixteenths of a displacement: 16 adds it whole, and 8 with a delta of 40
        // adds 320 >> 4 = 20.
        c = static_cast<int32_t>(static_cast<uint32_t>(c) + static_cast<uint32_t>((int64_t{delta} * w) >> 4));
      };
      add(v.x, d.dx);
      add(v.y, d.dy);
      add(v.z, d.dz);
    }
  };
  for (int32_t i = 0; i < kModelShapeParameters; ++i)
    apply(tables_->shapeRanges[static_cast<size_t>(i)], tables_->shapeRecords, values[i]);
  // Expression weights follow the shape weights in the same array, so values must hold both
  // counts.
  for (int32_t j = 0; j < kModelExpressionParameters; ++j)
    apply(tables_->expressionRanges[static_cast<size_t>(j)], tables_->expressionRecords, values[kModelShapeParameters + j]);
}

// Turns the mesh about z by az, then y by ay, then x by ax, with factors scaled so that 1024
// stands for one.
void FaceModel::Rotate(int32_t ax, int32_t ay, int32_t az) {
  const int32_t ca = CosDeg(ax), sa = SinDeg(ax);
  const int32_t cb = CosDeg(ay), sb = SinDeg(ay);
  const int32_t cc = CosDeg(az), sc = SinDeg(az);
  // Row factors of y' and z', shifted exactly where the fixed-point rule does.
  const int32_t yx = (((cc * sa) >> 10) * sb + sc * ca) >> 10;
  // Negating before the shift changes the rounding: a product of 1500 gives -1500 >> 10 = -2, not
  // -(1500 >> 10) = -1.
  const int32_t yy = (((-(sc * sa)) >> 10) * sb + cc * ca) >> 10;
  const int32_t zx = (((-(cc * ca)) >> 10) * sb + sc * sa) >> 10;
  const int32_t zy = (((sc * ca) >> 10) * sb + cc * sa) >> 10;
  for (Vertex& v : vertices_) {
    const int32_t x = v.x, y = v.y, z = v.z;
    const int32_t nx = ((((x * cb) >> 10) * cc) >> 10) - ((((y * cb) >> 10) * sc) >> 10) + ((z * sb) >> 10);
    const int32_t ny = ((yx * x) >> 10) + ((yy * y) >> 10) - ((((z * cb) >> 10) * sa) >> 10);
    const int32_t nz = ((zx * x) >> 10) + ((zy * y) >> 10) + ((((z * cb) >> 10) * ca) >> 10);
    v = {nx, ny, nz};
  }
}

void FaceModel::CopyFrom(const FaceModel& other) {
  // Without this return, selecting the type would reset the object's own mesh to neutral before
  // the copy.
  if (&other == this) return;
  SelectModelType(other.type_);
  vertices_ = other.vertices_;
}

Vertex FaceModel::GetVertex(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= vertices_.size()) return {};
  return vertices_[static_cast<size_t>(i)];
}

Triangle FaceModel::GetTriangle(int32_t i) const {
  if (!tables_ || i < 0 || static_cast<size_t>(i) >= tables_->triangles.size()) return {};
  return tables_->triangles[static_cast<size_t>(i)];
}

Vertex FaceModel::GetLandmarkVertex(int32_t id) const {
  if (!tables_ || id < 0 || id >= kModelLandmarks) return {};
  return GetVertex(tables_->landmarks[static_cast<size_t>(id)]);
}

// Scans only the shape parameter's records, so expressions do not count, while a record with zero
// displacement still does.
bool FaceModel::IsVertexChangedInDeformation(int32_t triangle, int32_t corner, int32_t parameter) const {
  if (!tables_ || triangle < 0 || static_cast<size_t>(triangle) >= tables_->triangles.size() || corner < 0 ||
      corner > 2 || parameter < 0 || parameter >= kModelShapeParameters)
    return false;
  const int32_t v = tables_->triangles[static_cast<size_t>(triangle)].v[static_cast<size_t>(corner)];
  const IndexRange& range = tables_->shapeRanges[static_cast<size_t>(parameter)];
  for (int32_t r = range.first; r < range.end; ++r)
    if (tables_->shapeRecords[static_cast<size_t>(r)].vertex == v) return true;
  return false;
}

int32_t FaceModel::ShapeWeightNegative(int32_t i) const {
  if (!tables_ || i < 0 || i >= kModelShapeParameters) return 0;
  return tables_->shapeWeights[static_cast<size_t>(i)].negative;
}

int32_t FaceModel::ShapeWeightPositive(int32_t i) const {
  if (!tables_ || i < 0 || i >= kModelShapeParameters) return 0;
  return tables_->shapeWeights[static_cast<size_t>(i)].positive;
}

void FaceModel::Extents(Vertex& low, Vertex& high) const {
  // Starting from vertex 0 keeps the origin from widening the box. An empty mesh yields the
  // default vertex for both corners.
  low = high = GetVertex(0);
  for (const Vertex& v : vertices_) {
    low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
    high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
  }
}

}  // namespace Calder
