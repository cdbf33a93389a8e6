// The 3D face model: a handle on a mesh holder of model type 0 or 1 (any
// other type behaves as 1). Without installed model data GetStatus reports 5
// and the mesh reads as zeros; without a holder it reports 6. Out-of-range
// indices give zeros or false. No locking.
#pragma once

#include "Calder/CldVoltraApi.h"
#include "Calder/Deformation.h"
#include "Calder/ModelTypes.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

class FaceModel;

class CLDVOLTRA_API Model {
 public:
  Model();  // type 0, neutral mesh
  Model(const Model& other);
  Model& operator=(const Model& other);
  ~Model();

  CldVoltraCode GetStatus() const;
  void SetModel(int type);
  int GetModel() const;
  int NumVertices() const;
  int NumTriangles() const;
  void ResetVertices();
  void ApplyDeformation(const Deformation& deformation);
  // Rotates the current vertices by Rx(ax) Ry(ay) Rz(az), whole degrees.
  void Rotate(int ax, int ay, int az);
  Vertex GetVertex(int i) const;
  Triangle GetTriangle(int i) const;
  Vertex GetLandmarkVertex(CldVoltraLandmark::Enum id) const;
  bool IsVertexChangedInDeformation(int triangle, int corner, int parameter) const;
  int ShapeWeightNegative(int i) const;
  int ShapeWeightPositive(int i) const;
  // The model data holds no expression bounds: 0.
  int ExpWeightNegative(int i) const;
  int ExpWeightPositive(int i) const;
  int GetStandardRenderHeight() const;
  int GetStandardRenderWidth() const;
  int GetStandardHalfRenderWidth() const;
  int GetStandardProfileRenderWidth() const;

  FaceModel* getFaceModel() { return model_; }
  const FaceModel* getFaceModel() const { return model_; }

 private:
  FaceModel* model_ = nullptr;
};

}  // namespace Calder
