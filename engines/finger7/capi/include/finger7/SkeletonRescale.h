// Brings a ridge skeleton (0 = ridge, anything else background) from one
// resolution to another, keeping ridges 8-connected and one pixel thin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger7 {

// Largest skeleton image written into a Type-9 record.
inline constexpr std::size_t kMaxSkeletonBytes = 1'048'576;

struct GreyImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // row by row
};

// Returns 0, or -2 when the scaled image would exceed kMaxSkeletonBytes (out
// untouched). Resolutions within 10 ppi copy the source; target 0 means source.
int RescaleSkeleton(const GreyImage& source, int sourceResolution, int targetResolution, GreyImage& out);

// One raster pass of deletions that keeps junctions and line ends.
void ThinSkeleton(GreyImage& image);

int CountRidgeNeighbours(const GreyImage& image, int x, int y);

}  // namespace finger7
