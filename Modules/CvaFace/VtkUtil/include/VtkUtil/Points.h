// The textured depth model the renderer draws: a fixed number of 3D points
// with texture coordinates in the unit square (u to the right, v upwards),
// triangulated in the plane by a 2D Delaunay filter. setPoints fills it from
// a depth image: a sample of the valid pixels becomes the face surface and
// rings of flat points at a fixed depth cover the rest of the unit square.
// Failures throw kqxcp::Exception. One caller at a time; not copyable.
#pragma once

class vtkDelaunay2D;
class vtkFloatArray;
class vtkPoints;
class vtkPolyData;

namespace kqegm {
class DepthImage;
}

namespace kqvut {

class Points {
public:
  // REQUIRES: pointsPerEdgeA >= 1 and numberOfPointsA > 13 * pointsPerEdgeA.
  Points(unsigned numberOfPointsA, unsigned pointsPerEdgeA);
  Points(const Points&) = delete;
  Points& operator=(const Points&) = delete;
  ~Points();

  // addBackgroundA is not consulted: the rings are always built. Valid
  // pixels that span fewer than two columns and two rows leave the set as it
  // was; a throw leaves the points placed so far.
  void setPoints(const kqegm::DepthImage& depthImageA, bool addBackgroundA, float backgroundDepthA);
  vtkDelaunay2D* getDelaunay() { return delaunayPtrM; }

  unsigned numberOfPoints() const { return numberOfPointsM; }
  unsigned pointsPerEdge() const { return pointsPerEdgeM; }
  // Point i as (x, y, z) and its texture coordinate as (u, v).
  void point(unsigned indexA, double* xyzA) const;
  void textureCoordinate(unsigned indexA, float* uvA) const;

  // Reference count, point count and every 200th point and texture
  // coordinate, to the log channel.
  void print() const;
  // Indices firstA .. endA - 1 on a grid over the rectangle at depth zA,
  // line by line (column by column when columnsA), texture coordinate (x, y).
  void fillRectangle(float x0A, float y0A, float x1A, float y1A, float zA, bool columnsA, unsigned firstA,
                     unsigned endA);

private:
  void addBackgroundRing(const float* aA, const float* bA, const float* cA, const float* dA, unsigned countA,
                         float zA);
  void addEdgePoints(const float* startA, const float* endA, unsigned countA, float zA);
  void placePoint(float xA, float yA, float zA, float uA, float vA);

  vtkPoints* pointsPtrM;
  vtkFloatArray* textureCoordPtrM;
  vtkPolyData* polyDataPtrM;
  vtkDelaunay2D* delaunayPtrM;
  unsigned numberOfPointsM;
  unsigned pointsPerEdgeM;
  unsigned numberOfBackgroundRingsM = 3;
  unsigned placedM = 0;
};

// The centre of pixel (colA, rowA) of a widthA x heightA image in texture
// space: ((col + 0.5) / N, 1 - (row + 0.5) / N), N = max(width, height).
void pixelToTextureCoordinates(int colA, int rowA, int widthA, int heightA, float& uA, float& vA);
// The pixel of (uA, vA) at scales aA, bA (rounded halves away from zero);
// with aA = bA = N it inverts pixelToTextureCoordinates.
void textureCoordinatesToPixel(float uA, float vA, int aA, int bA, int& colA, int& rowA);

}  // namespace kqvut
