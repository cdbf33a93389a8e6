// A seeded synthetic eye image of 640 x 480 grey pixels with known geometry:
// an (optionally elliptical, off-centre) pupil inside an iris disc, iris
// texture whose angular phase is fixed per identity and laid out in
// pupil-to-limbus coordinates, parabolic eyelids with lashes, bright spots,
// interlace, noise and blur. Angles follow the engine: theta = atan2(dx, dy),
// 0 down, pi/2 right.
#pragma once

#include <cstdint>
#include <vector>

namespace orlec::testing {

struct EyeSpot {
  double x;
  double y;
  double radius;
};

struct SyntheticEyeLayout {
  uint32_t seed = 1;  // noise and lashes
  double pupilX = 320.0;
  double pupilY = 240.0;
  double pupilRadius = 40.0;       // semi-axis across the long axis
  double pupilAxisRatio = 1.0;     // long semi-axis / pupilRadius
  double pupilAxisDegrees = 0.0;   // long axis, from the column axis towards the row axis
  double irisX = 320.0;
  double irisY = 240.0;
  double irisRadius = 110.0;
  int pupilGrey = 18;
  int irisGrey = 105;
  int scleraGrey = 150;
  int skinGrey = 130;
  uint32_t identity = 1;           // texture components
  double textureAmplitude = 28.0;  // peak grey swing of the texture
  double rotationRadians = 0.0;    // added to the texture's angle
  // Eyelids: row = irisY + c0 + c2 dx^2 (dx = column - irisX); 0 = no lid.
  double upperLidC0 = 0.0;
  double upperLidC2 = 0.0;
  double lowerLidC0 = 0.0;
  double lowerLidC2 = 0.0;
  int lashCount = 0;               // dark strands hanging from the upper lid
  std::vector<EyeSpot> spots;      // saturated (255) discs
  int interlaceShift = 0;          // odd rows moved right by this many pixels
  int interlaceOffset = 0;         // added to the grey of odd rows
  double noiseSigma = 0.0;
  int blurRadius = 0;              // box blur of (2 r + 1)^2, applied before noise
};

struct SyntheticEye {
  std::vector<uint8_t> image;  // 640 x 480, row-major
  // Rows of the lids at the iris centre column (0 when absent).
  double upperLidRow = 0.0;
  double lowerLidRow = 0.0;
};

SyntheticEye RenderSyntheticEye(const SyntheticEyeLayout& layoutA);

// The texture value (grey offset) of an identity at angle theta and relative
// radius rho (0 at the pupil edge, 1 at the limbus).
double IrisTexture(uint32_t identityA, double thetaA, double rhoA);

}  // namespace orlec::testing
