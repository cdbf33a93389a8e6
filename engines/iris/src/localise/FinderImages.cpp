/*
 * Prepares grey images for the eye finder and keeps an 8-bit mask in step with them. Suppression
 * has a fixed order: flat rows and columns are marked, statistics of the still usable pixels give
 * a brightness threshold, bright pixels are marked with their neighbours, and marked runs are
 * painted over row by row. The mask links these steps, so the statistics leave out what was marked
 * before. Once both circles are known, a refinement withdraws or adds reflection marks inside
 * them.
 */
#include "FinderImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orlec {

namespace {

// Calls visitA(index) for the pixels of a disc of the given radius whose
// rows lie in firstRowA..lastRowA and inside the image.
template <typename Visit>
void ForDisc(int widthA, int heightA, int cxA, int cyA, int radiusA, int firstRowA, int lastRowA, Visit&& visitA) {
  for (int y = std::max(firstRowA, 0); y <= std::min(lastRowA, heightA - 1); ++y) {
    // Rows beyond the disc give a negative value and are skipped before the square root. With
    // radius 5, the row 3 away from the centre has chord 4 and yields 9 pixels.
    const float squared = float(radiusA) * float(radiusA) - float(y - cyA) * float(y - cyA);
    if (squared < 0.0f) continue;
    const int chord = int(std::sqrt(squared));
    for (int x = std::max(cxA - chord, 0); x <= std::min(cxA + chord, widthA - 1); ++x) visitA(y * widthA + x);
  }
}

// A line is flat when its absolute steps between neighbours sum to less than 10. Both loops read
// the image, not the mask, so a marked row does not influence the column test.
void MarkFlatLines(const uint8_t* imageA, uint8_t* maskA, int widthA, int heightA) {
  for (int y = 0; y < heightA; ++y) {
    int variation = 0;
    for (int x = 0; x + 1 < widthA; ++x) variation += std::abs(imageA[y * widthA + x + 1] - imageA[y * widthA + x]);
    if (variation < 10) std::fill(maskA + y * widthA, maskA + (y + 1) * widthA, kFlatLineCode);
  }
  for (int x = 0; x < widthA; ++x) {
    int variation = 0;
    for (int y = 0; y + 1 < heightA; ++y) variation += std::abs(imageA[(y + 1) * widthA + x] - imageA[y * widthA + x]);
    if (variation < 10)
      for (int y = 0; y < heightA; ++y) maskA[y * widthA + x] = kFlatLineCode;
  }
}

// Starts from the highest level with more than f usable pixels at or above it, then applies lower
// limits. With f = 1000, 1300 pixels at 230 or brighter and 900 at 231 or brighter, t is 230, then
// 231 because the surplus of 300 exceeds 250. The result can be 256, which no 8-bit pixel reaches,
// so nothing is marked then.
int BrightThreshold(int32_t countA, float meanA, float deviationA, const int32_t* histogramA, int areaA) {
  const int64_t f = countA < areaA / 2 ? int64_t(0.05 * countA) : int64_t(0.1 * countA);
  int64_t cumulative[257] = {};
  for (int j = 255; j >= 0; --j) cumulative[j] = cumulative[j + 1] + histogramA[j];
  int t = 255;
  for (int j = 255; j >= 0; --j)
    if (cumulative[j] > f) {
      t = j;
      break;
    }
  if (cumulative[t] - f > f / 4) ++t;
  t = std::max(t, std::min(255, int(meanA + deviationA)));
  t = std::max(t, 160);
  if (float(countA) / float(areaA) < 0.7f && t < 252) t = 252;
  return t;
}

// Marks the 3 by 3 neighbourhood of a bright pixel, clipped at the image edge; a reflection mark
// replaces a flat-line code already there.
void MarkBright(const uint8_t* imageA, uint8_t* maskA, int widthA, int heightA, int thresholdA) {
  std::vector<uint8_t> bright(size_t(widthA) * size_t(heightA));
  for (size_t i = 0; i < bright.size(); ++i) bright[i] = imageA[i] >= thresholdA;
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      if (!bright[size_t(y * widthA + x)]) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && nx < widthA && ny >= 0 && ny < heightA) maskA[ny * widthA + nx] = kReflectionCode;
        }
    }
}

void PaintMaskedRuns(uint8_t* imageA, const uint8_t* maskA, int widthA, int heightA, float meanA) {
  for (int y = 0; y < heightA; ++y) {
    uint8_t* row = imageA + y * widthA;
    const uint8_t* marks = maskA + y * widthA;
    int start = -1;
    for (int x = 0; x < widthA; ++x) {
      const bool last = x == widthA - 1;
      if (marks[x] != 0 || last) {
        if (start < 0) start = x;
        if (!last) continue;
      } else if (start < 0) {
        continue;
      }
      const int s = start;
      const int e = marks[x] != 0 || last ? x : x - 1;
      start = -1;
      const bool hasLeft = s >= 2, hasRight = e + 1 < widthA;
      const float left = hasLeft ? row[s - 1] : hasRight ? row[e + 1] : float(int(meanA));
      const float right = hasRight ? row[e + 1] : hasLeft ? row[s - 1] : float(int(meanA));
      // Dividing by e - s makes the first painted pixel equal left and the last equal right:
      // columns 10 to 14 between 100 and 140 become 100, 110, 120, 130, 140.
      const float slope = e > s ? (right - left) / float(e - s) : 0.0f;
      for (int p = s; p <= e; ++p) row[p] = uint8_t(std::min(252.0f, std::max(0.0f, left + slope * float(p - s) + 0.5f)));
    }
  }
}

}  // namespace

int32_t ResizeBilinear(const uint8_t* sourceA, int sourceWidthA, int sourceHeightA, uint8_t* destinationA,
                       int destinationWidthA, int destinationHeightA) {
  if (destinationWidthA <= 0 || destinationHeightA <= 0) return 0;
  std::memset(destinationA, 0, size_t(destinationWidthA) * size_t(destinationHeightA));
  if (sourceWidthA < 2 || sourceHeightA < 2) return 0;
  const float sx = float(destinationWidthA) / float(sourceWidthA);
  const float sy = float(destinationHeightA) / float(sourceHeightA);
  if (sx == 1.0f && sy == 1.0f) {
    std::memcpy(destinationA, sourceA, size_t(sourceWidthA) * size_t(sourceHeightA));
    return 0;
  }
  for (int y = 0; y < destinationHeightA; ++y) {
    const float Y = std::clamp(float(y) / sy, 0.0f, float(sourceHeightA - 2));
    const int iy = int(Y);
    for (int x = 0; x < destinationWidthA; ++x) {
      // Stopping at width - 2 keeps ix + 1 inside the source row, as the row clamp does for iy +
      // 1. When 640 columns shrink to 320, column 100 reads source column 200.
      const float X = std::clamp(float(x) / sx, 0.0f, float(sourceWidthA - 2));
      const int ix = int(X);
      const auto at = [&](int cA, int rA) { return float(sourceA[rA * sourceWidthA + cA]); };
      const float left = at(ix, iy) + (at(ix, iy + 1) - at(ix, iy)) * (Y - float(iy));
      const float right = at(ix + 1, iy) + (at(ix + 1, iy + 1) - at(ix + 1, iy)) * (Y - float(iy));
      destinationA[y * destinationWidthA + x] = uint8_t(std::clamp(left + (right - left) * (X - float(ix)), 0.0f, 255.0f));
    }
  }
  return 0;
}

int32_t MaskedMeanStd(const uint8_t* imageA, const uint8_t* maskA, int widthA, int heightA, float& meanA,
                      float& deviationA, int32_t* histogramA) {
  std::fill(histogramA, histogramA + 256, 0);
  int32_t count = 0;
  float sum = 0.0f, squares = 0.0f;
  for (int i = 0; i < widthA * heightA; ++i) {
    if (maskA[i] != 0) continue;
    ++count;
    ++histogramA[imageA[i]];
    sum += float(imageA[i]);
    squares += float(imageA[i]) * float(imageA[i]);
  }
  // Set before the early return so the outputs are defined there too. With one usable pixel the
  // histogram still holds it, although 0 is returned.
  meanA = deviationA = 0.0f;
  if (count < 2) return 0;
  meanA = sum / float(count);
  // Rounding in the float sums can push the variance slightly below 0, where the root would give
  // NaN.
  deviationA = std::sqrt(std::max(0.0f, (squares - sum * sum / float(count)) / float(count - 1)));
  return count;
}

void SuppressReflections(uint8_t* imageA, uint8_t* maskA, int widthA, int heightA) {
  MarkFlatLines(imageA, maskA, widthA, heightA);
  float mean = 0.0f, deviation = 0.0f;
  int32_t histogram[256];
  const int32_t count = MaskedMeanStd(imageA, maskA, widthA, heightA, mean, deviation, histogram);
  MarkBright(imageA, maskA, widthA, heightA, BrightThreshold(count, mean, deviation, histogram, widthA * heightA));
  PaintMaskedRuns(imageA, maskA, widthA, heightA, mean);
}

void RefineReflectionMask(const uint8_t* imageA, uint8_t* maskA, int widthA, int heightA, int centreXA, int centreYA,
                          int irisRadiusA, int pupilRadiusA) {
  const int cx = centreXA, cy = centreYA, rp = pupilRadiusA;
  const int wide = int(1.1f * float(irisRadiusA));
  int pixelsA = 0, markedA = 0, pixelsB = 0, markedB = 0;
  ForDisc(widthA, heightA, cx, cy, rp, cy - std::min(wide / 2, rp), cy + rp, [&](int i) {
    ++pixelsA;
    markedA += maskA[i] == kReflectionCode;
  });
  ForDisc(widthA, heightA, cx, cy, wide, cy - wide / 2, cy + wide, [&](int i) {
    ++pixelsB;
    markedB += maskA[i] == kReflectionCode;
  });
  // Above 5% marked in the ring outside the pupil, the reflection marks of the whole wide disc go,
  // pupil included, while flat-line codes stay. A ring of 4000 pixels keeps its marks up to 200.
  if (20 * (markedB - markedA) > pixelsB - pixelsA)
    ForDisc(widthA, heightA, cx, cy, wide, cy - wide / 2, cy + wide, [&](int i) {
      if (maskA[i] == kReflectionCode) maskA[i] = kUsableCode;
    });
  const int ring = int(0.9f * float(irisRadiusA));
  const int disc = int(1.2f * float(rp));
  // The inner disc must not start above the outer one, or the subtraction below would remove
  // pixels that were never added. Iris 100 and pupil 40 give ring 90, disc 48 and a top row 45
  // above the centre, not 48.
  const int discTop = cy - std::min(ring / 2, disc);
  float sum = 0.0f, squares = 0.0f;
  int count = 0;
  const auto add = [&](int i, float signA) {
    sum += signA * float(imageA[i]);
    squares += signA * float(imageA[i]) * float(imageA[i]);
    count += int(signA);
  };
  ForDisc(widthA, heightA, cx, cy, ring, cy - ring / 2, cy + ring, [&](int i) { add(i, 1.0f); });
  ForDisc(widthA, heightA, cx, cy, disc, discTop, cy + disc, [&](int i) { add(i, -1.0f); });
  if (count < 2) return;
  const float mean = sum / float(count);
  const float deviation = std::sqrt(std::max(0.0f, (squares - sum * sum / float(count)) / float(count - 1)));
  ForDisc(widthA, heightA, cx, cy, disc, discTop, cy + disc, [&](int i) {
    // Measures the pupil area against the iris ring: mean 120 and deviation 30 demand more than
    // 210, while with deviation 20 the fixed limit of 200 decides.
    if (imageA[i] > 200 && float(imageA[i]) > mean + 3.0f * deviation) maskA[i] = kReflectionCode;
  });
}

}  // namespace orlec
