// Face3D's triangle overlay: it reads the model type's triangle table, which
// the fitting library holds.
#include "Calder/Face3D.h"

#include "FittingResult.h"
#include "face/fitting/FittingModels.h"

namespace Calder {

// The record's model type selects the shared triangle table, whose corner indices then pick
// projected vertices from the record itself.
CldVoltraCode Face3D::GetOverlaidTriangle3Vertices(int i, CldVoltraPoint* out) const {
  if (out == nullptr) return kVoltraInvalidArgument;
  const FaceModelTables* tables = SharedFittingModels().Model(record_->modelType);
  if (tables == nullptr) return kVoltraNotAvailable;
  if (i < 0 || static_cast<size_t>(i) >= tables->triangles.size()) return kVoltraInvalidArgument;
  const Triangle& triangle = tables->triangles[static_cast<size_t>(i)];
  // Every corner is checked before the first one is written, so a refused call leaves the output
  // untouched. A record that holds no vertices yet is refused here too.
  for (int corner = 0; corner < 3; ++corner) {
    const int32_t v = triangle.v[static_cast<size_t>(corner)];
    if (v < 0 || static_cast<size_t>(v) >= record_->vertices.size()) return kVoltraInvalidArgument;
  }
  for (int corner = 0; corner < 3; ++corner) {
    const FaceVertex& vertex = record_->vertices[static_cast<size_t>(triangle.v[static_cast<size_t>(corner)])];
    out[corner] = CldVoltraPoint{vertex.x, vertex.y};
  }
  return kVoltraOk;
}

}  // namespace Calder
