// Scores a gallery block against a probe block at one shift: 1 minus the mean
// absolute byte difference over 256. Reads the owner's height at each call.
#pragma once

#include "recognition/DVImage.h"

#include <memory>
#include <vector>

namespace RD {

class CPatchDescription;

class CFeatureComparator {
 public:
  explicit CFeatureComparator(CPatchDescription* ownerA) : owner(ownerA) {}
  virtual ~CFeatureComparator() = default;
  // Higher is better, at most 1. Only the first block of each list is used.
  virtual float compare(const std::vector<CBlockImage>& probeBlocks, const BPoint& probePos,
                        const std::vector<CBlockImage>& galleryBlocks, const BPoint& galleryPos) const = 0;
  // Hooks without callers.
  virtual void hookA(int, int) {}
  virtual void hookB(int, int, int) {}
  virtual void hookC(int, int) {}
  virtual void update() {}
  virtual std::unique_ptr<CFeatureComparator> clone(CPatchDescription* ownerA) const = 0;

  CPatchDescription* owner;
};

class CFeatureComparatorSumAbsDiff : public CFeatureComparator {
 public:
  using CFeatureComparator::CFeatureComparator;
  // Throws when either list is empty or the region leaves either block.
  float compare(const std::vector<CBlockImage>& probeBlocks, const BPoint& probePos,
                const std::vector<CBlockImage>& galleryBlocks, const BPoint& galleryPos) const override;
  std::unique_ptr<CFeatureComparator> clone(CPatchDescription* ownerA) const override;
};

}  // namespace RD
