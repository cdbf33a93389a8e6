// One STA template layer (STAConfig): canonical face geometry, the block grid
// with its mask, filter and search sizes, continuity tolerances, probe scale
// steps and the layer's block matcher; and STAConfigList, the ordered list of
// configurations an STA engine owns, which templates are built and read with.
// Errors are thrown as plain texts ending in a line feed.
// Concurrency: template construction and matching only read a configuration
// (work images are made per call, the matcher's core once), so one list
// serves several threads. Changing a configuration needs the only user.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace RD {

class STAMatcher;

// A columns x rows array, cell (i, j) at i + j * columns.
template <class T>
class STAArray2D {
 public:
  STAArray2D() = default;
  STAArray2D(int cols, int rows)
      : colsM(cols > 0 && rows > 0 ? cols : 0), rowsM(cols > 0 && rows > 0 ? rows : 0),
        cellsM(static_cast<size_t>(colsM) * static_cast<size_t>(rowsM)) {}
  int cols() const { return colsM; }
  int rows() const { return rowsM; }
  int size() const { return static_cast<int>(cellsM.size()); }
  // Throws "Bad index i\n" / "Bad index j\n" for a column / row outside.
  T& at(int i, int j) { return cellsM[index(i, j)]; }
  const T& at(int i, int j) const { return cellsM[index(i, j)]; }
  T& operator[](int n) { return cellsM[static_cast<size_t>(n)]; }
  const T& operator[](int n) const { return cellsM[static_cast<size_t>(n)]; }

 private:
  size_t index(int i, int j) const {
    if (i < 0 || i >= colsM) throw "Bad index i\n";
    if (j < 0 || j >= rowsM) throw "Bad index j\n";
    return static_cast<size_t>(j) * static_cast<size_t>(colsM) + static_cast<size_t>(i);
  }
  int colsM = 0;
  int rowsM = 0;
  std::vector<T> cellsM;
};

struct STAGridCell {
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t use = 0;
};

class STAConfig {
 public:
  // The large face layer (A) with an empty matcher.
  STAConfig();
  ~STAConfig();
  STAConfig(const STAConfig&) = delete;
  STAConfig& operator=(const STAConfig&) = delete;

  // Every field and the grid become the small face layer's (B).
  void initSmallFace();
  // Throws "Wrong indices inSTAConfig::SetUseBlock()\n" for a cell outside the grid.
  void SetUseBlock(int i, int j, uint8_t use);
  int usedCells() const;
  // The cell whose size every block of the grid has ("Bad index i\n" for an empty grid).
  const STAGridCell& firstCell() const { return grid.at(0, 0); }
  // x of the left eye in the canonical image.
  int leftEyeX() const { return (width - eyeDistance) / 2; }

  int32_t dropCount = 16;
  float maxUniformFraction = 0.85f;
  int32_t spaceX = 3, spaceY = 3;
  int32_t searchWidth = 24, searchHeight = 24;
  int32_t boxRadius = 9;
  int32_t width = 524, height = 592;
  int32_t eyeY = 270;
  int32_t eyeDistance = 256;
  int32_t scaleSteps = 1;
  float scaleFactor = 1.08f;
  STAArray2D<STAGridCell> grid;
  std::unique_ptr<STAMatcher> matcher;

 private:
  void buildGrid(int x0, int y0, int stepX, int stepY, int cellWidth, int cellHeight, int xEnd, int yEnd);
};

// The engine's configurations in template order. Each matcher gets its
// block-error core here, so matching never changes a configuration.
class STAConfigList {
 public:
  // The two default configurations.
  STAConfigList();
  explicit STAConfigList(std::vector<std::unique_ptr<STAConfig>> configs);
  ~STAConfigList();
  STAConfigList(const STAConfigList&) = delete;
  STAConfigList& operator=(const STAConfigList&) = delete;

  int nConfigs() const { return static_cast<int>(configsM.size()); }
  const STAConfig& config(int i) const { return *configsM.at(static_cast<size_t>(i)); }
  // A, then B.
  static std::vector<std::unique_ptr<STAConfig>> createDefaultConfigs();

 private:
  std::vector<std::unique_ptr<STAConfig>> configsM;
};

}  // namespace RD
