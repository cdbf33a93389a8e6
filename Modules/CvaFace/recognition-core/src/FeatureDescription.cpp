#include "recognition/FeatureDescription.h"

#include "recognition/CoreMatcher.h"
#include "recognition/FeatureTransformatorConvolve.h"

#include <cmath>
#include <cstdlib>

namespace RD {
namespace {

struct Step {
  int eyeDistance, width, height, x, y;
  bool pair;
  int transformator;
};

CPatchSettings settingsOf(const Step& s, int marginA, int coarse, int bits, bool twoBit) {
  CPatchSettings p;
  p.eyeDistanceLimit = s.eyeDistance;
  p.width = s.width;
  p.height = s.height;
  p.marginX = p.marginY = marginA;
  p.coarseCandidates = coarse;
  p.offsetX = s.x;
  p.offsetY = s.y;
  p.bits = bits;
  p.twoBit = twoBit;
  return p;
}

}  // namespace

float textureWeightFor(float blurNorm, int bits, bool twoBit) {
  if (blurNorm <= 0.0f) return 0.0f;
  return (bits == 2 || twoBit) ? blurNorm / 100.0f + 99.0f : blurNorm;
}

CFeatureDescription::CFeatureDescription() {
  initDefault();
  twoBitDistanceTable();
}

void CFeatureDescription::clear() {
  scaleExtents.clear();
  patches.clear();
}

void CFeatureDescription::updateExtents(const CPatchDescription& p) {
  const float d = static_cast<float>(p.eyeDistanceLimit);
  const int right = std::abs(p.growFactor * p.growX + p.width + p.marginX + p.offsetX);
  const int left = std::abs(p.offsetX - p.marginX);
  const int bottom = std::abs(p.growFactor * p.growY + p.height + p.marginY + p.offsetY);
  const int top = std::abs(p.offsetY - p.marginY);
  const float ex = 2.0f * static_cast<float>(std::max(right, left)) / d;
  const float ey = 2.0f * static_cast<float>(std::max(bottom, top)) / d;
  auto [at, inserted] = scaleExtents.try_emplace(p.eyeDistanceLimit, ex, ey);
  if (!inserted) {
    at->second.first = std::max(at->second.first, ex);
    at->second.second = std::max(at->second.second, ey);
  }
}

void CFeatureDescription::addPatch(const CPatchDescription& p) {
  patches.push_back(p);
  updateExtents(p);
}

void CFeatureDescription::addPatchPair(const CPatchDescription& p) {
  patches.push_back(p);
  CPatchDescription mirrored(p);
  CPatchSettings s = mirrored;
  s.offsetX = -p.offsetX - p.width;
  mirrored.applySettings(s);
  patches.push_back(mirrored);
  updateExtents(p);
}

std::unique_ptr<CFeatureTransformator> CFeatureDescription::prototype(int n) const {
  // Columns: orders, taps and sigmas by family; ramp and mask by position.
  const int base = n >= 11 ? n - 10 : (n >= 7 && n <= 9 ? n - 6 : n);
  const bool curvature = (n >= 7 && n <= 10);
  const bool thirteen = (base >= 4 && base <= 6) || n == 10;
  const int orderX = (base == 1 || base == 2) && n != 10 ? 0 : 1;
  const int ramp = n == 10 ? 0 : (base == 1 || base == 2) ? 1 : base == 3 ? 2 : base - 4;
  const bool mask = base == 1 && n != 10;
  const float sx = thirteen ? sigmaX13 : sigmaX11, sy = thirteen ? sigmaY13 : sigmaY11;
  const float hessianSigma = n >= 11 ? 0.0f : 1.0f;
  const float secondSigma = n >= 11 ? 0.0f : (curvature ? 0.5f : 1.0f);
  return std::make_unique<CFeatureTransformatorConvolve>(orderX, 1, sx, sy, thirteen ? 13 : 11, ramp, nullptr, mask,
                                                         curvature ? 1 : 0, curvature ? 15 : 0, hessianSigma,
                                                         secondSigma);
}

void CFeatureDescription::addDefaultEyeDistance30(CPatchDescription& work, int marginA, int coarse, int first) {
  // first: the transformator standing for T4 (T5, T6 follow).
  const Step steps[] = {
      {30, 20, 10, -18, -15, true, 6}, {30, 24, 10, -30, -12, true, 6}, {30, 24, 12, -26, -5, true, 4},
      {30, 24, 12, -12, -11, false, 5}, {30, 16, 16, -8, -4, false, 5},  {30, 16, 14, -17, 11, true, 4},
      {30, 32, 15, -16, 27, false, 5}, {30, 16, 16, -19, 26, true, 5},  {30, 16, 24, -10, 25, false, 5},
  };
  std::unique_ptr<CFeatureTransformator> t[3] = {prototype(first), prototype(first + 1), prototype(first + 2)};
  for (const Step& s : steps) {
    work.applySettings(settingsOf(s, marginA, coarse, 8, false));
    work.setTransformator(t[s.transformator - 4].get());
    s.pair ? addPatchPair(work) : addPatch(work);
  }
}

void CFeatureDescription::initDefault() {
  clear();
  const Step low[] = {{12, 24, 24, -12, -6, false, 1}, {12, 24, 10, -12, -6, false, 2}, {12, 8, 15, -10, -7, true, 3}};
  CPatchDescription work(settingsOf(low[0], marginLowRes, coarseCandidatesLowRes, 8, false));
  for (const Step& s : low) {
    work.applySettings(settingsOf(s, marginLowRes, coarseCandidatesLowRes, 8, false));
    work.setTransformator(prototype(s.transformator).get());
    s.pair ? addPatchPair(work) : addPatch(work);
  }
  addDefaultEyeDistance30(work, margin, coarseCandidates, 4);
}

void CFeatureDescription::initLfaLowRes() {
  marginLowRes = 4;
  clear();
  coarseCandidatesLowRes = 1;
  numCoarsePatches = 4;
  const Step steps[] = {
      {12, 24, 24, -12, -6, false, 7}, {12, 24, 10, -12, -6, false, 8}, {12, 8, 15, -10, -7, true, 9},
      {12, 8, 15, -4, -7, false, 9},   {12, 8, 15, -4, 2, false, 9},    {12, 8, 7, -8, -7, true, 9},
      {12, 8, 7, -10, -3, true, 9},    {12, 8, 7, -7, 4, true, 9},      {12, 8, 7, -7, 11, true, 9},
  };
  CPatchDescription work(settingsOf(steps[0], 4, 1, 8, true));
  for (const Step& s : steps) {
    work.applySettings(settingsOf(s, 4, 1, 8, true));
    work.setTransformator(prototype(s.transformator).get());
    s.pair ? addPatchPair(work) : addPatch(work);
  }
}

void CFeatureDescription::initLfa(int bits, bool twoBit, float blurNorm) {
  clear();
  minMeanPatchScore = 0.0f;
  coarseCandidates = coarseCandidatesLowRes = 1;
  numCoarsePatches = 8;
  numScales = 7;
  margin = 4;
  const auto t10 = prototype(10);
  CPatchDescription work(settingsOf({30, 16, 16, -8, -20, false, 10}, 4, 1, bits, twoBit));
  work.textureWeight = textureWeightFor(blurNorm, bits, twoBit);
  auto add = [&](int x, int y, bool pair) {
    work.applySettings(settingsOf({30, 16, 16, x, y, pair, 10}, 4, 1, bits, twoBit));
    work.setTransformator(t10.get());
    pair ? addPatchPair(work) : addPatch(work);
  };
  for (int y = -20; y <= 20; y += 10) {
    add(-8, y, false);
    add(2, y, true);
    add(12, y, true);
  }
  add(-8, 30, false);
  add(2, 30, true);
  // The most central patches first.
  const std::pair<int, int> exchanges[] = {{0, 10}, {1, 11}, {2, 12}, {3, 15}, {4, 20}};
  for (const auto& [a, b] : exchanges) std::swap(patches[a], patches[b]);
}

void CFeatureDescription::initLfaParametric(int bits, bool twoBit, int coarsePatches, int scales, int marginA,
                                            float scaleStepA, float blurNorm) {
  clear();
  minMeanPatchScore = 0.0f;
  scaleStep = scaleStepA;
  numScales = scales;
  coarseCandidates = coarseCandidatesLowRes = 1;
  numCoarsePatches = coarsePatches;
  margin = marginA;
  const auto t10 = prototype(10);
  CPatchDescription work(settingsOf({28, 16, 16, -8, -20, false, 10}, marginA, 1, bits, twoBit));
  work.textureWeight = textureWeightFor(blurNorm, bits, twoBit);
  auto add = [&](int x, int y, bool pair) {
    work.applySettings(settingsOf({28, 16, 16, x, y, pair, 10}, marginA, 1, bits, twoBit));
    work.setTransformator(t10.get());
    pair ? addPatchPair(work) : addPatch(work);
  };
  for (int y = -20; y <= 30; y += 10) {
    add(-8, y, false);
    add(2, y, true);
    if (y <= 10) add(12, y, true);
  }
}

void CFeatureDescription::initLfaVfa() {
  clear();
  minMeanPatchScore = 0.0f;
  coarseCandidates = coarseCandidatesLowRes = 1;
  numCoarsePatches = 4;
  numScales = 3;
  margin = 4;
  const Step low[] = {{20, 32, 32, -16, -7, false, 11}, {20, 32, 14, -16, -8, false, 12},
                      {20, 12, 18, -15, -8, true, 13}};
  CPatchDescription work(settingsOf(low[0], marginLowRes, coarseCandidatesLowRes, 8, false));
  for (const Step& s : low) {
    work.applySettings(settingsOf(s, marginLowRes, coarseCandidatesLowRes, 8, false));
    work.setTransformator(prototype(s.transformator).get());
    s.pair ? addPatchPair(work) : addPatch(work);
  }
  addDefaultEyeDistance30(work, 4, 1, 14);
}

}  // namespace RD
