#include "recognition/PatchDescription.h"

namespace RD {

CPatchDescription::CPatchDescription(const CPatchSettings& settings) : CPatchSettings(settings) {
  setCutter(false);
  setComparator();
  createCoreMatcher();
}

CPatchDescription::CPatchDescription(const CPatchDescription& other)
    : CPatchSettings(other), textureWeight(other.textureWeight), spareWeight(other.spareWeight) {
  cutter = other.cutter->clone(this);
  comparator = other.comparator->clone(this);
  if (other.transformator) transformator = other.transformator->clone(this);
  createCoreMatcher();
}

CPatchDescription& CPatchDescription::operator=(const CPatchDescription& other) {
  if (this == &other) return *this;
  // Clones first, so a failure leaves this entry as it was.
  auto newCutter = other.cutter->clone(this);
  auto newComparator = other.comparator->clone(this);
  auto newTransformator = other.transformator ? other.transformator->clone(this) : nullptr;
  static_cast<CPatchSettings&>(*this) = other;
  textureWeight = other.textureWeight;
  spareWeight = other.spareWeight;
  cutter = std::move(newCutter);
  comparator = std::move(newComparator);
  transformator = std::move(newTransformator);
  createCoreMatcher();
  return *this;
}

CPatchDescription::~CPatchDescription() = default;

void CPatchDescription::applySettings(const CPatchSettings& settings) {
  static_cast<CPatchSettings&>(*this) = settings;
  cutter->update();
  comparator->update();
  if (transformator) transformator->update();
  createCoreMatcher();
}

void CPatchDescription::setCutter(bool mirror) { cutter = std::make_unique<CFeatureCutterRectangle>(this, mirror); }

void CPatchDescription::setComparator() { comparator = std::make_unique<CFeatureComparatorSumAbsDiff>(this); }

void CPatchDescription::setTransformator(const CFeatureTransformator* t) {
  transformator = t ? t->clone(this) : nullptr;
}

void CPatchDescription::createCoreMatcher() {
  coreMatcher.reset();
  const int w = width;
  if (halfWidth) {
    switch (w) {
      case 16: coreMatcher = std::make_unique<CoreMatcher_8>(); return;
      case 24: coreMatcher = std::make_unique<CoreMatcher_12>(); return;
      case 32: coreMatcher = std::make_unique<CoreMatcher_16>(); return;
      default: coreMatcher = std::make_unique<CoreMatcher_Std>(w / 2); return;
    }
  }
  if (twoBit) {
    switch (w) {
      case 8: coreMatcher = std::make_unique<CoreMatcher_8_2bit>(); return;
      case 12: coreMatcher = std::make_unique<CoreMatcher_12_2bit>(); return;
      case 16: coreMatcher = std::make_unique<CoreMatcher_16_2bit>(); return;
      default: coreMatcher = std::make_unique<CoreMatcher_24_2bit>(); return;
    }
  }
  switch (w) {
    case 8: coreMatcher = std::make_unique<CoreMatcher_8>(); return;
    case 12: coreMatcher = std::make_unique<CoreMatcher_12>(); return;
    case 16: coreMatcher = std::make_unique<CoreMatcher_16>(); return;
    case 20: coreMatcher = std::make_unique<CoreMatcher_20>(); return;
    case 24: coreMatcher = std::make_unique<CoreMatcher_24>(); return;
    case 32: coreMatcher = std::make_unique<CoreMatcher_32>(); return;
    default: coreMatcher = std::make_unique<CoreMatcher_Std>(w); return;
  }
}

void CPatchDescription::blockGeometry(int& storedWidth, int& storedHeight, int& pixelWidth, bool probe) const {
  const int b = storedBits();
  pixelWidth = width + 2 * marginX;
  const int w = probe ? pixelWidth : width;
  storedHeight = probe ? height + 2 * marginY : height;
  storedWidth = b * w / 8 + (b > 0 && b <= 8 && w % (8 / b) != 0 ? 1 : 0);
}

}  // namespace RD
