#include "Calder/Model.h"

#include <new>

#include "face/fitting/FaceModel.h"

namespace Calder {

Model::Model() : model_(new (std::nothrow) FaceModel) {
  if (model_) model_->SelectModelType(0);
}

Model::Model(const Model& other) : model_(new (std::nothrow) FaceModel) {
  if (model_ && other.model_) model_->CopyFrom(*other.model_);
  else if (model_) model_->SelectModelType(0);
}

Model& Model::operator=(const Model& other) {
  if (this != &other && model_ && other.model_ && model_ != other.model_) model_->CopyFrom(*other.model_);
  return *this;
}

Model::~Model() {
  delete model_;
  model_ = nullptr;
}

CldVoltraCode Model::GetStatus() const {
  if (!model_) return kVoltraOutOfMemory;
  return model_->HasTables() ? kVoltraOk : kVoltraNotAvailable;
}

void Model::SetModel(int type) {
  if (model_) model_->SelectModelType(type);
}
int Model::GetModel() const { return model_ ? model_->Type() : 0; }
int Model::NumVertices() const { return model_ ? model_->NumVertices() : 0; }
int Model::NumTriangles() const { return model_ ? model_->NumTriangles() : 0; }
void Model::ResetVertices() {
  if (model_) model_->ResetVertices();
}
void Model::ApplyDeformation(const Deformation& deformation) {
  if (model_ && deformation.Values()) model_->ApplyDeformation(deformation.Values());
}
void Model::Rotate(int ax, int ay, int az) {
  if (model_) model_->Rotate(ax, ay, az);
}
Vertex Model::GetVertex(int i) const { return model_ ? model_->GetVertex(i) : Vertex{}; }
Triangle Model::GetTriangle(int i) const { return model_ ? model_->GetTriangle(i) : Triangle{}; }
Vertex Model::GetLandmarkVertex(CldVoltraLandmark::Enum id) const {
  return model_ ? model_->GetLandmarkVertex(id) : Vertex{};
}
bool Model::IsVertexChangedInDeformation(int triangle, int corner, int parameter) const {
  return model_ && model_->IsVertexChangedInDeformation(triangle, corner, parameter);
}
int Model::ShapeWeightNegative(int i) const { return model_ ? model_->ShapeWeightNegative(i) : 0; }
int Model::ShapeWeightPositive(int i) const { return model_ ? model_->ShapeWeightPositive(i) : 0; }
int Model::ExpWeightNegative(int) const { return 0; }
int Model::ExpWeightPositive(int) const { return 0; }
int Model::GetStandardRenderHeight() const { return model_ ? model_->Sizes().height : 0; }
int Model::GetStandardRenderWidth() const { return model_ ? model_->Sizes().width : 0; }
int Model::GetStandardHalfRenderWidth() const { return model_ ? model_->Sizes().halfWidth : 0; }
int Model::GetStandardProfileRenderWidth() const { return model_ ? model_->Sizes().profileWidth : 0; }

}  // namespace Calder
