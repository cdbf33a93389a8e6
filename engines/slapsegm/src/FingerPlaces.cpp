#include "slapsegm/FingerPlaces.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "slapsegm/ChainRecords.h"

namespace Nuvx::Slap {

namespace {

// A box joins the finger above it when its centre lies past that finger's
// lower end and less than this share of their widths off its axis.
constexpr double kJointAcross = 0.4;
// Centres this many of the hand's closest spacings apart (or more) have a
// finger between them, one more for two; without three boxes to show that
// spacing, this many box widths.
constexpr double kOneFingerGap = 1.4;
constexpr double kOneBoxGap = 1.6;
// The end box is the little finger when its tip lies this many box widths
// below its neighbour's, or its area is below this share of the neighbour's.
constexpr double kLittleDrop = 0.35;
constexpr double kLittleArea = 0.7;
// The two ends tell the hand when their evidence passes this.
constexpr double kHandEvidence = 0.15;

// A box measured in the frame of the boxes' mean angle: across the hand and along the fingers (downwards).
struct Measured {
  double across, along, top, bottom, width, height;
};

struct Frame {
  double c = 1.0, s = 0.0;
  double across(double xA, double yA) const { return xA * c + yA * s; }
  double along(double xA, double yA) const { return -xA * s + yA * c; }
};

Frame frameOf(const PlacedBox* boxesA, int countA) {
  double ux = 0.0, uy = 0.0;
  for (int i = 0; i < countA; ++i) {
    const int* b = boxesA[i].corners;
    const double dx = b[2] - b[0], dy = b[3] - b[1], n = std::hypot(dx, dy);
    if (n > 0.0) ux += dx / n, uy += dy / n;
  }
  const double n = std::hypot(ux, uy);
  return n > 0.0 ? Frame{ux / n, uy / n} : Frame{};
}

Measured measure(const Frame& fA, const PlacedBox& bA) {
  const int* b = bA.corners;
  const double cx = (b[0] + b[2] + b[4] + b[6]) / 4.0, cy = (b[1] + b[3] + b[5] + b[7]) / 4.0;
  return {fA.across(cx, cy),
          fA.along(cx, cy),
          fA.along((b[0] + b[2]) / 2.0, (b[1] + b[3]) / 2.0),
          fA.along((b[4] + b[6]) / 2.0, (b[5] + b[7]) / 2.0),
          std::hypot(b[2] - b[0], b[3] - b[1]),
          std::hypot(b[4] - b[0], b[5] - b[1])};
}

Frame frameAt(double degreesA) {
  const double r = degreesA * std::numbers::pi / 180.0;
  return {std::cos(r), std::sin(r)};
}

std::vector<Measured> measureAll(const Frame& fA, const PlacedBox* boxesA, int countA) {
  std::vector<Measured> m;
  for (int i = 0; i < countA; ++i) m.push_back(measure(fA, boxesA[i]));
  return m;
}

std::vector<Measured> measureAll(const PlacedBox* boxesA, int countA) {
  const Frame f = frameOf(boxesA, countA);
  std::vector<Measured> m;
  for (int i = 0; i < countA; ++i) m.push_back(measure(f, boxesA[i]));
  return m;
}

double meanWidth(const std::vector<Measured>& mA) {
  double sum = 0.0;
  for (const Measured& m : mA) sum += m.width;
  return mA.empty() ? 1.0 : std::max(sum / double(mA.size()), 1.0);
}

// Whether the end box e is the little finger beside its neighbour n.
bool isLittle(const Measured& eA, const Measured& nA, double widthA) {
  return eA.top - nA.top > kLittleDrop * widthA || eA.width * eA.height < kLittleArea * nA.width * nA.height;
}

void sortAcross(const Frame& f, PlacedBox* boxesA, int countA) {
  std::stable_sort(boxesA, boxesA + countA, [&](const PlacedBox& aA, const PlacedBox& bA) {
    return measure(f, aA).across < measure(f, bA).across;
  });
}

// Places 0..3 left to right of boxes sorted left to right, from the gaps
// between them and which end the little finger is at.
std::array<int, 4> placesOf(bool rightHandA, const std::vector<Measured>& mA) {
  const int n = int(mA.size());
  const double w = meanWidth(mA);
  std::array<int, 4> steps{}, places{};
  std::array<double, 4> gaps{};
  double unit = w, least = 1e30;
  for (int i = 1; i < n; ++i) {
    gaps[std::size_t(i)] = mA[std::size_t(i)].across - mA[std::size_t(i - 1)].across;
    least = std::min(least, gaps[std::size_t(i)]);
  }
  // Neighbours lie about a box width apart; of three boxes or more, the
  // closest pair, when that near, gives the hand's own spacing.
  double one = kOneBoxGap;
  if (n >= 3 && least < kOneBoxGap * w) unit = std::max(least, 1.0), one = kOneFingerGap;
  for (int i = 1; i < n; ++i) {
    const double gap = gaps[std::size_t(i)] / unit;
    steps[std::size_t(i)] = gap < one ? 1 : gap < one + 1.0 ? 2 : 3;
  }
  // No more than four places: the widest steps give way first.
  for (;;) {
    int span = 0;
    for (int i = 1; i < n; ++i) span += steps[std::size_t(i)];
    if (span <= 3) break;
    int widest = 1;
    for (int i = 2; i < n; ++i)
      if (steps[std::size_t(i)] > steps[std::size_t(widest)]) widest = i;
    --steps[std::size_t(widest)];
  }
  for (int i = 1; i < n; ++i) places[std::size_t(i)] = places[std::size_t(i - 1)] + steps[std::size_t(i)];
  const int slack = n > 0 ? 3 - places[std::size_t(n - 1)] : 0;
  if (slack > 0 && n >= 2) {
    // The little finger's end: the right end of a right hand, the left end of a left one.
    const std::size_t end = rightHandA ? std::size_t(n - 1) : 0, next = rightHandA ? end - 1 : 1;
    const bool little = isLittle(mA[end], mA[next], w);
    if (little == rightHandA)
      for (int i = 0; i < n; ++i) places[std::size_t(i)] += slack;
  }
  return places;
}

}  // namespace

int DropLowerJoints(PlacedBox* boxesA, int countA) {
  const std::vector<Measured> m = measureAll(boxesA, countA);
  std::vector<bool> joint(std::size_t(std::max(countA, 0)), false);
  for (int j = 0; j < countA; ++j)
    for (int t = 0; t < countA; ++t) {
      if (t == j) continue;
      const Measured &tip = m[std::size_t(t)], &low = m[std::size_t(j)];
      if (low.along > tip.bottom &&
          std::fabs(low.across - tip.across) < kJointAcross * (tip.width + low.width) / 2.0)
        joint[std::size_t(j)] = true;
    }
  int kept = 0;
  for (int i = 0; i < countA; ++i)
    if (!joint[std::size_t(i)]) boxesA[kept++] = boxesA[i];
  return kept;
}

double BoxesDegrees(const PlacedBox* boxesA, int countA) {
  const Frame f = frameOf(boxesA, countA);
  return std::atan2(f.s, f.c) * 180.0 / std::numbers::pi;
}

int HandOfBoxes(const PlacedBox* boxesA, int countA, double acrossDegreesA) {
  if (countA < 2) return 0;
  const Frame frame = frameAt(acrossDegreesA);
  std::vector<PlacedBox> sorted(boxesA, boxesA + countA);
  sortAcross(frame, sorted.data(), countA);
  const std::vector<Measured> m = measureAll(frame, sorted.data(), countA);
  const Measured &left = m.front(), &right = m.back();
  const double w = meanWidth(m);
  const double leftArea = left.width * left.height, rightArea = right.width * right.height;
  // The little finger's end lies lower and its tip is smaller: at the right, a right hand.
  const double evidence =
      (right.top - left.top) / w + 2.0 * (leftArea - rightArea) / std::max((leftArea + rightArea) / 2.0, 1.0);
  return evidence > kHandEvidence ? 1 : evidence < -kHandEvidence ? 2 : 0;
}

int CodeByPlace(bool rightHandA, int maskA, double acrossDegreesA, PlacedBox* boxesA, int countA) {
  int n = std::clamp(countA, 0, 4);
  const Frame frame = frameAt(acrossDegreesA);
  sortAcross(frame, boxesA, n);
  const int first = FingerCode(rightHandA ? FingerPosition::RightIndex : FingerPosition::LeftIndex);
  // A place left to right as index (0) to little (3), and whether it is flagged.
  const auto fingerAt = [&](int placeA) { return rightHandA ? placeA : 3 - placeA; };
  const auto flagged = [&](int placeA) { return ((maskA >> (first + fingerAt(placeA) - 11)) & 1) != 0; };
  std::array<int, 4> places = placesOf(rightHandA, measureAll(frame, boxesA, n));
  int allowed = 0;
  for (int p = 0; p < 4; ++p) allowed += !flagged(p);
  const auto remove = [&](int iA) {
    std::copy(boxesA + iA + 1, boxesA + n, boxesA + iA);
    std::copy(places.begin() + iA + 1, places.begin() + n, places.begin() + iA);
    --n;
  };
  if (n > allowed) {
    for (int i = n - 1; i >= 0; --i)
      if (flagged(places[std::size_t(i)])) remove(i);
    while (n > allowed) {
      int weakest = 0;
      for (int i = 1; i < n; ++i)
        if (boxesA[i].score < boxesA[weakest].score) weakest = i;
      remove(weakest);
    }
  } else if (std::any_of(places.begin(), places.begin() + n, [&](int pA) { return flagged(pA); })) {
    // The places not flagged, taken in order, nearest to the places by the gaps.
    std::vector<int> free;
    for (int p = 0; p < 4; ++p)
      if (!flagged(p)) free.push_back(p);
    std::array<int, 4> best{};
    int bestCost = 1 << 30;
    const int k = int(free.size());
    for (int pick = 0; pick < (1 << k); ++pick) {
      if (std::popcount(unsigned(pick)) != n) continue;
      std::array<int, 4> chosen{};
      int c = 0, cost = 0;
      for (int b = 0; b < k; ++b)
        if ((pick >> b) & 1) chosen[std::size_t(c)] = free[std::size_t(b)], cost += std::abs(free[std::size_t(b)] - places[std::size_t(c)]), ++c;
      if (cost < bestCost) bestCost = cost, best = chosen;
    }
    places = best;
  }
  for (int i = 0; i < n; ++i) boxesA[i].code = first + fingerAt(places[std::size_t(i)]);
  return n;
}

}  // namespace Nuvx::Slap
