// The face module's depth (shape) image: one float per pixel. A value; not
// safe for concurrent modification.
#pragma once

#include <vector>

namespace kqegm {

class DepthImage {
public:
  DepthImage(unsigned widthA, unsigned heightA);
  DepthImage(const DepthImage&) = default;
  DepthImage& operator=(const DepthImage&) = default;
  ~DepthImage();

  unsigned width() const { return widthM; }
  unsigned height() const { return heightM; }
  float& at(unsigned xA, unsigned yA) { return depthM[yA * widthM + xA]; }
  float at(unsigned xA, unsigned yA) const { return depthM[yA * widthM + xA]; }

private:
  unsigned widthM;
  unsigned heightM;
  std::vector<float> depthM;
};

}  // namespace kqegm
