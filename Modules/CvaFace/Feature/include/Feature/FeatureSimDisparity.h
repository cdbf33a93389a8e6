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

// What both disparity similarities keep: the configuration, the wave vectors
// and the last displacement.
class PhaseDisparitySim : public FeatureSim {
public:
  int simType() const override { return 0; }
  void setNOrientations(int nA);
  void setNFrequencies(int nA);
  const wtimg::Point2DT<double>& displacement() const { return displacementM; }

protected:
  PhaseDisparitySim(double kMaxA, double factorA) : factorM(factorA), kMaxM(kMaxA) {}
  // A feature type other than absPhase, or both relevanceRadius and focus 0,
  // are reported on the error channel under headerA; the object is made all
  // the same.
  PhaseDisparitySim(const char* headerA, int nOrientationsA, int nFrequenciesA, int featureTypeA,
                    float relevanceRadiusA, int focusA, float kMaxA, float factorA);
  // Configured for similarities: a relevance radius or a focus.
  bool configured() const { return relevanceRadiusM != 0.0f || focusM != 0; }
  // Counts changed: magnitudes and wave vectors follow.
  virtual void countsChanged();

  wtimg::Point2DT<double> displacementM{0.0, 0.0};
  float relevanceRadiusM = 0.0f;
  int focusM = 0;
  double factorM;
  double kMaxM;
  std::vector<wtimg::Point2DT<double>> waveVectorsM;
};

class FeatureSimDisparity : public PhaseDisparitySim {
public:
  FeatureSimDisparity() : PhaseDisparitySim(0.0, 0.0) {}
  FeatureSimDisparity(int nOrientationsA, int nFrequenciesA, int featureTypeA, float relevanceRadiusA, int focusA,
                      float kMaxA, float factorA);

  void init(kqutl::IniFile iniA) override;
  KQdouble calculateSim(const float* firstA, const float* secondA) override;
  KQdouble calculateSimWithoutCheck(const float* firstA, const float* secondA) override;

  // a[i] * b[i] and the unwrapped phase differences of the last call (0 where skipped).
  const float* products() const { return productsM.get(); }
  const float* phaseDiffs() const { return phaseDiffsM.get(); }

private:
  void countsChanged() override;
  void allocateWork();

  std::unique_ptr<float[]> productsM;
  std::unique_ptr<float[]> phaseDiffsM;
};

class FeatureSimIterateDisparity : public PhaseDisparitySim {
public:
  FeatureSimIterateDisparity() : PhaseDisparitySim(1.5708, 0.707107) {}
  FeatureSimIterateDisparity(int nOrientationsA, int nFrequenciesA, int featureTypeA, float relevanceRadiusA,
                             int focusA, float kMaxA, float factorA);

  void init(kqutl::IniFile iniA) override;
  // Reports the configuration, or that no similarity is implemented; returns 0.
  KQdouble calculateSim(const float* firstA, const float* secondA) override;
  KQdouble calculateSimWithoutCheck(const float* firstA, const float* secondA) override;

  // The displacement estimated from one level alone, also kept as
  // displacement(); (0, 0) when the level's wave vectors and magnitudes do not
  // fix it (determinant not above 0.00001).
  // REQUIRES: 0 <= levelA < nFrequencies().
  wtimg::Point2DT<double> estimateDisplacement(int levelA, const float* firstA, const float* secondA);
};

}  // namespace kqfea
