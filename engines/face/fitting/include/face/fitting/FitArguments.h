#pragma once
// The fitter's argument handling: hints completed from a found face.
#include <array>
#include <cstdint>

#include "Calder/FaceFitter.h"
#include "Face2DRecord.h"

namespace Calder {

struct FitRegion {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Given() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
  CldVoltraPoint Centre() const { return {(left + right) >> 1, (top + bottom) >> 1}; }
};

struct FitArguments {
  fittingHints hints;  // scale and roll ranges completed
  std::array<FitRegion, 3> regions;
};

// Code 0 with the completed arguments, else 3 or 4 as FitFace returns.
// `ids` are the face's pivot landmark ids; `hints` and `found` may be null.
CldVoltraCode ResolveFitArguments(const fittingHints* hints, const Face2DRecord* found, const std::array<int32_t, 3>& ids,
                                  int32_t modelType, int32_t width, int32_t height, FitArguments& out);

}  // namespace Calder
