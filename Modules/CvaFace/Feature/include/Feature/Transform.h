// The interface of the Gabor transforms: jets at a list of points (graph
// nodes) or a whole FeatureImage. The base does nothing and answers 0.
// Contract of the point form: out holds nFrequencies * nOrientations floats
// per point; point j, kernel i = f * nOrientations + o goes to out[j * K + i].
#pragma once

#include <vector>

#include "CvaImage/Geometry.h"

namespace wtimg {
class Image;
}

namespace kqfea {

class FeatureImage;

class Transform {
public:
  Transform() = default;
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  virtual ~Transform();

  virtual void transform(wtimg::Point2DT<int> pointA, float* outA, bool withPhaseA);
  virtual void transform(const wtimg::Image& imageA, const std::vector<wtimg::Point2DT<int>>& pointsA, float* outA);
  virtual void transform(const wtimg::Image& imageA, FeatureImage& featuresA);
  virtual unsigned nFrequencies() const;
  virtual unsigned nOrientations() const;
  virtual void setImage(const wtimg::Image& imageA);
};

}  // namespace kqfea
