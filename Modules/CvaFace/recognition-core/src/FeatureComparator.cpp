#include "recognition/FeatureComparator.h"

#include "recognition/CoreMatcher.h"
#include "recognition/PatchDescription.h"

namespace RD {
namespace {

bool regionInside(const CBlockImage& block, const BPoint& at, int w, int rows) {
  return at.x >= 0 && at.y >= 0 && at.x + w <= block.width() && at.y + rows <= block.height();
}

}  // namespace

float CFeatureComparatorSumAbsDiff::compare(const std::vector<CBlockImage>& probeBlocks, const BPoint& probePos,
                                            const std::vector<CBlockImage>& galleryBlocks,
                                            const BPoint& galleryPos) const {
  if (probeBlocks.empty() || galleryBlocks.empty()) throw "No blocks in CFeatureComparatorSumAbsDiff::compare\n";
  const CBlockImage& p = probeBlocks.front();
  const CBlockImage& g = galleryBlocks.front();
  const int w = g.width();
  const int rows = owner->height;
  if (w <= 0 || rows <= 0 || !regionInside(p, probePos, w, rows) || !regionInside(g, galleryPos, w, rows))
    throw "Region outside the blocks in CFeatureComparatorSumAbsDiff::compare\n";
  const int64_t s = blockSumAbsDiff(p.data() + probePos.y * p.width() + probePos.x, p.width(),
                                    g.data() + galleryPos.y * g.width() + galleryPos.x, g.width(), w, rows);
  return static_cast<float>(1.0 - static_cast<double>(s) / (static_cast<double>(w) * rows * 256.0));
}

std::unique_ptr<CFeatureComparator> CFeatureComparatorSumAbsDiff::clone(CPatchDescription* ownerA) const {
  return std::make_unique<CFeatureComparatorSumAbsDiff>(ownerA);
}

}  // namespace RD
