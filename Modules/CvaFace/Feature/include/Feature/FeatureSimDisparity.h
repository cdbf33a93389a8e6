// Phase-disparity similarities of absPhase jets. Both estimate the
// displacement between the positions the two jets were taken at from their
// phase differences (least squares over the kernels' wave vectors) and keep
// it as (dx, -dy): y points up in the jets' frequency grid.
//   FeatureSimDisparity: level by level from the lowest frequency inside one
//     call, then the similarity of the disparity-corrected phases.
//   FeatureSimIterateDisparity: one level per estimateDisplacement call, for
//     a caller that moves its position between levels; it has no similarity.
// Every call writes the object's state: one caller at a time.
#pragma once

#include <memory>
#include <vector>

#include "CvaImage/Geometry.h"
#include "Feature/FeatureSim.h"

namespace kqfea {

// The phase difference d moved by whole turns into [centreA - pi, centreA + pi).
float unwrapPhase(float dA, float centreA);

// Wave vector of each kernel, index f * nOrientations + o: length
// kMax * factor^f, angle o * pi / nOrientations.
std::vector<wtimg::Point2DT<double>> disparityWaveVectors(int nOrientationsA, int nFrequenciesA, double kMaxA,
                                                          double factorA);

class FeatureSimDisparity : public FeatureSim {
public:
  FeatureSimDisparity() = default;
  // A feature type other than absPhase, or both relevanceRadius and focus 0,
  // are reported on the error channel; the object is made all the same.
  FeatureSimDisparity(int nOrientationsA, int nFrequenciesA, int featureTypeA, float relevanceRadiusA, int focusA,
                      float kMaxA, float factorA);

  int simType() const override { return 0; }
  void init(kqutl::IniFile iniA) override;
  KQdouble calculateSim(const float* firstA, const float* secondA) override;
  KQdouble calculateSimWithoutCheck(const float* firstA, const float* secondA) override;
  void setNOrientations(int nA);
  void setNFrequencies(int nA);

  const wtimg::Point2DT<double>& displacement() const { return displacementM; }
  // a[i] * b[i] and the unwrapped phase differences of the last call (0 where skipped).
  const float* products() const { return productsM.get(); }
  const float* phaseDiffs() const { return phaseDiffsM.get(); }

private:
  void rebuild();

  wtimg::Point2DT<double> displacementM{0.0, 0.0};
  float relevanceRadiusM = 0.0f;
  int focusM = 0;
  std::unique_ptr<float[]> productsM;
  std::unique_ptr<float[]> phaseDiffsM;
  double factorM = 0.0;
  double kMaxM = 0.0;
  std::vector<wtimg::Point2DT<double>> waveVectorsM;
};

class FeatureSimIterateDisparity : public FeatureSim {
public:
  FeatureSimIterateDisparity() = default;
  FeatureSimIterateDisparity(int nOrientationsA, int nFrequenciesA, int featureTypeA, float relevanceRadiusA,
                             int focusA, float kMaxA, float factorA);

  int simType() const override { return 0; }
  void init(kqutl::IniFile iniA) override;
  // Reports the configuration, or that no similarity is implemented; returns 0.
  KQdouble calculateSim(const float* firstA, const float* secondA) override;
  KQdouble calculateSimWithoutCheck(const float* firstA, const float* secondA) override;
  void setNOrientations(int nA);
  void setNFrequencies(int nA);

  const wtimg::Point2DT<double>& displacement() const { return displacementM; }
  // The displacement estimated from one level alone, also kept as
  // displacement(); (0, 0) when the level's wave vectors and magnitudes do not
  // fix it (determinant not above 0.00001).
  // REQUIRES: 0 <= levelA < nFrequencies().
  wtimg::Point2DT<double> estimateDisplacement(int levelA, const float* firstA, const float* secondA);

private:
  wtimg::Point2DT<double> displacementM{0.0, 0.0};
  float relevanceRadiusM = 0.0f;
  int focusM = 0;
  double factorM = 0.707107;
  double kMaxM = 1.5708;
  std::vector<wtimg::Point2DT<double>> waveVectorsM;
};

}  // namespace kqfea
