// An image of Gabor jets: for every position of a width x height grid the
// responses of nFrequencies x nOrientations kernels, as magnitudes ("abs")
// or magnitudes followed by phases ("absPhase"). Transforms fill it, graph
// matching reads the jet at a position. Positions are stored row-major; the
// magnitude of level f, orientation o sits at f * nOrientations + o of a jet,
// its phase (absPhase only) at nFrequencies * nOrientations + that index.
// One thread at a time; not copyable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CvaImage/Geometry.h"

namespace wtimg {
class ByteImage;
}

namespace kqfea {

enum FeatureType : int { absC = 0, absPhaseC = 1, unknownTypeC = 2 };

// "abs" -> 0, "absPhase" -> 1, anything else (case-sensitive) -> 2.
int getFeatureTypeId(const std::string& nameA);

class FeatureImage {
public:
  // Type 2 is reported on the error channel and laid out as type 0. The jet
  // data stay undefined until a transform fills them. Throws std::bad_alloc
  // when the sizes do not fit in memory (negative orientation counts too).
  FeatureImage(int featureTypeA, unsigned widthA, unsigned heightA, unsigned nFrequenciesA, int nOrientationsA);
  FeatureImage(const FeatureImage&) = delete;
  FeatureImage& operator=(const FeatureImage&) = delete;
  ~FeatureImage();

  int featureType() const { return featureTypeM; }
  unsigned width() const { return widthM; }
  unsigned height() const { return heightM; }
  unsigned nFrequencies() const { return nFrequenciesM; }
  int nOrientations() const { return nOrientationsM; }
  unsigned featureLength() const { return featureLengthM; }
  std::uint64_t nPositions() const { return std::uint64_t(widthM) * heightM; }
  float* data() { return dataM.get(); }
  const float* data() const { return dataM.get(); }
  int isNormalized() const { return normalizedM; }
  void setNormalized(int normalizedA) { normalizedM = normalizedA; }
  float sigma() const { return sigmaM; }
  void setSigma(float sigmaA) { sigmaM = sigmaA; }
  float kMax() const { return kMaxM; }
  void setKMax(float kMaxA) { kMaxM = kMaxA; }
  float factor() const { return factorM; }
  void setFactor(float factorA) { factorM = factorA; }

  // The jet at p; outside the grid a jet of zeros.
  const float* feature(wtimg::Point2DT<int> pA) const;
  // Scales each level's magnitudes of one jet to unit length (levels with a
  // norm of at most 0.001 become 0); phases are left alone.
  void normalizeFeature(float* vectorA) const;
  void normalize();
  // One magnitude component over the grid stretched to 0..255 (a constant
  // component gives 0 everywhere); null without positions or for an
  // orientation or level outside the jet. The caller owns the image.
  std::unique_ptr<wtimg::ByteImage> componentImage(int orientationA, int levelA) const;

private:
  std::unique_ptr<float[]> dataM;
  std::unique_ptr<float[]> zeroVectorM;
  int featureTypeM;
  unsigned widthM;
  unsigned heightM;
  unsigned nFrequenciesM;
  int nOrientationsM;
  unsigned featureLengthM = 0;
  float sigmaM = 0.0f;
  float kMaxM = 0.0f;
  float factorM = 0.0f;
  int normalizedM = 0;
};

}  // namespace kqfea
