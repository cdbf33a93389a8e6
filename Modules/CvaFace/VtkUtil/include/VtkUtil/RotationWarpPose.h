// The pose record of the renderers: target angles in degrees, texture and
// landmark switches and the two histogram fractions of the grey depth image.
#pragma once

namespace kqvut {

struct RotationWarpPose {
  double xAngle = 0.0;
  double yAngle = 0.0;
  double zAngle = 0.0;
  bool textureOn = true;
  bool showLandmarks = false;
  bool keepOriginalPose = false;
  float zBufferMinScalePoint = 0.0f;
  float zBufferMaxScalePoint = 0.95f;
};

}  // namespace kqvut
