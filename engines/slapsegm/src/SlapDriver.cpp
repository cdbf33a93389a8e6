// The body of SegmentSlapCVA: own search or the NFSEG-style segmenter, then
// boxes sorted by finger code.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <optional>

#include "slapsegm/ChainRecords.h"
#include "slapsegm/Codex.h"
#include "slapsegm/FingerPlaces.h"
#include "slapsegm/HandAxis.h"
#include "slapsegm/SlapScaler.h"
#include "slapsegm/SlapSegmentation.h"

namespace Nuvx::Slap {

namespace {

// The finder's sides; the NFSEG path keeps its image and its 500-ppi work
// image to them as well, checked before a pixel is read or a buffer made.
constexpr int kMinSide = 128;
constexpr int kMaxSide = 7500;

bool sideWithin(std::int64_t sideA) { return sideA >= kMinSide && sideA <= kMaxSide; }

struct SlapFinger {
  std::int32_t box[8];
  std::int32_t code;
  std::int32_t score;
};
static_assert(sizeof(SlapFinger) == 40);

bool isEmpty(const NfsegFinger& fA) {
  return std::all_of(fA.corners, fA.corners + 8, [](std::int32_t vA) { return vA == 0; });
}

// Boxes (corners 0..3) in the finder's corner order (3, 2, 0, 1) and back.
void toFinderOrder(const std::int32_t* cornersA, int* boxA) {
  const int from[4] = {3, 2, 0, 1};
  for (int k = 0; k < 4; ++k) boxA[2 * k] = cornersA[2 * from[k]], boxA[2 * k + 1] = cornersA[2 * from[k] + 1];
}
void fromFinderOrder(const int* boxA, std::int32_t* cornersA) {
  const int from[4] = {2, 3, 1, 0};
  for (int k = 0; k < 4; ++k) cornersA[2 * k] = boxA[2 * from[k]], cornersA[2 * k + 1] = boxA[2 * from[k] + 1];
}

// The finder's boxes (its corner order) as placed boxes and back; a placed
// box's tag is its index in the finder's arrays.
int toPlaced(const int* boxesA, int countA, const int* codesA, const int* scoresA, PlacedBox* placedA) {
  const int n = std::clamp(countA, 0, 4);
  for (int i = 0; i < n; ++i) {
    fromFinderOrder(boxesA + 8 * i, placedA[i].corners);
    placedA[i].code = codesA[i], placedA[i].score = scoresA != nullptr ? scoresA[i] : 0, placedA[i].tag = i;
  }
  return n;
}

// The line across the fingers (degrees) as their tips' prints run; NaN where the boxes hold no ridges.
double acrossTheTips(const SlapDescriptor* dA, const PlacedBox* boxesA, int countA) {
  if (dA == nullptr || dA->pixels == nullptr || dA->width <= 0 || dA->height <= 0)
    return std::numeric_limits<double>::quiet_NaN();
  int corners[4][8];
  const int n = std::clamp(countA, 0, 4);
  for (int i = 0; i < n; ++i) std::copy(boxesA[i].corners, boxesA[i].corners + 8, corners[i]);
  return FingersAcrossDegrees(dA->pixels, dA->width, dA->height, corners, n);
}

// The line across the fingers (degrees): as their tips' prints run, else the boxes' mean angle.
double acrossTheHand(const SlapDescriptor* dA, const PlacedBox* boxesA, int countA) {
  const double across = acrossTheTips(dA, boxesA, countA);
  return std::isnan(across) ? BoxesDegrees(boxesA, countA) : across;
}

// The tips' line lies further than this off the boxes' angle (the finder's
// widest turn): the boxes are not on tips, and their ridges tell no line.
constexpr double kMostLeanOffTheTips = 45.0;

// The line across the fingers for telling the hand: the tips' line where it
// lies within kMostLeanOffTheTips of the boxes' angle, else that angle.
double acrossForTheHand(const SlapDescriptor* dA, const PlacedBox* boxesA, int countA) {
  const double boxes = BoxesDegrees(boxesA, countA), across = acrossTheTips(dA, boxesA, countA);
  return std::isnan(across) || std::fabs(across - boxes) > kMostLeanOffTheTips ? boxes : across;
}

// The hand's boxes of a four-finger search (finder order), a box on a joint
// below a tip dropped; how many are left.
int tipBoxes(const int* boxesA, int countA, const int* codesA, PlacedBox* placedA) {
  return DropLowerJoints(placedA, toPlaced(boxesA, countA, codesA, nullptr, placedA));
}

// The finder's boxes lean this many degrees or more off the line across the
// fingers as their tips run: its rotation search took a turn that lines up
// a gap or a stray mark (a finger missing, the little finger's tip low), and
// the boxes lean toward it past their tips' sides.
constexpr double kLeanOffTheTips = 15.0;

// The rotation a search of a right (rightHandA) or left hand should be run
// again at: the line across the tips where the boxes lean off it that far
// (but no further than kMostLeanOffTheTips); none otherwise. The search
// works on a left hand mirrored, so its rotation is the line's turn
// mirrored.
std::optional<int> turnOfTheTips(const SlapDescriptor* dA, bool rightHandA, const int* boxesA, int countA,
                                 const int* codesA) {
  PlacedBox placed[4];
  const int n = tipBoxes(boxesA, countA, codesA, placed);
  if (n < 2) return std::nullopt;
  const double across = acrossTheTips(dA, placed, n), lean = std::fabs(across - BoxesDegrees(placed, n));
  if (std::isnan(across) || lean < kLeanOffTheTips || lean > kMostLeanOffTheTips) return std::nullopt;
  return int(std::lround(rightHandA ? across : -across));
}

// The hand a four-finger search's boxes show (1 right, 2 left), measured
// across the fingers as their tips run; where they cannot tell, the hand of
// the search's codes.
int handOfSearch(const SlapDescriptor* dA, const int* boxesA, int countA, const int* codesA) {
  PlacedBox placed[4];
  const int n = tipBoxes(boxesA, countA, codesA, placed);
  const int seen = HandOfBoxes(placed, n, acrossForTheHand(dA, placed, n));
  if (seen != 0 || n == 0) return seen;
  return codesA[0] >= FingerCode(FingerPosition::LeftIndex) ? 2 : 1;
}

// A hand's boxes from the finder, a box on a joint below a tip dropped; with
// fingers of the hand flagged missing, or three boxes (fewer tell too little
// of the spacing), coded by their places across the fingers as their tips
// run, the flagged fingers left out (the finder labels what it sees as a
// whole hand, so its codes shift where a finger is gone, and it may tilt its
// boxes toward the gap).
void placeFingers(const SlapDescriptor* dA, int slapTypeA, int maskA, int* boxesA, int* countA, int* codesA,
                  int* scoresA) {
  PlacedBox placed[4];
  int n = toPlaced(boxesA, *countA, codesA, scoresA, placed);
  n = DropLowerJoints(placed, n);
  if (CountMissingFingers(maskA, slapTypeA) > 0 || n == 3)
    n = CodeByPlace(slapTypeA == SlapType::RightFour, maskA, acrossTheHand(dA, placed, n), placed, n);
  for (int i = 0; i < 4; ++i) {
    if (i < n) {
      toFinderOrder(placed[i].corners, boxesA + 8 * i);
      codesA[i] = placed[i].code, scoresA[i] = placed[i].score;
    } else {
      std::fill(boxesA + 8 * i, boxesA + 8 * i + 8, 0);
      codesA[i] = scoresA[i] = 0;
    }
  }
  *countA = n;
}

// Stable by code (insertion sort, at most four records), then into the caller's arrays.
void writeSorted(SlapFinger* fingersA, int countA, int* boxesA, int* codesA, int* scoresA) {
  for (int i = 1; i < countA; ++i)
    for (int j = i; j > 0 && fingersA[j - 1].code > fingersA[j].code; --j) std::swap(fingersA[j - 1], fingersA[j]);
  for (int i = 0; i < countA; ++i) {
    std::copy(fingersA[i].box, fingersA[i].box + 8, boxesA + 8 * i);
    codesA[i] = fingersA[i].code;
    scoresA[i] = fingersA[i].score;
  }
}

// One thumb of two flagged: keep the better one, coded as the thumb not flagged.
void keepOneThumb(int maskA, int* countA, int* boxesA, int* codesA, int* scoresA) {
  if (*countA == 0) return;
  if (*countA >= 2 && scoresA[1] > scoresA[0]) {
    std::copy(boxesA + 8, boxesA + 16, boxesA);
    scoresA[0] = scoresA[1];
  }
  codesA[0] = (maskA & 1) != 0 ? FingerCode(FingerPosition::LeftThumb) : FingerCode(FingerPosition::RightThumb);
  *countA = 1;
}

// A four-finger search whose boxes lean off the line across their tips is
// run again at that line's turn (searchA with the rotation fixed); its
// answer is kept where it boxes at least as many tips, else the first
// answer is put back.
template <class Search>
void searchAtTheTips(const SlapDescriptor& dA, int handA, int& codeA, int& countA, int* boxesA, int* codesA,
                     int* scoresA, int& slapScoreA, float& angleA, int& searchResultA, SlapQuality* qualityA,
                     Search searchA) {
  if (codeA != 0 || (handA != SlapType::RightFour && handA != SlapType::LeftFour)) return;
  const std::optional<int> turn = turnOfTheTips(&dA, handA == SlapType::RightFour, boxesA, countA, codesA);
  if (!turn) return;
  const int count = countA, slapScore = slapScoreA, searchResult = searchResultA;
  const float angle = angleA;
  const SlapQuality quality = qualityA != nullptr ? *qualityA : SlapQuality{};
  int boxes[32], codes[4], scores[4];
  std::copy(boxesA, boxesA + 32, boxes), std::copy(codesA, codesA + 4, codes), std::copy(scoresA, scoresA + 4, scores);
  PlacedBox placed[4];
  const int tips = tipBoxes(boxesA, countA, codesA, placed);
  SlapDescriptor fixed = dA;
  fixed.rotationFixed = true;
  fixed.rotation = *turn;
  const int code = searchA(&fixed);
  if (code == 0 && tipBoxes(boxesA, countA, codesA, placed) >= tips) {
    codeA = code;
    return;
  }
  countA = count, slapScoreA = slapScore, angleA = angle, searchResultA = searchResult;
  if (qualityA != nullptr) *qualityA = quality;
  std::copy(boxes, boxes + 32, boxesA), std::copy(codes, codes + 4, codesA), std::copy(scores, scores + 4, scoresA);
}

int segmentCore(const SlapImage* imageA, int maxRotationA, int slapTypeA, int maskA, int loadOptionA, int* countA,
                int* boxesA, int* codesA, int* scoresA, int* slapScoreA, SlapQuality* qualityA, int* handMeasureA,
                float* angleA) {
  const int missing = CountMissingFingers(maskA, slapTypeA);
  const bool fourFingers = slapTypeA == SlapType::RightFour || slapTypeA == SlapType::LeftFour;
  if (fourFingers && missing == 4) return 1;
  if (slapTypeA == SlapType::Thumbs && missing == 2) return 2;
  const int maxRotation = std::min(maxRotationA, 40 - 10 * missing);
  const SlapDescriptor d = imageA != nullptr ? describeSlap(*imageA, 4, 21, loadOptionA) : SlapDescriptor{};
  const SlapDescriptor* descriptor = imageA != nullptr ? &d : nullptr;
  int searchResult = 0;
  const auto search = [&](const SlapDescriptor* dA, int typeA, int* handMeasureA) {
    return qualityA != nullptr ? RateSlap(dA, maxRotation, typeA, 1, countA, boxesA, codesA, scoresA,
                                          &searchResult, angleA, slapScoreA, qualityA, handMeasureA, nullptr)
                               : FindFingers(dA, maxRotation, typeA, 1, countA, boxesA, codesA, scoresA,
                                             &searchResult, angleA, slapScoreA, handMeasureA, nullptr);
  };
  // A slap of either hand: the search decides the hand by its templates (a
  // hand measure asked for), and its measure is the one reported.
  int templatesMeasure = 0;
  int* measure = handMeasureA != nullptr || slapTypeA != SlapType::EitherFour ? handMeasureA : &templatesMeasure;
  int code = search(descriptor, slapTypeA, measure);
  int hand = slapTypeA;
  if (slapTypeA == SlapType::EitherFour && code == 0 && *countA > 0) {
    // The hand the boxes show (the little finger's end) over the search's
    // hand templates; the search runs again as for a slap of that hand.
    hand = handOfSearch(descriptor, boxesA, *countA, codesA) == 2 ? SlapType::LeftFour : SlapType::RightFour;
    int again = 0;
    code = search(descriptor, hand, &again);
  }
  if (fourFingers || slapTypeA == SlapType::EitherFour)
    searchAtTheTips(d, hand, code, *countA, boxesA, codesA, scoresA, *slapScoreA, *angleA, searchResult, qualityA,
                    [&](const SlapDescriptor* dA) {
      int measureAgain = 0;
      return search(dA, hand, &measureAgain);
    });
  if (slapTypeA == SlapType::Thumbs) {
    if (missing > 0) {
      keepOneThumb(maskA, countA, boxesA, codesA, scoresA);
      *slapScoreA = *countA == 0 ? 0 : slapScoreOf(std::max(double(scoresA[0]), 0.0));
    }
    return code;
  }
  if (code != 0 || (hand != SlapType::RightFour && hand != SlapType::LeftFour)) return code;
  const int found = *countA;
  placeFingers(descriptor, hand, maskA, boxesA, countA, codesA, scoresA);
  if (missing == 0 && *countA == found) return code;
  if (*countA == 0) {
    *slapScoreA = 0;
  } else {
    double p = 1.0;
    for (int i = 0; i < *countA; ++i) p *= double(scoresA[i]);
    p = std::max(p, 0.0);
    *slapScoreA = slapScoreOf(*countA == 1 ? p : std::pow(p, 1.0 / double(*countA)));
  }
  return code;
}

// A given hand's slap that shows the other hand (contradictsHand, below):
// its hand measure says so with the least value.
constexpr int kContradictedHand = -10;
bool contradictsHand(const SlapDescriptor& dA, int slapTypeA, const int* boxesA, int countA);

int ownPath(const SlapImage* imageA, int maxRotationA, int slapTypeA, int maskA, int loadOptionA, int* fingerCountA,
            int* boxesA, int* fingerCodesA, int* fingerScoresA, int* slapScoreA, SlapQuality* qualityA,
            int* handMeasureA, float* angleA) {
  const int maxRotation = maxRotationA <= 0 ? 45 : maxRotationA;
  int count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {};
  float angle = *angleA;
  const int code = segmentCore(imageA, maxRotation, slapTypeA, maskA, loadOptionA, &count, boxes, codes, scores,
                               slapScoreA, qualityA, handMeasureA, &angle);
  if ((code == 1 || code == 2) && count == 0 &&
      CountMissingFingers(maskA, slapTypeA) >= (slapTypeA == SlapType::Thumbs ? 2 : 4)) {
    *fingerCountA = 0;
    return code;
  }
  SlapFinger fingers[4];
  count = std::clamp(count, 0, 4);
  for (int i = 0; i < count; ++i) {
    const int* b = boxes + 8 * i;  // corners 3, 2, 0, 1
    const int order[4] = {2, 3, 1, 0};
    for (int k = 0; k < 4; ++k) {
      fingers[i].box[2 * k] = b[2 * order[k]];
      fingers[i].box[2 * k + 1] = b[2 * order[k] + 1];
    }
    fingers[i].code = codes[i];
    fingers[i].score = scores[i];
  }
  writeSorted(fingers, count, boxesA, fingerCodesA, fingerScoresA);
  *fingerCountA = count;
  *angleA = -angle;
  if (handMeasureA != nullptr) {
    const int v = slapTypeA == SlapType::LeftFour ? 100 - *handMeasureA : *handMeasureA;
    *handMeasureA = int(float(v) / 5.0f - 10.0f);
    if (imageA != nullptr && contradictsHand(describeSlap(*imageA, 4, 21, loadOptionA), slapTypeA, boxesA, count))
      *handMeasureA = kContradictedHand;
  }
  return code;
}


// NFSEG boxes a finger at every place of a hand, found or not: the boxes
// without a print (the own search's ridge map of the work image) go, then
// the weakest ones down to the fingers not flagged missing, and the codes of
// a hand move off the flagged fingers as on the own path. Then a box that
// lies on a joint below its finger's tip goes, and a hand's finger not
// flagged and left without a box takes the own search's.
struct NfsegBoxes {
  int count = 0, boxes[32] = {}, codes[4] = {}, shares[4] = {};
  int reaches[4] = {};  // px the finger's ridge area runs on past the box's lower end
  float angles[4] = {};
  bool ownSearch[4] = {};  // the box is the own search's, not the segmenter's
  void remove(int iA) {
    for (int j = iA; j + 1 < count; ++j) {
      std::copy(boxes + 8 * (j + 1), boxes + 8 * (j + 2), boxes + 8 * j);
      codes[j] = codes[j + 1], shares[j] = shares[j + 1], reaches[j] = reaches[j + 1], angles[j] = angles[j + 1];
      ownSearch[j] = ownSearch[j + 1];
    }
    --count;
  }
};

// The own search's answer on the NFSEG path's work image, searched once when first needed.
class OwnSearch {
public:
  OwnSearch(const SlapDescriptor& dA, int slapTypeA, int maskA)
      : descriptorM(dA), slapTypeM(slapTypeA), maskM(maskA) {}
  // 0 when the search found fingers; how many it found, the angle as the finder gives it.
  int code() { return search().codeM; }
  int found() { return search().foundM; }
  float angle() { return search().angleM; }
  // The fingers of a hand with their codes moved off those flagged missing,
  // as on the own path; the boxes in the finder's order.
  int count() { return search().countM; }
  const int* boxes() { return search().boxesM; }
  const int* codes() { return search().codesM; }

private:
  OwnSearch& search() {
    if (searchedM) return *this;
    searchedM = true;
    int scores[4] = {}, result = 0, slapScore = 0;
    const auto find = [&](const SlapDescriptor* dA) {
      return FindFingers(dA, 45, slapTypeM, 1, &countM, boxesM, codesM, scores, &result, &angleM, &slapScore,
                         nullptr, nullptr);
    };
    codeM = find(&descriptorM);
    searchAtTheTips(descriptorM, slapTypeM, codeM, countM, boxesM, codesM, scores, slapScore, angleM, result, nullptr,
                    find);
    foundM = countM = std::clamp(countM, 0, 4);
    if (codeM == 0 && (slapTypeM == SlapType::RightFour || slapTypeM == SlapType::LeftFour))
      placeFingers(&descriptorM, slapTypeM, maskM, boxesM, &countM, codesM, scores);
    return *this;
  }
  const SlapDescriptor& descriptorM;
  int slapTypeM, maskM;
  bool searchedM = false;
  int codeM = -1, foundM = 0, countM = 0, boxesM[32] = {}, codesM[4] = {};
  float angleM = 0.0f;
};

// NFSEG's box holds a print when a tenth of it lies on ridges: its boxes are
// looser than the own search's, and one it put beside the print holds
// hardly any ridge.
constexpr int kNfsegPrintShare = 10;

// The centre of a box (corners 0..3), and whether a point lies in the box.
std::pair<double, double> centreOf(const int* cornersA) {
  return {(cornersA[0] + cornersA[2] + cornersA[4] + cornersA[6]) / 4.0,
          (cornersA[1] + cornersA[3] + cornersA[5] + cornersA[7]) / 4.0};
}
bool holdsPoint(const int* cornersA, double xA, double yA) {
  const int around[4] = {0, 1, 3, 2};
  int left = 0;
  for (int i = 0; i < 4; ++i) {
    const int* a = cornersA + 2 * around[i];
    const int* b = cornersA + 2 * around[(i + 1) % 4];
    left += (b[0] - a[0]) * (yA - a[1]) - (b[1] - a[1]) * (xA - a[0]) >= 0;
  }
  return left == 0 || left == 4;
}

// A hand's finger not flagged missing and without a box on its print takes
// the own search's box of that finger where that box keeps the hand's order
// left to right among the boxes kept and its centre lies in none of them; it
// shares their angle.
void takeOwnBoxesForUnboxed(OwnSearch& ownA, int slapTypeA, int maskA, NfsegBoxes& fA) {
  const bool right = slapTypeA == SlapType::RightFour;
  const int index = right ? FingerPosition::RightIndex : FingerPosition::LeftIndex, first = FingerCode(index);
  // A finger's place left to right: NFSEG's order.
  const auto placeOf = [&](int codeA) { return right ? codeA - first : first + 3 - codeA; };
  bool boxed[4] = {};
  for (int k = 0; k < 4; ++k) boxed[placeOf(first + k)] = ((maskA >> (index - 1 + k)) & 1) != 0;
  for (int i = 0; i < fA.count; ++i)
    if (fA.codes[i] >= first && fA.codes[i] < first + 4) boxed[placeOf(fA.codes[i])] = true;
  if (std::all_of(boxed, boxed + 4, [](bool bA) { return bA; })) return;
  if (ownA.code() != 0) return;
  const int count = ownA.count();
  const int *boxes = ownA.boxes(), *codes = ownA.codes();
  const int before = fA.count;
  const float shared = before > 0 ? std::accumulate(fA.angles, fA.angles + before, 0.0f) / float(before)
                                  : -ownA.angle() * std::numbers::pi_v<float> / 180.0f;
  for (int i = 0; i < count; ++i) {
    if (codes[i] < first || codes[i] >= first + 4 || boxed[placeOf(codes[i])]) continue;
    int own[8];
    fromFinderOrder(boxes + 8 * i, own);
    const auto [x, y] = centreOf(own);
    bool fits = true;
    for (int j = 0; j < before; ++j) {
      const double keptX = centreOf(fA.boxes + 8 * j).first;
      fits = fits && !holdsPoint(fA.boxes + 8 * j, x, y) &&
             (placeOf(fA.codes[j]) < placeOf(codes[i])) == (keptX < x);
    }
    if (!fits) continue;
    std::copy(own, own + 8, fA.boxes + 8 * fA.count);
    fA.codes[fA.count] = codes[i], fA.shares[fA.count] = -1, fA.angles[fA.count] = shared;
    fA.ownSearch[fA.count] = true;
    ++fA.count;
    boxed[placeOf(codes[i])] = true;
  }
}

// The ridge map's cell in 500-ppi pixels, and how many cells past a box's
// lower end its finger's ridge area is followed.
constexpr int kRidgeCell = 8;
constexpr int kReachCells = 4;

// The strip of the ridge map's kth cell row past the box's lower end (corners 0..3), as wide as the box.
void stripPastLowerEnd(const int* boxA, int kA, int* stripA) {
  const double vx = boxA[4] - boxA[0], vy = boxA[5] - boxA[1], side = std::hypot(vx, vy);
  if (side <= 0.0) return std::fill(stripA, stripA + 8, 0);
  const double from = kRidgeCell * kA / side, to = kRidgeCell * (kA + 1) / side;
  for (int k = 0; k < 4; ++k) {
    const int* end = boxA + (k % 2 == 0 ? 4 : 6);
    const double t = k < 2 ? from : to;
    stripA[2 * k] = int(std::lround(end[0] + t * vx)), stripA[2 * k + 1] = int(std::lround(end[1] + t * vy));
  }
}

// nfseg's box of a finger that lies wholly below the own search's box centre
// of that finger (past its top edge toward the palm, in line with it across)
// holds a joint below the tip (nfseg took a joint's print, or a blot on it,
// for the finger): it goes.
void dropJointsBelowTips(OwnSearch& ownA, NfsegBoxes& fA) {
  if (ownA.code() != 0) return;
  for (int i = fA.count - 1; i >= 0; --i) {
    const int* b = fA.boxes + 8 * i;
    // Axes from corner 0: across the top edge, and down the side toward the palm.
    const double wx = b[2] - b[0], wy = b[3] - b[1], hx = b[4] - b[0], hy = b[5] - b[1];
    const auto beyondTop = [&](int jA) {
      int own[8];
      fromFinderOrder(ownA.boxes() + 8 * jA, own);
      const auto [x, y] = centreOf(own);
      const double across = (x - b[0]) * wx + (y - b[1]) * wy, along = (x - b[0]) * hx + (y - b[1]) * hy;
      return along < 0.0 && across >= 0.0 && across <= wx * wx + wy * wy;
    };
    for (int j = 0; j < ownA.count(); ++j)
      if (ownA.codes()[j] == fA.codes[i] && beyondTop(j)) {
        fA.remove(i);
        break;
      }
  }
}

// The boxes of a hand with fingers flagged missing coded by their places on
// the hand, as on the own path: boxes on flagged fingers go first.
void codeByPlace(const SlapDescriptor& dA, int slapTypeA, int maskA, NfsegBoxes& fA) {
  PlacedBox placed[4];
  const int before = fA.count;
  for (int i = 0; i < before; ++i) {
    std::copy(fA.boxes + 8 * i, fA.boxes + 8 * i + 8, placed[i].corners);
    placed[i].code = fA.codes[i], placed[i].score = fA.shares[i], placed[i].tag = i;
  }
  const NfsegBoxes given = fA;
  fA.count = CodeByPlace(slapTypeA == SlapType::RightFour, maskA, acrossTheHand(&dA, placed, before), placed, before);
  float sum = 0.0f;
  for (int i = 0; i < before; ++i) sum += given.angles[i];
  for (int i = 0; i < fA.count; ++i) {
    const int from = placed[i].tag;
    std::copy(placed[i].corners, placed[i].corners + 8, fA.boxes + 8 * i);
    fA.codes[i] = placed[i].code, fA.shares[i] = given.shares[from], fA.reaches[i] = given.reaches[from];
    fA.ownSearch[i] = given.ownSearch[from];
    // Fingers dropped: the slap's angle comes from all that were boxed.
    fA.angles[i] = fA.count != before ? sum / float(before) : given.angles[from];
  }
}

// nfseg's boxes of a hand coded by the own search's boxes, which the own
// search has placed on the hand (nfseg names the fingers by their order,
// which shifts where one is gone): a box holding the centre of exactly one
// own box, and no other box that one, takes its code. Where every box does,
// or the own search boxed every finger not flagged (allowedA), the others go
// (nfseg boxed a flagged finger, a joint or the paper; the finger left
// unboxed takes the own search's box later). Where the own search's fingers
// leave a place free between them (a finger gone, flagged or not), a box
// holding none goes when it lies between two of them; past the hand's end
// it takes the nearest place free of the own search's fingers and the
// flagged ones, or goes. False, codes kept, otherwise.
bool codeByOwnSearch(OwnSearch& ownA, int slapTypeA, int maskA, int allowedA, NfsegBoxes& fA) {
  if (ownA.code() != 0 || fA.count == 0) return false;
  std::pair<double, double> ownCentres[4];
  for (int j = 0; j < ownA.count(); ++j) {
    int own[8];
    fromFinderOrder(ownA.boxes() + 8 * j, own);
    ownCentres[j] = centreOf(own);
  }
  int codes[4] = {}, held[4] = {};
  for (int i = 0; i < fA.count; ++i)
    for (int j = 0; j < ownA.count(); ++j)
      if (holdsPoint(fA.boxes + 8 * i, ownCentres[j].first, ownCentres[j].second))
        codes[i] = ownA.codes()[j], ++held[i];
  int taken = 0;
  for (int i = 0; i < fA.count; ++i) {
    const bool twice = std::count(codes, codes + fA.count, codes[i]) > 1;
    if (held[i] != 1 || twice) held[i] = 0;
    taken += held[i];
  }
  // Places left to right, as nfseg orders the boxes.
  const bool right = slapTypeA == SlapType::RightFour;
  const int first = FingerCode(right ? FingerPosition::RightIndex : FingerPosition::LeftIndex);
  const auto placeOf = [&](int codeA) { return right ? codeA - first : first + 3 - codeA; };
  const auto codeAt = [&](int placeA) { return right ? first + placeA : first + 3 - placeA; };
  bool used[4] = {};
  for (int k = 0; k < 4; ++k) used[placeOf(first + k)] = ((maskA >> (first - 11 + k)) & 1) != 0;
  int lowest = 4, highest = -1;
  for (int j = 0; j < ownA.count(); ++j)
    if (ownA.codes()[j] >= first && ownA.codes()[j] < first + 4) {
      const int p = placeOf(ownA.codes()[j]);
      used[p] = true, lowest = std::min(lowest, p), highest = std::max(highest, p);
    }
  const bool gap = taken > 0 && highest - lowest + 1 > ownA.count();
  if (taken < fA.count && ownA.count() < allowedA && !gap) return false;
  for (int i = 0; i < fA.count && gap; ++i) {
    if (held[i] != 0) continue;
    // The own search's fingers either side of the box, by their centres left to right.
    const double x = centreOf(fA.boxes + 8 * i).first;
    int before = -1, after = 4;
    double beforeX = -1e30, afterX = 1e30;
    for (int j = 0; j < ownA.count(); ++j) {
      const double ownX = ownCentres[j].first;
      const int code = ownA.codes()[j];
      if (code < first || code >= first + 4) continue;
      if (ownX < x && ownX > beforeX) beforeX = ownX, before = placeOf(code);
      if (ownX > x && ownX < afterX) afterX = ownX, after = placeOf(code);
    }
    int place = -1;
    if (before >= 0 && after > 3)
      for (int p = before + 1; p < 4 && place < 0; ++p) place = used[p] ? -1 : p;
    else if (before < 0)
      for (int p = after - 1; p >= 0 && place < 0; --p) place = used[p] ? -1 : p;
    if (place < 0) continue;
    used[place] = true;
    codes[i] = codeAt(place), held[i] = 1;
  }
  for (int i = fA.count - 1; i >= 0; --i)
    if (held[i] == 0) fA.remove(i);
  for (int i = 0, k = 0; i < 4; ++i)
    if (held[i] != 0) fA.codes[k++] = codes[i];
  return true;
}

void keepPrintedFingers(const SlapDescriptor& dA, OwnSearch& ownA, int slapTypeA, int maskA, int placesA,
                        NfsegBoxes& fA) {
  // The boxes' shares, then those of the cell rows past their lower ends, from one ridge map.
  std::vector<int> boxes(fA.boxes, fA.boxes + 8 * fA.count);
  boxes.resize(std::size_t(8 * fA.count * (1 + kReachCells)));
  for (int i = 0; i < fA.count; ++i)
    for (int k = 0; k < kReachCells; ++k)
      stripPastLowerEnd(fA.boxes + 8 * i, k, boxes.data() + 8 * (fA.count * (1 + k) + i));
  const std::vector<int> shares = BoxPrintShares(dA, boxes.data(), fA.count * (1 + kReachCells));
  for (int i = 0; i < fA.count; ++i) {
    fA.shares[i] = shares[std::size_t(i)];
    // The ridge cells of the last row on ridges cover up to a cell past it.
    int rows = 0;
    while (rows < kReachCells && shares[std::size_t(fA.count * (1 + rows) + i)] > 0) ++rows;
    fA.reaches[i] = rows > 0 ? kRidgeCell * std::min(rows + 1, kReachCells) : 0;
  }
  for (int i = fA.count - 1; i >= 0; --i)
    if (fA.shares[i] >= 0 && fA.shares[i] < kNfsegPrintShare) fA.remove(i);
  const int missing = CountMissingFingers(maskA, slapTypeA);
  const bool hand = slapTypeA == SlapType::RightFour || slapTypeA == SlapType::LeftFour;
  // More boxes than fingers: the weakest go. On a hand, only one far weaker
  // than the strongest (no print, or writing): of prints alike, the box on
  // the flagged finger's place goes.
  while (fA.count > std::max(placesA - missing, 0)) {
    int weakest = 0, strongest = 0;
    for (int i = 1; i < fA.count; ++i) {
      if (fA.shares[i] < fA.shares[weakest]) weakest = i;
      if (fA.shares[i] > fA.shares[strongest]) strongest = i;
    }
    if (hand && 2 * fA.shares[weakest] >= fA.shares[strongest]) break;
    fA.remove(weakest);
  }
  if (!hand) return;
  if (!codeByOwnSearch(ownA, slapTypeA, maskA, placesA - missing, fA) && missing > 0) codeByPlace(dA, slapTypeA, maskA, fA);
  dropJointsBelowTips(ownA, fA);
  takeOwnBoxesForUnboxed(ownA, slapTypeA, maskA, fA);
}

// nfseg's boxes of a hand's fingers that a side of the image cuts lengthwise
// reach that side, each against the median width of the hand's other boxes
// (of two or more); the own search's boxes are left as they are.
void reachCutSides(NfsegBoxes& fA, int widthA) {
  std::vector<double> widths;
  for (int i = 0; i < fA.count; ++i)
    widths.push_back(std::hypot(fA.boxes[8 * i + 2] - fA.boxes[8 * i], fA.boxes[8 * i + 3] - fA.boxes[8 * i + 1]));
  for (int i = 0; i < fA.count; ++i) {
    std::vector<double> others = widths;
    others.erase(others.begin() + i);
    if (fA.ownSearch[i] || others.size() < 2) continue;
    std::nth_element(others.begin(), others.begin() + std::ptrdiff_t(others.size() / 2), others.end());
    reachCutSide(fA.boxes + 8 * i, widthA, others[others.size() / 2]);
  }
}

// nfseg's hand angle and the own search's differ by more than this many
// degrees: nfseg searched past the hand's lean.
constexpr double kNfsegAngleDisagreement = 5.0;

// nfseg's mean angle of a hand's four boxes in degrees; NaN with none.
double meanDegrees(const NfsegFinger* fingersA) {
  double sum = 0.0;
  int boxed = 0;
  for (int i = 0; i < 4; ++i)
    if (!isEmpty(fingersA[i])) sum += fingersA[i].angle, ++boxed;
  return boxed > 0 ? sum / boxed * 180.0 / std::numbers::pi : std::numeric_limits<double>::quiet_NaN();
}

// Where nfseg's angle of a hand's four boxes (its fingers left to right)
// and the own search's angle of that hand disagree, nfseg's boxes of the
// slap turned upright by the own search's angle, if nfseg finds the hand
// upright there as well; null where the angles agree, or that run fails or
// finds the hand leaning still.
NfsegFinger* nfsegUpright(const std::uint8_t* workA, int widthA, int heightA, int positionA,
                          const NfsegFinger* foundA, OwnSearch& ownA) {
  const double nfseg = meanDegrees(foundA);
  if (std::isnan(nfseg) || ownA.code() != 0 || ownA.found() < 3) return nullptr;
  // The finder's angle has the opposite sign to nfseg's.
  const double own = -double(ownA.angle());
  if (std::fabs(own - nfseg) <= kNfsegAngleDisagreement) return nullptr;
  NfsegFinger* turned = nullptr;
  if (nfsegProgramTurned(workA, widthA, heightA, 4, positionA, own, &turned) == 0 &&
      std::fabs(meanDegrees(turned) - own) <= kNfsegAngleDisagreement)
    return turned;
  std::free(turned);
  return nullptr;
}

// The hand a search for a slap of either hand finds: the one its boxes
// show (1 right, 2 left; 0 where they cannot tell), and the one its hand
// templates chose (a right hand where it finds no finger).
struct SearchedHand {
  int shown = 0;
  int templates = SlapType::RightFour;
};
SearchedHand searchHand(const SlapDescriptor& dA) {
  int count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {}, result = 0, slapScore = 0, handMeasure = 0;
  float angle = 0.0f;
  // With a hand measure asked for, the search decides the hand by its templates.
  if (FindFingers(&dA, 45, SlapType::EitherFour, 1, &count, boxes, codes, scores, &result, &angle, &slapScore,
                  &handMeasure, nullptr) != 0 ||
      count <= 0)
    return {};
  PlacedBox placed[4];
  const int n = tipBoxes(boxes, count, codes, placed);
  return {HandOfBoxes(placed, n, acrossForTheHand(&dA, placed, n)),
          codes[0] >= FingerCode(FingerPosition::LeftIndex) ? SlapType::LeftFour : SlapType::RightFour};
}

// The hand of a slap of either hand on the own search: the one its boxes
// show, else the one its hand templates chose.
int handOfSlap(const SlapDescriptor& dA) {
  const SearchedHand h = searchHand(dA);
  return h.shown == 2 ? SlapType::LeftFour : h.shown == 1 ? SlapType::RightFour : h.templates;
}

// Whether a given hand's slap shows the other hand: its boxes (corners
// 0..3, in the pixels of dA) show it, and so do the boxes of a search for a
// slap of either hand (a search for the given hand places the boxes of that
// hand, and on a hand with a finger gone or turned far they may seem the
// other's).
bool contradictsHand(const SlapDescriptor& dA, int slapTypeA, const int* boxesA, int countA) {
  if (slapTypeA != SlapType::RightFour && slapTypeA != SlapType::LeftFour) return false;
  const int other = slapTypeA == SlapType::RightFour ? 2 : 1;
  PlacedBox placed[4];
  const int n = std::clamp(countA, 0, 4);
  for (int i = 0; i < n; ++i) std::copy(boxesA + 8 * i, boxesA + 8 * i + 8, placed[i].corners);
  return HandOfBoxes(placed, n, acrossForTheHand(&dA, placed, n)) == other && searchHand(dA).shown == other;
}

int nfsegPath(const SlapImage* imageA, int slapTypeA, int maskA, int* fingerCountA, int* boxesA, int* fingerCodesA,
              int* fingerScoresA, int* slapScoreA, int* handMeasureA, float* angleA, NfsegSegmenter segmenterA) {
  *fingerCountA = 0;
  const int missing = CountMissingFingers(maskA, slapTypeA);
  if ((slapTypeA == SlapType::RightFour || slapTypeA == SlapType::LeftFour) && missing == 4) return 1;
  if (slapTypeA == SlapType::Thumbs && missing == 2) return 2;
  if (imageA == nullptr || imageA->pixels == nullptr || !sideWithin(imageA->width) || !sideWithin(imageA->height) ||
      imageA->ppi <= 0)
    return -1;
  const float s = 500.0f / float(imageA->ppi);
  const std::int64_t w = std::int64_t(std::ceil(double(imageA->width) * double(s)));
  const std::int64_t h = std::int64_t(std::ceil(double(imageA->height) * double(s)));
  if (!sideWithin(w) || !sideWithin(h)) return -1;
  std::unique_ptr<std::uint8_t[]> work;
  std::uint8_t* raw = new std::uint8_t[std::size_t(w * h)];
  int workWidth = int(w), workHeight = int(h);
  if (s == 1.0f) {
    std::copy(imageA->pixels, imageA->pixels + std::size_t(w * h), raw);
  } else {
    ScaleRotateImage(imageA->height, imageA->width, imageA->pixels, &raw, &workWidth, &workHeight, 0.0f, s, 0,
                     int(w), int(h));
  }
  work.reset(raw);
  if (workWidth != int(w) || workHeight != int(h)) return -1;

  const SlapDescriptor d = describeSlap(SlapImage{int(w), int(h), 500, work.get()}, 4, 21, 0);
  // nfseg segments a four-finger slap only as a given hand's: a slap of
  // either hand takes the hand the own search's boxes show.
  const int slapType = slapTypeA == SlapType::EitherFour ? handOfSlap(d) : slapTypeA;
  int count = 4, position = NfsegPosition::NotGiven;
  if (slapType == SlapType::RightFour) position = NfsegPosition::RightFour;
  else if (slapType == SlapType::LeftFour) position = NfsegPosition::LeftFour;
  else if (slapType == SlapType::Thumbs) count = 2;
  NfsegFinger* found = nullptr;
  const int code = segmenterA(work.get(), int(w), int(h), count, position, &found);
  std::unique_ptr<NfsegFinger, decltype(&std::free)> owned(found, &std::free);
  if (code != 0 || found == nullptr) return code;
  OwnSearch own(d, slapType, maskA);
  if (count == 4 && position != NfsegPosition::NotGiven && segmenterA == &nfsegProgram)
    if (NfsegFinger* turned = nfsegUpright(work.get(), int(w), int(h), position, found, own))
      owned.reset(found = turned);
  *angleA = 0.0f;
  *slapScoreA = -1;
  NfsegBoxes kept;
  for (int i = 0; i < count; ++i) {
    if (isEmpty(found[i])) continue;  // a finger the segmenter did not find keeps its place, without a box
    std::copy(found[i].corners, found[i].corners + 8, kept.boxes + 8 * kept.count);
    // NFSEG gives a hand's fingers left to right in the image.
    kept.codes[kept.count] = count == 4 && position == NfsegPosition::LeftFour    ? FingerCode(FingerPosition::LeftLittle) - i
                             : count == 4 && position == NfsegPosition::RightFour ? FingerCode(FingerPosition::RightIndex) + i
                                                                                  : -1;
    kept.angles[kept.count++] = found[i].angle;
  }
  keepPrintedFingers(d, own, slapType, maskA, count, kept);
  // Once the fingers are known, nfseg's boxes of a hand (its fingers lie side
  // by side; two thumbs lie apart) grow into the gaps between them: a box
  // dropped as no finger bounds none.
  if (count == 4 && segmenterA == &nfsegProgram) {
    growIntoTheGaps(kept.boxes, kept.count, kept.ownSearch, kept.reaches);
    reachCutSides(kept, int(w));
  }
  SlapFinger fingers[4];
  float sum = 0.0f;
  for (int i = 0; i < kept.count; ++i) {
    SlapFinger& f = fingers[i];
    for (int k = 0; k < 8; ++k) {
      const int v = kept.boxes[8 * i + k];
      f.box[k] = s == 1.0f ? v : int(std::ceil(float(v) / s));
    }
    f.score = -1;
    f.code = kept.codes[i];
    sum += kept.angles[i];
  }
  writeSorted(fingers, kept.count, boxesA, fingerCodesA, fingerScoresA);
  if (kept.count > 0) *angleA = sum * 180.0f * 7.0f / (44.0f * float(kept.count));
  *fingerCountA = kept.count;
  if (handMeasureA != nullptr && contradictsHand(d, slapTypeA, kept.boxes, kept.count)) *handMeasureA = kContradictedHand;
  return code;
}

}  // namespace

int SegmentSlapDriver(const SlapImage* imageA, int maxRotationA, int slapTypeA, int useNfsegA, int missingA,
                      int loadOptionA, int* fingerCountA, int* boxesA, int* fingerCodesA, int* fingerScoresA,
                      int* slapScoreA, SlapQuality* qualityA, int* handMeasureA, float* angleA,
                      NfsegSegmenter segmenterA) {
  if (useNfsegA != 0)
    return nfsegPath(imageA, slapTypeA, missingA, fingerCountA, boxesA, fingerCodesA, fingerScoresA, slapScoreA,
                     handMeasureA, angleA, segmenterA);
  return ownPath(imageA, maxRotationA, slapTypeA, missingA, loadOptionA == 2 ? 2 : 0, fingerCountA, boxesA,
                 fingerCodesA, fingerScoresA, slapScoreA, qualityA, handMeasureA, angleA);
}

// Stand-in for NFSEG: the engine's own search at 500 ppi, fingers left to
// right. Of a hand's four places, one the search found no finger in is left
// empty; fewer fingers of a slap of unknown hand or of thumbs fill the first
// places.
int nfsegStandIn(const std::uint8_t* pixelsA, int widthA, int heightA, int fingerCountA, int positionA,
                 NfsegFinger** fingersA) {
  *fingersA = nullptr;
  const SlapImage image{widthA, heightA, 500, pixelsA};
  const SlapDescriptor d = describeSlap(image, 4, 21, 0);
  const int type = positionA == NfsegPosition::RightFour  ? SlapType::RightFour
                   : positionA == NfsegPosition::LeftFour ? SlapType::LeftFour
                   : fingerCountA == 2                    ? SlapType::Thumbs
                                                          : SlapType::EitherFour;
  int count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {}, search = 0, slapScore = 0;
  float angle = 0.0f;
  const int code = FindFingers(&d, 45, type, 1, &count, boxes, codes, scores, &search, &angle, &slapScore, nullptr,
                               nullptr);
  if (code != 0) return code < 0 ? -2 : -3;
  if (count < 1 || count > fingerCountA || fingerCountA > 4) return -4;
  NfsegFinger fingers[4] = {};
  const bool oneHand = positionA == NfsegPosition::LeftFour || positionA == NfsegPosition::RightFour;
  int places[4] = {0, 1, 2, 3};
  const int order[4] = {2, 3, 1, 0};
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 4; ++k) {
      fingers[i].corners[2 * k] = boxes[8 * i + 2 * order[k]];
      fingers[i].corners[2 * k + 1] = boxes[8 * i + 2 * order[k] + 1];
    }
    fingers[i].angle = -angle * std::numbers::pi_v<float> / 180.0f;
    // A hand's place from the finder's code: index to little finger on a right hand, the reverse on a left one.
    if (count < fingerCountA && oneHand)
      places[i] = positionA == NfsegPosition::RightFour ? codes[i] - FingerCode(FingerPosition::RightIndex)
                                                        : FingerCode(FingerPosition::LeftLittle) - codes[i];
  }
  if (count == fingerCountA || !oneHand)
    std::sort(fingers, fingers + count, [](const NfsegFinger& a, const NfsegFinger& b) {
      return a.corners[0] + a.corners[2] < b.corners[0] + b.corners[2];
    });
  auto* out = static_cast<NfsegFinger*>(std::calloc(std::size_t(fingerCountA), sizeof(NfsegFinger)));
  if (out == nullptr) return -5;
  for (int i = 0; i < count; ++i) {
    if (places[i] < 0 || places[i] >= fingerCountA || !isEmpty(out[places[i]]) || isEmpty(fingers[i])) {
      std::free(out);
      return -4;
    }
    out[places[i]] = fingers[i];
  }
  *fingersA = out;
  return 0;
}

}  // namespace Nuvx::Slap
