// Normalises the per-patch scores of an LFA comparison against per-patch
// means and standard deviations (the statistics vector: n means followed by
// n deviations) and reduces them to one score. A garbage filter replaces
// statistics that look unusable (low averages, too few candidates) by the
// built-in table of the variant. Messages go to the standard output; a
// statistics vector of the wrong length throws a character string.
// Not locked: one normaliser serves one caller.
#pragma once

#include "rd/BVector.h"

namespace wtcva {

class LfaScoreNormalizer {
 public:
  // Variants 0, 1, 3 and 9 carry a built-in table; any other leaves it
  // empty (no garbage filtering) and says so on the standard output.
  LfaScoreNormalizer(int variantA, float minMeanOfMeansA, float minMeanOfSigmasA, int measureTypeA);
  // An explicit default statistics vector (empty: no garbage filtering).
  LfaScoreNormalizer(const RD::BVector<float>& defaultDataA, float minMeanOfMeansA, float minMeanOfSigmasA,
                     int measureTypeA);
  // No built-in table (no garbage filtering) and no thresholds.
  explicit LfaScoreNormalizer(int measureTypeA);

  // The numbers of highest and lowest transformed components left out of
  // the reduction. Counts that leave no component (or a negative count)
  // make normalizeData return -1.
  void setTrimming(int dropHighestA, int dropLowestA) {
    dropHighestM = dropHighestA;
    dropLowestM = dropLowestA;
  }
  int dropHighest() const { return dropHighestM; }
  int dropLowest() const { return dropLowestM; }

  // False for empty statistics; otherwise true, with statistics judged
  // garbage replaced by the built-in table.
  bool filterGarbage(RD::BVector<float>& statisticsA) const;
  // The normalised score of the component scores; -1 for unusable
  // statistics. Measure types 1 to 3 overwrite the components with their
  // transformed values.
  float normalizeData(RD::BVector<float>& componentScoresA, const RD::BVector<float>& statisticsA);
  // As above against the element-wise average of a probe's and a gallery's
  // statistics. Vectors of different lengths, or an average other than 2n
  // long, throw "wrong size in normalizeData\n"; a tiny or non-finite
  // averaged deviation gives -1 with "Sigma too small " on the standard output.
  float normalizeData(RD::BVector<float>& componentScoresA, const RD::BVector<float>& probeStatisticsA,
                      const RD::BVector<float>& galleryStatisticsA);

  const RD::BVector<float>& defaultData() const { return defaultDataM; }
  float minMeanOfMeans() const { return minMeanOfMeansM; }
  float minMeanOfSigmas() const { return minMeanOfSigmasM; }
  int measureType() const { return measureTypeM; }

  // Candidates whose vectors went into the statistics; set by the caller.
  int candidateCount = 0;

 private:
  float reduce(RD::BVector<float>& componentScoresA, const float* meansA, const float* sigmasA) const;

  int measureTypeM;
  RD::BVector<float> defaultDataM;
  float minMeanOfMeansM = 0.0f;
  float minMeanOfSigmasM = 0.0f;
  int componentCountM = 0;
  int dropHighestM = 0;
  int dropLowestM = 0;
};

}  // namespace wtcva
