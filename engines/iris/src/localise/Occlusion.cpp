/*
 * Decides which pixels of the eye image are left out of iris processing, and draws the found
 * boundaries for display. MaskReflections seeds or extends the mask, scans rows and columns for
 * short bright runs, repaints the cleared runs in the image and finally drops flat lines.
 * MaskEyelashes works later, on a sampling grid that exists only once the contours are known, and
 * compares the upper iris with the rest. The drawing functions write to the overlay and read the
 * mask, so they belong after both.
 */
#include "Occlusion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "EyeGeometry.h"

namespace orlec {

namespace {

constexpr int kSaturated = 252;

int OcclusionHalfUp(double valueA) { return static_cast<int>(valueA + 0.5); }

// Looks for a sharp rise followed within 20 pixels by a sharp fall. It reads the image and writes
// only the mask, so the row and column passes see the same pixels. The fixed scan limits leave
// margins wide enough for the windows to need no bounds checks; widening the limits would lose
// that.
class ReflectionScan {
public:
  ReflectionScan(uint8_t* imageA, uint8_t* maskA) : imageM(imageA), maskM(maskA) {}

  void scanRows() {
    for (int y = 39; y <= 439; ++y) scanLine(y, true);
  }

  void scanColumns() {
    for (int x = 79; x <= 559; ++x) scanLine(x, false);
  }

private:
  // Grey of sample i along a row (horizontal) or a column (vertical).
  int at(int lineA, int iA, bool horizontalA) const {
    return horizontalA ? imageM[PixelIndex(iA, lineA)] : imageM[PixelIndex(lineA, iA)];
  }

  int sum(int lineA, int firstA, int lastA, bool horizontalA) const {
    int total = 0;
    for (int i = firstA; i <= lastA; ++i) total += at(lineA, i, horizontalA);
    return total;
  }

  void scanLine(int lineA, bool horizontalA) {
    const int first = horizontalA ? 79 : 39;
    const int last = horizontalA ? 559 : 439;
    const int limit = horizontalA ? 560 : 440;
    // Sliding sums of eight pixels: left covers i - 7 to i, right covers i + 1 to i + 8. A
    // difference of 100 is a mean rise of 12.5 grey levels.
    int left = sum(lineA, first - 7, first, horizontalA);
    int right = sum(lineA, first + 1, first + 8, horizontalA);
    for (int i = first; i <= last; ++i) {
      if (i > first) {
        left += at(lineA, i, horizontalA) - at(lineA, i - 8, horizontalA);
        right += at(lineA, i + 8, horizontalA) - at(lineA, i, horizontalA);
      }
      if (right - left < 100) continue;
      const int end = findRunEnd(lineA, i, std::min(i + 20, limit), horizontalA);
      if (end < 0) continue;
      if (horizontalA) clearRowRun(lineA, i, end);
      else
        for (int y = i - 1; y <= end + 2; ++y) maskM[PixelIndex(lineA, y)] = 0;
      // Setting both sums equal makes later differences count from the one at this i, so the same
      // edge does not fire again at once. After a hit at a difference of 130, the next needs a
      // true difference of 230.
      left = right = 8 * at(lineA, i, horizontalA);
    }
  }

  // The accepted falling edge j (searched from the right), or -1.
  int findRunEnd(int lineA, int startA, int fromA, bool horizontalA) const {
    // Going from far to near returns the widest run that passes.
    for (int j = fromA; j >= startA; --j) {
      const int before = sum(lineA, j - 8, j - 1, horizontalA);
      const int after = sum(lineA, j, j + 7, horizontalA);
      if (before - after < 100) continue;
      const int width = j - startA;
      // The longer the run, the brighter its mean must be. At width 5 a row run needs a mean of
      // 192, so its six pixels must sum to 1152; a column run needs 204, or 1224.
      const int level = horizontalA ? std::min(182 + 2 * width, 240) : std::min(184 + 4 * width, 240);
      if (sum(lineA, startA, j, horizontalA) >= (width + 1) * level) return j;
    }
    return -1;
  }

  int columnSum(int xA, int firstRowA, int lastRowA) const {
    int total = 0;
    for (int y = firstRowA; y <= lastRowA; ++y) total += imageM[PixelIndex(xA, y)];
    return total;
  }

  // Widens a row run by one pixel before and two after, then tests five pixels above and below in
  // each column. A pixel is cleared when the five rows on the run's side outweigh the five that
  // start at it and lead away by more than 50, so the fading rim of a reflection goes too.
  void clearRowRun(int yA, int startA, int endA) {
    for (int x = startA - 1; x <= endA + 2; ++x) {
      maskM[PixelIndex(x, yA)] = 0;
      for (int m = 1; m <= 5; ++m) {
        const int above = yA - m;
        if (columnSum(x, above + 1, above + 5) - columnSum(x, above - 4, above) > 50) maskM[PixelIndex(x, above)] = 0;
        const int below = yA + m;
        if (columnSum(x, below - 4, below) - columnSum(x, below + 1, below + 5) > 50) maskM[PixelIndex(x, below)] = 0;
      }
    }
  }

  uint8_t* imageM;
  uint8_t* maskM;
};

// Runs of cleared mask bytes get a ramp between the grey on their two sides.
void RepaintMaskedRuns(uint8_t* imageA, const uint8_t* maskA) {
  const auto sixPixels = [&](int x0A, int x1A, int yA) {
    int total = 0;
    for (int y = yA - 1; y <= yA + 1; ++y) total += imageA[PixelIndex(x0A, y)] + imageA[PixelIndex(x1A, y)];
    return total;
  };
  for (int y = 19; y <= 459; ++y) {
    // A run still open at column 619 is not painted, since there is no far side to take grey from.
    int start = -1;
    for (int x = 19; x <= 619; ++x) {
      const bool cleared = maskA[PixelIndex(x, y)] == 0;
      if (cleared && start < 0) start = x;
      if (cleared || start < 0) continue;
      const int s = start;
      const int e = x;
      start = -1;
      // Grey is taken 8 to 10 pixels away from the run, clear of its blurred rim. Rows are handled
      // top down, so the row above may already be repainted when it is read here.
      const int left = sixPixels(s - 10, s - 8, y);
      const int right = sixPixels(e + 8, e + 10, y);
      const int base = OcclusionHalfUp(float(left) / 6.0f);
      const float slope = float(right - left) / float(6 * (e - s + 18));
      // The ramp also covers five pixels on each side of the run. With side means 100 and 200, s =
      // 50 and e = 52, the slope is 600 / 120 = 5, so column 45 gets 120 and column 57 gets 180.
      // The mask stays 0 under the paint.
      for (int column = s - 5; column <= e + 5; ++column)
        imageA[PixelIndex(column, y)] = uint8_t(base + int(float(column - s + 9) * slope + 0.5f));
    }
  }
}

// Sums the steps between adjacent pixels over a whole line; a total below 10 means the line
// carries no picture, as in a uniform border.
void ClearFlatLines(const uint8_t* imageA, uint8_t* maskA) {
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = imageA + y * kWidth;
    int variation = 0;
    for (int q = 0; q <= 636; q += 3)
      variation += std::abs(row[q + 1] - row[q]) + std::abs(row[q + 2] - row[q + 1]) + std::abs(row[q + 3] - row[q + 2]);
    if (variation < 10) std::fill(maskA + y * kWidth, maskA + (y + 1) * kWidth, uint8_t(0));
  }
  for (int x = 0; x < kWidth; ++x) {
    const auto pixel = [&](int yA) { return int(imageA[PixelIndex(x, yA)]); };
    int variation = std::abs(pixel(479) - pixel(478));
    for (int r = 1; r <= 477; r += 2) variation += std::abs(pixel(r) - pixel(r - 1)) + std::abs(pixel(r + 1) - pixel(r));
    if (variation < 10)
      for (int y = 0; y < kHeight; ++y) maskA[PixelIndex(x, y)] = 0;
  }
}

// The grey just below where the reference histogram reaches 1.25% of nA
// (0 for the darkest two); 255 without reference pixels.
int DarkReferenceGrey(const int (&referenceA)[256], int referenceCountA, int nA) {
  int p = 255;
  for (int g = 0, cumulative = 0; g < 256; ++g) {
    cumulative += referenceA[g];
    // With 8000 reference samples the sum must reach 100; if it does so at grey 41, the result is
    // 40.
    if (double(cumulative) >= 0.0125 * nA && referenceCountA > 0) {
      p = g <= 1 ? 0 : g - 1;
      break;
    }
  }
  return p;
}

// The grey where the target's excess over the scaled reference histogram
// passes 15% of its total; 255 when it never does.
int ExcessTargetGrey(const int (&referenceA)[256], const int (&targetA)[256], int targetCountA, int nA) {
  int largest = 0;
  for (int g = 0; g < 256; ++g) largest = std::max(largest, referenceA[g] + targetA[g]);
  int excess[256] = {};
  int64_t excessTotal = 0;
  for (int g = 0; g < 256; ++g) {
    // The reference is scaled to the target's sample count, so only a difference in shape remains.
    // With 1000 reference and 500 target samples, a bin holding 20 and 60 has a surplus of 60 - 10
    // = 50.
    const double surplus = std::max(0.0, targetA[g] - double(referenceA[g]) * targetCountA / nA);
    excess[g] = largest > 0 ? OcclusionHalfUp(127.0 * surplus / largest) : 0;
    excessTotal += excess[g];
  }
  int q = 255;
  for (int g = 0, cumulative = 0; g < 256; ++g) {
    cumulative += excess[g];
    // Without any excess 0 > 0 never holds and q stays 255, which makes MaskEyelashes fall back to
    // its lower threshold.
    if (double(cumulative) > 0.15 * double(excessTotal)) {
      q = g;
      break;
    }
  }
  return q;
}

}  // namespace

void MaskReflections(uint8_t* imageA, uint8_t* maskA, bool keepExistingA) {
  for (int i = 0; i < kPixelCount; ++i) {
    const bool saturated = imageA[i] >= kSaturated;
    if (!keepExistingA) maskA[i] = saturated ? 0 : 1;
    else if (saturated) maskA[i] = 0;
  }
  ReflectionScan scan(imageA, maskA);
  // Both scans must finish before the repaint, which would smooth away the edges they look for.
  // Flat lines come last, so they are masked but not painted. With keepExistingA, runs the caller
  // had already cleared are repainted as well.
  scan.scanRows();
  scan.scanColumns();
  RepaintMaskedRuns(imageA, maskA);
  ClearFlatLines(imageA, maskA);
}

void MaskEyelashes(const uint8_t* imageA, uint8_t* maskA, const SamplingGrid& gridA) {
  int reference[256] = {};
  int target[256] = {};
  int64_t referenceSum = 0;
  int referenceCount = 0;
  int targetCount = 0;
  const auto visit = [&](int angleA, int firstA, int lastA, auto&& actionA) {
    for (int j = firstA; j <= lastA; ++j) {
      const int x = gridA.columns[angleA * 65 + j];
      const int y = gridA.rows[angleA * 65 + j];
      if (!InImage(x, y)) continue;
      const int index = PixelIndex(x, y);
      if (maskA[index] != 0) actionA(index);
    }
  };
  const auto addReference = [&](int indexA) {
    ++reference[imageA[indexA]];
    referenceSum += imageA[indexA];
    ++referenceCount;
  };
  for (int a = 0; a < 256; ++a) {
    // The rays around angle 0 give only their inner samples, 4 to 31. Samples 0 to 3 beside the
    // pupil are left out at every angle.
    if (a <= 31 || a >= 224) visit(a, 4, 31, addReference);
    else if (a <= 55 || a >= 200) visit(a, 4, 64, addReference);
    else visit(a, 4, 64, [&](int indexA) {
      ++target[imageA[indexA]];
      ++targetCount;
    });
  }
  const int nA = referenceCount > 0 ? referenceCount : 1;
  const int meanA = OcclusionHalfUp(double(referenceSum) / nA);
  const int p = DarkReferenceGrey(reference, referenceCount, nA);
  const int t1 = meanA - OcclusionHalfUp(1.55 * (meanA - p));
  const int t2 = OcclusionHalfUp(0.16 * meanA);
  const int q = ExcessTargetGrey(reference, target, targetCount, nA);
  // With mean 120 and p = 80, t1 is 120 - 62 = 58 and t2 is 19. A q of 60 lies below 84 and
  // selects 58; a q of 100 selects 19. Without reference samples the mean is 0, the test fails and
  // the threshold of 0 clears nothing.
  const int threshold = 0.7 * meanA > q ? std::max(t1, t2) : t2;
  for (int a = 56; a <= 199; ++a)
    visit(a, 4, 64, [&](int indexA) {
      if (imageA[indexA] < threshold) maskA[indexA] = 0;
    });
}

void WhitenMaskedPixels(uint8_t* overlayA, const uint8_t* maskA) {
  for (int i = 0; i < kPixelCount; ++i)
    if (maskA[i] == 0) overlayA[i] = 255;
}

void DrawContourPoints(uint8_t* overlayA, const uint8_t* maskA, const HalvekEye& eyeA) {
  for (int k = 0; k < kAngleCount; ++k) {
    const int px = eyeA.pupilBoundaryX[k], py = eyeA.pupilBoundaryY[k];
    const int ix = eyeA.irisBoundaryX[k], iy = eyeA.irisBoundaryY[k];
    // One point outside the image drops both points of that angle.
    if (!InImage(px, py) || !InImage(ix, iy)) continue;
    for (const int index : {PixelIndex(px, py), PixelIndex(ix, iy)})
      if (maskA[index] != 0) overlayA[index] = 255;
  }
  const int x = eyeA.pupilX, y = eyeA.pupilY;
  if (y < 4 || y > 476 || x < 4 || x > 636) return;
  for (int d = -2; d <= 2; ++d) {
    overlayA[PixelIndex(x + d, y)] = 255;
    overlayA[PixelIndex(x, y + d)] = 255;
  }
}

void DrawLidCurves(uint8_t* overlayA, const HalvekEye& eyeA) {
  const int64_t radius = eyeA.irisRadius;
  const int first = int(std::clamp<int64_t>(int64_t(eyeA.irisX) - radius - 30, 0, kWidth - 1));
  const int last = int(std::clamp<int64_t>(int64_t(eyeA.irisX) + radius + 30, 0, kWidth - 1));
  for (const float* curve : {eyeA.upperLid, eyeA.lowerLid}) {
    // Three zero coefficients stand for a lid without a curve.
    if (curve[0] == 0.0f && curve[1] == 0.0f && curve[2] == 0.0f) continue;
    const float rounding = curve == eyeA.upperLid ? -0.5f : 0.5f;
    for (int x = first; x <= last; ++x) {
      const float d = float(int64_t(x) - eyeA.irisX);
      const int offset = SaturatingInt(curve[2] * d * d + curve[1] * d + curve[0] + rounding);
      // Formed in 64 bits because a steep curve can give a very large offset. The disc test below
      // uses the clamped row.
      const int64_t row = std::clamp<int64_t>(int64_t(eyeA.irisY) + offset, 0, kHeight - 1);
      const int64_t dy = row - eyeA.irisY;
      const double dx = d;
      if (dx * dx + double(dy) * double(dy) <= double(radius) * double(radius))
        overlayA[PixelIndex(x, int(row))] = 255;
    }
  }
}

}  // namespace orlec
