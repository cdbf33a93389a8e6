// Turns one cut patch (float pixels, cut at scale 1 or 2) into the feature
// images stored for it, at scale 1. Bound to the patch description that owns it.
#pragma once

#include "rd/BImage.h"

#include <memory>
#include <vector>

namespace RD {

class CPatchDescription;

class CFeatureTransformator {
 public:
  explicit CFeatureTransformator(CPatchDescription* ownerA) : owner(ownerA) {}
  virtual ~CFeatureTransformator() = default;
  virtual std::vector<BImage<float>>& transform(std::vector<BImage<float>>& out, const BImage<float>& cut,
                                                int scale) = 0;
  virtual std::unique_ptr<CFeatureTransformator> clone(CPatchDescription* ownerA) const = 0;
  virtual void update() {}

  CPatchDescription* owner;
};

}  // namespace RD
