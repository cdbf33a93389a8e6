#include "IrisEncoder.h"

#include <cmath>
#include <cstring>

#include "CodeLayout.h"

namespace orlec {

namespace {

constexpr int kShortTaps = 10;
constexpr int kLongTaps = 17;
constexpr int16_t kShortFilter[kShortTaps] = {-77, -117, -51, 74, 171, 171, 74, -51, -117, -77};
constexpr int16_t kLongFilter[kLongTaps] = {-35, -70, -95, -85, -40, 25, 90, 135, 150,
                                            135, 90,  25,  -40, -85, -95, -70, -35};
// Samples are 8 times a grey mean; the divisors 125 and 212.5 per unit of gain.
constexpr int kRingGain = 8;
constexpr int kExtendedSamples = kRingSamples + kLongTaps - 2;

int32_t WindowSum(const uint16_t* samplesA, const int16_t* tapsA, int countA) {
  int32_t sum = 0;
  for (int i = 0; i < countA; ++i) sum += int32_t(tapsA[i]) * int32_t(samplesA[i]);
  return sum;
}

bool WindowValid(const bool* validA, int countA) {
  for (int i = 0; i < countA; ++i)
    if (!validA[i]) return false;
  return true;
}

void RotateRingsLeft(int16_t (&imageA)[kRings][kRingSamples]) {
  for (auto& ring : imageA) {
    const int16_t first = ring[0];
    std::memmove(ring, ring + 1, (kRingSamples - 1) * sizeof ring[0]);
    ring[kRingSamples - 1] = first;
  }
}

// Threshold and code of one half; the level is returned.
float EncodeHalf(const int16_t (&imageA)[kRings][kRingSamples], Demodulation& demodulationA) {
  DemodulateRings(imageA, demodulationA);
  return EstimateTextureLevel(demodulationA.magnitudes);
}

void WriteHalf(const Demodulation& demodulationA, float thresholdA, uint8_t* halfA) {
  QuantiseCodeHalf(demodulationA, halfA, thresholdA);
  InterleaveCodeHalf(halfA);
}

}  // namespace

void DemodulateRings(const int16_t (&imageA)[kRings][kRingSamples], Demodulation& outA) {
  const float shortScale = 1.0f / (125.0f * float(kRingGain));
  const float longScale = 1.0f / (212.5f * float(kRingGain));
  float* responses = outA.magnitudes.data();
  for (int r = 0; r < kRings; ++r) {
    uint16_t samples[kExtendedSamples];
    bool valid[kExtendedSamples];
    for (int i = 0; i < kExtendedSamples; ++i) {
      samples[i] = static_cast<uint16_t>(imageA[r][i % kRingSamples]);
      valid[i] = samples[i] != 0xFFFF;
    }
    for (int k = 0; k < kCodeUnits; ++k) {
      const int start = 2 * k;
      float& shortResponse = responses[16 * k + 2 * r];
      float& longResponse = responses[16 * k + 2 * r + 1];
      shortResponse = WindowValid(valid + start, kShortTaps)
                          ? float(WindowSum(samples + start, kShortFilter, kShortTaps)) * shortScale
                          : 0.0f;
      longResponse = WindowValid(valid + start, kLongTaps)
                         ? float(WindowSum(samples + start, kLongFilter, kLongTaps)) * longScale
                         : 0.0f;
    }
  }
  for (int i = 0; i < kResponses; ++i) {
    outA.signs[i] = responses[i] > 0.0f ? 1 : 0;
    responses[i] = std::fabs(responses[i]);
  }
}

float EstimateTextureLevel(const std::array<float, kResponses>& magnitudesA) {
  float values[kResponses];
  int n = 0;
  for (float magnitude : magnitudesA)
    if (magnitude >= 0.00001f) values[n++] = magnitude;
  const int half = n / 2;
  float a = 3.0f, eps = 0.005f, ap = 50.0f, am = 0.0f;
  float xp = 50.0f, xm = -50.0f;
  int np = 0, nm = 0;
  for (int pass = 0; pass < 19; ++pass) {
    xp = 50.0f;
    xm = -50.0f;
    np = nm = 0;
    float s = 0.0f, sx = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float x = values[i];
      if (x == a) continue;
      if (x > a) {
        ++np;
        if (x < xp) xp = x;
      } else {
        ++nm;
        if (x > xm) xm = x;
      }
      const float w = 1.0f / (eps + std::fabs(x - a));
      s += w;
      sx += x * w;
    }
    sx -= float(half);
    if (np - nm - half >= 2) {
      am = a;
      float candidate = xp + 1.5f * std::fmax(0.0f, sx / s - a);
      if (candidate > ap) candidate = (a + ap) / 2.0f;
      eps = 1.5f * std::fabs(candidate - a);
      a = candidate;
    } else if (half - np + nm >= 2) {
      ap = a;
      float candidate = xm + 1.5f * std::fmin(0.0f, sx / s - a);
      if (candidate < am) candidate = (a + am) / 2.0f;
      eps = 1.5f * std::fabs(candidate - a);
      a = candidate;
    }
  }
  if (np - half == nm) return (xp + xm) / 2.0f;
  if (np - half > nm) return (a + xp) / 2.0f;
  return (a + xm) / 2.0f;
}

void QuantiseCodeHalf(const Demodulation& demodulationA, uint8_t* halfA, float thresholdA) {
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < kCodeUnits; ++k) {
      uint8_t code = 0, mask = 0;
      for (int r = 0; r < kRings; ++r) {
        const int element = 16 * k + 2 * r + f;
        code = uint8_t(code | (demodulationA.signs[element] << r));
        if (demodulationA.magnitudes[element] > thresholdA) mask = uint8_t(mask | (1u << r));
      }
      halfA[f * kCodeUnits + k] = code;
      halfA[kBlockBytes + f * kCodeUnits + k] = mask;
    }
  }
}

void InterleaveCodeHalf(uint8_t* halfA) {
  for (int block = 0; block < 2; ++block) {
    uint8_t* bytes = halfA + block * kBlockBytes;
    uint8_t interleaved[kBlockBytes];
    for (int i = 0; i < kCodeUnits; ++i) {
      interleaved[2 * i] = bytes[i];
      interleaved[2 * i + 1] = bytes[kCodeUnits + i];
    }
    std::memcpy(bytes, interleaved, kBlockBytes);
  }
}

int32_t EncodeIrisCode(HalvekIrisCode& recordA) {
  Demodulation demodulation;
  const float level0 = EncodeHalf(recordA.normalisedImage, demodulation);
  recordA.codeQuality = level0;
  if (level0 < kMinTextureLevel) return HALVEK_TOO_LITTLE_TEXTURE;
  WriteHalf(demodulation, level0, recordA.code);
  if (recordA.length != kFullBytes) return HALVEK_OK;
  RotateRingsLeft(recordA.normalisedImage);
  const float level1 = EncodeHalf(recordA.normalisedImage, demodulation);
  recordA.codeQuality = (level0 + level1) / 2.0f;
  WriteHalf(demodulation, level1, recordA.code + kHalfBytes);
  return HALVEK_OK;
}

}  // namespace orlec
