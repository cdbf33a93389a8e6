#include "framework/ScoreFusion.h"

#include "framework/ScoreCurves.h"

#include <algorithm>
#include <cmath>
#include <istream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr double ln10C = 2.302585092994045684;
constexpr std::size_t maxFactorsC = 100;
constexpr float smallestProbabilityC = 0.000001f;

// Sum over k < n of lambda^k / k!.
double poissonSeries(double lambdaA, std::size_t nA) {
  double term = 1.0;
  double sum = 0.0;
  for (std::size_t k = 0; k < nA; ++k) {
    if (k > 0) term *= lambdaA / static_cast<double>(k);
    sum += term;
  }
  return sum;
}
}  // namespace

FusionItemModel::FusionItemModel() = default;
FusionItemModel::~FusionItemModel() = default;

bool FusionItemModel::readCurve(std::istream& inA) {
  curveM = std::make_unique<CurveMCSpline>();
  return curveM->read(inA, 1);
}

bool FusionItemModel::setParameter(float valueA) {
  if (!(valueA >= 0.0f)) return false;
  parameterM = valueA;
  return true;
}

FusionBase::~FusionBase() = default;

float FusionBase::fuseWithModels(const std::vector<float>&, const std::vector<FusionItemModel*>&) const {
  return -1.0f;
}
float FusionBase::fuseWeighted(const std::vector<float>&, const std::vector<float>&) const { return -1.0f; }
float FusionBase::fuseUnweighted(const std::vector<float>&) const { return -1.0f; }

float FusionLFARWS::fuseWeighted(const std::vector<float>& valuesA, const std::vector<float>& weightsA) const {
  const std::size_t n = valuesA.size();
  if (n == 0) return 0.0f;
  std::vector<float> w(n, 1.0f);
  std::copy_n(weightsA.begin(), std::min(n, weightsA.size()), w.begin());
  if (n == 1) return valuesA[0] > 0.0f ? w[0] * valuesA[0] : 0.0f;

  const bool normalise = n > 2 || (n == 2 && (w[0] == 0.0f || w[1] == 0.0f));
  double largest = 1.0;
  if (normalise) {
    for (float weight : w) largest = std::max(largest, static_cast<double>(weight));
  }
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double weight = normalise ? w[i] / largest : w[i];
    s += std::max(static_cast<double>(valuesA[i]), 0.0) * weight;
  }
  const double lambda = s * ln10C;
  double f = 0.0;
  if (n == 2 && std::fabs(w[0] - w[1]) > 0.001f) {
    const double w0 = w[0];
    const double w1 = w[1];
    f = w1 / (w1 - w0) * std::exp(lambda * (w1 - 1.0) / w1) + w0 / (w0 - w1) * std::exp(lambda * (w0 - 1.0) / w0);
  } else if (n > maxFactorsC) {
    return tooManyValuesC;
  } else {
    f = poissonSeries(lambda, n);
  }
  const double result = s - std::log10(f);
  return result < 0.0 ? 0.0f : static_cast<float>(result);
}

float FusionLFARWS::fuseUnweighted(const std::vector<float>& valuesA) const { return fuseWeighted(valuesA, {}); }

float FusionNP::fuseWithModels(const std::vector<float>& valuesA,
                               const std::vector<FusionItemModel*>& modelsA) const {
  double result = 0.0;
  for (std::size_t i = 0; i < valuesA.size() && i < modelsA.size(); ++i) {
    const FusionItemModel* model = modelsA[i];
    if (model == nullptr) continue;
    const double c = std::max(static_cast<double>(valuesA[i]), 0.0);
    if (model->kind() == 0 || model->kind() == 1) {
      const double g = model->curve() != nullptr ? model->curve()->derivative(std::pow(10.0, -c)) : 0.0;
      if (g > 0.0) {
        result += std::log10(g) + (model->kind() == 1 ? c : 0.0);
      } else {
        result -= 1000.0;
      }
    } else if (model->kind() == 2) {
      const double p = model->parameter();
      result += (1.0 - std::pow(10.0, -p)) * c - p;
    }
  }
  return static_cast<float>(result);
}

float FusionNP::fuseUnweighted(const std::vector<float>& valuesA) const {
  float sum = 0.0f;
  for (float value : valuesA) sum += value;
  return sum;
}

float weightFromLogFar(float logFarA, float steepnessA) {
  return std::pow(10.0f, -steepnessA * std::pow(10.0f, -logFarA));
}

ScoreFusion::ScoreFusion() = default;
ScoreFusion::~ScoreFusion() = default;

void ScoreFusion::installDefaultRule() {
  if (!ruleM) {
    ruleM = std::make_unique<FusionLFARWS>();
    modeM = 0;
  }
}

float ScoreFusion::fuse(const std::vector<float>& valuesA) {
  installDefaultRule();
  std::vector<float> values = valuesA;
  for (float& value : values) {
    if (value == missingMarkerC) value = missingValueM;
  }
  float result = 0.0f;
  if (modeM == 1) {
    result = ruleM->fuseWithModels(values, itemModelsM);
  } else if (weightsM.empty()) {
    result = ruleM->fuseUnweighted(values);
  } else {
    result = ruleM->fuseWeighted(values, weightsM);
  }
  return result == passThroughC ? result : result * factorM;
}

int ScoreFusion::readWeights(std::istream& inA, int countA) {
  ruleM = std::make_unique<FusionLFARWS>();
  modeM = 0;
  weightsM.clear();
  factorM = 1.0f;
  if (countA > 0) weightsM.assign(static_cast<std::size_t>(countA), 1.0f);
  int taken = 0;
  float value = 0.0f;
  while ((countA <= 0 || taken < countA + 1) && inA >> value) {
    if (taken == 0) {
      factorM = value;
    } else if (countA > 0) {
      weightsM[static_cast<std::size_t>(taken - 1)] = value;
    } else {
      weightsM.push_back(value);
    }
    ++taken;
  }
  return taken;
}

void ScoreFusion::setWeights(const std::vector<float>& weightsA, bool keepA) {
  const bool sameRule = keepA && ruleM && modeM == 0 && dynamic_cast<FusionLFARWS*>(ruleM.get()) != nullptr &&
                        weightsM.size() == weightsA.size();
  if (!sameRule) {
    ruleM = std::make_unique<FusionLFARWS>();
    modeM = 0;
  }
  weightsM = weightsA;
}

void ScoreFusion::setItemModels(const std::vector<FusionItemModel*>& modelsA, bool keepA) {
  const bool sameRule = keepA && ruleM && modeM == 1 && dynamic_cast<FusionNP*>(ruleM.get()) != nullptr &&
                        itemModelsM.size() == modelsA.size();
  if (!sameRule) {
    ruleM = std::make_unique<FusionNP>();
    modeM = 1;
  }
  itemModelsM = modelsA;
}

void ScoreFusion::setFactor(float valueA) { factorM = valueA > 0.0f ? valueA : 1.0f; }

int ScoreFusion::itemCount() const {
  return static_cast<int>(modeM == 1 ? itemModelsM.size() : weightsM.size());
}

int ScoreFusion::setItemLogFar(int indexA, float logFarA) {
  installDefaultRule();
  const std::size_t index = static_cast<std::size_t>(indexA);
  FusionItemModel* model = nullptr;
  if (modeM == 1) {
    if (index >= itemModelsM.size() || itemModelsM[index] == nullptr) return 3;
    model = itemModelsM[index];
    if (model->kind() != 2) return 4;
  }
  if (weightsM.size() <= index) weightsM.resize(index + 1, 1.0f);
  const float logFar = logFarA < 0.0f ? 0.0f : logFarA;
  weightsM[index] = weightFromLogFar(logFar, steepnessM);
  if (model != nullptr) model->setParameter(logFar);
  return 0;
}

int ScoreFusion::setItemProbabilities(int indexA, float pA, float qA) {
  if (!(pA > 0.0f && pA < 1.0f && qA > 0.0f && qA < 1.0f)) return 1;
  float t = std::log10(qA) / std::log10(pA);
  if (!(t > 0.0f)) return 2;
  if (t > 1.0f) t = 1.0f;
  return setItemLogFar(indexA, -std::log10(t));
}

int ScoreFusion::setItemProbability(int indexA, float pA) {
  if (pA < smallestProbabilityC) pA = smallestProbabilityC;
  return setItemProbabilities(indexA, pA, 1.0f - pA);
}
