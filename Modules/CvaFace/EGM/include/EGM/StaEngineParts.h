// The STA template engine's own parts, around the recognition core's block
// grids: templates are their grids back to back (no header), read with the
// blob's length; and the score-visualisation blocks of a match grid.
// Errors are kqxcp::Exception naming the engine's functions; match-grid
// cell access throws the plain texts "Bad index i\n" / "Bad index j\n".
// Safe for concurrent use.
#pragma once

#include "EGM/ApiBlock.h"
#include "core/KQtypes.h"

#include <array>
#include <functional>
#include <vector>

namespace kqegm::sta {

// Reads the grids in order; readGridA gets the bytes left and returns how
// many it used, which must not be more. Refused when the blob is shorter
// than the grids need.
void readGrids(const unsigned char* blobA, std::size_t lengthA, std::size_t gridCountA,
               const std::function<std::size_t(std::size_t gridA, const unsigned char* bytesA, std::size_t leftA)>&
                   readGridA);

// A match grid: cells of x, y, two offset values (both 0: unmatched), one
// further value, width and height; per cell an offset entry whose first
// integer indexes its group's root entry, whose second integer is the
// group's cell count.
struct MatchCell {
  KQint32 x = 0, y = 0, offsetA = 0, offsetB = 0, value = 0, width = 0, height = 0;
};
class MatchGrid {
public:
  MatchGrid(int widthA, int heightA);
  int width() const { return widthM; }
  int height() const { return heightM; }
  MatchCell& cell(int iA, int jA);
  const MatchCell& cell(int iA, int jA) const;
  std::array<KQint32, 4>& offsetEntry(int iA, int jA);
  // The cell count of the cell's group; 0 for a root index outside the grid.
  KQint32 groupCount(int iA, int jA) const;

private:
  std::size_t at(int iA, int jA) const;
  int widthM;
  int heightM;
  std::vector<MatchCell> cellsM;
  std::vector<std::array<KQint32, 4>> offsetsM;
};

// The configuration's normalised image width, reference row and eye distance.
struct Geometry {
  int normWidth = 524;
  int referenceRow = 270;
  int eyeDistance = 256;
};

// Refuses null templates ("Incompatible template type for STA.") and a
// gallery with more grids than the configurations or the probe.
void checkVisualisation(const void* galleryA, const void* probeA, std::size_t galleryGridsA,
                        std::size_t probeGridsA, std::size_t configsA);
// Appends a block for every matched cell (row by row) whose group counts
// more than 2 cells; score = group count - 2.
void appendScoreBlocks(const MatchGrid& gridA, const Geometry& geometryA, std::vector<ApiBlock>& blocksA);

}  // namespace kqegm::sta
