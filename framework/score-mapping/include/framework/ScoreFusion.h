// Fuses several logFar values into one. ScoreFusion holds the rule (LFARWS:
// a weighted product of independent false accept rates; NP: a sum of
// per-item log-likelihood terms), its weights and a scale factor.
// Not locked: one object serves one thread at a time.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

class CurveBase;

// One item of the NP rule: kind 0 and 1 use the curve's slope, kind 2 the
// parameter.
class FusionItemModel {
public:
  FusionItemModel();
  ~FusionItemModel();
  FusionItemModel(const FusionItemModel&) = delete;
  FusionItemModel& operator=(const FusionItemModel&) = delete;

  int kind() const { return kindM; }
  void setKind(int kindA) { kindM = kindA; }
  const CurveBase* curve() const { return curveM.get(); }
  // Reads a spline in white-space mode.
  bool readCurve(std::istream& inA);
  float parameter() const { return parameterM; }
  // Refuses values below 0.
  bool setParameter(float valueA);

private:
  int kindM = 0;
  std::unique_ptr<CurveBase> curveM;
  float parameterM = 0.0f;
};

class FusionBase {
public:
  explicit FusionBase(const char* nameA) : nameM(nameA) {}
  virtual ~FusionBase();
  virtual float fuseWithModels(const std::vector<float>& valuesA,
                               const std::vector<FusionItemModel*>& modelsA) const;
  virtual float fuseWeighted(const std::vector<float>& valuesA, const std::vector<float>& weightsA) const;
  virtual float fuseUnweighted(const std::vector<float>& valuesA) const;
  const char* name() const { return nameM; }

private:
  const char* nameM;
};

class FusionLFARWS : public FusionBase {
public:
  FusionLFARWS() : FusionBase("FusionLFARWS") {}
  float fuseWeighted(const std::vector<float>& valuesA, const std::vector<float>& weightsA) const override;
  float fuseUnweighted(const std::vector<float>& valuesA) const override;

  static constexpr float tooManyValuesC = -987654336.0f;
};

class FusionNP : public FusionBase {
public:
  FusionNP() : FusionBase("FusionNP") {}
  float fuseWithModels(const std::vector<float>& valuesA,
                       const std::vector<FusionItemModel*>& modelsA) const override;
  float fuseUnweighted(const std::vector<float>& valuesA) const override;
};

// 10^(-steepness * 10^(-logFar)), in single precision.
float weightFromLogFar(float logFarA, float steepnessA);

class ScoreFusion {
public:
  static constexpr float missingMarkerC = -42.0f;
  static constexpr float passThroughC = -7654321.0f;

  ScoreFusion();
  ~ScoreFusion();
  ScoreFusion(const ScoreFusion&) = delete;
  ScoreFusion& operator=(const ScoreFusion&) = delete;

  float fuse(const std::vector<float>& valuesA);
  // The weights file: factor, then weights; the count of numbers taken.
  int readWeights(std::istream& inA, int countA);
  void setWeights(const std::vector<float>& weightsA, bool keepA);
  // The models are not owned.
  void setItemModels(const std::vector<FusionItemModel*>& modelsA, bool keepA);
  std::vector<float> weights() const { return weightsM; }
  void setFactor(float valueA);
  float factor() const { return factorM; }
  int itemCount() const;
  int mode() const { return modeM; }
  const FusionBase* rule() const { return ruleM.get(); }
  // 0 success, 1 probabilities out of range, 2 a ratio not above 0, 3 no
  // item model at the index, 4 the item model is not of kind 2.
  int setItemLogFar(int indexA, float logFarA);
  int setItemProbabilities(int indexA, float pA, float qA);
  int setItemProbability(int indexA, float pA);

private:
  void installDefaultRule();

  std::unique_ptr<FusionBase> ruleM;
  int modeM = 0;
  float factorM = 1.0f;
  std::vector<float> weightsM;
  float steepnessM = 4.0f;
  float missingValueM = 0.4343f;
  std::vector<FusionItemModel*> itemModelsM;
};
