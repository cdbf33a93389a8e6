#include "recognition/ProbeImage.h"

#include "rd/BError.h"
#include "rd/BRunningStatistics.h"
#include "recognition/ByteImageResize.h"
#include "recognition/FeatureDescription.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <istream>
#include <ostream>

namespace RD {

float trimmedMean(std::vector<float> scores) {
  if (scores.size() < 3) throwText("Trimmed mean of %d patch scores\n", static_cast<int>(scores.size()));
  std::sort(scores.begin(), scores.end());
  float sum = 0.0f;
  for (size_t i = 2; i < scores.size(); ++i) sum += scores[i];
  return sum / static_cast<float>(scores.size() - 2);
}

CProbeImage::CProbeImage(const BImage<uchar>& image, const BFaceLocation& face,
                         const CFeatureDescription* description, bool canonical) {
  init(image, face, description, canonical);
}

CProbeImage::CProbeImage(const BImage<uchar>& image, const BFaceLocation& face,
                         const CFeatureDescription* description, int flags) {
  init(image, face, description, flags);
}

void CProbeImage::init(const BImage<uchar>& image, const BFaceLocation& face, const CFeatureDescription* description,
                       bool canonical) {
  if (!description || description->numPatches() == 0) throw "No Feature Description is set!\n";
  const int n = description->numScales;
  if (n < 1 || n % 2 == 0) throwText("The number of probe scales must be odd and positive, not %d\n", n);
  if (description->lightingCorrection)
    std::cerr << "Exception in Ligting Correction: ProbeImage :" << face.left.x << "," << face.left.y << " "
              << face.right.x << "," << face.right.y << "\n";
  const int h = n / 2;
  std::vector<CFeatureSet> sets;
  sets.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const float f = std::pow(description->scaleStep, static_cast<float>(k - h));
    BFaceLocation moved = face;
    moved.scale(f);
    if (canonical && f != 1.0f)
      sets.emplace_back(resizeByteImage(image, 1.0f / f), moved, description, true, true);
    else
      sets.emplace_back(image, moved, description, true, canonical);
  }
  featureSets.swap(sets);
  numCoarsePatches = description->numCoarsePatches;
  numScales = n;
  bestScaleIndex = 0;
}

void CProbeImage::write(std::ostream& out) const {
  const int32_t n = static_cast<int32_t>(featureSets.size());
  const unsigned char le[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                               static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  out.write(reinterpret_cast<const char*>(le), 4);
  for (const CFeatureSet& set : featureSets) set.write(out);
}

void CProbeImage::read(std::istream& in, int64_t& bytesLeft, const CFeatureDescription* description) {
  if (!description || description->numPatches() == 0) throw "Now Feature Description is set!\n";
  int64_t left = bytesLeft;
  unsigned char le[4];
  if (left < 4 || !in.read(reinterpret_cast<char*>(le), 4)) throw "Short probe stream\n";
  left -= 4;
  const int32_t n =
      static_cast<int32_t>(uint32_t{le[0]} | uint32_t{le[1]} << 8 | uint32_t{le[2]} << 16 | uint32_t{le[3]} << 24);
  if (n < 0 || n % 2 == 0) throwText("Probe stream holds %d feature sets; an odd count is expected\n", n);
  // Every set holds at least a block count per patch.
  if (int64_t{n} * 4 * description->numPatches() > left) throw "Short probe stream\n";
  std::vector<CFeatureSet> sets;
  sets.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) sets.emplace_back(in, left, description, true);
  featureSets.swap(sets);
  numCoarsePatches = description->numCoarsePatches;
  numScales = n;
  bytesLeft = left;
}

float CProbeImage::compare(const CFeatureSet& gallery, std::vector<float>& patchScores) {
  const int n = static_cast<int>(featureSets.size());
  if (n == 0) throw "Empty probe in CProbeImage::compare\n";
  for (CFeatureSet& set : featureSets) set.resetScores();
  int step = static_cast<int>(0.25f * static_cast<float>(n) + 0.5f);
  if (step == 0) {
    bestScaleIndex = 0;
    featureSets[0].compare(gallery, patchScores, 0);
    return trimmedMean(patchScores);
  }
  int j = static_cast<int>(0.5f * static_cast<float>(n));
  int k = numCoarsePatches;
  const int p = static_cast<int>(featureSets[0].features.size());
  const float t = featureSets[0].description ? featureSets[0].description->minMeanPatchScore : 0.0f;
  std::vector<float> a, b;
  while (step >= 1) {
    if (step == 1) k = 0;
    const float s0 = featureSets[j].compare(gallery, patchScores, k);
    if (k == 0 && t > s0 / static_cast<float>(p)) break;
    const float s1 = featureSets[j - step].compare(gallery, a, k);
    const float s2 = featureSets[j + step].compare(gallery, b, k);
    int next = j;
    if (s1 > s0) next = j - step;
    if (s2 > std::max(s0, s1)) next = j + step;
    step = static_cast<int>(0.5f * static_cast<float>(step) + 0.05f);
    j = next;
  }
  bestScaleIndex = j;
  for (size_t i = 0; i < patchScores.size() && i < a.size(); ++i) patchScores[i] = std::max(patchScores[i], a[i]);
  for (size_t i = 0; i < patchScores.size() && i < b.size(); ++i) patchScores[i] = std::max(patchScores[i], b[i]);
  return trimmedMean(patchScores);
}

float CProbeImage::compare(const CFeatureSet& gallery) {
  std::vector<float> scores;
  return compare(gallery, scores);
}

float CProbeImage::compare(const CFeatureSet& gallery, BVector<float>& patchScores) {
  std::vector<float> scores;
  const float s = compare(gallery, scores);
  patchScores = BVector<float>(scores);
  return s;
}

float CProbeImage::compare(const CProbeImage& other, std::vector<float>& patchScores) {
  if (other.featureSets.empty()) throw "Empty probe in CProbeImage::compare\n";
  return compare(other.featureSets[other.featureSets.size() / 2], patchScores);
}

float CProbeImage::compareSymmetric(CProbeImage& other, std::vector<float>& patchScores) {
  if (featureSets.empty()) throw "Empty probe in CProbeImage::compareSymmetric\n";
  std::vector<float> first, second;
  const float a = compare(other, first);
  const float b = other.compare(featureSets[featureSets.size() / 2], second);
  if (a > b) {
    patchScores.swap(first);
    return a;
  }
  patchScores.swap(second);
  return b;
}

void cohortStatistics(const std::vector<CFeatureSet>& cohort, CProbeImage& probe, BVector<float>& mean,
                      BVector<float>& deviation, int maxCohort) {
  if (cohort.empty()) throw "Empty cohort in cohortStatistics\n";
  std::vector<std::pair<float, std::vector<float>>> scored;
  scored.reserve(cohort.size());
  for (const CFeatureSet& set : cohort) {
    std::vector<float> scores;
    const float s = probe.compare(set, scores);
    scored.emplace_back(s, std::move(scores));
  }
  std::sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x > y; });
  const size_t n = std::min(static_cast<size_t>(std::max(maxCohort, 0)), scored.size());
  if (n == 0) throw "Empty cohort in cohortStatistics\n";
  BRunningStatistics statistics(false);
  for (size_t i = 0; i < n; ++i) statistics.add(BVector<float>(scored[i].second));
  statistics.compute();
  statistics.getMeanDeviation(mean, deviation);
}

}  // namespace RD
