/*
 * Finds the iris and pupil circles of an eye image by comparing grey values on concentric rings: a
 * rise from inner to outer rings marks a boundary. The iris search runs coarse, middle and fine,
 * each stage starting from the circle the stage before it found, and may repeat with a moved
 * radius when the result lies on the edge of the range. The pupil search starts from the circles
 * already in the eye record, so the iris must be located first, and repeats its grid with
 * shrinking steps. Ring offsets are built once per radius and reused at each candidate centre.
 */
#include "CircleSearch.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "EyeGeometry.h"

namespace orlec {

namespace {

// A circle point of angle k at radius r: offsets t(r cos), t(r sin).
struct Offset {
  // Row before column: PointOffset fills this by position, cosine first, so swapping the fields
  // would mirror the rings about the diagonal.
  int dy;
  int dx;
};

Offset PointOffset(int radiusA, int angleA) {
  const AngleTables& t = Angles();
  return {RoundHalfUp(float(radiusA) * t.cos6[angleA]), RoundHalfUp(float(radiusA) * t.sin6[angleA])};
}

int GreyAt(const uint8_t* imageA, int xA, int yA) { return imageA[PixelIndex(ClampColumn(xA), ClampRow(yA))]; }

using Ring = std::vector<Offset>;

// Both ends are included, and a last below first adds nothing, which is how kNone leaves an arc
// out. Calls append, so overlapping ranges count their points more than once.
void AddRange(Ring& ringA, int radiusA, int firstA, int lastA, int stepA) {
  for (int k = firstA; k <= lastA; k += stepA) ringA.push_back(PointOffset(radiusA, k));
}

// A plain sum, not a mean: two rings compare only when they hold the same number of points, which
// the builders of the iris search keep to.
int RingSum(const uint8_t* imageA, const Ring& ringA, int cxA, int cyA) {
  int sum = 0;
  for (const Offset& o : ringA) sum += GreyAt(imageA, cxA + o.dx, cyA + o.dy);
  return sum;
}

// ---- pupil searches ----

// The 112 sampled angles: 1, 3, ..., 111 and 144, 146, ..., 254.
Ring PupilRing(int radiusA) {
  Ring ring;
  AddRange(ring, radiusA, 1, 111, 2);
  AddRange(ring, radiusA, 144, 254, 2);
  return ring;
}

// One round of the pupil search. Centres lie at -halfWidth + centreStep * i for i from 1, so 20
// and 5 with 7 centres per axis give -15, -10, ..., 15 around the current centre.
struct PupilPass {
  int halfWidth;
  int centreStep;
  int radiusStep;
};

struct PupilSearch {
  int rmin;
  int rmax;
  int gridCount;      // candidate centres per axis
  bool countFromOne;  // refine: mean = sum / (1 + n), 64 below 24
  // The centre the weight is measured from. It stays put over all passes, so the drift of several
  // passes adds up against a candidate.
  int referenceX;
  int referenceY;
};

// Leaves out points whose mask is 0. Dividing by the points used keeps rings comparable when the
// mask covers different parts of them.
float RingMean(const uint8_t* imageA, const uint8_t* maskA, const Ring& ringA, int cxA, int cyA, bool countFromOneA) {
  int sum = 0;
  int count = countFromOneA ? 1 : 0;
  for (const Offset& o : ringA) {
    const int index = PixelIndex(ClampColumn(cxA + o.dx), ClampRow(cyA + o.dy));
    if (maskA[index] != 0) {
      sum += imageA[index];
      ++count;
    }
  }
  // The starting 1 is part of count: 22 usable points give 23 and so the fallback, 23 points give
  // a mean over 24. Without it a single usable point is enough.
  if (countFromOneA ? count < 24 : count == 0) return 64.0f;
  return float(sum) / float(count);
}

// Each pass searches around the circle the previous one stored. The score starts again from 0 each
// time, so pupilEdge ends as the score of the last pass, or 0 when that pass found no positive
// step; the circle then stays as it was.
void RunPupilPasses(HalvekEye& eyeA, const uint8_t* imageA, const uint8_t* maskA, bool absoluteA,
                    const PupilSearch& searchA, const PupilPass* passesA, int passCountA) {
  for (int p = 0; p < passCountA; ++p) {
    const PupilPass& pass = passesA[p];
    Ring rings[10];
    int radii[10];
    for (int i = 0; i < 10; ++i) {
      // Ten radii from 4 steps below the current one to 5 above. Around 36 with step 16 and bounds
      // 13..90 they are 13, 13, 13, 20, 36, 52, 68, 84, 90, 90; rings that coincide at a bound
      // show no contrast between themselves.
      radii[i] = Bound(eyeA.pupilRadius + (i - 4) * pass.radiusStep, searchA.rmin, searchA.rmax);
      rings[i] = PupilRing(radii[i]);
    }
    float best = 0.0f;
    int bestX = eyeA.pupilX, bestY = eyeA.pupilY, bestR = eyeA.pupilRadius;
    for (int i = 1; i <= searchA.gridCount; ++i) {
      const int y = eyeA.pupilY - pass.halfWidth + pass.centreStep * i;
      for (int j = 1; j <= searchA.gridCount; ++j) {
        const int x = eyeA.pupilX - pass.halfWidth + pass.centreStep * j;
        const float weight = CentreWeight(searchA.referenceX - x, searchA.referenceY - y);
        float means[10];
        for (int r = 0; r < 10; ++r) means[r] = RingMean(imageA, maskA, rings[r], x, y, searchA.countFromOne);
        for (int n = 0; n < 7; ++n) {
          // Rise from the two inner rings to the two outer ones, relative to the innermost mean;
          // the 20 keeps the divisor above 0 on black. Means of 30, 30, 80, 80 with weight 1 give
          // 100 / 50 = 2.
          float step = weight * (means[n + 2] + means[n + 3] - means[n] - means[n + 1]) / (means[n] + 20.0f);
          if (absoluteA) step = std::fabs(step);
          if (step > best) {
            best = step;
            bestX = x;
            bestY = y;
            // The inner ring of the outer pair; for n = 2 that is the radius the pass began with,
            // after bounding.
            bestR = radii[n + 2];
          }
        }
      }
    }
    eyeA.pupilEdge = best;
    eyeA.pupilX = bestX;
    eyeA.pupilY = bestY;
    eyeA.pupilRadius = bestR;
  }
}

// ---- iris searches ----

enum class Family { Fixed, AnyPolarity, FromHint };

struct Range {
  int first;
  int last;
  int step;
};

// Coarse arc pattern of a ring: radius A (and B = A + 3) on the right and left.
struct ArcPattern {
  Range rightA;
  Range rightB;
  Range leftA;
  Range leftB;
};

constexpr Range kNone{0, -1, 1};

// Rings up to 6 share the first pattern, 7 to 12 have their own, 13 and above share the last. As
// rings grow, arc A narrows and B makes up for it: 33 + 0 angles a side, then 31 + 2, 28 + 5 and
// so on to 17 + 16. Each ring thus has 66 points, which lets raw sums be subtracted; a changed
// range must keep that count.
const ArcPattern& CoarsePattern(int ringA) {
  static const ArcPattern kPatterns[] = {
      {{24, 88, 2}, kNone, {168, 232, 2}, kNone},
      {{28, 88, 2}, {52, 62, 10}, {168, 228, 2}, {194, 204, 10}},
      {{32, 86, 2}, {40, 80, 10}, {170, 224, 2}, {176, 216, 10}},
      {{35, 85, 2}, {45, 75, 5}, {171, 221, 2}, {180, 210, 5}},
      {{39, 83, 2}, {42, 78, 4}, {173, 217, 2}, {178, 214, 4}},
      {{41, 81, 2}, {44, 77, 3}, {175, 215, 2}, {179, 212, 3}},
      {{43, 79, 2}, {41, 80, 3}, {177, 213, 2}, {176, 215, 3}},
      {{45, 77, 2}, {46, 76, 2}, {179, 211, 2}, {180, 210, 2}},
  };
  return kPatterns[ringA <= 6 ? 0 : std::min(ringA, 13) - 6];
}

// The B points sit 3 pixels further out, halfway to the next ring, as coarse spaces its rings by
// 6.
Ring CoarseArc(int ringA, int radiusAA) {
  const ArcPattern& pattern = CoarsePattern(ringA);
  Ring ring;
  AddRange(ring, radiusAA, pattern.rightA.first, pattern.rightA.last, pattern.rightA.step);
  AddRange(ring, radiusAA + 3, pattern.rightB.first, pattern.rightB.last, pattern.rightB.step);
  AddRange(ring, radiusAA, pattern.leftA.first, pattern.leftA.last, pattern.leftA.step);
  AddRange(ring, radiusAA + 3, pattern.leftB.first, pattern.leftB.last, pattern.leftB.step);
  return ring;
}

// The 62 pupil angles 4, 7, ..., 250 outside 95..159.
Ring PupilSeriesRing(int radiusA) {
  Ring ring;
  for (int k = 4; k <= 250; k += 3)
    if (k < 95 || k > 159) ring.push_back(PointOffset(radiusA, k));
  return ring;
}

// Middle and fine rings: both side arcs, their inner parts twice.
Ring SideArcs(int radiusA, int stepA) {
  // 52 points for step 4 and 100 for step 2, whatever the radius, so sums compare directly. With
  // step 4 the inner ranges fall between the outer angles, 34 between 32 and 36; with step 2 they
  // repeat them.
  Ring ring;
  AddRange(ring, radiusA, 24, 88, stepA);
  AddRange(ring, radiusA, 167, 231, stepA);
  AddRange(ring, radiusA, 34, 66, stepA);
  AddRange(ring, radiusA, 189, 221, stepA);
  return ring;
}

int SearchHalfUp(float valueA) { return RoundHalfUp(valueA); }

struct Circle {
  int x;
  int y;
  int r;
};

// Three searches over one image for a given radius and ring range. The methods keep nothing
// between calls, so the caller hands each result on to the next. Only the image pointer is held:
// the pixels must stay in place until the last search is done.
class IrisCircleSearch {
public:
  IrisCircleSearch(const uint8_t* imageA, Family familyA, int radiusA, int firstRingA, int lastRingA)
      : imageM(imageA), familyM(familyA), radiusM(radiusA), firstRingM(firstRingA), lastRingM(lastRingA) {}

  // The best circle, and its ring step n (-1 when nothing scored).
  Circle coarse(Circle startA, int rowStepsA, int columnStepsA, int& stepA) const {
    const int rings = lastRingM + 1;
    std::vector<Ring> arcs(rings), pupil1(rings), pupil2(rings), pupil3(rings);
    for (int m = firstRingM; m < rings; ++m) {
      arcs[m] = CoarseArc(m, radiusM - 36 + 6 * m);
      // Three series of pupil radii, starting 4 pixels under a sixth, a third and a half of the
      // iris radius and growing by 4 a ring. For radius 96 and rings 0..14 they cover 12..68,
      // 28..84 and 44..100.
      pupil1[m] = PupilSeriesRing(SearchHalfUp(float(radiusM) / 6.0f) - 4 + 4 * m);
      pupil2[m] = PupilSeriesRing(SearchHalfUp(float(radiusM) / 3.0f) - 4 + 4 * m);
      pupil3[m] = PupilSeriesRing(SearchHalfUp(float(radiusM) / 2.0f) - 4 + 4 * m);
    }
    Circle best = startA;
    int bestScore = 0;
    stepA = -1;
    std::vector<int> a(rings), p1(rings), p2(rings), p3(rings);
    for (int i = -rowStepsA; i <= rowStepsA; ++i) {
      const int y = startA.y + 8 * i;
      for (int j = -columnStepsA; j <= columnStepsA; ++j) {
        const int x = startA.x + 8 * j;
        for (int m = firstRingM; m < rings; ++m) {
          a[m] = RingSum(imageM, arcs[m], x, y);
          p1[m] = RingSum(imageM, pupil1[m], x, y);
          p2[m] = RingSum(imageM, pupil2[m], x, y);
          p3[m] = RingSum(imageM, pupil3[m], x, y);
        }
        // Not reset inside the loop: at step n it is the best pupil step seen at this centre up to
        // n, over all three series. Starting at 0, it can raise a score but never lower it.
        int pupilTerm = 0;
        for (int n = firstRingM; n + 5 <= lastRingM; ++n) {
          for (const std::vector<int>* series : {&p1, &p2, &p3})
            pupilTerm = std::max(pupilTerm, pupilStep(Step3(*series, n)));
          const int score = Step3(a, n) + pupilTerm;
          if (score > bestScore) {
            bestScore = score;
            // Midway between rings n + 2 and n + 3, where the inner and outer triples meet: radius
            // - 36 + 6 (n + 2.5).
            best = {x, y, radiusM - 21 + 6 * n};
            stepA = n;
          }
        }
      }
    }
    return best;
  }

  // Moves the centre by 4 over +-8 pixels and compares two rings with two. The boundary between
  // rings n + 3 and n + 4 lies at r - 28 + 4 (n + 3.5) = r - 14 + 4n; with rings 0..14 a start
  // radius of 100 is tested from 86 to 122.
  Circle middle(Circle startA) const {
    std::vector<Ring> rings(lastRingM + 1);
    for (int m = firstRingM; m <= lastRingM; ++m) rings[m] = SideArcs(startA.r - 28 + 4 * m, 4);
    return refine(startA, rings, 4, 2, firstRingM, lastRingM - 5, [&](const std::vector<int>& s, int n) {
      return (s[n + 4] + s[n + 5]) - (s[n + 2] + s[n + 3]);
    }, [&](int n) { return startA.r - 14 + 4 * n; });
  }

  // Single-pixel centres over +-6, four rings against four. n stops at 13 because n + 7 must stay
  // within the 21 rings. From 100 the radii tested are 87, 89, ..., 113, so the start radius
  // itself comes back only when nothing scores.
  Circle fine(Circle startA) const {
    std::vector<Ring> rings(21);
    for (int m = 0; m <= 20; ++m) rings[m] = SideArcs(startA.r - 20 + 2 * m, 2);
    return refine(startA, rings, 1, 6, 0, 13, [&](const std::vector<int>& s, int n) {
      return (s[n + 4] + s[n + 5] + s[n + 6] + s[n + 7]) - (s[n] + s[n + 1] + s[n + 2] + s[n + 3]);
    }, [&](int n) { return startA.r - 13 + 2 * n; });
  }

private:
  static int Step3(const std::vector<int>& sA, int nA) {
    return (sA[nA + 3] + sA[nA + 4] + sA[nA + 5]) - (sA[nA] + sA[nA + 1] + sA[nA + 2]);
  }

  // The iris step keeps its sign in each family; only pupil steps may count in both directions.
  int pupilStep(int stepA) const { return familyM == Family::AnyPolarity ? std::abs(stepA) : stepA; }

  // Grid search shared by middle and fine. scoreA rates step n from the ring sums and radiusOfA
  // turns the winning n into a radius, so both must match the spacing ringsA was built with.
  // Without a score above 0, startA comes back unchanged.
  template <typename Score, typename RadiusOf>
  Circle refine(Circle startA, const std::vector<Ring>& ringsA, int centreStepA, int stepsA, int firstScoreA,
                int lastScoreA, Score scoreA, RadiusOf radiusOfA) const {
    Circle best = startA;
    int bestScore = 0;
    std::vector<int> sums(ringsA.size());
    for (int i = -stepsA; i <= stepsA; ++i) {
      const int y = startA.y + centreStepA * i;
      for (int j = -stepsA; j <= stepsA; ++j) {
        const int x = startA.x + centreStepA * j;
        for (size_t m = 0; m < ringsA.size(); ++m) sums[m] = ringsA[m].empty() ? 0 : RingSum(imageM, ringsA[m], x, y);
        for (int n = firstScoreA; n <= lastScoreA; ++n) {
          const int score = scoreA(sums, n);
          if (score > bestScore) {
            bestScore = score;
            best = {x, y, radiusOfA(n)};
          }
        }
      }
    }
    return best;
  }

  const uint8_t* imageM;
  Family familyM;
  int radiusM;
  int firstRingM;
  int lastRingM;
};

// Rings m0..m1 whose coarse boundary radius R - 39 + 6m covers minR..maxR.
void HintRings(int radiusA, int minRadiusA, int maxRadiusA, int& firstA, int& lastA) {
  // For radius 100 the boundaries are 61, 67, ..., 187. A minimum of 80 is first passed by 85 at m
  // = 4, so the first ring is 3; a maximum of 120 lies above 115 at m = 9, so the last is 10.
  const auto boundary = [&](int m) { return radiusA - 39 + 6 * m; };
  firstA = 0;
  for (int m = 0; m <= 21; ++m)
    if (boundary(m) > minRadiusA) {
      firstA = std::max(0, m - 1);
      break;
    }
  lastA = 21;
  for (int m = 21; m > firstA; --m)
    if (boundary(m) < maxRadiusA) {
      lastA = std::min(21, m + 1);
      break;
    }
}

// False when the circle found lies on the edge of the radii searched, even
// after the search was moved up to three times to centre on it: the true
// circle may lie beyond, and a circle on the edge is no result.
bool SearchIris(HalvekEye& eyeA, uint8_t* imageA, uint8_t* maskA, int32_t& hintIrisRadiusA, int boxHeightA,
                int boxWidthA, ImageShift& shiftA, bool recentreA, Family familyA, int minRadiusA, int maxRadiusA) {
  hintIrisRadiusA = std::clamp(hintIrisRadiusA, 48, 140);
  // Read before store overwrites the record: the hint start and the recentring test depend on the
  // values at entry.
  const int entryRow = eyeA.irisY;
  const int entryX = eyeA.irisX;
  const bool shiftsWereZero = shiftA.column == 0 && shiftA.row == 0;
  const auto store = [&](const Circle& c) {
    eyeA.irisX = c.x;
    eyeA.irisY = c.y;
    eyeA.irisRadius = c.r;
  };
  Circle circle{};
  for (int attempt = 0;; ++attempt) {
    const int radius = hintIrisRadiusA;
    Circle start{320, 220, radius};
    int rowSteps = 0, columnSteps = 0, firstRing = 0, lastRing = 14;
    if (familyA == Family::FromHint) {
      start = entryX == 0 && entryRow == 0 ? Circle{320, 240, radius} : Circle{entryX, entryRow, radius};
      // The hint family takes its box in pixels, the others in steps of 8 pixels: a box of 80
      // gives 10 steps here, but 24 and 32 below.
      rowSteps = std::min(240, boxHeightA) / 8;
      columnSteps = std::min(320, boxWidthA) / 8;
      HintRings(radius, minRadiusA, maxRadiusA, firstRing, lastRing);
    } else {
      rowSteps = std::min(24, boxHeightA);
      columnSteps = std::min(32, boxWidthA);
    }
    store(start);
    const IrisCircleSearch search(imageA, familyA, radius, firstRing, lastRing);
    int step = -1;
    circle = search.coarse(start, rowSteps, columnSteps, step);
    store(circle);
    circle = search.middle(circle);
    store(circle);
    circle = search.fine(circle);
    store(circle);
    // The coarse radii run from radius - 21 + 6 first to radius - 21 + 6 (last - 5).
    const int lowest = radius - 21 + 6 * firstRing;
    // With radius 100 and rings 0..14 the ends are 79 and 133, so circles from 85 to 127 are
    // accepted.
    const int highest = radius - 21 + 6 * (lastRing - 5);
    // The hint family searches the radii it is given: its edges are the caller's.
    // Within one coarse step of an end counts as on the edge.
    if (familyA == Family::FromHint || step < 0 || (circle.r >= lowest + 6 && circle.r <= highest - 6)) break;
    // The range is centred 6 above the radius, at (79 + 133) / 2 = 106 for 100, hence the - 6. An
    // edge circle of 130 gives 124 and the new range 103..157, with 130 in its middle.
    const int centred = std::clamp(circle.r - 6, 48, 140);
    // Gives up after the fourth search, or when the clamp leaves the radius where it was, as the
    // same search would only repeat.
    if (attempt == 3 || centred == radius) return false;
    hintIrisRadiusA = centred;
  }
  const bool mayRecentre = familyA == Family::FromHint ? shiftsWereZero : entryRow != -100;
  if (recentreA && mayRecentre) RecentreImage(imageA, maskA, eyeA.irisX, eyeA.irisY, shiftA.column, shiftA.row);
  return true;
}

}  // namespace

float CentreWeight(int dxA, int dyA) {
  // Squared in double, as int products could overflow. 15 pixels off gives exp(-0.375) = 0.687289;
  // from 94 pixels on, the rounding yields 0.
  const double squared = double(dxA) * dxA + double(dyA) * dyA;
  return static_cast<float>(std::round(std::exp(-squared / 600.0) * 1e6) / 1e6);
}

bool FindIrisCircle(HalvekEye& eyeA, uint8_t* imageA, uint8_t* maskA, int32_t& hintIrisRadiusA, int boxHeightA,
                    int boxWidthA, ImageShift& shiftA, bool recentreA) {
  // The radius limits are read for FromHint only, so 0 serves here.
  return SearchIris(eyeA, imageA, maskA, hintIrisRadiusA, boxHeightA, boxWidthA, shiftA, recentreA, Family::Fixed, 0, 0);
}

bool FindIrisCircleAnyPolarity(HalvekEye& eyeA, uint8_t* imageA, uint8_t* maskA, int32_t& hintIrisRadiusA,
                               int boxHeightA, int boxWidthA, ImageShift& shiftA, bool recentreA) {
  return SearchIris(eyeA, imageA, maskA, hintIrisRadiusA, boxHeightA, boxWidthA, shiftA, recentreA, Family::AnyPolarity, 0,
             0);
}

bool FindIrisCircleFromHint(HalvekEye& eyeA, uint8_t* imageA, uint8_t* maskA, int32_t& hintIrisRadiusA,
                            int boxHeightA, int boxWidthA, ImageShift& shiftA, bool recentreA, int minRadiusA,
                            int maxRadiusA) {
  return SearchIris(eyeA, imageA, maskA, hintIrisRadiusA, boxHeightA, boxWidthA, shiftA, recentreA, Family::FromHint,
             minRadiusA, maxRadiusA);
}

void FindPupilCircle(HalvekEye& eyeA, const uint8_t* imageA, const uint8_t* maskA, bool absoluteA) {
  const int irisRadius = std::clamp(eyeA.irisRadius, 0, 2000);
  eyeA.pupilX = eyeA.irisX;
  eyeA.pupilY = eyeA.irisY;
  eyeA.pupilRadius = int(0.36f * float(irisRadius));
  // An iris radius of 100 gives a start of 36 and bounds of 13..90. The passes halve the radius
  // step from 16 to 2 while the centre grid shrinks from +-15 to +-6 pixels.
  const PupilSearch search{std::max(10, SearchHalfUp(0.125f * float(irisRadius))), SearchHalfUp(0.9f * float(irisRadius)), 7,
                           false, eyeA.irisX, eyeA.irisY};
  static constexpr PupilPass kPasses[] = {{20, 5, 16}, {16, 4, 8}, {12, 3, 4}, {8, 2, 2}};
  RunPupilPasses(eyeA, imageA, maskA, absoluteA, search, kPasses, 4);
}

void RefinePupilCircle(HalvekEye& eyeA, const uint8_t* imageA, const uint8_t* maskA, bool absoluteA) {
  const int irisRadius = std::clamp(eyeA.irisRadius, 0, 2000);
  eyeA.pupilRadius = std::clamp(eyeA.pupilRadius, 0, 2000);
  // Weighs centres by their distance from the pupil given, not from the iris. A pupil of 40 in an
  // iris of 100 is searched between 34 and 80.
  const PupilSearch search{std::max(15, SearchHalfUp(0.85f * float(eyeA.pupilRadius))), SearchHalfUp(0.8f * float(irisRadius)),
                           11, true, eyeA.pupilX, eyeA.pupilY};
  static constexpr PupilPass kPasses[] = {{10, 2, 4}, {5, 1, 2}};
  RunPupilPasses(eyeA, imageA, maskA, absoluteA, search, kPasses, 2);
}

float MeasureIrisEdge(const uint8_t* imageA, int radiusA, int centreXA, int centreYA) {
  const AngleTables& t = Angles();
  const auto sumAt = [&](int radius) {
    int sum = 0;
    for (int k = 0; k < kAngleCount; ++k) {
      if (!((k >= 40 && k <= 87) || (k >= 169 && k <= 216))) continue;
      const int64_t y = int64_t(centreYA) + int64_t(float(radius) * t.cos6[k]);
      const int64_t x = int64_t(centreXA) + int64_t(float(radius) * t.sin6[k]);
      // Points off the image are skipped, not clamped as in the ring sums, so near a border they
      // add nothing to either side.
      if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) sum += imageA[PixelIndex(int(x), int(y))];
    }
    return sum;
  };
  // Bounds the products so that the casts to int64_t stay in range, and the 64-bit sums hold for
  // any centre.
  const int radius = std::clamp(radiusA, -100000, 100000);
  const int inner = sumAt(radius - 16) + sumAt(radius - 12);
  const int outer = sumAt(radius + 12) + sumAt(radius + 16);
  // Each side has 2 x 96 points when all lie in the image: grey 80 inside and 120 outside give
  // 23040 / 15361, about 1.5. The 1 avoids dividing by 0 on black.
  return float(outer) / float(inner + 1);
}

}  // namespace orlec
