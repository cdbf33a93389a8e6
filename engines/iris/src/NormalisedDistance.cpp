#include "NormalisedDistance.h"

#include <cmath>

namespace orlec {

namespace {

struct FormConstants {
  double countScale;  // n' = n x countScale
  double k;
  double h;
  double b;
};

FormConstants ConstantsOf(DistanceForm formA) {
  switch (formA) {
    case DistanceForm::pooledHalves:
      return {0.5f, 0.792f, 0.4f, 0.05f};
    case DistanceForm::fast:
      return {1.0f, 0.81674993f, 0.45f, 0.04f};
    case DistanceForm::exhaustive:
      break;
  }
  return {1.0f, 0.792f, 0.4f, 0.05f};
}

}  // namespace

float NormalisedDistance(DistanceForm formA, int32_t comparedA, int32_t differingA, double widthA) {
  const FormConstants c = ConstantsOf(formA);
  const double n = comparedA;
  double t = std::sqrt(n * c.countScale / c.k) * (c.h - differingA / n) + double(1.3f);
  if (t < 0.0) t = 0.0;
  const double score = double(0.5f) - (double(0.0015f) * widthA + c.b) * (t - 1.0) + double(0.008f) * widthA;
  return static_cast<float>(score);
}

}  // namespace orlec
