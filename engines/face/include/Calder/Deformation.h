// Shape (25) and expression (6) parameters of the 3D face model. The class
// is its own plain record: the object holds one pointer to an owned
// Deformation holding the 31 values. Copies are deep. No locking.
#pragma once

#include <cstdint>

#include "Calder/CldVoltraApi.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

inline constexpr int32_t kShapeParameters = 25;
inline constexpr int32_t kExpressionParameters = 6;

class CLDVOLTRA_API Deformation {
 public:
  Deformation();  // parameters 0
  Deformation(const Deformation& other);
  Deformation& operator=(const Deformation& other);
  ~Deformation();

  CldVoltraCode GetStatus() const;
  static int NumShapeParameters() { return kShapeParameters; }
  static int NumExpressionParameters() { return kExpressionParameters; }
  // Out-of-range indices read 0 and ignore writes.
  int GetShapeParameter(int i) const;
  void SetShapeParameter(int i, int v);
  int GetExpressionParameter(int i) const;
  void SetExpressionParameter(int i, int v);
  // Null for any other index.
  static const char* GetShapeParameterName(int i);
  static const char* GetExpressionParameterName(int i);

  const Deformation& GetVoltraDeformation() const { return *this; }
  const int32_t* Values() const;

 private:
  int32_t* values_ = nullptr;  // 31 entries
};

}  // namespace Calder
