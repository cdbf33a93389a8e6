// One patch of an LFA feature description: where it lies relative to the
// face centre, its size and search margins, how its pixels are quantised, and
// the pipeline objects (cutter, optional transformator, comparator, core
// matcher) that process it. The entry owns its pipeline; copies never share it.
#pragma once

#include "recognition/CoreMatcher.h"
#include "recognition/FeatureComparator.h"
#include "recognition/FeatureCutter.h"
#include "recognition/FeatureTransformator.h"

#include <cstdint>
#include <memory>

namespace RD {

struct CPatchSettings {
  int32_t eyeDistanceLimit = -1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t marginX = 0;
  int32_t marginY = 0;
  int32_t coarseCandidates = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t border = 0;
  int32_t growX = 0;
  int32_t growY = 0;
  int32_t growFactor = 0;
  bool fixedGrid = false;
  bool halfWidth = false;
  bool twoBit = false;
  int32_t bits = 8;
};

class CPatchDescription : public CPatchSettings {
 public:
  explicit CPatchDescription(const CPatchSettings& settings);
  CPatchDescription(const CPatchDescription& other);
  CPatchDescription& operator=(const CPatchDescription& other);
  ~CPatchDescription();

  // Copies the settings and rebuilds what the pipeline derives from them.
  void applySettings(const CPatchSettings& settings);
  void setCutter(bool mirror);
  void setComparator();
  // Stores a clone bound to this entry, or none for null.
  void setTransformator(const CFeatureTransformator* t);
  void createCoreMatcher();

  // Bits per stored pixel: 2 with twoBit, else `bits`.
  int storedBits() const { return twoBit ? 2 : bits; }
  // Size of the first two blocks of a feature as stored in a stream.
  void blockGeometry(int& storedWidth, int& storedHeight, int& pixelWidth, bool probe) const;

  std::unique_ptr<CFeatureCutter> cutter;
  std::unique_ptr<CFeatureTransformator> transformator;
  std::unique_ptr<CFeatureComparator> comparator;
  std::unique_ptr<CoreMatcher> coreMatcher;
  float textureWeight = 0.0f;
  float spareWeight = 0.0f;
};

}  // namespace RD
