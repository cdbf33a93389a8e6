#pragma once
// Edge detector of the head-outline search: edges are zero crossings of the
// second derivative along the gradient, kept where the gradient is strong,
// over a 32-bit Q12 grey image. Produces an edge list with 4-degree
// orientation bins and an 8-bit orientation image (127 where no edge).
// Integer arithmetic only. One thread per object.
#include <cstdint>
#include <vector>

namespace Calder {

inline constexpr uint8_t kNoEdgeOrientation = 127;

struct CannyEdge {
  int32_t x = 0;
  int32_t y = 0;
  int32_t bin = 0;  // angle >> 2, angle 0..180 degrees (45 only for 180)
};

// Gradient direction in whole degrees 0..180 of (gx, gy), image y down,
// modulo 180.
int32_t EdgeAngle(int64_t gx, int64_t gy);

class CCannyInt {
 public:
  CCannyInt() = default;
  virtual ~CCannyInt() = default;
  CCannyInt(const CCannyInt&) = delete;
  CCannyInt& operator=(const CCannyInt&) = delete;

  // Replaces edges, edgeCount and the orientation image. Below 5 x 5 or
  // without an image only edgeCount is reset.
  // REQUIRES: image holds width * height values, row stride width.
  void DetectEdges(const int32_t* image, int32_t width, int32_t height);

  int32_t gradientThreshold = 40960;  // minimum gradient magnitude (image units)
  std::vector<CannyEdge> edges;       // first edgeCount entries are valid
  int32_t edgeCount = 0;
  std::vector<uint8_t> orientationImage;  // (angle * 5) >> 2 per edge pixel
  int32_t orientationWidth = 0;
  int32_t orientationHeight = 0;
};

}  // namespace Calder
