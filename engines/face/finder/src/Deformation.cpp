/*
 * Holds a face's shape and expression values in one heap array, shape values first, so that
 * Values() hands out both as a single run. Allocation does not throw: when it fails the pointer
 * stays null and GetStatus reports out of memory, so the status must be checked before values are
 * read or set. An index out of range reads as 0, is ignored on writing and has a null name.
 */
#include "Calder/Deformation.h"

#include <algorithm>
#include <new>

namespace Calder {
namespace {

constexpr int32_t kDeformationValues = kShapeParameters + kExpressionParameters;

constexpr const char* kShapeNames[kShapeParameters] = {
    "Head height", "Eyebrows vertical position", "Eyes vertical position", "Eyes width", "Eyes height",
    "Eye separation", "Cheeks Z", "Nose Z extension", "Nose vertical position", "Nose pointing up",
    "Mouth vertical position", "Mouse width", "Face width", "Nose width", "Mouth height", "Nose curvature",
    "Chin length", "Chin width", "Jaw Z extension", "Nostril curvature", "Eyebrows Z extension (inwards)",
    "Mouth Z extension", "Between eyes angle", "Lowerlip-chin angle", "Forehead Z"};

constexpr const char* kExpressionNames[kExpressionParameters] = {
    "Jaw drop", "Lip stretch", "Lip corner depression", "Lip raise", "Eyebrow lower", "Outer eyebrow raise"};

}  // namespace

// The trailing parentheses set every value to 0.
Deformation::Deformation() : values_(new (std::nothrow) int32_t[kDeformationValues]()) {}

Deformation::Deformation(const Deformation& other) : Deformation() {
  if (values_ != nullptr && other.values_ != nullptr)
    std::copy_n(other.values_, kDeformationValues, values_);
}

Deformation& Deformation::operator=(const Deformation& other) {
  // Both arrays have the same fixed length, so values are copied in place and pointers from
  // Values() stay valid. If either array is null, the target keeps what it had.
  if (this != &other && values_ != nullptr && other.values_ != nullptr)
    std::copy_n(other.values_, kDeformationValues, values_);
  return *this;
}

Deformation::~Deformation() {
  delete[] values_;
  values_ = nullptr;
}

CldVoltraCode Deformation::GetStatus() const { return values_ != nullptr ? kVoltraOk : kVoltraOutOfMemory; }

int Deformation::GetShapeParameter(int i) const { return i >= 0 && i < kShapeParameters ? values_[i] : 0; }
void Deformation::SetShapeParameter(int i, int v) {
  if (i >= 0 && i < kShapeParameters) values_[i] = v;
}
int Deformation::GetExpressionParameter(int i) const {
  // Expression values start right after the last shape value.
  return i >= 0 && i < kExpressionParameters ? values_[kShapeParameters + i] : 0;
}
void Deformation::SetExpressionParameter(int i, int v) {
  if (i >= 0 && i < kExpressionParameters) values_[kShapeParameters + i] = v;
}

const char* Deformation::GetShapeParameterName(int i) {
  return i >= 0 && i < kShapeParameters ? kShapeNames[i] : nullptr;
}
const char* Deformation::GetExpressionParameterName(int i) {
  return i >= 0 && i < kExpressionParameters ? kExpressionNames[i] : nullptr;
}

const int32_t* Deformation::Values() const { return values_; }

}  // namespace Calder
