#include "rd/BlockTable.h"

#include "rd/BError.h"

#include <cmath>
#include <cstdint>

namespace RD {

namespace {

// Index of the candidate nearest to `node`; the earliest wins among equals.
int nearestCandidate(const std::vector<BPoint>& candidates, const BPoint& node) {
  float best = 100000.0f;
  int bestIndex = -1;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const int64_t dx = candidates[i].x - node.x, dy = candidates[i].y - node.y;
    const float distance = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    if (distance < best) {
      best = distance;
      bestIndex = static_cast<int>(i);
    }
  }
  return bestIndex;
}

}  // namespace

void BlockTable::build(int width, int height, int ellipseWidth, int ellipseHeight, int yOffset, int nodeCount,
                       int extraDivisor, int levelCount, float) {
  if (ellipseWidth == 256) throw "test error\n";
  blocksM.clear();
  const bool plain = nodeCount == 60;
  const auto gridOf = [&](int nodes) {
    BGrid grid;
    if (plain)
      grid.setEllipticGrid(width, height, ellipseWidth, ellipseHeight, nodes, extraDivisor, yOffset);
    else
      grid.setEllipticGridOfSize(width, height, ellipseWidth, ellipseHeight, nodes, extraDivisor, yOffset);
    return grid.positions();
  };
  const std::vector<BPoint> coarse = gridOf(nodeCount);
  const int nc = static_cast<int>(coarse.size());
  if (nc == 0 || levelCount <= 0) return;
  blocksM.assign(static_cast<size_t>(nc), Block(static_cast<size_t>(levelCount)));
  for (int j = 0; j < nc; ++j) blocksM[j][0].push_back(coarse[j]);
  for (int k = 1; k < levelCount; ++k) {
    std::vector<BPoint> candidates = gridOf((k + 1) * nc);
    while (static_cast<int>(candidates.size()) >= nc)
      for (int j = 0; j < nc; ++j) {
        const int c = nearestCandidate(candidates, coarse[j]);
        if (c < 0) return;  // no candidate closer than the search radius
        blocksM[j][k].push_back(candidates[c]);
        erase(candidates, c);
      }
  }
}

int BlockTable::totalUnits() const {
  int total = 0;
  if (!blocksM.empty())
    for (const Level& level : blocksM[0]) total += static_cast<int>(level.size());
  return total;
}

std::vector<int> BlockTable::levelSizes() const {
  std::vector<int> sizes;
  if (!blocksM.empty())
    for (const Level& level : blocksM[0]) sizes.push_back(static_cast<int>(level.size()));
  return sizes;
}

BlockTable::Level BlockTable::entry(int block, int level) const {
  if (block < 0 || block >= size() || level < 0 || level >= static_cast<int>(blocksM[block].size())) return {};
  return blocksM[block][level];
}

BPoint BlockTable::nodePosition(int block) const {
  if (block < 0 || block >= size() || blocksM[block].empty() || blocksM[block][0].empty())
    throwText("No node position for block %d of %d in BlockTable::nodePosition\n", block, size());
  return blocksM[block][0][0];
}

}  // namespace RD
