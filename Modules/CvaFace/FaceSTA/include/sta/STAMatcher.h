// Block search and grid scoring: every gallery block is searched in the probe
// codes around its nominal position, the found positions are collected in an
// STAMatchGrid, and the score counts blocks whose displacements agree with
// their neighbours. Errors are thrown as plain texts ending in a line feed.
// Concurrency: an STAMatcher's core is made once (std::call_once) and only
// read afterwards, so matchGrid may run on several threads at once.
#pragma once

#include "sta/STABlockMatcherCore.h"
#include "sta/STAConfig.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace RD {

class STAGalleryBlock;
class STASingleGridGalleryTemplate;
class STASingleGridProbeTemplate;
template <class T>
class DVImage;

struct STAMatchCell {
  int32_t refX = 0, refY = 0, foundX = 0, foundY = 0, error = 0, blockWidth = 0, blockHeight = 0;
};

// Link flags in the order left, right, up, down, up-left, down-left, up-right, down-right.
struct STALinkCell {
  int32_t label = 0;
  int32_t size = 0;
  uint8_t link[8] = {};
};

struct STALocalResult {
  int32_t x = -1, y = -1;
  int32_t error = INT32_MAX;
};

class STAMatchGrid {
 public:
  STAMatchGrid(int cols = 0, int rows = 0) : cells(cols, rows), links(cols, rows) {}
  // The number of cells beyond two in every linked region of three or more
  // cells; links join 8-neighbours whose displacements differ by at most
  // spaceX, spaceY; the links of extra grids (same size) are OR-ed in.
  // Throws "Invalid spaceX in STAMatchGrid::Continuity ()\n" / "...spaceY...".
  int Continuity(int spaceX, int spaceY);
  int Continuity(int spaceX, int spaceY, std::vector<STAMatchGrid>& extraGrids);
  // c + (d - c) / 2 + (e - d) / 3 of Continuity at tolerances +0, +1, +2.
  float score(int spaceX, int spaceY);
  float score(int spaceX, int spaceY, std::vector<STAMatchGrid>& extraGrids);
  // The score of the three Continuity values, in float.
  static float combine(int c, int d, int e) { return float(c) + 0.5f * float(d - c) + float(e - d) / 3.0f; }

  STAArray2D<STAMatchCell> cells;
  STAArray2D<STALinkCell> links;

 private:
  // Per cell and link direction: max(|ddx| - spaceX, |ddy| - spaceY) of the
  // displacements' differences, INT64_MAX without a neighbour.
  void slacks(int spaceX, int spaceY, std::vector<int64_t>& out) const;
  void linksWithin(const std::vector<int64_t>& slack, int64_t extra);
  void computeLinks(int spaceX, int spaceY);
  void checkSizes(const std::vector<STAMatchGrid>& extraGrids) const;
  int labelRegions();
};

// The best position of the block in [xMin, xMax) x [yMin, yMax), coarse to
// fine; (-1, -1, INT32_MAX) when the window holds no position. Throws
// "w not divisible by 4 in LocalMatch()\n" / "h not divisible by 4 in LocalMatch()\n".
STALocalResult LocalMatch(const STABlockMatcherCore& core, const uint8_t* block, const DVImage<uint8_t>& probe,
                          int xMin, int yMin, int xMax, int yMax);

class STAMatcher {
 public:
  STAMatcher() = default;
  STAMatcher(const STAMatcher&) = delete;
  STAMatcher& operator=(const STAMatcher&) = delete;

  // Creates the core on the first call only (so the first call fixes stride
  // and row count for the matcher's lifetime).
  void createCore(int blockWidth, int blockHeight, int stride);
  const STABlockMatcherCore* core() const { return coreM.get(); }
  int coreStride() const { return strideM; }
  int coreRows() const { return rowsM; }

  // The best position of one block within 2 search windows each way of its
  // nominal position; (0, 0) when three or more windows tie for the best error.
  // columns (optional): the probe by columns, as
  // STABlockMatcherCore15bitLUT::columnsOf writes it, for the table core.
  STALocalResult searchBlock(const STAGalleryBlock& block, const DVImage<uint8_t>& probe, int searchWidth,
                             int searchHeight, const uint8_t* columns = nullptr) const;
  // One cell per gallery block. columns: the probe by columns (columnsOf,
  // w * h + 16 bytes), made here when it has another size.
  void matchAllBlocks(const STASingleGridGalleryTemplate& gallery, const DVImage<uint8_t>& probe,
                      const STAConfig& config, STAMatchGrid& grid, const std::vector<uint8_t>& columns = {});
  // The grid score; out (optional) receives the nominal-scale grid.
  float matchGrid(const STASingleGridGalleryTemplate& gallery, const STASingleGridProbeTemplate& probe,
                  const STAConfig& config, STAMatchGrid* out, int threshold);

 private:
  std::once_flag onceM;
  std::unique_ptr<STABlockMatcherCore> coreM;
  const STABlockMatcherCore15bitLUT* lutM = nullptr;  // coreM when it is the table core
  int strideM = 0;
  int rowsM = 0;
};

}  // namespace RD
