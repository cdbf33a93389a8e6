#include "IrisQuality.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlec {

namespace {

constexpr int kOverall = 0;
constexpr int kCombined = 4;
constexpr int kOverExposedSlot = 18;
constexpr int kUsableBitsSlot = 19;

constexpr int kGroup1[] = {9, 11, 12, 13};
constexpr int kGroup2[] = {5, 16, 17};
constexpr int kGroup3[] = {6, 7, 8, 10, 15, 14};

// A whole-number raw measure; -1 for a value that is no number.
int32_t WholeNumber(float valueA) {
  if (!(valueA > -2147483648.0f && valueA < 2147483648.0f)) return -1;
  return int32_t(valueA);
}

// The fusion of those values that are not negative; -1 when none is.
template <size_t N>
float FuseNonNegative(const RovuZO::ScoreFusion& fusionA, const std::array<float, 18>& valuesA,
                      const int (&slotsA)[N]) {
  std::vector<float> inputs;
  for (int slot : slotsA)
    if (valuesA[size_t(slot)] >= 0.0f) inputs.push_back(valuesA[size_t(slot)]);
  return inputs.empty() ? -1.0f : fusionA.apply(inputs);
}

}  // namespace

void IrisQuality::Record::reset() {
  values.fill(-1.0f);
  overExposed = -1;
  usableBits = -1;
}

IrisQuality::IrisQuality(const QualityTableSet& tablesA)
    : groupFusionM(RovuZO::FusionKind::max), combinationFusionM(RovuZO::FusionKind::max) {
  scoresM.reset();
  rawM.reset();
  overallSelectionM.fill(-1.0f);
  for (int slot : kGroup1) overallSelectionM[size_t(slot)] = 1.0f;
  try {
    for (int slot = 0; slot < kQualitySlots; ++slot) {
      mappersM[size_t(slot)] = std::make_unique<RovuZO::ScoreMapper>(RovuZO::CurveKind::spline, true);
      const std::vector<double>& numbers = tablesA.numbers[size_t(slot)];
      if (slot > 0 && !numbers.empty() && numbers.size() % 3 == 0) {
        mappersM[size_t(slot)]->curve().setParameters(numbers.data(), int(numbers.size()));
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "Exception thrown in IrisQuality constructor: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "Unknown exception in IrisQuality constructor\n";
  }
}

IrisQuality::~IrisQuality() = default;

bool IrisQuality::setRawMeasure(int slotA, float valueA) {
  if (slotA < kFirstMeasureSlot) return false;
  if (slotA <= kLastMeasureSlot) {
    rawM.values[size_t(slotA)] = valueA;
  } else if (slotA == kOverExposedSlot) {
    rawM.overExposed = WholeNumber(valueA);
  } else if (slotA == kUsableBitsSlot) {
    rawM.usableBits = WholeNumber(valueA);
  }
  return true;
}

void IrisQuality::computeScores() {
  for (int slot = kFirstMeasureSlot; slot <= kLastMeasureSlot; ++slot) {
    const RovuZO::ScoreMapper* mapper = mappersM[size_t(slot)].get();
    if (mapper == nullptr || mapper->curve().knotCount() == 0) {
      throw std::runtime_error("no calibration table for " + QualitySlotName(slot));
    }
    scoresM.values[size_t(slot)] = mapper->map(rawM.values[size_t(slot)]);
  }
  scoresM.overExposed = rawM.overExposed;
  scoresM.usableBits = rawM.usableBits;
  scoresM.values[1] = FuseNonNegative(groupFusionM, scoresM.values, kGroup1);
  scoresM.values[2] = FuseNonNegative(groupFusionM, scoresM.values, kGroup2);
  scoresM.values[3] = FuseNonNegative(groupFusionM, scoresM.values, kGroup3);
  constexpr int kGroups[] = {1, 2, 3};
  scoresM.values[kCombined] = FuseNonNegative(combinationFusionM, scoresM.values, kGroups);
  std::vector<float> selected;
  for (int slot = kFirstMeasureSlot; slot <= kLastMeasureSlot; ++slot) {
    const float value = scoresM.values[size_t(slot)];
    if (overallSelectionM[size_t(slot)] > 0.0f && value >= 0.0f) selected.push_back(value);
  }
  scoresM.values[kOverall] = selected.empty() ? -1.0f : groupFusionM.apply(selected);
}

bool IrisQuality::mapQualityScores() {
  try {
    computeScores();
    return true;
  } catch (const std::exception& error) {
    std::cerr << "Exception thrown in IrisQuality::mapQualityScores(): " << error.what() << "\n";
  } catch (...) {
    std::cerr << "Unknown exception in IrisQuality::mapQualityScores()\n";
  }
  scoresM.reset();
  return false;
}

float IrisQuality::score(int slotA) const {
  if (slotA >= 0 && slotA <= kLastMeasureSlot) {
    const float v = scoresM.values[size_t(slotA)];
    return v >= 0.0f ? std::pow(2.0f, -v) : v;
  }
  if (slotA == kOverExposedSlot) return scoresM.overExposed == 1 ? 1.0f : 0.0f;
  if (slotA == kUsableBitsSlot) return float(scoresM.usableBits);
  return -1.0f;
}

namespace {

// The measure fields of the record in slot order 5..17.
float HalvekQualityMeasures::*const kSlotFields[] = {
    &HalvekQualityMeasures::scanCoherence,    &HalvekQualityMeasures::gazeAlignment,
    &HalvekQualityMeasures::texture,          &HalvekQualityMeasures::irisResolution,
    &HalvekQualityMeasures::irisVisibility,   &HalvekQualityMeasures::irisContrast,
    &HalvekQualityMeasures::irisFlatness,     &HalvekQualityMeasures::irisCircularity,
    &HalvekQualityMeasures::pupilCircularity, &HalvekQualityMeasures::pupilConstriction,
    &HalvekQualityMeasures::pupilContrast,    &HalvekQualityMeasures::imageFocus,
    &HalvekQualityMeasures::imageExposure};

}  // namespace

float MapQualityScores(const QualityTableSet& tablesA, const HalvekQualityMeasures& inA, HalvekQualityMeasures& outA) {
  IrisQuality quality(tablesA);
  for (int slot = kFirstMeasureSlot; slot <= kLastMeasureSlot; ++slot) {
    quality.setRawMeasure(slot, inA.*kSlotFields[slot - kFirstMeasureSlot]);
  }
  quality.setRawMeasure(kOverExposedSlot, float(inA.isOverExposed));
  quality.setRawMeasure(kUsableBitsSlot, float(inA.usableBits));
  if (!quality.mapQualityScores()) return -1.0f;
  for (int slot = kFirstMeasureSlot; slot <= kLastMeasureSlot; ++slot) {
    outA.*kSlotFields[slot - kFirstMeasureSlot] = quality.score(slot);
  }
  outA.isOverExposed = int32_t(quality.score(kOverExposedSlot));
  outA.usableBits = WholeNumber(quality.score(kUsableBitsSlot));
  outA.imageFocus2006 = inA.imageFocus2006;
  outA.irisMatchability = inA.irisMatchability;
  return quality.score(kOverall);
}

}  // namespace orlec
