/*
 * Finds the pupil and iris circles of one eye image and hands back scores, a masked copy and any
 * shift. FinderWork holds what the steps share: the reduced image, its reflection mask, the
 * stretched copy and the radius limits. FindEye fills these in order, lets CHead2K propose
 * circles, ranks them by score and fits the iris border around the winner. The best combined value
 * so far decides whether TryDarkBlobs runs as a last step. The iris stays in working pixels until
 * the end while the pupil is converted early, so the two need a common scale before they are
 * compared.
 */
#include "EyeFinder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "DarkBlobs.h"
#include "EyeGeometry.h"
#include "FinderImages.h"
#include "PolarCircleFit.h"

namespace orlec {

namespace {

// Full-resolution lengths times 0.32 give working pixels; 640 x 480 becomes 204 x 153 after
// truncation.
constexpr float kScale = 0.32f;
// Rows are radii from r - 9.5 to r + 9.5, so row 9 is the last inside the border and row 10 the
// first outside.
constexpr int kRows = 20;
// Columns 0 to 8 lie right of the centre and 9 to 17 left of it; j and 17 - j are mirror points at
// the same height.
constexpr int kColumns = 18;

struct EyeCircle {
  int x = 0;
  int y = 0;
  int r = 0;
};

enum class Scoring { Pupil, Iris };

// Consistency of a pupil with an iris: inside it and near its centre.
bool Consistent(const EyeCircle& pA, const EyeCircle& iA) {
  const float d = std::sqrt(float(pA.x - iA.x) * float(pA.x - iA.x) + float(pA.y - iA.y) * float(pA.y - iA.y));
  const float R = float(iA.r);
  // For an iris of radius 100 the pupil may have radius 80 and lie 20 off centre. Both circles
  // must use the same scale, and an iris of radius 0 is never consistent because d < 0 fails.
  return d < 0.8f * R && float(pA.r) <= 0.8f * R && d <= 0.2f * R && pA.y + pA.r <= iA.y + iA.r &&
         pA.y - pA.r >= iA.y - iA.r && pA.x + pA.r <= iA.x + iA.r && pA.x - pA.r >= iA.x - iA.r;
}

using RingTable = int[kRows][kColumns];

// The mean of each row of the ring table, -1 for a row without samples.
void RingRowMeans(const RingTable& tableA, float (&meanA)[kRows]) {
  for (int i = 0; i < kRows; ++i) {
    int sum = 0, count = 0;
    for (int j = 0; j < kColumns; ++j)
      if (tableA[i][j] != -1) {
        sum += tableA[i][j];
        ++count;
      }
    meanA[i] = count > 0 ? float(sum) / float(count) : -1.0f;
  }
}

// The mean left-right difference of neighbouring radii over the sampled groups.
float RingAsymmetry(const RingTable& tableA) {
  double symmetry = 0;
  int groups = 0;
  for (int i = 0; i + 1 < kRows; ++i)
    for (int j = 0; j <= 8; ++j) {
      const int a = tableA[i][j], b = tableA[i + 1][j], c = tableA[i + 1][17 - j], d = tableA[i][17 - j];
      // With one sample missing, the -1 would enter the difference as a grey level.
      if (a == -1 || b == -1 || c == -1 || d == -1) continue;
      symmetry += std::abs(a + b - c - d);
      ++groups;
    }
  return groups > 0 ? float(symmetry / groups) : 0.0f;
}

// The brightening across the border: outer minus inner rows near the circle.
float RingGradient(const float (&meanA)[kRows]) {
  float g0 = 0.0f;
  // Pairs radii r - 3.5 to r - 0.5 with r + 3.5 to r + 0.5. A darkening counts 0 and fractions are
  // cut, so means of 40 inside and 90.7 outside add 50.
  for (int l = 6; l <= 9; ++l)
    if (meanA[19 - l] != -1.0f && meanA[l] != -1.0f) g0 += float(std::max(0, int(meanA[19 - l] - meanA[l])));
  return g0;
}

// The mean of ten rows from firstA, over at least two.
float RingAverage(const float (&meanA)[kRows], int firstA) {
  float sum = 0.0f;
  int count = 0;
  for (int i = firstA; i < firstA + 10; ++i)
    if (meanA[i] != -1.0f) {
      sum += meanA[i];
      ++count;
    }
  // A lone sampled row counts half, and an empty range gives 0 instead of dividing by zero.
  return sum / float(std::max(2, count));
}

// Working data of one FindEye call. After construction, reduced and mask must be filled before
// stretch runs, and stretch must run before a pupil is scored.
class FinderWork {
public:
  FinderWork(int widthA, int heightA, const EyeFinderRequest& requestA)
      : ws(widthA), hs(heightA), reduced(size_t(ws * hs)), mask(size_t(ws * hs), 0), stretched(size_t(ws * hs)) {
    // The default request gives 27 to 59 for the iris and 3 to 54 for the pupil; the pupil limits
    // are taken from the already truncated iris limits.
    minI = int(float(requestA.minIrisRadius) * kScale);
    maxI = int(float(requestA.maxIrisRadius) * kScale);
    minP = int(float(minI) * requestA.minPupilFactor);
    maxP = int(float(maxI) * requestA.maxPupilFactor);
  }

  // Maps the darkest usable grey to 0 and the mean to 255; brighter pixels saturate. With darkest
  // 20 and mean 120 the factor is 2.55, and grey 60 becomes 102.
  void stretch() {
    double sum = 0;
    int count = 0;
    int darkest = reduced[0];
    for (size_t i = 0; i < reduced.size(); ++i) {
      if (mask[i] == kReflectionCode) continue;
      sum += reduced[i];
      ++count;
      darkest = std::min(darkest, int(reduced[i]));
    }
    const float mean = count > 0 ? float(sum / count) : 127.0f;
    // A flat image maps to a constant.
    const float factor = mean > float(darkest) ? 255.0f / (mean - float(darkest)) : 0.0f;
    for (size_t i = 0; i < reduced.size(); ++i)
      stretched[i] = uint8_t(std::min(255.0f, std::max(0.0f, (float(reduced[i]) - mean) * factor + 255.0f)));
  }

  // Twenty radii across the circle's border at nine angles each side, -1
  // outside the image or on a reflection.
  void sampleRing(const EyeCircle& cA, const uint8_t* imageA, RingTable& tableA) const {
    for (auto& row : tableA) std::fill(row, row + kColumns, -1);
    for (int k = -4; k <= 4; ++k) {
      const float a = float(k) * 3.14159f / 12.0f;
      for (int o = -10; o <= 9; ++o) {
        const float rho = float(cA.r + o) + 0.5f;
        // Small circles reach radii of zero or less here; those cells keep their -1.
        if (!(rho > 0.0f)) continue;
        const int y = int(float(cA.y) - std::sin(a) * rho + 0.5f);
        const auto sample = [&](int xA) {
          if (xA < 0 || xA >= ws || y < 0 || y >= hs) return -1;
          const size_t i = size_t(y * ws + xA);
          return mask[i] == kReflectionCode ? -1 : int(imageA[i]);
        };
        tableA[o + 10][k + 4] = sample(int(float(cA.x) + std::cos(a) * rho + 0.5f));
        tableA[o + 10][13 - k] = sample(int(float(cA.x) - std::cos(a) * rho + 0.5f));
      }
    }
  }

  float score(const EyeCircle& cA, float shapeScoreA, int neighboursA, Scoring scoringA) const {
    const uint8_t* image = scoringA == Scoring::Pupil ? stretched.data() : reduced.data();
    int table[kRows][kColumns];
    sampleRing(cA, image, table);
    float mean[kRows];
    RingRowMeans(table, mean);
    const float s0 = RingAsymmetry(table);
    const float g0 = RingGradient(mean);
    const float inner = RingAverage(mean, 0), outer = RingAverage(mean, 10);
    const float innerT = std::max(0.0f, 128.0f - inner);
    const float outerT = std::max(0.0f, outer - (scoringA == Scoring::Pupil ? 200.0f : 128.0f));
    // The double root leaves the root of the distance: 36 pixels off the image centre give p0 6,
    // which costs 1.5 of S.
    const float p0 = std::sqrt(std::sqrt(float((hs / 2 - cA.y) * (hs / 2 - cA.y) + (ws / 2 - cA.x) * (ws / 2 - cA.x))));
    const float b0 = 0.25f * float(neighboursA);
    const float sh = 10.0f * shapeScoreA;
    float sym = std::sqrt(std::max(0.0f, s0)) / 15.0f;
    // Turns asymmetry into a reward below 10: s0 9 gives 0.2 and then 3.33. A value of 0 stays 0.
    if (sym > 0.0f) sym = 1.0f / (sym + 0.1f);
    const float pos = 0.25f * p0;
    if (scoringA == Scoring::Pupil) {
      const float brightOut = std::max(0.0f, outerT / 20.0f) * 2.0f;
      const float grad = g0 / 150.0f;
      const float darkIn = 2.0f * (innerT / 70.0f) * (innerT / 70.0f);
      // As a product, the term vanishes without a gradient, while the 0.01 offsets keep weak
      // darkness or symmetry from cancelling it.
      const float g = 2.0f * std::sqrt((darkIn + 0.01f) * (sym * sym + 0.01f) * grad / (brightOut + 1.0f));
      const float S = sh + 3.0f * b0 + g - pos + sym + 1.0f;
      // Cutting at 0 before squaring keeps a strongly negative S from turning into a high score.
      return S < 0.0f ? 0.0f : 0.25f * S * S;
    }
    const int low = int(float(minI) * 1.6f), high = int(float(maxI) * 1.6f);
    // Grows with the distance from the middle of the radius window: default limits 43 and 94 have
    // the middle 68.5, so radius 60 gives 2.125.
    const float size0 = cA.r < 5 ? 100.0f : 0.25f * std::fabs(float(cA.r) - 0.5f * float(low + high));
    float brightOut = outerT / 10.0f;
    if (brightOut < 1.0f) brightOut = 0.0f;
    const float grad = (g0 / 30.0f) * (g0 / 30.0f) / 20.0f;
    // An inside up to 50 below mid grey costs nothing; at 100 below, the penalty is 4 - 1 = 3.
    const float darkIn = std::clamp((innerT / 50.0f) * (innerT / 50.0f) - 1.0f, 0.0f, 10.0f);
    const float g = 2.0f * grad / (1.0f + darkIn);
    const float symmetry15 = 1.5f * std::sqrt(sym);
    const float shape = 2.0f * std::max(0.0f, sh - 0.25f * size0);
    const float S = shape + 2.0f * b0 + g + brightOut - pos - darkIn + symmetry15 + 1.0f;
    return S < 0.0f ? 0.0f : 0.5f * S * S;
  }

  bool inWindow(int rA, Scoring scoringA) const {
    // The default limits admit 4 to 86 for a pupil and 43 to 94 for an iris.
    const int low = int(float(scoringA == Scoring::Pupil ? minP : minI) * 1.6f);
    const int high = int(float(scoringA == Scoring::Pupil ? maxP : maxI) * 1.6f);
    return rA >= low && rA <= high;
  }

  // The best-scoring candidate (first of equals); score -1000 when none.
  float best(const CHead2K& finderA, Scoring scoringA, EyeCircle& circleA) const {
    const auto& list = finderA.resultCandidates;
    float bestScore = -1000.0f;
    for (size_t i = 0; i < list.size(); ++i) {
      // The factor 1.6 undoes the 0.625 that SetUp applies to the radius limits.
      const EyeCircle c{list[i].imageColumn + 1, list[i].imageRow + 1, int(list[i].radius * 1.6f)};
      if (!inWindow(c.r, scoringA)) continue;
      int neighbours = 0;
      // Candidates at most 6 pixels away in both directions support this one, even if their own
      // radius is outside the window.
      for (size_t j = 0; j < list.size(); ++j)
        if (j != i && std::abs(list[j].imageColumn + 1 - c.x) < 7 && std::abs(list[j].imageRow + 1 - c.y) < 7)
          ++neighbours;
      const float s = score(c, list[i].score, neighbours, scoringA);
      if (s > bestScore) {
        bestScore = s;
        circleA = c;
      }
    }
    return bestScore;
  }

  // Fits the iris border from the start centre. The start radius is not passed on; hintA is the
  // radius hint the fit receives.
  float fit(EyeCircle& startA, int hintA, EyeCircle& fittedA) const {
    FitCircle circle{startA.x, startA.y, 0};
    const float v = PolarCircleFit(reduced.data(), ws, hs, mask.data(), minI, maxI, hintA, circle, FitMode::Iris);
    fittedA = {circle.x, circle.y, circle.r};
    return v;
  }

  // The sizes must stay declared ahead of the vectors: members are initialised in this order, and
  // the vector lengths are computed from ws and hs.
  int ws, hs, minI = 0, maxI = 0, minP = 0, maxP = 0;
  std::vector<uint8_t> reduced, mask, stretched;
};

void SetUp(CHead2K& finderA, int minA, int maxA, float sigmaA, int levelsA, int reduceA, int candidatesA) {
  finderA.useRegion = 0;
  finderA.autoRadius = 0;
  finderA.minRadius = int(float(minA) * 0.625f);
  finderA.maxRadius = int(float(maxA) * 0.625f);
  finderA.sigma = sigmaA;
  finderA.autoLevels = 0;
  finderA.levels = levelsA;
  finderA.autoReduce = 0;
  finderA.reduce = reduceA;
  finderA.maxCandidates = candidatesA;
  finderA.group = 0;
  finderA.useExclusions = 0;
  finderA.diagnostics = 0;
}

// Truncates, so a working 100 becomes 312, not 312.5.
EyeCircle FullResolution(const EyeCircle& cA) {
  return {int(float(cA.x) / kScale), int(float(cA.y) / kScale), int(float(cA.r) / kScale)};
}

// When the circle fits scored low: the first of the five darkest blobs that
// scores better gives the iris (fitted from it) and the pupil.
void TryDarkBlobs(FinderWork& workA, float& bestEA, EyeCircle& irisA, EyeCircle& pupilA, EyeFinderResult& resultA) {
  DarkBlob blobs[kMaxDarkBlobs];
  const int count =
      FindDarkBlobs(workA.stretched.data(), workA.ws, workA.hs, workA.mask.data(), workA.minP, workA.maxP, blobs);
  for (int i = 0; i < std::min(count, 5); ++i) {
    EyeCircle start{blobs[i].x, blobs[i].y, blobs[i].radius}, fitted;
    const float v = workA.fit(start, blobs[i].radius, fitted);
    const float h =
        ModeContrast(workA.reduced.data(), workA.ws, workA.hs, fitted.x, fitted.y, fitted.r, blobs[i].radius);
    // With h 0.5, blob score 0.6 and fit value 1 this is (20 + 60 + 80) / 6 = 26.7, which competes
    // directly with the best value from combine.
    const float E = (40.0f * h + 100.0f * blobs[i].score + 80.0f * v) / 6.0f;
    if (E > bestEA) {
      bestEA = E;
      irisA = fitted;
      pupilA = FullResolution({blobs[i].x, blobs[i].y, blobs[i].radius});
      resultA.pupilScore = 20.0f * blobs[i].score;
      break;
    }
  }
}

// Writes the output image and usable-pixel mask (recentred on the iris when
// asked) and the circles found into the result.
void WriteEye(const uint8_t* imageA, uint8_t* outputImageA, uint8_t* outputMaskA, bool recentreA, FinderWork& workA,
              const EyeCircle& fullIrisA, EyeCircle pupilA, EyeFinderResult& resultA) {
  // Refining works on the reduced mask, so the circles are scaled back to it, and it must come
  // before the mask is enlarged below.
  RefineReflectionMask(workA.reduced.data(), workA.mask.data(), workA.ws, workA.hs, int(float(fullIrisA.x) * kScale),
                       int(float(fullIrisA.y) * kScale), int(float(fullIrisA.r) * kScale),
                       int(float(pupilA.r) * kScale));
  for (int i = 0; i < kPixelCount; ++i) outputImageA[i] = std::min<uint8_t>(imageA[i], 252);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Column 639 scales to 204, one past the last working column, hence the upper limits.
      const int wx = std::min(int(kScale * float(x)), workA.ws - 1), wy = std::min(int(kScale * float(y)), workA.hs - 1);
      outputMaskA[PixelIndex(x, y)] = workA.mask[size_t(wy * workA.ws + wx)] == kUsableCode ? 1 : 0;
    }
  int irisX = fullIrisA.x, irisY = fullIrisA.y;
  if (recentreA) {
    // RecentreImage writes an offset just for a direction that moves, so both start at 0.
    int shiftX = 0, shiftY = 0;
    RecentreImage(outputImageA, outputMaskA, irisX, irisY, shiftX, shiftY);
    resultA.shiftX = shiftX;
    resultA.shiftY = shiftY;
    pupilA.x += shiftX;
    pupilA.y += shiftY;
  }
  resultA.pupilX = pupilA.x;
  resultA.pupilY = pupilA.y;
  resultA.pupilRadius = pupilA.r;
  resultA.irisX = irisX;
  resultA.irisY = irisY;
  resultA.irisRadius = fullIrisA.r;
}

}  // namespace

void CPupilIrisFinder::FindEye(const uint8_t* imageA, uint8_t* outputImageA, uint8_t* outputMaskA,
                               const EyeFinderRequest& requestA, EyeFinderResult& resultA) {
  // Cleared first so that the early return leaves radius 0. Positions, scale and, without
  // recentring, the shifts then keep the caller's values.
  resultA.pupilScore = resultA.irisScore = 0.0f;
  resultA.pupilRadius = resultA.irisRadius = 0;
  if (requestA.recentre) resultA.shiftX = resultA.shiftY = 0;
  FinderWork work(int(640 * kScale), int(480 * kScale), requestA);
  ResizeBilinear(imageA, kWidth, kHeight, work.reduced.data(), work.ws, work.hs);
  SuppressReflections(work.reduced.data(), work.mask.data(), work.ws, work.hs);
  work.stretch();
  float bestE = 0.0f;
  EyeCircle iris, pupil;  // iris in working pixels, pupil at full resolution
  EyeCircle pupilWorking;
  bool havePupil = false;
  // Fits an iris and keeps it if its value beats the best so far. A fit of 1 with q 40 in the
  // first pass gives (80 + 70) / 4 = 37.5, just under the 38 below which dark blobs are tried. The
  // pupil score and pupilWorking are read here, so they must be set before the call.
  const auto combine = [&](EyeCircle startA, int hintA, float qA, bool firstPassA) {
    EyeCircle fitted;
    float E = 80.0f * work.fit(startA, hintA, fitted);
    // The candidate's score is added to a positive fit alone, so it cannot rescue a failed one.
    if (E > 0.0f) E += firstPassA ? 1.75f * qA : (qA > 0.0f ? 1.25f * qA : 0.0f);
    E *= 0.25f;
    if (resultA.pupilScore > 80.0f && havePupil && !Consistent(pupilWorking, fitted)) E *= 0.5f;
    if (E > bestE) {
      bestE = E;
      iris = fitted;
    }
    return E;
  };
  SetUp(pupilFinderM, work.minP, work.maxP, 2.0f, int(float(work.maxP - work.minP) * 0.4f + 1.5f), 1, 10);
  pupilFinderM.Locate(work.stretched.data(), work.ws, work.hs);
  EyeCircle candidate;
  const float q = work.best(pupilFinderM, Scoring::Pupil, candidate);
  bool runIrisPass = true;
  if (q > 0.0f) {
    pupilWorking = candidate;
    havePupil = true;
    pupil = FullResolution(candidate);
    resultA.pupilScore = q;
    const float E = std::max(0.0f, combine(candidate, candidate.r, q, true));
    runIrisPass = !(E >= 100.0f && q >= 20.0f);
  }
  if (runIrisPass) {
    SetUp(irisFinderM, work.minI, work.maxI, 3.0f, int(float(work.maxI - work.minI) * 0.4f + 0.5f), 0, 5);
    irisFinderM.Locate(work.reduced.data(), work.ws, work.hs);
    EyeCircle irisCandidate{0, 0, -1};
    float irisScore = work.best(irisFinderM, Scoring::Iris, irisCandidate);
    // Without a scoring candidate the fit still runs, from (0, 0) with hint 0 because -1 / 3
    // truncates to 0.
    if (!(irisScore > 0.0f)) irisCandidate = {0, 0, -1};
    combine(irisCandidate, irisCandidate.r / 3, irisScore, false);
  }
  if (bestE < 38.0f) TryDarkBlobs(work, bestE, iris, pupil, resultA);
  // An iris that was never set has radius 0 and leaves here with the outputs unwritten.
  if (iris.r <= work.minP) return;
  const EyeCircle fullIris = FullResolution(iris);
  resultA.irisScore = bestE;
  // The pupil may stem from the first pass and the iris from the second, so they are checked again
  // at full resolution. A rejected pupil shrinks to radius 0 at the iris centre; the iris is kept.
  if (!Consistent(pupil, fullIris)) {
    pupil = {fullIris.x, fullIris.y, 0};
    resultA.pupilScore = 0.0f;
  }
  WriteEye(imageA, outputImageA, outputMaskA, requestA.recentre, work, fullIris, pupil, resultA);
  resultA.scale = 1.0f;
}

// The return value does not tell whether an iris was found; irisRadius does.
int RunEyeFinder(const uint8_t* imageA, uint8_t* outputImageA, uint8_t* outputMaskA, const EyeFinderRequest& requestA,
                 EyeFinderResult& resultA) {
  auto finder = std::make_unique<CPupilIrisFinder>();
  finder->FindEye(imageA, outputImageA, outputMaskA, requestA, resultA);
  return 0;
}

}  // namespace orlec
