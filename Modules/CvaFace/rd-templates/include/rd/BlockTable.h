// Positions of the hierarchical face grid: one block per node of a coarse
// elliptic grid, and per finer level the nodes of a denser grid handed to
// the nearest block. Built once, then read-only.
#pragma once

#include "rd/BGrid.h"
#include "rd/BPoint.h"

#include <vector>

namespace RD {

// Removes element pos; throws a text for a position outside the array.
template <class T>
void erase(std::vector<T>& vec, int pos) {
  if (pos < 0 || pos >= static_cast<int>(vec.size())) throw "Wrong index in erase( std::vector<T>& vec, int pos)\n";
  vec.erase(vec.begin() + pos);
}

class BlockTable {
 public:
  using Level = std::vector<BPoint>;
  using Block = std::vector<Level>;

  BlockTable() = default;
  BlockTable(int width, int height, int ellipseWidth, int ellipseHeight, int yOffset, int nodeCount, int extraDivisor,
             int levelCount) {
    build(width, height, ellipseWidth, ellipseHeight, yOffset, nodeCount, extraDivisor, levelCount);
  }

  // Replaces the table. The trailing float is accepted and ignored.
  void build(int width, int height, int ellipseWidth, int ellipseHeight, int yOffset, int nodeCount,
             int extraDivisor, int levelCount, float unused = 0.0f);

  int size() const { return static_cast<int>(blocksM.size()); }
  // Counts read from block 0; an empty table gives 0 and an empty list.
  int totalUnits() const;
  int totalPositions() const { return size() * totalUnits(); }
  std::vector<int> levelSizes() const;
  // An empty list for indices outside the table.
  Level entry(int block, int level) const;
  // Throws a text when the block has no level-0 position.
  BPoint nodePosition(int block) const;
  void resize(int n) { blocksM.resize(n > 0 ? static_cast<size_t>(n) : 0); }

 private:
  std::vector<Block> blocksM;
};

}  // namespace RD
