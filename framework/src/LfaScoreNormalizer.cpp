#include "LfaScoreNormalizer.h"
#include "core/Notification.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// Built-in statistics: n means followed by n standard deviations.
constexpr float variant0C[] = {
    0.174098f, 0.175402f, 0.174467f, 0.174512f, 0.171093f, 0.165812f, 0.17809f,  0.181353f, 0.172086f, 0.179385f,
    0.154898f, 0.168796f, 0.168616f, 0.162672f, 0.168076f, 0.169175f, 0.17192f,  0.166853f, 0.167533f, 0.167361f,
    0.171112f, 0.164493f, 0.161802f, 0.171089f, 0.167786f, 0.166091f, 0.165327f, 0.164261f,
    0.036876f, 0.040162f, 0.038418f, 0.043885f, 0.044139f, 0.037846f, 0.049376f, 0.045203f, 0.042928f, 0.05041f,
    0.029583f, 0.038051f, 0.036737f, 0.032879f, 0.036343f, 0.036814f, 0.037521f, 0.038131f, 0.029595f, 0.030159f,
    0.038665f, 0.03693f,  0.03798f,  0.036042f, 0.034098f, 0.043071f, 0.037288f, 0.037488f};
constexpr float variant3C[] = {
    0.2274363f, 0.2974181f, 0.2761115f, 0.2742599f, 0.2560924f, 0.2445089f, 0.3385991f, 0.3290902f, 0.3447833f,
    0.3340847f, 0.301748f,  0.3169482f, 0.2917001f, 0.2940635f,
    0.0566594f, 0.0721777f, 0.0657582f, 0.0670884f, 0.07732f,   0.0734288f, 0.0932007f, 0.09161f,   0.0885496f,
    0.0884466f, 0.0820426f, 0.0872587f, 0.0710759f, 0.0733434f};
constexpr float variant9C[] = {
    0.471897f, 0.326222f, 0.312466f, 0.373658f, 0.388753f, 0.395834f, 0.360735f, 0.315739f, 0.441418f, 0.437928f,
    0.563568f, 0.440566f, 0.446698f, 0.510744f, 0.547133f, 0.594548f, 0.484582f, 0.479075f, 0.515788f, 0.53647f,
    0.355289f, 0.384305f, 0.38593f,  0.538128f, 0.596312f, 0.584555f,
    0.829814f, 0.838772f, 0.847018f, 0.826596f, 0.825341f, 0.887711f, 0.922986f, 0.917637f, 0.89718f,  0.889992f,
    0.897271f, 0.917645f, 0.892929f, 0.82499f,  0.815283f, 0.947686f, 0.920676f, 0.896046f, 0.811221f, 0.801368f,
    0.820835f, 0.833499f, 0.825652f, 0.817943f, 0.8208f,   0.809435f};

template <std::size_t N>
RD::BVector<float> table(const float (&valuesA)[N]) {
  return RD::BVector<float>(valuesA, static_cast<int>(N));
}

RD::BVector<float> defaultTable(int variantA) {
  switch (variantA) {
    case 0:
    case 1: return table(variant0C);
    case 3: return table(variant3C);
    case 9: return table(variant9C);
    default:
      kqntc::warning << "No default data selected : no Garbage Filtering Defined\n" << kqntc::notify;
      return RD::BVector<float>();
  }
}

bool tinyOrNotFinite(float sigmaA) {
  const double value = sigmaA;
  return (value >= -0.001 && value <= 0.001) || !std::isfinite(sigmaA);
}

}  // namespace

namespace wtcva {

LfaScoreNormalizer::LfaScoreNormalizer(int variantA, float minMeanOfMeansA, float minMeanOfSigmasA, int measureTypeA)
    : measureTypeM(measureTypeA),
      defaultDataM(defaultTable(variantA)),
      minMeanOfMeansM(minMeanOfMeansA),
      minMeanOfSigmasM(minMeanOfSigmasA) {}

LfaScoreNormalizer::LfaScoreNormalizer(const RD::BVector<float>& defaultDataA, float minMeanOfMeansA,
                                       float minMeanOfSigmasA, int measureTypeA)
    : measureTypeM(measureTypeA),
      defaultDataM(defaultDataA),
      minMeanOfMeansM(minMeanOfMeansA),
      minMeanOfSigmasM(minMeanOfSigmasA) {}

LfaScoreNormalizer::LfaScoreNormalizer(int measureTypeA) : measureTypeM(measureTypeA) {}

bool LfaScoreNormalizer::filterGarbage(RD::BVector<float>& statisticsA) const {
  if (statisticsA.length() == 0) return false;
  if (defaultDataM.length() == 0 || measureTypeM == 0) return true;
  const int n = componentCountM;
  // Statistics too short for the components cannot be judged: garbage.
  bool garbage = n <= 0 || statisticsA.length() < 2 * n;
  if (!garbage) {
    float means = 0.0f;
    float sigmas = 0.0f;
    for (int i = 0; i < n; ++i) means += statisticsA[i];
    for (int i = n; i < 2 * n; ++i) sigmas += statisticsA[i];
    garbage = minMeanOfMeansM > means / static_cast<float>(n) || minMeanOfSigmasM > sigmas / static_cast<float>(n) ||
              candidateCount < 50;
  }
  if (garbage) statisticsA = defaultDataM;
  return true;
}

float LfaScoreNormalizer::normalizeData(RD::BVector<float>& componentScoresA, const RD::BVector<float>& statisticsA) {
  const int n = componentScoresA.length();
  componentCountM = n;
  RD::BVector<float> statistics = statisticsA;
  if (!filterGarbage(statistics)) return -1.0f;
  if (statistics.length() != 2 * n) throw "wrong size in normalizeData\n";
  for (int i = n; i < 2 * n; ++i) {
    const float sigma = statistics[i];
    if (!tinyOrNotFinite(sigma)) continue;
    statistics = defaultDataM;
    if (statistics.length() == 2 * n) break;
    kqntc::warning << "Sigma too small " << sigma << "\n" << kqntc::notify;
    return -1.0f;
  }
  return reduce(componentScoresA, statistics.data(), statistics.data() + n);
}

float LfaScoreNormalizer::normalizeData(RD::BVector<float>& componentScoresA,
                                        const RD::BVector<float>& probeStatisticsA,
                                        const RD::BVector<float>& galleryStatisticsA) {
  const int n = componentScoresA.length();
  componentCountM = n;
  RD::BVector<float> probe = probeStatisticsA;
  RD::BVector<float> gallery = galleryStatisticsA;
  if (!filterGarbage(probe) || !filterGarbage(gallery)) return -1.0f;
  if (probe.length() != gallery.length() || probe.length() != 2 * n) throw "wrong size in normalizeData\n";
  std::vector<float> average(static_cast<std::size_t>(2 * n));
  for (int i = 0; i < 2 * n; ++i) average[i] = (probe[i] + gallery[i]) * 0.5f;
  for (int i = n; i < 2 * n; ++i) {
    if (!tinyOrNotFinite(average[i])) continue;
    kqntc::warning << "Sigma too small " << average[i] << "\n" << kqntc::notify;
    return -1.0f;
  }
  return reduce(componentScoresA, average.data(), average.data() + n);
}

float LfaScoreNormalizer::reduce(RD::BVector<float>& componentScoresA, const float* meansA,
                                 const float* sigmasA) const {
  const int n = componentScoresA.length();
  if (measureTypeM < 0 || measureTypeM > 3) {
    kqntc::warning << "\n Error in Normalization Measure Type" << kqntc::notify;
    return -1.0f;
  }
  const int kept = n - dropHighestM - dropLowestM;
  if (dropHighestM < 0 || dropLowestM < 0 || kept <= 0) return -1.0f;
  const auto k = static_cast<float>(kept);
  float* scores = componentScoresA.data();
  if (measureTypeM != 0) {
    for (int i = 0; i < n; ++i) {
      const float z = (scores[i] - meansA[i]) / sigmasA[i];
      scores[i] = measureTypeM == 2 ? std::clamp(0.05f * z + 0.4f, 0.0f, 1.0f) : z;
    }
  }
  // The raw scores are always trimmed; the transformed ones when a count is set.
  std::vector<float> values(scores, scores + n);
  int first = 0, last = n;
  if (measureTypeM == 0 || dropHighestM != 0 || dropLowestM != 0) {
    std::sort(values.begin(), values.end());
    first = dropLowestM;
    last = n - dropHighestM;
  }
  float sum = 0.0f;
  for (int i = first; i < last; ++i) {
    const float t = values[i];
    switch (measureTypeM) {
      case 2: sum += t * t; break;
      case 3: sum += t > 0.0f ? t * t : -(t * t); break;
      default: sum += t; break;
    }
  }
  return measureTypeM == 2 ? sum / k * 6.25f : sum / k;
}

}  // namespace wtcva
