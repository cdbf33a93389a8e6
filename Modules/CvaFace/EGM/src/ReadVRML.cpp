/*
 * Loads a VRML text file into four matrices: vertices, their indices, texture coordinates and
 * their indices. readFile scans for block headers and hands the open stream to readDataMatrix,
 * which consumes rows up to the closing one, so the scan resumes right behind the block. Problems
 * are reported through kqegm::throwError, and the output matrices may be partly filled by then.
 */
#include "EGM/ReadVRML.h"

#include "Matrix/Matrix"
#include "ErrorFrame.h"
#include "core/StringUtils.h"

#include <cstdlib>
#include <fstream>
#include <istream>
#include <vector>

namespace kqegm {

namespace {

constexpr const char* revisionC = "$Revision: 1.4 $";
constexpr std::size_t maxRowsC = 200000;
constexpr unsigned minRowsC = 1000;

// One line without its line end (LF, or CR LF as Windows text mode gave it).
[[nodiscard]] bool readLine(std::istream& inA, std::string& lineA) {
  if (!std::getline(inA, lineA)) return false;
  if (!lineA.empty() && lineA.back() == '\r') lineA.pop_back();
  return true;
}

}  // namespace

void ReadVRML::readFile(const std::string& fileNameA, wtmtx::Matrix& pointsA, wtmtx::Matrix& coordIndexA,
                        wtmtx::Matrix& texCoordsA, wtmtx::Matrix& texCoordIndexA) {
  std::ifstream in(fileNameA, std::ios::binary);
  if (!in) kqegm::throwError("Cannot open WRL file : " + fileNameA, revisionC);
  pointsA.resetDimension(3, 0);
  coordIndexA.resetDimension(3, 0);
  texCoordsA.resetDimension(2, 0);
  texCoordIndexA.resetDimension(3, 0);
  bool pointsRead = false;
  std::string line;
  while (in >> std::ws, readLine(in, line)) {
    // The first point block holds vertices with 3 columns, a later one texture coordinates with 2.
    // The search is case-sensitive, so a texCoordIndex header does not match the coordIndex test.
    if (line.find("point [") != std::string::npos) {
      readDataMatrix(in, pointsRead ? texCoordsA : pointsA, pointsRead ? 2 : 3);
      pointsRead = true;
    } else if (line.find("coordIndex [") != std::string::npos) {
      readDataMatrix(in, coordIndexA, 3);
    } else if (line.find("texCoordIndex [") != std::string::npos) {
      readDataMatrix(in, texCoordIndexA, 3);
    }
  }
  // A block that never appeared still has height 0 here, so it fails the same test as one with 999
  // rows.
  for (const wtmtx::Matrix* m : {&pointsA, &coordIndexA, &texCoordsA, &texCoordIndexA})
    if (m->height() < minRowsC) kqegm::throwError("Parsing of WRML file failed.", revisionC);
}

std::istream& ReadVRML::readDataMatrix(std::istream& streamA, wtmtx::Matrix& matrixA, unsigned columnsA) {
  const std::string failed = "Cannot parse WRML file : ";
  std::vector<float> values;
  std::size_t rows = 0;
  std::string line;
  for (;;) {
    if (!readLine(streamA, line)) kqegm::throwError(failed + "the block ends without its closing row", revisionC);
    if (rows == maxRowsC) kqegm::throwError(failed + "more than 200000 rows in a block", revisionC);
    std::string row = kqutl::stripString(line);
    // The row's comma or the closing bracket; a last row without either keeps its last digit.
    if (!row.empty() && (row.back() == ',' || row.back() == ']')) row.back() = ' ';
    const std::vector<std::string> pieces = kqutl::separateString(row, " ");
    if (pieces.size() < columnsA)
      kqegm::throwError(failed + "row " + std::to_string(rows + 1) + " holds " + std::to_string(pieces.size()) +
                            " of " + std::to_string(columnsA) + " values",
                        revisionC);
    // strtod stops at the comma of a piece such as "0," and gives 0. Pieces beyond columnsA are
    // ignored, so the row "0, 1, 2, -1," keeps three indices.
    for (unsigned c = 0; c < columnsA; ++c) values.push_back(static_cast<float>(std::strtod(pieces[c].c_str(), nullptr)));
    ++rows;
    // The unstripped line decides: a comma as its last character means that another row follows.
    if (line.empty() || line.back() != ',') break;
  }
  matrixA.resetDimension(columnsA, unsigned(rows));
  std::copy(values.begin(), values.end(), matrixA.dataPtr());
  return streamA;
}

}  // namespace kqegm
