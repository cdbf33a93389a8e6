// Fusion rules of the score-fusion library: they combine several decimal
// log-probability scores into one. Stateless once built; safe for
// concurrent use.
#pragma once

#include <string>
#include <vector>

namespace RovuZO {

class CurveBase;

// Per-input parameter of the likelihood-ratio rule: type 0 and 1 use the
// curve's derivative, type 2 the number g.
struct FusionParameter {
  int type = 0;
  const CurveBase* curve = nullptr;
  double g = 0.0;
};

class FusionBase {
public:
  FusionBase(const FusionBase&) = delete;
  FusionBase& operator=(const FusionBase&) = delete;
  virtual ~FusionBase();

  // Each gives -1 when the rule has no such form.
  virtual float fuseWithParameters(const std::vector<float>&, const std::vector<FusionParameter>&) const {
    return -1.0f;
  }
  virtual float fuseWeighted(const std::vector<float>&, const std::vector<float>&) const { return -1.0f; }
  virtual float fuse(const std::vector<float>&) const { return -1.0f; }

  const std::string& name() const { return nameM; }

protected:
  explicit FusionBase(std::string nameA) : nameM(std::move(nameA)) {}

private:
  std::string nameM;
};

// The combined tail probability of independent log-probabilities.
class FusionSUM final : public FusionBase {
public:
  FusionSUM() : FusionBase("FusionSUM") {}
  float fuseWeighted(const std::vector<float>& valuesA, const std::vector<float>& weightsA) const override;
  float fuse(const std::vector<float>& valuesA) const override { return fuseWeighted(valuesA, {}); }
};

// The largest score, corrected for the number of scores it was chosen from.
class FusionMAX final : public FusionBase {
public:
  FusionMAX() : FusionBase("FusionMAX") {}
  float fuseWeighted(const std::vector<float>& valuesA, const std::vector<float>& weightsA) const override;
  float fuse(const std::vector<float>& valuesA) const override;
};

// Sums of scores or of log likelihood ratios.
class FusionNP final : public FusionBase {
public:
  FusionNP() : FusionBase("FusionNP") {}
  float fuseWithParameters(const std::vector<float>& valuesA,
                           const std::vector<FusionParameter>& parametersA) const override;
  float fuse(const std::vector<float>& valuesA) const override;
};

}  // namespace RovuZO
