/*
 * Keeps one jet per grid position in a single float array, row by row, with the floats of a jet
 * side by side. The sizes are checked in 64 bits before anything is allocated, and the accessors
 * then rely on that layout: position p, component i sits at p * featureLengthM + i. Within a jet
 * the magnitudes come first, level by level, and absPhaseC adds an equally long block after them.
 * Normalization rewrites the magnitudes in place, while the grey image export works on a copy of
 * one component.
 */
#include "Feature/FeatureImage.h"

#include "CvaImage/ByteImage.h"
#include "core/Notification.h"
#include "platform/ipp/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace kqfea {

namespace {

// Floats per jet and floats of the whole grid, in 64 bits; std::bad_alloc
// when they do not fit the fields or memory.
struct FeatureSizes {
  unsigned featureLength;
  std::size_t total;
};

// No step here can wrap: a 32-bit count times a 31-bit count, doubled, still fits 64 bits. The
// grid size is tested by dividing the limit, because positions * length itself could overflow.
FeatureSizes featureSizes(int featureTypeA, unsigned widthA, unsigned heightA, unsigned nFrequenciesA,
                          int nOrientationsA) {
  if (nOrientationsA < 0) throw std::bad_alloc();
  std::uint64_t length = std::uint64_t(nFrequenciesA) * std::uint64_t(nOrientationsA);
  if (featureTypeA == absPhaseC) length *= 2;
  if (length > std::numeric_limits<unsigned>::max()) throw std::bad_alloc();
  const std::uint64_t positions = std::uint64_t(widthA) * heightA;
  const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(float);
  if (length != 0 && positions > limit / length) throw std::bad_alloc();
  return {unsigned(length), std::size_t(positions * length)};
}

}  // namespace

int getFeatureTypeId(const std::string& nameA) {
  if (nameA == "abs") return absC;
  if (nameA == "absPhase") return absPhaseC;
  return unknownTypeC;
}

FeatureImage::FeatureImage(int featureTypeA, unsigned widthA, unsigned heightA, unsigned nFrequenciesA,
                           int nOrientationsA)
    : featureTypeM(featureTypeA), widthM(widthA), heightM(heightA), nFrequenciesM(nFrequenciesA),
      nOrientationsM(nOrientationsA) {
  const FeatureSizes sizes = featureSizes(featureTypeA, widthA, heightA, nFrequenciesA, nOrientationsA);
  featureLengthM = sizes.featureLength;
  // An unknown type is reported but still yields a usable object, with the magnitude-only length.
  if (featureTypeA == unknownTypeC)
    kqntc::error << "FeatureImage::FeatureImage(...) : " << "featureTypeM = unknownTypeC" << kqntc::notify;
  // The grid starts with indeterminate values, so it must be filled before it is read; the zero
  // vector is cleared by its trailing ().
  dataM.reset(new float[sizes.total]);
  zeroVectorM.reset(new float[featureLengthM]());
}

FeatureImage::~FeatureImage() = default;

const float* FeatureImage::feature(wtimg::Point2DT<int> pA) const {
  // Both sides are widened to 64 bits, so a negative coordinate is not turned into a large
  // unsigned one.
  if (pA.x >= 0 && std::int64_t(pA.x) < std::int64_t(widthM) && pA.y >= 0 && std::int64_t(pA.y) < std::int64_t(heightM))
    return dataM.get() + (std::size_t(pA.y) * widthM + std::size_t(pA.x)) * featureLengthM;
  return zeroVectorM.get();
}

// Scales each level's magnitudes to length 1 on its own, so levels become comparable; phases lie
// beyond the loop's reach and stay as they are. A level of norm 0.001 or less is zeroed, since
// dividing would only blow up noise.
void FeatureImage::normalizeFeature(float* vectorA) const {
  for (unsigned level = 0; level < nFrequenciesM; ++level) {
    float* magnitudes = vectorA + std::size_t(level) * unsigned(nOrientationsM);
    double norm = 0.0;
    platform::ipp::NormOf(platform::ipp::Vector<const float>(magnitudes, nOrientationsM), platform::ipp::Norm::kL2,
                          &norm);
    const float levelNorm = float(norm);
    if (levelNorm > 0.001f) {
      for (int o = 0; o < nOrientationsM; ++o) magnitudes[o] /= levelNorm;
    } else {
      std::fill(magnitudes, magnitudes + nOrientationsM, 0.0f);
    }
  }
}

void FeatureImage::normalize() {
  const std::uint64_t positions = nPositions();
  for (std::uint64_t p = 0; p < positions; ++p) normalizeFeature(dataM.get() + p * featureLengthM);
  normalizedM = 1;
}

std::unique_ptr<wtimg::ByteImage> FeatureImage::componentImage(int orientationA, int levelA) const {
  const std::size_t positions = nPositions();
  if (positions == 0 || orientationA < 0 || levelA < 0 || orientationA >= nOrientationsM) return nullptr;
  // With 8 orientations, level 2 and orientation 3 give component 19. For absPhaseC, levels from
  // nFrequenciesM upwards pass the check below and select phase planes.
  const std::size_t index = std::size_t(levelA) * unsigned(nOrientationsM) + std::size_t(orientationA);
  if (index >= std::size_t(featureLengthM)) return nullptr;
  std::vector<float> plane(positions);
  for (std::size_t p = 0; p < positions; ++p) plane[p] = dataM[p * featureLengthM + index];
  const auto [low, high] = std::minmax_element(plane.begin(), plane.end());
  const float minimum = *low, range = *high - *low;
  std::vector<std::uint8_t> bytes(positions, 0);
  // A constant component has no range to stretch: it stays 0.
  if (range > 0.0f) {
    const float scale = 255.0f / range;
    // Values from 0.2 to 0.7 give a scale of about 510, so 0.3 maps to about 51; fractions are cut
    // off.
    for (std::size_t p = 0; p < positions; ++p) bytes[p] = std::uint8_t(scale * (plane[p] - minimum));
  }
  return std::make_unique<wtimg::ByteImage>(widthM, heightM, int(wtimg::channelSequenceGray), 0, bytes.data(),
                                            wtimg::unitNone, 0u, 0u);
}

}  // namespace kqfea
