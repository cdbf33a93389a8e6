// Similarity functions of two Gabor jets (laid out as in FeatureImage:
// magnitudes, then phases for absPhase jets). Graph matching picks one per
// step by name (getSimFcnId) and creates it through FeatureSimFactory.
// calculateSim reports an unconfigured object (no orientations or no
// frequencies) on the error channel and returns 0. One thread at a time per
// object.
#pragma once

#include <string>

namespace kqutl {
class IniFile;
}

namespace kqfea {

using KQdouble = double;

enum FeatureSimType : int {
  dotProductC = 0,
  absDiffSumC = 1,
  iterateDisparityC = 2,
  disparityC = 3,
  absPhaseSimC = 4,
  unknownSimC = 5,
};

class FeatureSim {
public:
  FeatureSim() = default;
  FeatureSim(int nOrientationsA, int nFrequenciesA, int featureTypeA);
  virtual ~FeatureSim();

  virtual int simType() const { return unknownSimC; }
  virtual void init(kqutl::IniFile iniA);
  virtual KQdouble calculateSim(const float* firstA, const float* secondA) = 0;
  virtual KQdouble calculateSimWithoutCheck(const float* firstA, const float* secondA) = 0;

  // The id of a similarity name, compared in lower case; unknown names are
  // reported on the warning channel and give unknownSimC.
  static int getSimFcnId(std::string nameA);

  int nOrientations() const { return nOrientationsM; }
  int nFrequencies() const { return nFrequenciesM; }
  int nMagnitudes() const { return nMagnitudesM; }
  int featureType() const { return featureTypeM; }
  // Store the count and recompute nMagnitudes.
  void setNOrientations(int nA);
  void setNFrequencies(int nA);

protected:
  // calculateSimWithoutCheck when there are magnitudes to compare and
  // configuredA; else headerA and a line per count that is 0 go to the error
  // channel, and the result is 0.
  KQdouble checkedSim(const char* headerA, bool configuredA, const float* firstA, const float* secondA);

  int nOrientationsM = 0;
  int nFrequenciesM = 0;
  int nMagnitudesM = 0;
  int featureTypeM = 0;
};

// The dot-product similarity in parts, exactly as FeatureSimDotProduct
// computes it, for callers that keep the norms of jets they compare often.
float magnitudeNorm(const float* valuesA, int nA);
// Summed in double in eight partial sums combined in a fixed order: the same
// result on every run, and no single chain of dependent additions.
inline float magnitudeDot(const float* aA, const float* bA, int nA) {
  double part[8] = {};
  int i = 0;
  for (; i + 8 <= nA; i += 8)
    for (int k = 0; k < 8; ++k) part[k] += static_cast<double>(aA[i + k]) * bA[i + k];
  double total = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
  for (; i < nA; ++i) total += static_cast<double>(aA[i]) * bA[i];
  return float(total);
}
// dotA / firstNormA / secondNormA in float; 0 when either norm is below 0.001.
inline KQdouble dotProductSimilarity(float dotA, float firstNormA, float secondNormA) {
  if (firstNormA < 0.001f || secondNormA < 0.001f) return 0.0;
  return dotA / firstNormA / secondNormA;
}

// Normalised dot product of the magnitudes; 0 when either norm is below 0.001.
class FeatureSimDotProduct : public FeatureSim {
public:
  FeatureSimDotProduct() = default;
  FeatureSimDotProduct(int nOrientationsA, int nFrequenciesA, int featureTypeA);
  int simType() const override { return dotProductC; }
  void init(kqutl::IniFile iniA) override;
  KQdouble calculateSim(const float* firstA, const float* secondA) override;
  KQdouble calculateSimWithoutCheck(const float* firstA, const float* secondA) override;
};

// 1 minus the sum of the magnitudes' absolute differences (not normalised).
class FeatureSimAbsDiffSum : public FeatureSim {
public:
  FeatureSimAbsDiffSum() = default;
  FeatureSimAbsDiffSum(int nOrientationsA, int nFrequenciesA, int featureTypeA);
  int simType() const override { return absDiffSumC; }
  void init(kqutl::IniFile iniA) override;
  KQdouble calculateSim(const float* firstA, const float* secondA) override;
  KQdouble calculateSimWithoutCheck(const float* firstA, const float* secondA) override;
};

// Magnitude products weighted by the cosine of the phase differences,
// normalised as the dot product; for absPhase jets (not checked). Its
// constructors warn that it is meant for development only.
class FeatureSimAbsPhase : public FeatureSim {
public:
  FeatureSimAbsPhase();
  FeatureSimAbsPhase(int nOrientationsA, int nFrequenciesA, int featureTypeA);
  int simType() const override { return absPhaseSimC; }
  void init(kqutl::IniFile iniA) override;
  KQdouble calculateSim(const float* firstA, const float* secondA) override;
  KQdouble calculateSimWithoutCheck(const float* firstA, const float* secondA) override;
};

}  // namespace kqfea
