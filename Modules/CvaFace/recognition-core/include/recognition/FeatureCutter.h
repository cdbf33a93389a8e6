// Cuts one patch (with its search margins) out of a normalised face image and
// lists the probe shifts at which a gallery block is compared. Reads the
// owner's settings at each call; update() rebuilds the shift lists.
#pragma once

#include "rd/BImage.h"

#include <memory>
#include <vector>

namespace RD {

class CPatchDescription;

class CFeatureCutter {
 public:
  explicit CFeatureCutter(CPatchDescription* ownerA) : owner(ownerA) {}
  virtual ~CFeatureCutter() = default;
  virtual const std::vector<BPoint>& positions(bool probe) const = 0;
  virtual BPoint origin(bool probe) const = 0;
  virtual BImage<float>& cut(BImage<float>& out, const BImage<float>& image, bool probe, BPoint& leftTop,
                             BPoint& rightBottom, int scale, int reserved, float angle) const = 0;
  virtual std::unique_ptr<CFeatureCutter> clone(CPatchDescription* ownerA) const = 0;
  virtual void hook() {}
  virtual void update() = 0;

  CPatchDescription* owner;
};

class CFeatureCutterRectangle : public CFeatureCutter {
 public:
  CFeatureCutterRectangle(CPatchDescription* ownerA, bool mirrorA);
  const std::vector<BPoint>& positions(bool probe) const override { return probe ? shifts : origins; }
  BPoint origin(bool) const override { return origins.front(); }
  // Throws "Wrong dimension in featurecutter\n" when the cut leaves the image;
  // out and the corners are then unchanged.
  BImage<float>& cut(BImage<float>& out, const BImage<float>& image, bool probe, BPoint& leftTop,
                     BPoint& rightBottom, int scale, int reserved, float angle) const override;
  std::unique_ptr<CFeatureCutter> clone(CPatchDescription* ownerA) const override;
  void update() override;

  std::vector<BPoint> shifts;
  std::vector<BPoint> origins;
  bool mirror;
};

}  // namespace RD
