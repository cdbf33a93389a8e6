#include "finger7/ScoreCurves.h"

#include <vector>

namespace finger7 {

int EngineScoring::Load() {
  for (int k = 1; k <= kScoreCurves; ++k) {
    auto mapper = std::make_unique<ScoreMapper>(ScoreMapper::splineKind, true);
    const auto table = kScoreCurveTables[std::size_t(k - 1)];
    if (!mapper->setFromValues(table.data(), int(table.size()))) return k;
    mappers_[std::size_t(k - 1)] = std::move(mapper);
  }
  return 0;
}

float EngineScoring::Map(int curve, float x) const { return Mapper(curve).map(x); }

float EngineScoring::Fuse(float a, float b, float factor) {
  const float saved = fusion_.factor();
  fusion_.setFactor(factor);
  const float fused = fusion_.fuse(std::vector<float>{a, b});
  fusion_.setFactor(saved);
  return fused;
}

}  // namespace finger7
