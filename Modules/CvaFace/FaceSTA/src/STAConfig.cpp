/*
 * Builds the settings and cell grids for two template sizes and readies a matcher for each. A
 * config lays out its grid, then clears the use flag of some cells; a list owns its configs and
 * sizes each matcher from the grid's first cell, so grids must be built before the list takes
 * them.
 */
#include "sta/STAConfig.h"

#include "sta/STAMatcher.h"

namespace RD {

STAConfig::STAConfig() : matcher(std::make_unique<STAMatcher>()) {
  buildGrid(54, 56, 32, 32, 32, 32, 470, 536);
  // Of the 13 x 15 cells, rows 5 to 7 keep just columns 5 to 7 in use.
  for (int j = 5; j <= 7; ++j)
    for (int i = 0; i < 13; ++i)
      if (i <= 4 || i >= 8) SetUseBlock(i, j, 0);
}

STAConfig::~STAConfig() = default;

void STAConfig::initSmallFace() {
  dropCount = 8;
  maxUniformFraction = 0.70f;
  spaceX = spaceY = 3;
  searchWidth = searchHeight = 24;
  boxRadius = 8;
  width = 324;
  height = 344;
  eyeY = 159;
  eyeDistance = 128;
  scaleSteps = 1;
  scaleFactor = 1.08f;
  // Replaces the constructor's grid, use flags included: (262 - 46 + 23) / 24 gives 9 columns.
  buildGrid(46, 52, 24, 24, 32, 24, 262, 292);
  for (int j = 3; j <= 5; ++j)
    for (int i = 0; i < 9; ++i)
      if (i != 4) SetUseBlock(i, j, 0);
}

void STAConfig::buildGrid(int x0, int y0, int stepX, int stepY, int cellWidth, int cellHeight, int xEnd, int yEnd) {
  const int cols = (xEnd - x0 + stepX - 1) / stepX;
  const int rows = (yEnd - y0 + stepY - 1) / stepY;
  grid = STAArray2D<STAGridCell>(cols, rows);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) grid.at(i, j) = {x0 + i * stepX, y0 + j * stepY, cellWidth, cellHeight, 1};
}

void STAConfig::SetUseBlock(int i, int j, uint8_t use) {
  if (i < 0 || i >= grid.cols() || j < 0 || j >= grid.rows()) throw "Wrong indices inSTAConfig::SetUseBlock()\n";
  grid.at(i, j).use = use;
}

int STAConfig::usedCells() const {
  int n = 0;
  for (int k = 0; k < grid.size(); ++k) n += grid[k].use != 0;
  return n;
}

STAConfigList::STAConfigList() : STAConfigList(createDefaultConfigs()) {}

STAConfigList::STAConfigList(std::vector<std::unique_ptr<STAConfig>> configs) : configsM(std::move(configs)) {
  // createCore takes effect once per matcher, so this fixes the probe width it accepts; a 32 x 24
  // cell gives an 8 x 6 core.
  for (const auto& c : configsM)
    if (c->grid.size() > 0)
      c->matcher->createCore(c->firstCell().width / 4, c->firstCell().height / 4, c->width);
}

STAConfigList::~STAConfigList() = default;

std::vector<std::unique_ptr<STAConfig>> STAConfigList::createDefaultConfigs() {
  std::vector<std::unique_ptr<STAConfig>> list;
  list.push_back(std::make_unique<STAConfig>());
  list.push_back(std::make_unique<STAConfig>());
  list.back()->initSmallFace();
  return list;
}

}  // namespace RD
