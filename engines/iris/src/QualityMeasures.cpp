#include "QualityMeasures.h"

#include <optional>

#include "BitCount.h"
#include "CodeLayout.h"
#include "IsoImage.h"

namespace orlec {

namespace {

constexpr float kUnset = -1.0f;

bool Wanted(float fieldA) { return fieldA != kUnset; }
bool Wanted(int32_t fieldA) { return fieldA != -1; }

// The usable bit count the measures start from: the enrolment state's, or
// the popcount of the first half's mask; none without either.
std::optional<int32_t> UsableBits(const HalvekIrisCode& codeA, const HalvekEnrolState* stateA) {
  if (stateA != nullptr) return stateA->usableBits;
  if (codeA.code == nullptr || !IsCodeLength(codeA.length)) return std::nullopt;
  return CountUsableBits(codeA.code);
}

int32_t LimitedBits(int32_t bitsA) { return bitsA < 0 ? 0 : (bitsA > kMaxUsableBits ? kMaxUsableBits : bitsA); }

float IrisCircularity(float irregularityA) {
  return irregularityA > 0.0f && irregularityA <= 0.8f ? 1.0f - irregularityA / 0.8f : 0.0f;
}

float PupilCircularity(float irregularityA) {
  return irregularityA >= 0.0f && irregularityA <= 0.8f ? 1.0f - irregularityA / 0.8f : 0.0f;
}

float Constriction(const HalvekEye& eyeA) {
  return 1.0f - Limited(float(eyeA.pupilRadius) / float(eyeA.irisRadius), 0.0f, 1.0f);
}

float TextureOf(const HalvekIrisCode& codeA) { return Limited(codeA.codeQuality, 0.0f, 20.0f) / 20.0f; }

float GazeAlignment(float ellipseRatioA) {
  const float b = Limited(ellipseRatioA, 0.0f, 2.0f);
  return b <= 1.0f ? b : 2.0f - b;
}

// The eight model features, each already on the 0..10 scale.
void MatchabilityFeatures(const HalvekImage& imagesA, const HalvekEye& eyeA, const HalvekIrisCode& codeA,
                          const HalvekEnrolState* stateA, float (&featuresA)[8]) {
  const std::optional<int32_t> bits = UsableBits(codeA, stateA);
  featuresA[0] = float(LimitedBits(bits.value_or(0))) / float(kMaxUsableBits);
  featuresA[1] = Constriction(eyeA);
  featuresA[2] = Limited(2.0f * float(eyeA.irisRadius) / 250.0f, 0.0f, 1.0f);
  featuresA[3] = PupilCircularity(eyeA.pupilIrregularity);
  featuresA[4] = IrisRingFlatness(imagesA, eyeA);
  featuresA[5] = ComputeVisibleArea(eyeA, codeA);
  featuresA[6] = TextureOf(codeA);
  featuresA[7] = IrisCircularity(eyeA.irisIrregularity);
  for (float& feature : featuresA) feature *= 10.0f;
}

constexpr float kIntercept = -202.39267f;
constexpr float kLinear[8] = {-8.81154f, 25.068518f, 8.493621f, 13.992615f,
                              15.663791f, -15.246484f, 54.214939f, -0.964576f};
constexpr float kCross[28] = {-0.078402f, 0.215169f,  -0.246899f, 0.554865f,  0.146393f, 0.8835f,    0.386325f,
                              -0.385163f, -1.836233f, 0.352824f,  1.951174f,  -1.565365f, 0.862799f, 1.161158f,
                              -2.431714f, 0.786393f,  -2.858093f, 0.945166f,  0.321963f,  0.965877f, -0.982405f,
                              -1.129402f, 1.9009f,    -1.794319f, 1.149521f,  0.64251f,   -0.791018f, 0.75957f};
constexpr float kSquare[8] = {0.283417f, -2.097688f, -0.162044f, -0.295744f,
                              -0.960728f, -1.404486f, -1.768893f, -0.422226f};
constexpr float kModelDivisor = 15.0f;

}  // namespace

float ExposureCurve(int32_t irisGreyA) {
  const int32_t b = irisGreyA;
  if (b < 0) return 0.0f;
  if (b < 40) return float(b) / 100.0f;
  if (b <= 100) return 1.0f;
  if (b <= 160) return float(160 - b) / 60.0f;
  return 0.0f;
}

float IrisRingFlatness(const HalvekImage& imagesA, const HalvekEye& eyeA) {
  if (imagesA.eyeImage == nullptr || imagesA.maskImage == nullptr) return 1.0f;
  int64_t histogram[256] = {};
  int64_t n = 0;
  const int64_t inner = int64_t(eyeA.pupilRadius) * eyeA.pupilRadius;
  const int64_t outer = int64_t(eyeA.irisRadius) * eyeA.irisRadius;
  for (int y = 0; y < kImageHeight; ++y) {
    const int64_t dy = int64_t(y) - eyeA.irisY;
    for (int x = 0; x < kImageWidth; ++x) {
      const int offset = y * kImageWidth + x;
      if (imagesA.maskImage[offset] != 1) continue;
      const int64_t dx = int64_t(x) - eyeA.irisX;
      const int64_t d2 = dx * dx + dy * dy;
      if (d2 > inner && d2 < outer) {
        ++histogram[imagesA.eyeImage[offset]];
        ++n;
      }
    }
  }
  int p5 = 0, p95 = 0;
  int stage = 0;
  int64_t cumulative = 0;
  for (int i = 0; i < 256 && n > 0 && stage < 3; ++i) {
    cumulative += histogram[i];
    const double t = double(cumulative) / double(n);
    static constexpr double kLimits[3] = {0.05, 0.5, 0.95};
    if (t > kLimits[stage]) {
      if (stage == 0) p5 = i;
      if (stage == 2) p95 = i;
      ++stage;
    }
  }
  return 1.0f - float(p95 - p5) / 255.0f;
}

float ComputeVisibleArea(const HalvekEye& eyeA, const HalvekIrisCode& codeA) {
  float x = 0.0f;
  if (eyeA.irisRadius >= 1) {
    const float pupil = float(eyeA.pupilRadius), iris = float(eyeA.irisRadius);
    x = Limited(1.0f - pupil * pupil / (iris * iris), 0.0f, 1.0f);
  }
  int hidden = 0;
  for (const auto& ring : codeA.normalisedImage) {
    for (int a = 0; a < 256; ++a)
      if ((a <= 95 || a >= 160) && ring[a] == -1) ++hidden;
  }
  return x * (1.0f - float(hidden) / 192.0f * 0.125f);
}

int32_t EvaluateQualityModel(const float* featuresA, int countA, float& outA) {
  if (countA < 8) return -1;
  float y = kIntercept;
  int k = 0;
  for (int q = 0; q < 8; ++q) {
    y += kLinear[q] * featuresA[q];
    for (int i = q + 1; i < 8; ++i) y += kCross[k++] * featuresA[q] * featuresA[i];
    y += kSquare[q] * featuresA[q] * featuresA[q];
  }
  outA = Limited(y / kModelDivisor, 0.0f, 10.0f);
  return 0;
}

float ComputeMatchability(const HalvekImage& imagesA, const HalvekEye& eyeA, const HalvekIrisCode& codeA,
                          const HalvekEnrolState* stateA) {
  float features[8];
  MatchabilityFeatures(imagesA, eyeA, codeA, stateA, features);
  float value = 0.0f;
  EvaluateQualityModel(features, 8, value);
  return value;
}

void ComputeQualityMeasures(const HalvekImage& imagesA, const HalvekEye& eyeA, const HalvekIrisCode& codeA,
                            const HalvekEnrolState* stateA, HalvekQualityMeasures& m) {
  if (Wanted(m.irisContrast)) m.irisContrast = Limited(eyeA.irisEdge, 0.0f, 10.0f) / 10.0f;
  if (Wanted(m.pupilContrast)) m.pupilContrast = Limited(eyeA.pupilEdge, 0.0f, 10.0f) / 10.0f;
  if (Wanted(m.imageExposure)) {
    m.imageExposure = ExposureCurve(eyeA.irisGrey);
    m.isOverExposed = eyeA.irisGrey >= 70 ? 1 : 0;
  }
  if (Wanted(m.pupilConstriction)) m.pupilConstriction = Constriction(eyeA);
  const std::optional<int32_t> bits = UsableBits(codeA, stateA);
  if (bits && Wanted(m.usableBits)) m.usableBits = LimitedBits(*bits);
  if (bits && Wanted(m.irisVisibility)) m.irisVisibility = float(LimitedBits(*bits)) / float(kMaxUsableBits);
  if (Wanted(m.texture)) m.texture = TextureOf(codeA);
  if (Wanted(m.gazeAlignment)) m.gazeAlignment = GazeAlignment(eyeA.pupilEllipseRatio);
  if (Wanted(m.scanCoherence)) m.scanCoherence = float(100 - Limited(float(eyeA.interlace), 0.0f, 100.0f)) / 100.0f;
  if (Wanted(m.imageFocus)) m.imageFocus = Limited(float(eyeA.sharpness), 0.0f, 100.0f) / 100.0f;
  if (Wanted(m.imageFocus2006)) m.imageFocus2006 = float(eyeA.focus);
  if (Wanted(m.irisResolution)) {
    m.irisResolution = Limited(float(int64_t(eyeA.irisRadius) - eyeA.pupilRadius), 0.0f, 200.0f) / 200.0f;
  }
  if (Wanted(m.irisFlatness)) m.irisFlatness = IrisRingFlatness(imagesA, eyeA);
  if (Wanted(m.pupilCircularity)) m.pupilCircularity = PupilCircularity(eyeA.pupilIrregularity);
  if (Wanted(m.irisCircularity)) m.irisCircularity = IrisCircularity(eyeA.irisIrregularity);
  if (Wanted(m.irisMatchability)) m.irisMatchability = ComputeMatchability(imagesA, eyeA, codeA, stateA) / 10.0f;
}

}  // namespace orlec
