// Reads textured 3D face meshes from VRML (.wrl) files of one fixed layout
// into four float matrices, one row per entry: vertices (X, Y, Z), triangle
// vertex indices, texture coordinates (U, V) and triangle texture indices.
// A line scanner for that layout, not a VRML parser: the first block opened
// by "point [" holds the vertices, later ones the texture coordinates;
// "coordIndex [" and "texCoordIndex [" open the index blocks. LF and CR LF
// line ends read alike. Failures throw kqxcp::Exception. Keeps no state.
#pragma once

#include <iosfwd>
#include <string>

namespace wtmtx {
class Matrix;
}

namespace kqegm {

class ReadVRML {
public:
  // Every matrix must end with at least 1000 rows.
  void readFile(const std::string& fileNameA, wtmtx::Matrix& pointsA, wtmtx::Matrix& coordIndexA,
                wtmtx::Matrix& texCoordsA, wtmtx::Matrix& texCoordIndexA);
  // One block's rows, from the line after its header to the first line that
  // does not end with a comma; at most 200000 rows of columnsA values.
  std::istream& readDataMatrix(std::istream& streamA, wtmtx::Matrix& matrixA, unsigned columnsA);
};

}  // namespace kqegm
