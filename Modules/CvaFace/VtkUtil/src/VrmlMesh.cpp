/*
 * Builds VTK polygon data from tables of coordinates and indices. The constructor first checks
 * column counts, row counts and the indices it will use, then creates the VTK objects, fills the
 * points and texture coordinates, and joins them into triangles. Points are numbered by texture
 * coordinate rather than by vertex, because VTK keeps one texture coordinate per point; a vertex
 * used with two texture coordinates therefore becomes two points.
 */
#include "VrmlMesh.h"

#include "VtkSupport.h"

#include "Matrix/Matrix"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <string>

namespace kqvut {

namespace {

constexpr const char* revisionC = nullptr;

// The index at column cornerA of row rowA, truncated toward zero; refused
// unless it names one of countA rows.
unsigned checkedIndex(const wtmtx::Matrix& tableA, const char* nameA, unsigned cornerA, unsigned rowA,
                      unsigned countA, const char* targetA) {
  const float value = tableA.value(cornerA, rowA);
  // The negated test also refuses NaN. With countA 4, 3.9 gives 3 and -0.5 gives 0, while 4.0 and
  // -1.0 are refused.
  if (!(value > -1.0f && std::trunc(value) < float(countA)))
    detail::raise(std::string("VrmlImporter::createRenderImage: ") + nameA + " row " + std::to_string(rowA) +
                      " holds " + std::to_string(value) + ", outside the " + std::to_string(countA) + " " + targetA,
                  revisionC);
  return unsigned(std::trunc(value));
}

void requireColumns(const wtmtx::Matrix& tableA, const char* nameA, unsigned columnsA) {
  if (tableA.width() < columnsA)
    detail::raise(std::string("VrmlImporter::createRenderImage: ") + nameA + " has " +
                      std::to_string(tableA.width()) + " columns, not " + std::to_string(columnsA), revisionC);
}

}  // namespace

VrmlMesh::VrmlMesh(const wtmtx::Matrix& pointsA, const wtmtx::Matrix& coordIndexA, const wtmtx::Matrix& texCoordsA,
                   const wtmtx::Matrix& texCoordIndexA) {
  requireColumns(pointsA, "points", 3);
  requireColumns(coordIndexA, "coordIndex", 3);
  requireColumns(texCoordsA, "texCoords", 2);
  requireColumns(texCoordIndexA, "texCoordIndex", 3);
  const unsigned vertices = pointsA.height(), texCount = texCoordsA.height(), faces = coordIndexA.height();
  // Extra texCoordIndex rows are allowed and ignored; with fewer, the loops below would read past
  // the table's end.
  if (texCoordIndexA.height() < faces)
    detail::raise("VrmlImporter::createRenderImage: texCoordIndex has " + std::to_string(texCoordIndexA.height()) +
                      " rows for " + std::to_string(faces) + " triangles", revisionC);
  for (unsigned f = 0; f < faces; ++f)
    for (unsigned j = 0; j < 3; ++j) {
      checkedIndex(coordIndexA, "coordIndex", j, f, vertices, "points");
      checkedIndex(texCoordIndexA, "texCoordIndex", j, f, texCount, "texCoords");
    }

  // The checks stand before the first New because a throwing constructor runs no destructor, and
  // these raw pointers would leak.
  polyDataM = vtkPolyData::New();
  pointsM = vtkPoints::New();
  textureCoordsM = vtkFloatArray::New();
  cellsM = vtkCellArray::New();
  pointsM->SetDataTypeToFloat();
  pointsM->SetNumberOfPoints(texCount);
  textureCoordsM->SetNumberOfComponents(2);
  textureCoordsM->SetNumberOfTuples(texCount);
  for (unsigned t = 0; t < texCount; ++t) {
    const float uv[2] = {texCoordsA.value(0, t), texCoordsA.value(1, t)};
    textureCoordsM->SetTypedTuple(t, uv);
    // Texture coordinates no triangle names keep a defined position.
    pointsM->SetPoint(t, 0.0, 0.0, 0.0);
  }
  polyDataM->SetPoints(pointsM);
  polyDataM->GetPointData()->SetTCoords(textureCoordsM);
  for (unsigned f = 0; f < faces; ++f) {
    // The cell announces three points, so exactly three InsertCellPoint calls must follow.
    cellsM->InsertNextCell(3);
    for (unsigned j = 0; j < 3; ++j) {
      const unsigned g = unsigned(std::trunc(coordIndexA.value(j, f)));
      const unsigned k = unsigned(std::trunc(texCoordIndexA.value(j, f)));
      cellsM->InsertCellPoint(k);
      // Several corners may name the same k; the position written last stands.
      pointsM->SetPoint(k, pointsA.value(0, g), pointsA.value(1, g), pointsA.value(2, g));
    }
  }
  polyDataM->SetPolys(cellsM);
  polyDataM->Modified();
}

VrmlMesh::~VrmlMesh() {
  // Detaching drops the references the mesh holds on its parts; each Delete then drops the one
  // taken by New.
  polyDataM->SetPolys(nullptr);
  polyDataM->GetPointData()->SetTCoords(nullptr);
  polyDataM->SetPoints(nullptr);
  cellsM->Delete();
  textureCoordsM->Delete();
  pointsM->Delete();
  polyDataM->Delete();
}

}  // namespace kqvut
