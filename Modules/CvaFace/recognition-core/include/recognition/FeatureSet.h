// The LFA template of one face at one scale: one patch feature per patch of
// a feature description, in its order. Gallery sets keep the patches alone,
// probe sets keep them with their search margins. The description must
// outlive the set. compare() writes the probe features' score caches.
#pragma once

#include "rd/BCanonicalFace.h"
#include "recognition/Feature.h"

#include <iosfwd>
#include <vector>

namespace RD {

class CFeatureDescription;

class CFeatureSet {
 public:
  CFeatureSet() = default;
  // Throws "No Feature Description is set!\n" for a description without
  // patches and the left/right text when the left eye is not left of the right.
  CFeatureSet(const BImage<uchar>& image, const BFaceLocation& face, const CFeatureDescription* descriptionA,
              bool probeA, bool canonical);
  // Reads a set of at most bytesLeft bytes (see read).
  CFeatureSet(std::istream& in, int64_t& bytesLeft, const CFeatureDescription* descriptionA, bool probeA);

  // One feature stream per patch; bytesLeft is lowered by what was read. A
  // damaged or short stream throws and leaves the set unchanged.
  void read(std::istream& in, int64_t& bytesLeft, const CFeatureDescription* descriptionA, bool probeA);
  void write(std::ostream& out) const;
  void swap(CFeatureSet& other) noexcept;

  // Sum of the scores of the first n patches (n = maxPatches when it is
  // 1 .. the feature count, else all); patchScores gets the n scores. The
  // gallery must hold at least n features of the same patches.
  float compare(const CFeatureSet& gallery, std::vector<float>& patchScores, int maxPatches);
  void resetScores();

  std::vector<CFeature> features;
  const CFeatureDescription* description = nullptr;
  bool probe = false;

 private:
  void init(const BImage<uchar>& image, const BFaceLocation& face, bool canonical);
};

}  // namespace RD
