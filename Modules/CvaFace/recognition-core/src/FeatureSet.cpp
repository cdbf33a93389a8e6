#include "recognition/FeatureSet.h"

#include "rd/BError.h"
#include "recognition/FeatureDescription.h"

#include <cmath>
#include <iostream>
#include <map>

namespace RD {

CFeatureSet::CFeatureSet(const BImage<uchar>& image, const BFaceLocation& face,
                         const CFeatureDescription* descriptionA, bool probeA, bool canonical)
    : description(descriptionA), probe(probeA) {
  init(image, face, canonical);
}

CFeatureSet::CFeatureSet(std::istream& in, int64_t& bytesLeft, const CFeatureDescription* descriptionA, bool probeA) {
  if (!descriptionA || descriptionA->numPatches() == 0) throw "Now Feature Description is set!\n";
  read(in, bytesLeft, descriptionA, probeA);
}

void CFeatureSet::init(const BImage<uchar>& image, const BFaceLocation& face, bool canonical) {
  if (!description || description->numPatches() == 0) throw "No Feature Description is set!\n";
  const CFeatureDescription& d = *description;
  if (face.left.x >= face.right.x) throw "Left eye x-coordinate has to be smaller than right eye x-coordinate\n";
  if (d.lightingCorrection && !probe)
    std::cerr << "Exception in Ligting Correction: Feature Set:" << face.left.x << "," << face.left.y << " "
              << face.right.x << "," << face.right.y << "\n";
  const float dx = static_cast<float>(face.right.x - face.left.x), dy = static_cast<float>(face.right.y - face.left.y);
  const float eyeDistance = std::sqrt(dx * dx + dy * dy);
  const int k = d.patches.front().border != 0 ? 41 : 1;
  std::map<int, BImage<float>> normalised;
  for (const auto& [distance, extent] : d.scaleExtents) {
    const int target = eyeDistance > static_cast<float>(distance) && d.allowDoubleResolution ? 2 * distance : distance;
    if (canonical) {
      normalised[distance] = BImage<float>::fromUchar(image);
      continue;
    }
    const int W = static_cast<int>(extent.first * static_cast<float>(target)) + k;
    const int H = static_cast<int>(extent.second * static_cast<float>(target)) + k;
    BImage<float> out(W, H);
    const int leftEye[2] = {(W - target) / 2, H / 2};
    makeCanonicalImageT(image.data(), image.width(), image.height(), out.data(), W, H, leftEye, target, face, -1.0f);
    normalised[distance] = out;
  }
  std::vector<CFeature> built;
  built.reserve(d.patches.size());
  for (const CPatchDescription& p : d.patches) {
    const int scale = eyeDistance > static_cast<float>(p.eyeDistanceLimit) && d.allowDoubleResolution ? 2 : 1;
    built.emplace_back(normalised.at(p.eyeDistanceLimit), &p, probe, scale, 0);
  }
  features.swap(built);
}

void CFeatureSet::read(std::istream& in, int64_t& bytesLeft, const CFeatureDescription* descriptionA, bool probeA) {
  if (!descriptionA) throw "Now Feature Description is set!\n";
  int64_t left = bytesLeft;
  std::vector<CFeature> read;
  read.reserve(descriptionA->patches.size());
  for (const CPatchDescription& p : descriptionA->patches) read.emplace_back(in, left, &p, probeA);
  features.swap(read);
  description = descriptionA;
  probe = probeA;
  bytesLeft = left;
}

void CFeatureSet::write(std::ostream& out) const {
  for (const CFeature& f : features) f.write(out);
}

void CFeatureSet::swap(CFeatureSet& other) noexcept {
  features.swap(other.features);
  std::swap(description, other.description);
  std::swap(probe, other.probe);
}

float CFeatureSet::compare(const CFeatureSet& gallery, std::vector<float>& patchScores, int maxPatches) {
  const int count = static_cast<int>(features.size());
  const int n = maxPatches != 0 && maxPatches <= count ? maxPatches : count;
  if (n < 0 || static_cast<int>(gallery.features.size()) < n)
    throwText("Gallery set of %d features compared with %d patches\n", static_cast<int>(gallery.features.size()), n);
  for (int i = 0; i < n; ++i)
    if (gallery.features[i].patch != features[i].patch &&
        (gallery.features[i].patch->width != features[i].patch->width ||
         gallery.features[i].patch->height != features[i].patch->height))
      throwText("Feature %d of the gallery set describes another patch\n", i);
  std::vector<float> scores(static_cast<size_t>(n));
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    scores[i] = features[i].compare(gallery.features[i]);
    sum += scores[i];
  }
  patchScores.swap(scores);
  return sum;
}

void CFeatureSet::resetScores() {
  for (CFeature& f : features) f.resetScore();
}

}  // namespace RD
