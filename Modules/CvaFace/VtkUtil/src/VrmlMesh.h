// The VTK mesh of a VRML face model: one point per texture coordinate, each
// triangle corner taking the vertex of its coordIndex entry and the texture
// coordinate of its texCoordIndex entry. Every index is checked against the
// tables before any point is written. Owns its VTK objects. Failures throw
// kqxcp::Exception. One caller at a time; not copyable.
#pragma once

class vtkCellArray;
class vtkFloatArray;
class vtkPoints;
class vtkPolyData;

namespace wtmtx {
class Matrix;
}

namespace kqvut {

class VrmlMesh {
public:
  // points: x y z rows; coordIndex and texCoordIndex: 3 indices per row (one
  // row per triangle, the same row count); texCoords: u v rows.
  VrmlMesh(const wtmtx::Matrix& pointsA, const wtmtx::Matrix& coordIndexA, const wtmtx::Matrix& texCoordsA,
           const wtmtx::Matrix& texCoordIndexA);
  VrmlMesh(const VrmlMesh&) = delete;
  VrmlMesh& operator=(const VrmlMesh&) = delete;
  ~VrmlMesh();

  vtkPolyData* polyData() { return polyDataM; }

private:
  vtkPolyData* polyDataM = nullptr;
  vtkPoints* pointsM = nullptr;
  vtkFloatArray* textureCoordsM = nullptr;
  vtkCellArray* cellsM = nullptr;
};

}  // namespace kqvut
