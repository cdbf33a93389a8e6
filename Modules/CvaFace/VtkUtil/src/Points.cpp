#include "VtkUtil/Points.h"

#include "VtkSupport.h"

#include "EGM/DepthImage.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <vtkDelaunay2D.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kqvut {

namespace {

constexpr const char* revisionC = nullptr;
constexpr float farC = 1e38f;

// Extremes of the valid pixels and the pixels that set them.
struct Extent {
  unsigned valid = 0;
  float minX = farC, maxX = -farC, minY = farC, maxY = -farC, maxZ = -farC;
  long colMinX, colMaxX = -1, rowMinY, rowMaxY = -1;
};

Extent measure(const kqegm::DepthImage& imageA) {
  Extent e;
  e.colMinX = long(imageA.width());
  e.rowMinY = long(imageA.height());
  float x, y, z;
  for (unsigned row = 0; row < imageA.height(); ++row)
    for (unsigned col = 0; col < imageA.width(); ++col) {
      if (!imageA.get3DCoordsByPixelPosition({int(col), int(row)}, x, y, z)) continue;
      ++e.valid;
      if (x < e.minX) e.minX = x, e.colMinX = col;
      if (x > e.maxX) e.maxX = x, e.colMaxX = col;
      if (y < e.minY) e.minY = y, e.rowMinY = row;
      if (y > e.maxY) e.maxY = y, e.rowMaxY = row;
      if (z > e.maxZ) e.maxZ = z;
    }
  return e;
}

// 3D units per texture unit; not above 0 when the valid pixels span fewer
// than two columns and two rows.
double scaleOf(const Extent& eA, double nA) {
  const double sx = eA.maxX > eA.minX && eA.colMaxX != eA.colMinX
                        ? std::fabs(double(eA.maxX) - eA.minX) * nA / double(std::labs(eA.colMaxX - eA.colMinX))
                        : -1.0;
  if (eA.maxY > eA.minY && eA.rowMaxY != eA.rowMinY) {
    const double sy = std::fabs(double(eA.maxY) - eA.minY) * nA / double(std::labs(eA.rowMaxY - eA.rowMinY));
    return sx > 0 ? std::sqrt(sx * sy) : sy;
  }
  return sx;
}

}  // namespace

Points::Points(unsigned numberOfPointsA, unsigned pointsPerEdgeA)
    : pointsPtrM(nullptr), textureCoordPtrM(nullptr), polyDataPtrM(nullptr), delaunayPtrM(nullptr),
      numberOfPointsM(numberOfPointsA), pointsPerEdgeM(pointsPerEdgeA) {
  // The background rings are counted in multiples of the edge points.
  if (pointsPerEdgeA == 0)
    detail::raise("points per edge must be at least 1", revisionC);
  if (std::uint64_t(numberOfPointsA) <= 13ull * pointsPerEdgeA)
    detail::raise("number of points must be greater total number of edge points",
                  revisionC);
  pointsPtrM = vtkPoints::New();
  pointsPtrM->SetDataTypeToFloat();
  pointsPtrM->SetNumberOfPoints(numberOfPointsA);
  textureCoordPtrM = vtkFloatArray::New();
  textureCoordPtrM->SetNumberOfComponents(2);
  textureCoordPtrM->SetNumberOfTuples(numberOfPointsA);
  polyDataPtrM = vtkPolyData::New();
  polyDataPtrM->SetPoints(pointsPtrM);
  polyDataPtrM->GetPointData()->SetTCoords(textureCoordPtrM);
  delaunayPtrM = vtkDelaunay2D::New();
  delaunayPtrM->SetInputData(polyDataPtrM);
  delaunayPtrM->SetTolerance(0.001);
  delaunayPtrM->BoundingTriangulationOff();
}

Points::~Points() {
  polyDataPtrM->SetPoints(nullptr);
  pointsPtrM->Delete();
  delaunayPtrM->Delete();
  polyDataPtrM->Delete();
  textureCoordPtrM->Delete();
}

void Points::point(unsigned indexA, double* xyzA) const { pointsPtrM->GetPoint(indexA, xyzA); }

void Points::textureCoordinate(unsigned indexA, float* uvA) const { textureCoordPtrM->GetTypedTuple(indexA, uvA); }

void Points::placePoint(float xA, float yA, float zA, float uA, float vA) {
  pointsPtrM->SetPoint(placedM, xA, yA, zA);
  const float uv[2] = {uA, vA};
  textureCoordPtrM->SetTypedTuple(placedM, uv);
  ++placedM;
}

void Points::setPoints(const kqegm::DepthImage& depthImageA, bool, float backgroundDepthA) {
  const unsigned edge = pointsPerEdgeM, total = numberOfPointsM;
  const float n = float(std::max(depthImageA.width(), depthImageA.height()));
  const Extent e = measure(depthImageA);
  const double scale = scaleOf(e, n);
  if (!(scale > 0)) return;
  // Pixels are placed at their centres, where their texture coordinates lie.
  const float offX = (float(std::min(e.colMinX, e.colMaxX)) + 0.5f) / n;
  const float offY = (float(std::min(e.rowMinY, e.rowMaxY)) + 0.5f) / n;

  const unsigned modelPoints = std::min(e.valid, total - 4 * numberOfBackgroundRingsM * edge);
  const double step = e.valid > modelPoints ? double(e.valid) / modelPoints : 1.0;
  placedM = 0;
  double threshold = step / 2;
  unsigned k = 0;
  float x, y, z;
  for (unsigned row = 0; row < depthImageA.height(); ++row)
    for (unsigned col = 0; col < depthImageA.width(); ++col) {
      if (!depthImageA.get3DCoordsByPixelPosition({int(col), int(row)}, x, y, z)) continue;
      if (step == 1.0 || (std::floor(threshold) == k && placedM < modelPoints)) {
        placePoint(float((x - e.minX) / scale + offX), float(1 - ((y - e.minY) / scale + offY)),
                   float((e.maxZ - z) / scale), (float(col) + 0.5f) / n, 1 - (float(row) + 0.5f) / n);
        threshold += step;
      }
      ++k;
    }
  if (placedM != modelPoints)
    detail::raise("internal error: has wrong number of points after setting model points", revisionC);

  const unsigned remaining = total - modelPoints;
  const unsigned rings = (remaining + 4 * edge - 1) / (4 * edge);
  const float left = offX;
  const float right =
      std::max(float(offX + (e.maxX - e.minX) / scale), (float(std::max(e.colMinX, e.colMaxX)) + 0.5f) / n);
  const float top = 1 - offY;
  const float bottom = std::min(float(1 - ((e.maxY - e.minY) / scale + offY)),
                                1 - (float(std::max(e.rowMinY, e.rowMaxY)) + 0.5f) / n);
  const float dL = (0 - left) / float(rings), dT = (1 - top) / float(rings), dR = (1 - right) / float(rings),
              dB = (0 - bottom) / float(rings);
  float a[2] = {left, top}, b[2] = {right, top}, c[2] = {left, bottom}, d[2] = {right, bottom};
  for (unsigned ring = 0; ring < rings; ++ring) {
    a[0] += dL, a[1] += dT;
    b[0] += dR, b[1] += dT;
    c[0] += dL, c[1] += dB;
    d[0] += dR, d[1] += dB;
    addBackgroundRing(a, b, c, d, std::min(4 * edge, remaining), backgroundDepthA);
  }
  if (placedM != total)
    detail::raise("internal error: wrong number of points after adding bgr", revisionC);
  pointsPtrM->Modified();
  textureCoordPtrM->Modified();
  polyDataPtrM->Modified();
}

void Points::addBackgroundRing(const float* aA, const float* bA, const float* cA, const float* dA, unsigned countA,
                               float zA) {
  const unsigned perEdge = (countA + 3) / 4;
  unsigned capacity = numberOfPointsM - placedM;
  for (auto [start, end] : {std::pair{aA, bA}, std::pair{bA, dA}, std::pair{dA, cA}, std::pair{cA, aA}}) {
    const unsigned count = std::min(perEdge, capacity);
    addEdgePoints(start, end, count, zA);
    capacity -= count;
  }
}

void Points::addEdgePoints(const float* startA, const float* endA, unsigned countA, float zA) {
  for (unsigned i = 0; i < countA; ++i) {
    const float u = startA[0] + float(i) * (endA[0] - startA[0]) / float(countA);
    const float v = startA[1] + float(i) * (endA[1] - startA[1]) / float(countA);
    placePoint(u, v, zA, u, v);
  }
}

void Points::print() const {
  kqntc::log << "-depthModel\t\t\t\t" << std::endl << "--pointsPtrM\t\t\t\t" << std::endl;
  kqntc::log << "   GetReferenceCount :   " << pointsPtrM->GetReferenceCount() << std::endl;
  kqntc::log << "   GetNumberOfPoints :   " << pointsPtrM->GetNumberOfPoints() << std::endl;
  double p[3];
  for (vtkIdType i = 0; i < pointsPtrM->GetNumberOfPoints(); i += 200) {
    pointsPtrM->GetPoint(i, p);
    kqntc::log << p[0] << ", " << p[1] << ", " << p[2] << std::endl;
  }
  kqntc::log << "--textureCoordPtrM" << std::endl;
  kqntc::log << "  GetNumberOfTuples: " << textureCoordPtrM->GetNumberOfTuples() << std::endl;
  float uv[2];
  for (vtkIdType i = 0; i < textureCoordPtrM->GetNumberOfTuples(); i += 200) {
    textureCoordPtrM->GetTypedTuple(i, uv);
    kqntc::log << uv[0] << ", " << uv[1] << std::endl;
  }
  kqntc::log << kqntc::notify;
}

void Points::fillRectangle(float x0A, float y0A, float x1A, float y1A, float zA, bool columnsA, unsigned firstA,
                           unsigned endA) {
  endA = std::min(endA, numberOfPointsM);
  if (firstA >= endA) return;
  const float spacing = std::sqrt(std::fabs(x1A - x0A) * std::fabs(y1A - y0A) / float(endA - firstA));
  // Along a line (x, or y for columns) up to the rectangle's far side, then the next line.
  const float lineLength = columnsA ? std::fabs(y1A - y0A) : std::fabs(x1A - x0A);
  const unsigned perLine = spacing > 0 ? unsigned(lineLength / spacing) + 1 : endA - firstA;
  const float sx = x1A >= x0A ? spacing : -spacing, sy = y1A >= y0A ? spacing : -spacing;
  for (unsigned i = 0; firstA + i < endA; ++i) {
    const unsigned along = i % perLine, across = i / perLine;
    const float x = x0A + sx * float(columnsA ? across : along), y = y0A + sy * float(columnsA ? along : across);
    placedM = firstA + i;
    placePoint(x, y, zA, x, y);
  }
  pointsPtrM->Modified();
  textureCoordPtrM->Modified();
}

void pixelToTextureCoordinates(int colA, int rowA, int widthA, int heightA, float& uA, float& vA) {
  const float n = float(std::max(widthA, heightA));
  uA = (float(colA) + 0.5f) / n;
  vA = 1 - (float(rowA) + 0.5f) / n;
}

void textureCoordinatesToPixel(float uA, float vA, int aA, int bA, int& colA, int& rowA) {
  const double col = double(aA) * uA - 0.5, row = (1 - double(vA)) * bA - 0.5;
  colA = kqutl::pixelRound(col);
  rowA = kqutl::pixelRound(row);
}

}  // namespace kqvut
