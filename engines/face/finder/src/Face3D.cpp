/*
 * Holds one fitted 3D face: mesh vertices, texture points, pose, deformation, pivot landmarks and
 * raw fitter results, in a heap record owned by the object. The model type decides the buffer
 * sizes, so each change of type goes through ResetRecord, which sizes the buffers and clears the
 * fit. A failed allocation in the constructor leaves no record, and GetStatus must be checked
 * before the accessors, which don't test for it. The diagnostic getters translate public ids into
 * places in the record's image block and result array.
 */
#include "Calder/Face3D.h"

#include <algorithm>
#include <new>

#include "CldGrayImage.h"
#include "FittingResult.h"

namespace Calder {
namespace {

// One image inside the shared diagnostic block: its public id, its first byte and its row width.
struct FitterImage {
  int32_t id;
  int32_t offset;
  int32_t width;
};
constexpr int32_t kFitterImageHeight = 126;
// The images lie end to end, each 126 rows high, so an offset is the sum of the widths before it
// times 126. Image 4 follows widths 80 and 40 and starts at 120 * 126 = 15120. A changed width
// moves all later offsets.
constexpr FitterImage kFitterImages[] = {{0, 0, 80}, {1, 80 * 126, 40}, {4, 120 * 126, 80}, {5, 200 * 126, 80}};

}  // namespace

// Any type other than 1 gets the smaller mesh of 115 vertices and 188 triangles.
Face3DModelSize ModelSize(int32_t modelType) {
  return modelType == 1 ? Face3DModelSize{354, 670} : Face3DModelSize{115, 188};
}

// Needs modelType set beforehand, as the sizes come from it. The type, the pivot ids and the pivot
// arrangement are kept; the pivot positions are cleared.
void Face3D::ResetRecord() {
  FittingResult& r = *record_;
  const Face3DModelSize size = ModelSize(r.modelType);
  r.vertices.assign(static_cast<size_t>(size.vertices), FaceVertex{});
  r.textureMap = Texturemap{};
  r.textureMap.triangleCount = size.triangles;
  // Three points per triangle, not shared between neighbours: 188 triangles take 564 points, 670
  // take 2010.
  r.textureMap.points.assign(static_cast<size_t>(size.triangles) * 3, CldVoltraPoint{});
  r.deformation = Deformation();
  r.pose = CldFacePose{};
  r.fittingResults.fill(0);
  r.pivotLandmarks.fill(CldVoltraPoint{});
  r.modelScaleFactor = 0.0f;
  r.diagnosticImages.fill(0);
}

Face3D::Face3D() {
  try {
    record_ = new FittingResult{};
    ResetRecord();
  } catch (const std::bad_alloc&) {
    // The record may exist already when sizing its buffers fails, so it is deleted here and the
    // object is left in the state that GetStatus reports as out of memory.
    delete record_;
    record_ = nullptr;
  }
}

Face3D::Face3D(const Face3D& other) : Face3D() { *this = other; }

Face3D& Face3D::operator=(const Face3D& other) {
  if (this == &other || record_ == nullptr || other.record_ == nullptr) return *this;
  try {
    FittingResult& r = *record_;
    const FittingResult& o = *other.record_;
    r.modelType = o.modelType;
    // Runs after the type is taken over, so the buffers fit the source's model. It also zeroes the
    // diagnostic images, which are not among the fields copied below.
    ResetRecord();
    r.deformation = o.deformation;
    r.pivotLandmarkIds = o.pivotLandmarkIds;
    r.pivotLandmarks = o.pivotLandmarks;
    r.pose = o.pose;
    r.fittingResults = o.fittingResults;
    r.vertices = o.vertices;
    r.modelScaleFactor = o.modelScaleFactor;
    r.textureMap = o.textureMap;
    r.pivotArrangement = o.pivotArrangement;
  } catch (const std::bad_alloc&) {
    // The record keeps what was copied before memory ran out.
  }
  return *this;
}

Face3D::~Face3D() {
  delete record_;
  record_ = nullptr;
}

CldVoltraCode Face3D::GetStatus() const { return record_ != nullptr ? kVoltraOk : kVoltraOutOfMemory; }

// Setting the current type again keeps the fit; another type discards it.
CldVoltraCode Face3D::SetModelType(CldFace3DModelType::Enum type) {
  if (type != record_->modelType) {
    record_->modelType = type;
    try {
      ResetRecord();
    } catch (const std::bad_alloc&) {
      return kVoltraOutOfMemory;
    }
  }
  return kVoltraOk;
}

CldFace3DModelType::Enum Face3D::GetModelType() const {
  return static_cast<CldFace3DModelType::Enum>(record_->modelType);
}

// Takes one or three pivots, stored as arrangement 0 or 1. With null points only the ids change
// and the earlier positions stay.
CldVoltraCode Face3D::SetPivotLandmarks(int n, const CldVoltraLandmark::Enum* ids, const CldVoltraPoint* points) {
  if ((n != 1 && n != 3) || ids == nullptr) return kVoltraOutOfRange;
  record_->pivotArrangement = n == 1 ? 0 : 1;
  for (int i = 0; i < n; ++i) {
    record_->pivotLandmarkIds[static_cast<size_t>(i)] = ids[i];
    if (points != nullptr) record_->pivotLandmarks[static_cast<size_t>(i)] = points[i];
  }
  return kVoltraOk;
}

// Either array may be null when it isn't wanted; one that is passed needs room for three entries,
// since n is an output and not a capacity.
CldVoltraCode Face3D::GetPivotLandmarks(int& n, CldVoltraLandmark::Enum* ids, CldVoltraPoint* points) const {
  if (record_->pivotArrangement != 0 && record_->pivotArrangement != 1) return kVoltraNotAvailable;
  n = record_->pivotArrangement == 0 ? 1 : 3;
  for (int i = 0; i < n; ++i) {
    if (ids != nullptr)
      ids[i] = static_cast<CldVoltraLandmark::Enum>(record_->pivotLandmarkIds[static_cast<size_t>(i)]);
    if (points != nullptr) points[i] = record_->pivotLandmarks[static_cast<size_t>(i)];
  }
  return kVoltraOk;
}

int Face3D::GetFittingScore() const { return record_->fittingResults[4]; }

// Maps the fitter's result code to a grade: -1, 1 and 2 become 1, 2 and 3. Anything else,
// including the 0 left by a reset, gives 0.
int Face3D::GetFittingQuality() const {
  switch (record_->fittingResults[0]) {
    case -1: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
  }
}

CldVoltraCode Face3D::SetModelScaleFactor(float scale) {
  record_->modelScaleFactor = scale;
  return kVoltraOk;
}
float Face3D::GetModelScaleFactor() const { return record_->modelScaleFactor; }
CldVoltraCode Face3D::SetEstimatedPose(const CldFacePose& pose) {
  record_->pose = pose;
  return kVoltraOk;
}
CldFacePose Face3D::GetEstimatedPose() const { return record_->pose; }
CldVoltraCode Face3D::SetDeformation(const Deformation& deformation) {
  record_->deformation = deformation;
  return kVoltraOk;
}
Deformation Face3D::GetDeformation() const { return record_->deformation; }

TextureMap Face3D::GetTextureMap() const { return TextureMap(record_->textureMap); }

CldVoltraCode Face3D::GetImageDiagnostic(CldFaceFitterDiagnostic::Enum id, CldVoltraGrayImage& out) {
  for (const FitterImage& image : kFitterImages) {
    if (image.id != id) continue;
    out = ToCldGrayImage(
        platform::GreyView(record_->diagnosticImages.data() + image.offset, image.width, kFitterImageHeight));
    return kVoltraOk;
  }
  return kVoltraInvalidArgument;
}

CldVoltraCode Face3D::GetIntegerDiagnostic(CldFaceFitterDiagnostic::Enum id, int& out) const {
  if (id < 9 || id > 15) return kVoltraInvalidArgument;
  // Ids 9 to 15 read results 4 to 10, so id 9 returns the same value as GetFittingScore.
  out = record_->fittingResults[static_cast<size_t>(id - 5)];
  return kVoltraOk;
}

}  // namespace Calder
