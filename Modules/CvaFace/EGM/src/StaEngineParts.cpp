/*
 * Splits a template blob into consecutive grids, keeps match cells and their group entries in a
 * bounds-checked grid, and turns cells with enough group members into blocks measured in eye
 * distances. appendScoreBlocks reads a MatchGrid through cell and groupCount, so both the cells
 * and the offset entries must be filled before it runs.
 */
#include "EGM/StaEngineParts.h"

#include "ErrorFrame.h"

#include <string>

namespace kqegm::sta {

// Thrown on behalf of the STA engine, under its source.
constexpr const char* staSourceC = "EGM/src/STAEngine";

void readGrids(const unsigned char* blobA, std::size_t lengthA, std::size_t gridCountA,
               const std::function<std::size_t(std::size_t, const unsigned char*, std::size_t)>& readGridA) {
  std::size_t at = 0;
  for (std::size_t g = 0; g < gridCountA; ++g) {
    // at never exceeds lengthA, because a larger result throws below, so lengthA - at cannot wrap.
    // In a blob of 100 bytes where grid 0 uses 60, grid 1 is offered 40 and a result of 41 throws.
    // Only the returned count is checked, so readGridA itself must stay within the length it is
    // given.
    const std::size_t used = readGridA(g, blobA + at, lengthA - at);
    // Named as callers and logs know it.
    if (used > lengthA - at)
      kqegm::throwError(
          "STA template blob of " + std::to_string(lengthA) + " bytes ends inside grid " + std::to_string(g), nullptr,
          {.function = "kqegm::STAEngine::readFromBlob", .source = staSourceC});
    at += used;
  }
}

// Negative sizes become 0, which gives an empty grid where at rejects each index.
MatchGrid::MatchGrid(int widthA, int heightA)
    : widthM(widthA > 0 ? widthA : 0),
      heightM(heightA > 0 ? heightA : 0),
      cellsM(std::size_t(widthM) * heightM),
      offsetsM(std::size_t(widthM) * heightM, std::array<KQint32, 4>{}) {}

// Cells lie row by row: with width 5, (2, 1) is 1 * 5 + 2 = 7. A string literal is thrown, so a
// handler has to catch const char*.
std::size_t MatchGrid::at(int iA, int jA) const {
  if (iA < 0 || iA >= widthM) throw "Bad index i\n";
  if (jA < 0 || jA >= heightM) throw "Bad index j\n";
  return std::size_t(jA) * widthM + iA;
}

MatchCell& MatchGrid::cell(int iA, int jA) { return cellsM[at(iA, jA)]; }
const MatchCell& MatchGrid::cell(int iA, int jA) const { return cellsM[at(iA, jA)]; }
std::array<KQint32, 4>& MatchGrid::offsetEntry(int iA, int jA) { return offsetsM[at(iA, jA)]; }

// Slot 0 of an entry is the index of its group's root entry, and the root keeps the member count
// in slot 1. A root outside the grid counts as 0.
KQint32 MatchGrid::groupCount(int iA, int jA) const {
  const KQint32 root = offsetsM[at(iA, jA)][0];
  if (root < 0 || std::size_t(root) >= offsetsM.size()) return 0;
  return offsetsM[std::size_t(root)][1];
}

void checkVisualisation(const void* galleryA, const void* probeA, std::size_t galleryGridsA,
                        std::size_t probeGridsA, std::size_t configsA) {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::STAEngine::ScoreVisualizationGetSTAblocks",
                                       .source = staSourceC};
  if (galleryA == nullptr || probeA == nullptr)
    kqegm::throwError("Incompatible template type for STA.", nullptr, originC);
  // Once this passes, an index below galleryGridsA is valid for the probe's grids and the
  // configurations too.
  if (galleryGridsA > configsA || galleryGridsA > probeGridsA)
    kqegm::throwError("STA templates of " + std::to_string(galleryGridsA) + " and " + std::to_string(probeGridsA) +
                          " grids for " + std::to_string(configsA) + " configurations",
                      nullptr, originC);
}

void appendScoreBlocks(const MatchGrid& gridA, const Geometry& geometryA, std::vector<ApiBlock>& blocksA) {
  const float d = float(geometryA.eyeDistance);
  const int halfWidth = geometryA.normWidth / 2;
  for (int j = 0; j < gridA.height(); ++j)
    for (int i = 0; i < gridA.width(); ++i) {
      const MatchCell& c = gridA.cell(i, j);
      const KQint32 count = gridA.groupCount(i, j);
      if ((c.offsetA == 0 && c.offsetB == 0) || count <= 2) continue;
      // With normWidth 128 and eyeDistance 32, x = 80 becomes (80 - 64) / 32 = 0.5. The last value
      // is at least 1, since counts up to 2 were skipped: a count of 5 gives 3.
      blocksA.push_back({float(c.x - halfWidth) / d, float(c.y - geometryA.referenceRow) / d, float(c.width) / d,
                         float(c.height) / d, float(count - 2)});
    }
}

}  // namespace kqegm::sta
