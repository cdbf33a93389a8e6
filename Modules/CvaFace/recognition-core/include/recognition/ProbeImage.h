// The probe-side LFA template: probe feature sets at several face scales
// around the located one, compared with a gallery set by a coarse-to-fine
// scale search. A comparison writes the probe's score caches, so one probe
// serves one comparison at a time; gallery sets are only read.
#pragma once

#include "rd/BVector.h"
#include "recognition/FeatureSet.h"

#include <iosfwd>
#include <vector>

namespace RD {

class CProbeImage {
 public:
  CProbeImage() = default;
  // Throws for an even or non-positive numScales before building anything.
  CProbeImage(const BImage<uchar>& image, const BFaceLocation& face, const CFeatureDescription* description,
              bool canonical);
  // Only the low byte of flags counts: non-zero resamples the image per scale.
  CProbeImage(const BImage<uchar>& image, const BFaceLocation& face, const CFeatureDescription* description,
              int flags);
  CProbeImage(const CProbeImage&) = default;
  CProbeImage& operator=(const CProbeImage&) = default;
  virtual ~CProbeImage() = default;

  // int32 count N, then N probe feature sets.
  virtual void write(std::ostream& out) const;
  // Reads a probe of at most bytesLeft bytes. A negative or even count, or
  // sets the bytes do not hold, throw and leave the probe unchanged.
  virtual void read(std::istream& in, int64_t& bytesLeft, const CFeatureDescription* description);
  virtual float compareSymmetric(CProbeImage& other, std::vector<float>& patchScores);
  virtual float compare(const CFeatureSet& gallery, BVector<float>& patchScores);
  virtual float compare(const CFeatureSet& gallery, std::vector<float>& patchScores);
  virtual float compare(const CFeatureSet& gallery);
  virtual float compare(const CProbeImage& other, std::vector<float>& patchScores);
  virtual void init(const BImage<uchar>& image, const BFaceLocation& face, const CFeatureDescription* description,
                    bool canonical);
  void init(const BImage<uchar>& image, const BFaceLocation& face, const CFeatureDescription* description,
            int flags) {
    init(image, face, description, (flags & 0xFF) != 0);
  }

  int numCoarsePatches = 0;
  int numScales = 0;
  std::vector<CFeatureSet> featureSets;
  // The scale step on which the last comparison ended.
  int bestScaleIndex = 0;
};

// Mean of the scores without the two lowest; throws for fewer than 3 scores.
float trimmedMean(std::vector<float> scores);

// Per-patch mean and population deviation of the patch scores of the best
// maxCohort cohort sets (by score, ties by the larger score vector). Throws
// for an empty cohort.
void cohortStatistics(const std::vector<CFeatureSet>& cohort, CProbeImage& probe, BVector<float>& mean,
                      BVector<float>& deviation, int maxCohort);

}  // namespace RD
