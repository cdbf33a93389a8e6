#pragma once
// The verdict on a fit: the internal face finder checks the standard-frame
// render (image 0) at the standard eye points; the check, the landmark
// deviation and the smallest landmark score give the quality code.
#include <cstdint>
#include <memory>

#include "FittingResult.h"
#include "face/finder/DornFinderInt.h"
#include "face/fitting/FitEvaluation.h"

namespace Calder {

struct FaceCheck {
  int32_t result = 0;         // F: 0 rejected, 1 accepted, 2 level eyes, 3 eyes where expected
  int32_t deviation = 0;      // D: largest landmark distance, 1/1024 of the eye distance
  int32_t landmarkScore = 0;  // M: smallest of the eight landmark scores and 1000000
};

// The fitter's own finder: plain kernels and yaw estimation off, so the face
// check of a fit (whose record carries no yaw) takes the eye form.
std::unique_ptr<CDornFinderInt> NewCheckFinder(const FinderTableSet& tables);

// Checks the width x height grey image at `frame`'s eye points; F = 0 (and
// D = M = 0) when `finder` is null or refuses the face. A frame without eye
// distance gives D = INT32_MAX.
FaceCheck CheckStandardFrame(CDornFinderInt* finder, const uint8_t* image, int32_t width, int32_t height,
                             const StandardFrame& frame);

// Fitting results entries 0 to 3 from the score (entry 4) and the check.
void JudgeFit(FittingResult& face, const FaceCheck& check);

}  // namespace Calder
