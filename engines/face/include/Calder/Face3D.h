// One fitted 3D face: model type, deformation, pivot landmarks, pose, scale,
// projected vertices, fitting results, texture triangles and four
// diagnostic images. A handle on an owned record; copies are deep (the
// diagnostic images of a copy stay 0). Without a record GetStatus reports 6.
// No locking.
#pragma once

#include "Calder/CldVoltraApi.h"
#include "Calder/Deformation.h"
#include "Calder/TextureMap.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

struct FittingResult;

class CLDVOLTRA_API Face3D {
 public:
  Face3D();
  Face3D(const Face3D& other);
  Face3D& operator=(const Face3D& other);
  ~Face3D();

  CldVoltraCode GetStatus() const;

  // A different type resets the record for it; 0.
  CldVoltraCode SetModelType(CldFace3DModelType::Enum type);
  CldFace3DModelType::Enum GetModelType() const;

  // n is 1 or 3, else 4 and nothing changes; points may be null.
  CldVoltraCode SetPivotLandmarks(int n, const CldVoltraLandmark::Enum* ids, const CldVoltraPoint* points);
  // 5 for an unknown arrangement.
  CldVoltraCode GetPivotLandmarks(int& n, CldVoltraLandmark::Enum* ids, CldVoltraPoint* points) const;

  int GetFittingScore() const;
  int GetFittingQuality() const;  // CldFaceFitterQuality
  CldVoltraCode SetModelScaleFactor(float scale);
  float GetModelScaleFactor() const;
  CldVoltraCode SetEstimatedPose(const CldFacePose& pose);
  CldFacePose GetEstimatedPose() const;
  CldVoltraCode SetDeformation(const Deformation& deformation);
  Deformation GetDeformation() const;
  // A copy of the texture record (pixels and triangles).
  TextureMap GetTextureMap() const;
  // Image x and y of triangle i's three vertices into out[0..2]: 3 for a
  // triangle outside the model type's table or a null out, 5 without
  // installed model data.
  CldVoltraCode GetOverlaidTriangle3Vertices(int i, CldVoltraPoint* out) const;

  // Ids 0, 1, 4, 5 point `out` into the face's own images; others give 3.
  CldVoltraCode GetImageDiagnostic(CldFaceFitterDiagnostic::Enum id, CldVoltraGrayImage& out);
  // Ids 9 to 15 give fitting results 4 to 10; others give 3.
  CldVoltraCode GetIntegerDiagnostic(CldFaceFitterDiagnostic::Enum id, int& out) const;

  FittingResult* getVoltraFittingResult() { return record_; }
  const FittingResult* getVoltraFittingResult() const { return record_; }

 private:
  void ResetRecord();
  FittingResult* record_ = nullptr;
};

}  // namespace Calder
