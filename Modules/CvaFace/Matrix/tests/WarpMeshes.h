// Synthetic meshes for the warp tests and benchmark: a grid of cols x rows
// vertices cut into two triangles per cell, placed in an image as a dome
// (larger z nearer) turned about the vertical axis.
#pragma once

#include <cmath>

#include "Matrix/Matrix"

namespace wtmtx::testing {

inline Matrix gridTriangles(unsigned colsA, unsigned rowsA) {
  Matrix t(3, (colsA - 1) * (rowsA - 1) * 2);
  unsigned k = 0;
  for (unsigned j = 0; j + 1 < rowsA; ++j)
    for (unsigned i = 0; i + 1 < colsA; ++i) {
      const float a = float(j * colsA + i), b = a + 1, c = a + float(colsA), d = c + 1;
      for (float v : {a, b, c, b, d, c}) t.dataPtr()[k++] = v;
    }
  return t;
}

// Grid over (cx +- halfWidth, cy +- halfHeight) with depth domeDepth * (1 - (u^2 + v^2) / 2), u and v in
// [-1, 1], turned by yawDegrees about the vertical axis through (cx, cy, 0).
inline HomCoordinates3d domeVertices(unsigned colsA, unsigned rowsA, float cxA, float cyA, float halfWidthA,
                                     float halfHeightA, float domeDepthA, float yawDegreesA) {
  HomCoordinates3d v(colsA * rowsA);
  const double yaw = yawDegreesA * M_PI / 180, c = std::cos(yaw), s = std::sin(yaw);
  for (unsigned j = 0; j < rowsA; ++j)
    for (unsigned i = 0; i < colsA; ++i) {
      const double u = 2.0 * i / (colsA - 1) - 1, w = 2.0 * j / (rowsA - 1) - 1;
      const double x = u * halfWidthA, y = w * halfHeightA, z = domeDepthA * (1 - (u * u + w * w) / 2);
      v.setValues(j * colsA + i, float(cxA + x * c + z * s), float(cyA + y), float(-x * s + z * c));
    }
  return v;
}

}  // namespace wtmtx::testing
