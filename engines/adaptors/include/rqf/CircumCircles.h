// Geometric keys over the minutiae of an RqF template: circumcircles of
// minutia triangles with close directions, and a ring descriptor (a bitmap
// over polar cells and direction bins) around a point. Stateless apart from
// the caller's circle list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rqf {

// Entries: centre x, centre y, radius, angle (degrees).
using CircleList = std::vector<std::array<float, 4>>;

// Empties the list, then adds the circumcircle of every triangle of
// minutiae whose directions lie within `window` degrees of its first
// (sorted by direction code, stable) and whose radius lies in the bounds.
// Returns the count; throws std::invalid_argument for n above 2,550.
int CreateCircumCircles(CircleList& list, const std::uint8_t* minutiae, int n, int window, int largestRadius,
                        int smallestRadius);
// The circumcircle of three points, appended when its radius lies in the
// bounds. Returns the new count, or -1 for collinear points or a radius
// outside the bounds.
int AddCircumCircle(CircleList& list, int x1, int y1, int x2, int y2, int x3, int y3, float angle,
                    int largestRadius, int smallestRadius);
int AddCircumCircle(CircleList& list, float x, float y, float radius, float angle);

// Bitmap size (cells x bins + 7) / 8; with a bitmap, marks the minutiae
// around (cx, cy) by ring cell and direction bin and counts them. Minutiae
// in cells past `cells` are skipped; with bins outside 1..360 or cells
// below 1 none is marked. Throws std::invalid_argument for n above 2,550.
int BuildMntNbrDescriptor(int cx, int cy, int referenceAngle, const std::uint8_t* minutiae, int n, int area,
                          int cells, int bins, std::uint8_t* bitmap, int& count);

}  // namespace rqf
