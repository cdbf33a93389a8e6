// The coarse eye finder: on a copy reduced to 0.32 of its size, circle
// candidates of pupil size (then, if needed, of iris size) are scored from
// radial grey profiles, the iris boundary is fitted around the best one,
// dark blobs serve as a fallback; the image is handed back with values
// limited to 252, a mask (1 usable) and, on request, moved so that the iris
// lies near the centre.
#pragma once

#include <cstdint>

#include "CircleFinder.h"

namespace orlec {

struct EyeFinderRequest {
  int minIrisRadius = 85;   // full resolution
  int maxIrisRadius = 185;
  float minPupilFactor = 0.13f;
  float maxPupilFactor = 0.93f;
  bool recentre = true;
};

struct EyeFinderResult {
  int pupilX = 0, pupilY = 0, pupilRadius = 0;
  int irisX = 0, irisY = 0, irisRadius = 0;  // radius 0: no iris found
  float scale = 0.0f;
  int shiftX = 0, shiftY = 0;  // moves (new minus old) with recentring
  float pupilScore = 0.0f;
  float irisScore = 0.0f;
};

class CPupilIrisFinder {
public:
  // imageA: 640 x 480, read only; outputs written only when an iris is
  // found (iris radius above 0).
  void FindEye(const uint8_t* imageA, uint8_t* outputImageA, uint8_t* outputMaskA, const EyeFinderRequest& requestA,
               EyeFinderResult& resultA);

private:
  CHead2K pupilFinderM;
  CHead2K irisFinderM;
};

// Constructs a finder, runs FindEye and returns 0.
int RunEyeFinder(const uint8_t* imageA, uint8_t* outputImageA, uint8_t* outputMaskA, const EyeFinderRequest& requestA,
                 EyeFinderResult& resultA);

}  // namespace orlec
