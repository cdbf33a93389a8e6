/*
 * Turns located pupil and iris contours into the normalised iris image and a usability figure.
 * SampleIrisRings builds the rays, lets MaskEyelashes clear dark pixels along them, averages eight
 * samples for each ring and angle, then sets irisGrey and draws the overlay. ComputeUsability has
 * to run after it, because it counts the invalid entries of that image and measures contrast
 * through the mask the lash step has changed. Results are left in the caller's buffers and eye
 * record.
 */
#include "IrisSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EyeGeometry.h"
#include "Occlusion.h"

namespace orlec {

namespace {

constexpr int kRaySamples = 65;
constexpr int kRays = kAngleCount + 1;  // the last repeats angle 0
constexpr int kInvalidLimit = 1945;

struct Rays {
  std::vector<int16_t> columns = std::vector<int16_t>(size_t(kRays) * kRaySamples);
  std::vector<int16_t> rows = std::vector<int16_t>(size_t(kRays) * kRaySamples);
  int16_t column(int kA, int jA) const { return columns[size_t(kA * kRaySamples + jA)]; }
  int16_t row(int kA, int jA) const { return rows[size_t(kA * kRaySamples + jA)]; }
};

Rays BuildRays(const HalvekEye& eyeA) {
  Rays rays;
  for (int k = 0; k < kRays; ++k) {
    const int a = k % kAngleCount;
    const int px = eyeA.pupilBoundaryX[a], py = eyeA.pupilBoundaryY[a];
    const float sx = float(eyeA.irisBoundaryX[a] - px) / 68.5f;
    const float sy = float(eyeA.irisBoundaryY[a] - py) / 68.5f;
    for (int j = 2; j <= 66; ++j) {
      // Steps 2 to 66 of 68.5 keep the samples off both contours: with the iris point 137 pixels
      // right of the pupil point, sx is 2 and the columns run from px + 4 to px + 132.
      rays.columns[size_t(k * kRaySamples + j - 2)] = int16_t(px + int(float(j) * sx + 0.5f));
      rays.rows[size_t(k * kRaySamples + j - 2)] = int16_t(py + int(float(j) * sy + 0.5f));
    }
  }
  return rays;
}

float MeanRingWidth(const Rays& raysA) {
  float total = 0.0f;
  for (int k = 0; k < kAngleCount; ++k) {
    const int dx = raysA.column(k, 64) - raysA.column(k, 0);
    const int dy = raysA.row(k, 64) - raysA.row(k, 0);
    total += std::sqrt(float(int64_t(dx) * dx + int64_t(dy) * dy));
  }
  return total / float(kAngleCount);
}

struct Sample {
  int value;
  bool usable;
};

// The centre weighs 2 and each neighbour 1, so a full sample has count 10 and a usable one needs
// its centre and at least seven neighbours. The centre is tested on the current mask but the
// neighbours on the mask from before the lash step, so a lash pixel beside the sample does not
// discard it. On the image border count stays at 2 or less, which makes the sample unusable.
Sample SampleAt(const uint8_t* imageA, const uint8_t* maskA, const uint8_t* maskBeforeLashesA, int xA, int yA) {
  int sum = 0, count = 0;
  const bool inside = InImage(xA, yA);
  const bool set = inside && maskA[PixelIndex(xA, yA)] != 0;
  if (set) {
    sum += 2 * imageA[PixelIndex(xA, yA)];
    count += 2;
  }
  if (xA >= 1 && xA <= 638 && yA >= 1 && yA <= 478)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        const int index = PixelIndex(xA + dx, yA + dy);
        if (maskBeforeLashesA[index] == 0) continue;
        sum += imageA[index];
        ++count;
      }
  return {count > 0 ? sum / count : 0, count >= 9 && set};
}

int SideIrisGrey(const uint8_t* imageA, const uint8_t* maskA, const Rays& raysA) {
  int64_t sum = 0;
  int count = 0;
  // Two fans of eight rays with eight samples each, 128 points at most. Without a set one the
  // result is 0, which SampleIrisRings reports as failure.
  for (int first : {49, 177})
    for (int k = first; k <= first + 28; k += 4)
      for (int j = 3; j <= 59; j += 8) {
        const int x = raysA.column(k, j), y = raysA.row(k, j);
        if (!InImage(x, y) || maskA[PixelIndex(x, y)] == 0) continue;
        sum += imageA[PixelIndex(x, y)];
        ++count;
      }
  return count > 0 ? int(std::lround(double(sum) / count)) : 0;
}

void DrawOverlay(const HalvekImage& imagesA, const HalvekSegmentParams& paramsA, const HalvekEye& eyeA) {
  if (imagesA.overlayImage == nullptr) return;
  std::memmove(imagesA.overlayImage, imagesA.eyeImage, kPixelCount);
  if (paramsA.showMask != 0) WhitenMaskedPixels(imagesA.overlayImage, imagesA.maskImage);
  DrawContourPoints(imagesA.overlayImage, imagesA.maskImage, eyeA);
  DrawLidCurves(imagesA.overlayImage, eyeA);
}

}  // namespace

int32_t SampleIrisRings(const HalvekImage& imagesA, const HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                        int16_t* normalisedA) {
  const uint8_t* image = imagesA.eyeImage;
  uint8_t* mask = imagesA.maskImage;
  const Rays rays = BuildRays(eyeA);
  // Must be copied before MaskEyelashes, which clears bytes in the caller's mask itself.
  const std::vector<uint8_t> maskBeforeLashes(mask, mask + kPixelCount);
  MaskEyelashes(image, mask, SamplingGrid{rays.columns.data(), rays.rows.data()});
  const float ringWidth = MeanRingWidth(rays);
  int invalid = 0;
  for (int k = 0; k < kAngleCount; ++k)
    for (int n = 0; n < kRingCount; ++n) {
      int sum = 0, unusable = 0;
      for (int j = 8 * n; j < 8 * n + 8; ++j) {
        const Sample s = SampleAt(image, mask, maskBeforeLashes.data(), rays.column(k, j), rays.row(k, j));
        if (s.usable) sum += s.value;
        else ++unusable;
      }
      int16_t& entry = normalisedA[n * kRingAngles + k];
      if (unusable <= 2) {
        // Eight times the mean of the usable samples: six samples of grey 100 give 600 * 8 / 6 =
        // 800. The largest value is 2040, so it fits int16_t and cannot meet the invalid marker
        // -1.
        entry = int16_t((sum * 8) / (8 - unusable));
      } else {
        entry = kInvalidRingSample;
        ++invalid;
      }
    }
  eyeA.irisGrey = SideIrisGrey(image, mask, rays);
  DrawOverlay(imagesA, paramsA, eyeA);
  if (invalid > kInvalidLimit || eyeA.irisGrey == 0 || ringWidth < 5.0f) return -5;
  return 0;
}

int32_t ComputeUsability(const HalvekImage& imagesA, HalvekEye& eyeA, const int16_t* normalisedA) {
  float area = 0.0f;
  if (eyeA.irisRadius >= 1) {
    const float ratio = float(eyeA.pupilRadius) / float(eyeA.irisRadius);
    area = std::clamp(1.0f - ratio * ratio, 0.0f, 0.4f);
  }
  int invalid = 0;
  for (int n = 0; n < kRingCount; ++n)
    for (int k = 0; k < kRingAngles; ++k)
      if ((k <= 95 || k >= 160) && normalisedA[n * kRingAngles + k] == kInvalidRingSample) ++invalid;
  // The angles counted make 192 x 8 = 1536 entries, so the factor is the valid share: 384 invalid
  // ones give 1 - 2 * 0.125 = 0.75.
  area *= 1.0f - float(invalid) / 192.0f * 0.125f;
  const float d = eyeA.pupilIrregularity, f = eyeA.irisIrregularity;
  float roundness = 0.0f;
  if (d < f) roundness = 1.0f - f / 0.8f;
  else if (d >= 0.0f && d <= 0.8f) roundness = 1.0f - d / 0.8f;
  const float flatness = MeasureIrisContrast(imagesA, eyeA).flatness;
  // The product reaches the cap of 255 at about 0.222, while the 5 that ExtractIris asks for needs
  // about 0.064.
  float usability = std::exp(25.0f * flatness * roundness * area);
  // NaN has to be caught first, as clamp would pass it on to the integer conversion.
  usability = std::isnan(usability) ? 0.0f : std::clamp(usability, 0.0f, 255.0f);
  eyeA.usability = usability;
  return int32_t(usability);
}

}  // namespace orlec
