// Candidate filtering, hand-template labelling and scaling of the boxes to
// input pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "slapsegm/ChainMaths.h"
#include "slapsegm/Codex.h"

namespace Nuvx::Slap {
namespace {

// A ridge-map value above this is a ridge: the map is 0 on blank paper and
// uniform grey; on writing hardly any value passes it, on prints most do.
constexpr int kRidgeLevel = 20;

// Both corners belong to the box, so width and height are one less than the cells covered. Code
// that needs the cell count adds 1.
int boxWidth(const FingerCandidate& cA) { return cA.x1 - cA.x0; }
int boxHeight(const FingerCandidate& cA) { return cA.y1 - cA.y0; }

// Percent of a's area that b covers (0 when they do not meet).
int AreaOverlap(const FingerCandidate& aA, const FingerCandidate& bA) {
  if (!(bA.x1 >= aA.x0 && aA.x1 >= bA.x0 && bA.y1 >= aA.y0 && aA.y1 >= bA.y0)) return 0;
  const std::int64_t W = aA.x1 < bA.x1 ? aA.x1 - bA.x0 : bA.x1 - aA.x0;
  const std::int64_t H = aA.y1 < bA.y1 ? aA.y1 - bA.y0 : bA.y1 - aA.y0;
  // A box one cell wide or high has area 0 by this measure, and the result is then 0.
  const std::int64_t area = std::int64_t(boxWidth(aA)) * boxHeight(aA);
  return area != 0 ? int(W * H * 100 / area) : 0;
}

// Percent of the first range that the second covers, so swapping the arguments changes the result.
// For 10 to 30 against 20 to 50 it is 10 * 100 / 20 = 50. An empty first range gives 0.
int rangeOverlap(int a0A, int a1A, int b0A, int b1A) {
  if (b1A < a0A || a1A < b0A) return 0;
  const int length = a1A - a0A;
  return length != 0 ? int(std::int64_t(std::min(a1A, b1A) - std::max(a0A, b0A)) * 100 / length) : 0;
}
int HOverlap(const FingerCandidate& aA, const FingerCandidate& bA) { return rangeOverlap(aA.x0, aA.x1, bA.x0, bA.x1); }
int VOverlap(const FingerCandidate& aA, const FingerCandidate& bA) { return rangeOverlap(aA.y0, aA.y1, bA.y0, bA.y1); }

// Negative when the boxes stand apart, which fails the callers' tests against a share of the box
// width without a separate check.
int xOverlap(const FingerCandidate& aA, const FingerCandidate& bA) {
  return std::min(aA.x1, bA.x1) - std::max(aA.x0, bA.x0);
}

// Corner sums stand in for centres, so the differences are doubled: centres 10 columns apart enter
// as 20. The callers' factor of 8 on the box size has to be read against this doubled distance.
int centreDistance(const FingerCandidate& aA, const FingerCandidate& bA) {
  return Magnitude(std::abs((aA.x0 + aA.x1) - (bA.x0 + bA.x1)), std::abs((aA.y0 + aA.y1) - (bA.y0 + bA.y1)));
}

}  // namespace

// Moves the candidates that have a position and a score above the limit to the front, in their old
// order. Behind them only angle, score and position are cleared and the old box stays, so position
// 0 is what marks an entry as empty.
int Codex::Compact(int limitA) {
  int kept = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (candidates[i].position != 0 && candidates[i].score > limitA) candidates[kept++] = candidates[i];
  for (int i = kept; i < kCandidates; ++i) candidates[i].angle = candidates[i].score = candidates[i].position = 0;
  return kept;
}

// Uses the same test as Compact(0) but leaves the array as it is.
int Codex::CountFound() const {
  int found = 0;
  for (const auto& c : candidates) found += c.position != 0 && c.score > 0;
  return found;
}

// A third of the lowest plus the highest score, added to each score in the pairing to soften the
// differences. Scores of 3000 and 6000 give a bias of 3000 and then compete as 6000 and 9000. The
// first nA entries must be the compacted ones.
int Codex::ScoreBias(int nA) const {
  if (nA < 1) return 0;
  int lo = candidates[0].score, hi = lo;
  for (int i = 1; i < nA; ++i) {
    lo = std::min(lo, candidates[i].score);
    hi = std::max(hi, candidates[i].score);
  }
  return int((std::int64_t(hi) + lo) / 3);
}

namespace {

// One greedy matching of the template points to the candidates' points
// closer than d: the best pair first, each point in one pair at most.
struct TemplatePairing {
  std::vector<int> pairOfTemplate;  // candidate of each template point, -1 for none
  int pairs = 0;
  std::int64_t total = 0, heightSum = 0, shiftX = 0, shiftY = 0;
};

// Each round searches all free points against all free candidates, so the sums and shifts in the
// result cover accepted pairs only. Nothing is written to the candidates.
TemplatePairing PairTemplate(const std::vector<int>& tx, const std::vector<int>& ty, const int (*pointsA)[2],
                             const FingerCandidate* candidatesA, int nA, int kA, int biasA, int limitA, int d) {
  const int K = std::min(nA, kA);
  TemplatePairing pairing;
  pairing.pairOfTemplate.assign(static_cast<std::size_t>(kA), -1);
  std::vector<bool> candidateUsed(static_cast<std::size_t>(nA), false);
  for (int round = 0; round < K; ++round) {
    std::int64_t bestQ = -1;
    int bi = -1, bj = -1;
    for (int i = 0; i < kA; ++i) {
      if (pairing.pairOfTemplate[std::size_t(i)] >= 0) continue;
      for (int j = 0; j < nA; ++j) {
        if (candidateUsed[std::size_t(j)]) continue;
        const int dist = Magnitude(tx[std::size_t(i)] - pointsA[j][0], ty[std::size_t(i)] - pointsA[j][1]);
        // At d = 20 a distance of 18 is accepted and 19 is not.
        if (!(dist + 1 < d)) continue;
        // A strong candidate nearby wins. The limitA / 8 in the divisor keeps tiny distances from
        // deciding alone: with bias 3000, score 5000 and limit 80, distance 0 gives 8000 / 11 + 1
        // = 728 and distance 9 gives 8000 / 20 + 1 = 401.
        const std::int64_t q = (std::int64_t(biasA) + candidatesA[j].score) / (std::int64_t(dist) + 1 + limitA / 8) + 1;
        // Ties keep the earlier template point, then the earlier candidate.
        if (q > bestQ) {
          bestQ = q;
          bi = i;
          bj = j;
        }
      }
    }
    // With no free pair in reach now, later rounds would find none either.
    if (bi < 0) break;
    pairing.pairOfTemplate[std::size_t(bi)] = bj;
    candidateUsed[std::size_t(bj)] = true;
    ++pairing.pairs;
    pairing.total += bestQ;
    pairing.heightSum += std::int64_t(candidatesA[bj].y0) + candidatesA[bj].y1;
    // Template minus candidate, so MatchTemplate subtracts the shift to bring the template closer.
    pairing.shiftX += tx[std::size_t(bi)] - pointsA[bj][0];
    pairing.shiftY += ty[std::size_t(bi)] - pointsA[bj][1];
  }
  return pairing;
}

// The finger position of each paired candidate by its template point; the
// others get none.
void AssignPositions(const std::vector<int>& pairOfTemplateA, FingerCandidate* candidatesA, int nA, int kA,
                     HandType typeA) {
  // Clears the names of an earlier, worse match, which could otherwise leave two candidates with
  // one position.
  for (int j = 0; j < nA; ++j) candidatesA[j].position = 0;
  for (int i = 0; i < kA; ++i) {
    const int j = pairOfTemplateA[std::size_t(i)];
    if (j < 0) continue;
    switch (typeA) {
      case HandType::RightFour:
        candidatesA[j].position = FingerPosition::RightIndex + i;
        break;
      case HandType::LeftFour:
        // Point 0 of a left hand is the little finger, so the position numbers run down as the
        // points go up.
        candidatesA[j].position = FingerPosition::LeftLittle - i;
        break;
      case HandType::Thumbs:
        candidatesA[j].position = i == 0 ? FingerPosition::LeftThumb : FingerPosition::RightThumb;
        break;
      case HandType::InOrder:
        candidatesA[j].position = FingerPosition::RightThumb + i;
        break;
      case HandType::ScoreOnly:
        break;
    }
  }
}

}  // namespace

// Pairs with a growing reach d and, while pairs are lacking, moves the template toward the
// candidates between passes. The best pass counts, not the last. Candidates get positions from it
// unless the type is ScoreOnly, which leaves them untouched.
int Codex::MatchTemplate(const int (*templateA)[2], int nA, const int (*pointsA)[2], int kA, HandType typeA, int biasA,
                         int limitA, int stepA) {
  const int K = std::min(nA, kA);
  std::vector<int> tx(static_cast<std::size_t>(kA)), ty(static_cast<std::size_t>(kA));
  // Works on a copy, because the points move between passes while the caller's template must stay.
  for (int i = 0; i < kA; ++i) {
    tx[std::size_t(i)] = templateA[i][0];
    ty[std::size_t(i)] = templateA[i][1];
  }
  std::int64_t best = 0;
  int bestHeight = 0;
  // The step is at least 1, or a step of 0 would never end the loop. Limit 80 with step 4 tries
  // 20, 24 and so on up to 76.
  for (int d = 20; d < limitA; d += std::max(stepA, 1)) {
    const TemplatePairing p = PairTemplate(tx, ty, pointsA, candidates, nA, kA, biasA, limitA, d);
    if (p.pairs == 0) continue;
    // Each template point left without a partner halves the score: three pairs on four points give
    // total * 8 / 16.
    const std::int64_t score = (p.total << p.pairs) >> kA;
    if (score > best) {
      best = score;
      bestHeight = int(p.heightSum / p.pairs);
      if (typeA != HandType::ScoreOnly) AssignPositions(p.pairOfTemplate, candidates, nA, kA, typeA);
    }
    // No more pairs are possible, so a wider reach is not tried.
    if (p.pairs == K) break;
    for (int i = 0; i < kA; ++i) {
      // Dividing by one more than the pair count damps the move: a single pair 10 apart moves the
      // template by 5, while three pairs each 10 apart move it by 30 / 4 = 7.
      tx[std::size_t(i)] -= int(p.shiftX / (p.pairs + 1));
      ty[std::size_t(i)] -= int(p.shiftY / (p.pairs + 1));
    }
  }
  // Matches higher in the image score more. The height is the mean of y0 + y1 over the pairs, so a
  // height of 80 halves the score: 1000 * 80 / 160 = 500. The divisor is kept above 0.
  if (typeA == HandType::ScoreOnly)
    return int(
        std::min<std::int64_t>(best * 80 / (std::int64_t(bestHeight) + 80 > 0 ? bestHeight + 80 : 1), 0x7FFFFFFF));
  return int(std::min<std::int64_t>(best, 0x7FFFFFFF));
}

// First finds the anchor, the candidate and template point laid on each other that fit best, using
// matches that name nothing. A second match from that anchor writes the positions. Returns a
// quality from 0 to 100, but the raw anchor score for ScoreOnly, which stops before any naming. No
// candidates gives 0.
int Codex::Label(const HandTemplate& templateA, int kA, HandType typeA) {
  int n = Compact(0);
  const int bias = ScoreBias(n);
  if (n < 1) return 0;
  std::vector<std::array<int, 2>> points(static_cast<std::size_t>(n));
  // Uses the box's top left corner, doubled. The added 28 and 40 cancel out, since place() takes
  // differences between points only.
  for (int j = 0; j < n; ++j) points[std::size_t(j)] = {2 * candidates[j].x0 + 28, 2 * candidates[j].y0 + 40};
  int bestScore = -1, anchorCandidate = 0, anchorPoint = 0;
  std::vector<std::array<int, 2>> moved(static_cast<std::size_t>(n));
  // Room for four points, so kA must not exceed 4.
  int shiftedTemplate[4][2];
  // Shifts candidates and template so that the anchor pair lies at the origin of both.
  auto place = [&](int candidateA, int pointA) {
    for (int j = 0; j < n; ++j) {
      moved[std::size_t(j)][0] = points[std::size_t(j)][0] - points[std::size_t(candidateA)][0];
      moved[std::size_t(j)][1] = points[std::size_t(j)][1] - points[std::size_t(candidateA)][1];
    }
    for (int i = 0; i < kA; ++i) {
      shiftedTemplate[i][0] = templateA.points[i][0] - templateA.points[pointA][0];
      shiftedTemplate[i][1] = templateA.points[i][1] - templateA.points[pointA][1];
    }
  };
  auto tryAnchor = [&](int candidateA, int pointA) {
    place(candidateA, pointA);
    // The added 1 gives even an anchor without any match a score above the starting -1, so the
    // first anchor tried is always recorded.
    const int s = std::max(0, MatchTemplate(shiftedTemplate, n, reinterpret_cast<const int(*)[2]>(moved.data()), kA,
                                            HandType::ScoreOnly, bias, detectionSettings().anchorLimit, 2) +
                                  1);
    // On equal scores the earlier anchor stays.
    if (s > bestScore) {
      bestScore = s;
      anchorCandidate = candidateA;
      anchorPoint = pointA;
    }
  };
  const bool fourOrThumbs = typeA == HandType::RightFour || typeA == HandType::LeftFour || typeA == HandType::Thumbs;
  // With as many candidates as points, the outermost candidate must belong to the outermost point,
  // so one anchor is enough: the leftmost on point 0 for a right hand, otherwise the rightmost on
  // the last point.
  if (fourOrThumbs && kA == n) {
    int anchor = 0;
    for (int j = 1; j < n; ++j) {
      const bool further = typeA == HandType::RightFour ? points[std::size_t(j)][0] < points[std::size_t(anchor)][0]
                                                        : points[std::size_t(j)][0] > points[std::size_t(anchor)][0];
      if (further) anchor = j;
    }
    tryAnchor(anchor, typeA == HandType::RightFour ? 0 : kA - 1);
  } else {
    // When the counts differ, which finger is lacking or extra is unknown, so every candidate is
    // tried on every point.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < kA; ++i) tryAnchor(j, i);
  }
  if (typeA == HandType::ScoreOnly) return bestScore;

  // The search leaves the last anchor tried in place, so the best one has to be set again.
  place(anchorCandidate, anchorPoint);
  // Fewer candidates than points keeps the short reach of 80 and refines it with step 2. An equal
  // or larger count may reach much further. The limit also enters the pairing score as limit / 8,
  // so a larger one makes distance count for less.
  int step = 4, limit = 80;
  if (typeA == HandType::Thumbs)
    limit = 180;
  else if (kA == n) limit = 210;
  else if (kA < n) limit = 240;
  else step = 2;
  const int g = MatchTemplate(shiftedTemplate, n, reinterpret_cast<const int(*)[2]>(moved.data()), kA, typeA, bias, limit,
                              step);

  // Has to come before FinishLabelledBoxes, whose first Compact drops every candidate still
  // without a position.
  if (handGiven && typeA == HandType::RightFour) LabelUnpaired(n);
  FinishLabelledBoxes(typeA);
  const int quality = g / detectionSettings().qualityDivisor;
  return std::clamp(quality, 0, 100);
}

// A right hand's candidates (a left one mirrored) that the template left
// unpaired, yet scoring as prints and lying beside the paired ones, not on
// them (a little finger often scores a third of the others): where a
// finger is gone the template's spacing no longer fits, and a
// finger beyond the gap goes unnamed. Each takes the free position that its
// place among the paired candidates left to right leaves it (the nearest
// toward the paired neighbour at an end), strongest first.
void Codex::LabelUnpaired(int nA) {
  int paired = 0;
  std::int64_t scoreSum = 0;
  // Indexed by the position number itself; only the right index to little finger are ever marked.
  bool taken[6] = {};
  const auto isFinger = [](int pA) { return pA >= FingerPosition::RightIndex && pA <= FingerPosition::RightLittle; };
  for (int i = 0; i < nA; ++i)
    if (isFinger(candidates[i].position)) ++paired, scoreSum += candidates[i].score, taken[candidates[i].position] = true;
  // With no paired finger there is nothing to measure against, and with all paired nothing is left
  // to name.
  if (paired == 0 || paired == nA) return;
  std::vector<int> order;
  for (int i = 0; i < nA; ++i)
    if (candidates[i].position == 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](int aA, int bA) { return candidates[aA].score > candidates[bA].score; });
  for (int u : order) {
    FingerCandidate& c = candidates[u];
    // The bar is 3/10 of the mean paired score: three paired fingers with a sum of 15000 ask for
    // at least 1500. Fingers named in this loop do not change the bar.
    if (10 * std::int64_t(c.score) * paired < 3 * scoreSum) continue;
    const int x = c.x0 + c.x1;
    int left = 0, right = 0;  // positions of the paired neighbours, 0 for none
    bool onOne = false;
    for (int i = 0; i < nA; ++i) {
      const FingerCandidate& p = candidates[i];
      if (i == u || !isFinger(p.position)) continue;
      // Sharing more than half of the narrower box's width counts as lying on the other finger.
      // Fingers named earlier in this loop count as neighbours too.
      onOne = onOne || 2 * xOverlap(c, p) > std::min(boxWidth(c), boxWidth(p));
      const int px = p.x0 + p.x1;
      if (px < x && (left == 0 || p.position > left)) left = p.position;
      if (px > x && (right == 0 || p.position < right)) right = p.position;
    }
    if (onOne) continue;
    int position = 0;
    // Searches from the right neighbour down: with position 4 on the right and nothing on the
    // left, 3 is taken before 2. Between 3 and 5 only 4 is possible, and if that is taken the
    // candidate stays unnamed.
    if (right != 0)
      for (int p = right - 1; p > left && p >= FingerPosition::RightIndex && position == 0; --p)
        if (!taken[p]) position = p;
    // Reached without a right neighbour, so the search goes up from the left one.
    if (position == 0 && right == 0)
      for (int p = left + 1; p <= FingerPosition::RightLittle && position == 0; ++p)
        if (!taken[p]) position = p;
    if (position == 0) continue;
    c.position = position;
    taken[position] = true;
  }
}

// The labelled candidates compacted, long fingers and overlaps mended, the
// boxes scaled to input pixels; a single thumb named by its side.
void Codex::FinishLabelledBoxes(HandType typeA) {
  int n = Compact(0);
  if (mode != 2 && FixLongFinger(n) > 0) n = Compact(0);
  if (mode != 2) FixShortFinger(n);
  // A merge clears positions in the middle of the array, while the code below reads candidates[0]
  // and expects the n named ones in front.
  if (MergeOverlaps(n) > 0) n = Compact(0);
  if (typeA == HandType::Thumbs) {
    ScaleThumbBoxes(n);
    if (n == 1) {
      const int inputWidth = int(std::int64_t(levelWidth[0]) * inputPpi / std::max(workPpi, 1));
      // The box is in input pixels by now, since ScaleThumbBoxes has run, so it is compared with
      // the input width and not a level's width.
      const float centre = float(candidates[0].x0 + candidates[0].x1) / 2.0f;
      candidates[0].position =
          inputWidth > 0 && centre / float(inputWidth) < 0.5f ? FingerPosition::LeftThumb : FingerPosition::RightThumb;
    }
  } else {
    // Named left to right first: the scaling keeps neighbours apart by their names.
    OrderLabels(n);
    ScaleFingerBoxes(detectionSettings().boxMargin, detectionSettings().boxMarginTop, n, 610, 520);
  }
}

int Codex::FixLongFinger(int nA) { return EvenOutHeight(nA, true); }
int Codex::FixShortFinger(int nA) { return EvenOutHeight(nA, false); }

// Evens out one finger against the other three, so it works only on a full hand of four. longA
// picks the direction: cut a box that is too long, or lengthen one that is too short. Returns how
// many boxes changed.
int Codex::EvenOutHeight(int nA, bool longA) {
  if (nA != 4) return 0;
  // A finger cut lengthwise by the image's side or across its tip by the
  // image's top may be boxed short for want of print, not for its length:
  // its height is no measure of how long the others may be, and cutting a
  // whole finger to it would end that finger's box above its crease.
  // Lengthening cuts no print; there every height counts.
  bool measure[4];
  for (int i = 0; i < 4; ++i) measure[i] = !longA || !ReachesImageSideOrTop(candidates[i]);
  bool odd[4];
  int usual = 0;
  for (int i = 0; i < 4; ++i) {
    const int Hi = boxHeight(candidates[i]) + 1;
    int beyond = 0, measured = 0;
    for (int j = 0; j < 4; ++j) {
      if (j == i || !measure[j]) continue;
      const int Hj = boxHeight(candidates[j]) + 1;
      // Odd means more than 1.4 times apart: against a height of 40 the bound is 40 + 16 = 56, so
      // 70 is too long. The short case swaps the roles.
      beyond += longA ? Hj * 4 / 10 + Hj < Hi : Hi * 4 / 10 + Hi < Hj;
      ++measured;
    }
    // Most of the measured others; of three that is two, as ever.
    odd[i] = measured >= 2 && 2 * beyond > measured;
    usual += !odd[i];
  }
  // At least three boxes must be usual. With two odd ones there is no telling which height is
  // right, so nothing changes.
  if (usual <= 2) return 0;
  int changed = 0;
  for (int i = 0; i < 4; ++i) {
    if (!odd[i]) continue;
    int total = 0, measured = 0;
    for (int j = 0; j < 4; ++j)
      if (j != i && measure[j]) total += boxHeight(candidates[j]) + 1, ++measured;
    // The top stays and only the lower end moves to the mean height of the others. An odd box had
    // at least two measured others, so the divisor is not 0.
    candidates[i].y1 = candidates[i].y0 + total / measured;
    ++changed;
  }
  return changed;
}

// Handles pairs where the later candidate starts no higher than the earlier one. The earlier one
// keeps its box and the later one loses its position. Entries are only marked, so the caller has
// to compact when the result is above 0.
int Codex::MergeOverlaps(int nA) {
  int removed = 0;
  for (int i = 0; i < nA; ++i) {
    FingerCandidate& a = candidates[i];
    for (int j = i + 1; j < nA && a.position != 0; ++j) {
      FingerCandidate& b = candidates[j];
      if (b.position == 0 || b.y0 < a.y0) continue;
      const int o = xOverlap(a, b);
      if ((boxWidth(a) >> 1) < o) {
        // The surviving box may take over a name: the larger position if the other's left edge
        // lies strictly inside it, otherwise the smaller.
        const bool inside = a.x0 < b.x0 && b.x0 < a.x1;
        a.position = inside ? std::max(a.position, b.position) : std::min(a.position, b.position);
        b.position = 0;
        ++removed;
      } else if ((boxWidth(b) >> 1) < o) {
        b.position = 0;
        ++removed;
      }
    }
  }
  return removed;
}

// Removes weaker boxes whose centres lie close to a stronger one. A larger ratioA shrinks the
// distance that counts as close, and strictA asks for more overlap before a box is spared.
// Positions are only cleared, not compacted.
void Codex::RemoveNear(int nA, int ratioA, bool strictA) {
  const int strict = strictA ? 75 : 55;
  for (int i = 0; i < nA; ++i) {
    const FingerCandidate& a = candidates[i];
    if (a.position == 0) continue;
    // For a box of 30 by 50 and a ratio of 16 this is 8 * 80 / 16 = 40, compared with the doubled
    // centre distance.
    const int c = 8 * (boxWidth(a) + boxHeight(a)) / std::max(ratioA, 1);
    for (int j = 0; j < nA; ++j) {
      FingerCandidate& b = candidates[j];
      // On equal scores the earlier candidate wins, because the later one is cleared before its
      // own turn comes.
      if (j == i || b.position == 0 || a.score < b.score) continue;
      const int m = centreDistance(a, b);
      const int o = AreaOverlap(a, b), t = AreaOverlap(b, a);
      // Two kinds of box are spared: one largely inside the stronger box that ends clearly above
      // its bottom and is not tiny, and one that overlaps it but both starts and ends higher while
      // scoring less than 900 below it.
      const bool keep = (o > 40 && t > strict && b.y1 + 10 < a.y1 && boxHeight(b) + 1 > 14) ||
                        (o > 55 && t > 65 && b.y0 + 6 < a.y0 && b.y1 + 6 < a.y1 && a.score < b.score + 900);
      if (keep) continue;
      // Boxes that overlap and start no higher use the fixed divisor 12, which reaches further
      // than any larger ratioA.
      if (m + 1 < c || (m + 1 < 8 * (boxWidth(a) + boxHeight(a)) / 12 && b.y0 >= a.y0 && o > 0)) b.position = 0;
    }
  }
}

// Takes each box in turn as the upper one and settles which of it and the boxes below in the same
// columns remains. Clears positions only.
void Codex::RemoveWeak(int nA) {
  for (int i = 0; i < nA; ++i) {
    FingerCandidate& a = candidates[i];
    if (a.position == 0) continue;
    if (a.score < 850 || boxHeight(a) < 15) {
      a.position = 0;
      continue;
    }
    bool condemned = false;
    const int w = boxWidth(a);
    for (int j = 0; j < nA; ++j) {
      FingerCandidate& b = candidates[j];
      // The shared columns must exceed about 5/8 of this box's width: for width 40 that is 20 + 5
      // = 25, so 26 are needed.
      if (j == i || b.position == 0 || b.y0 < a.y0 || xOverlap(a, b) <= (w >> 1) + (w >> 3)) continue;
      const bool weaker = (AreaOverlap(b, a) > 80 && b.score > 4000 && a.score > 6000 && a.score - b.score < 1400) ||
                          (AreaOverlap(a, b) >= 76 && a.score > 4000 && b.score > 6000 && b.score - a.score > 1400) ||
                          (a.score < 4000 && b.score > 4000) ||
                          // of two boxes from one top, the stronger and taller holds the whole tip
                          (b.score > a.score && boxHeight(b) > boxHeight(a));
      // Only a box starting within 10 rows of this one's top can condemn it, and that box then
      // stays. Other boxes below are taken as part of the same finger and dropped.
      if (!condemned && b.y0 < a.y0 + 10 && weaker) condemned = true;
      else b.position = 0;
    }
    // Cleared after the loop, so that a condemned box still removes the lower boxes in its
    // columns.
    if (condemned) a.position = 0;
  }
}

// The candidate at the index's end (the left of a right hand) lying far
// below the candidate beside it and scoring far below it is that finger's
// lower joint, not the index: a finger leaning toward the index's side (or
// an index missing) puts its joint there. An index that lies as low still
// scores as a fingertip.
void Codex::DropIndexSideJoint(int nA) {
  // With fewer than three candidates the neighbour is too weak a measure to drop one.
  if (nA < 3) return;
  int end = -1, beside = -1;
  const auto centre = [&](int iA) { return candidates[iA].x0 + candidates[iA].x1; };
  for (int i = 0; i < nA; ++i)
    if (candidates[i].position != 0 && (end < 0 || centre(i) < centre(end))) end = i;
  if (end < 0) return;
  for (int i = 0; i < nA; ++i)
    if (i != end && candidates[i].position != 0 && (beside < 0 || centre(i) < centre(beside))) beside = i;
  if (beside < 0) return;
  const FingerCandidate &low = candidates[end], &next = candidates[beside];
  // An index cut lengthwise by the image's side scores short for want of print, not for being a joint.
  if (ReachesImageEdge(low, false)) return;
  // For a neighbour 50 high with score 5000, the end candidate goes only if its top lies more than
  // 30 rows lower and it scores below 3000. Both must hold.
  if (10 * (low.y0 - next.y0) > 6 * boxHeight(next) && 10 * std::int64_t(low.score) < 6 * std::int64_t(next.score))
    candidates[end].position = 0;
}

// Judges each box by the ridge-only map, and by darkness if that map has the level's size. The
// boxes are in the turned image, so the maps are turned by the same angle first. Without the maps
// nothing is dropped.
void Codex::DropRidgelessCandidates(int angleA) {
  const int w2 = levelWidth[2], h2 = levelHeight[2];
  std::uint8_t* merged = GetPlane(2, PlaneKey::RegionMap);
  const std::size_t size = std::size_t(w2) * std::size_t(h2);
  if (merged == nullptr || ridgeOnlyM.size() != size || !HasPlane(2, PlaneKey::RotatedRegionMap)) return;
  // A level-2 plane through the same rotation as the region map (whose plane does the turning).
  const std::vector<std::uint8_t> regions(merged, merged + size);
  const auto rotated = [&](const std::vector<std::uint8_t>& planeA) {
    std::copy(planeA.begin(), planeA.end(), merged);
    RotateRegionMap(angleA);
    const std::uint8_t* r = GetPlane(2, PlaneKey::RotatedRegionMap);
    // Copied out, since the next rotation writes to the same plane.
    return std::vector<std::uint8_t>(r, r + size);
  };
  const std::vector<std::uint8_t> ridges = rotated(ridgeOnlyM);
  const std::vector<std::uint8_t> darkness = darknessM.size() == size ? rotated(darknessM) : std::vector<std::uint8_t>();
  // The cells the image covers once turned: a box cut by the image's side
  // is judged on its part in the image.
  const std::vector<std::uint8_t> inImage = rotated(std::vector<std::uint8_t>(size, 255));
  // Puts the region map and its turned version back. ScaleFingerBoxes reads the turned one later
  // and would otherwise see the image mask.
  std::copy(regions.begin(), regions.end(), merged);
  RotateRegionMap(angleA);
  // -1 marks candidates that are empty or dropped, and keeps them out of the median.
  std::vector<std::int64_t> meanDarkness(kCandidates, -1);
  for (int i = 0; i < kCandidates; ++i) {
    FingerCandidate& c = candidates[i];
    if (c.position == 0) continue;
    const int x0 = std::clamp(c.x0, 0, w2 - 1), x1 = std::clamp(c.x1, 0, w2 - 1);
    const int y0 = std::clamp(c.y0, 0, h2 - 1), y1 = std::clamp(c.y1, 0, h2 - 1);
    std::int64_t onRidges = 0, area = 0, dark = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const std::size_t k = std::size_t(y) * std::size_t(w2) + std::size_t(x);
        if (inImage[k] < 128) continue;
        ++area;
        onRidges += ridges[k] > kRidgeLevel;
        if (!darkness.empty()) dark += darkness[k];
      }
    // A box with no cell inside the image has nothing to judge and is dropped as well.
    if (area == 0 || !HoldsPrint(onRidges, area)) {
      c.angle = c.score = c.position = 0;
      continue;
    }
    meanDarkness[std::size_t(i)] = dark / std::max<std::int64_t>(area, 1);
  }
  // Writing or a mark beside the slap holds ridge-like strokes but is far
  // lighter than a fingertip, which is dark over most of its box.
  std::vector<std::int64_t> kept;
  for (std::int64_t d : meanDarkness)
    if (d >= 0) kept.push_back(d);
  // A single box would be compared with itself, so at least two are needed.
  if (darkness.empty() || kept.size() < 2) return;
  std::nth_element(kept.begin(), kept.begin() + std::ptrdiff_t(kept.size() / 2), kept.end());
  const std::int64_t median = kept[kept.size() / 2];
  // With a median of 120, a mean darkness of 59 is dropped and 60 stays. For an even count the
  // upper of the two middle values is the median.
  for (int i = 0; i < kCandidates; ++i)
    if (meanDarkness[std::size_t(i)] >= 0 && 2 * meanDarkness[std::size_t(i)] < median)
      candidates[i].angle = candidates[i].score = candidates[i].position = 0;
}

// Percent of the cells within the four corners that lie on ridges. Corners are in level-2 cells
// and go around the shape in either direction. Returns -1 when there is no region map and 0 when
// no cell falls inside.
int Codex::PrintShare(const float (&cornersA)[4][2]) {
  const int w2 = levelWidth[2], h2 = levelHeight[2];
  const std::uint8_t* map = HasPlane(2, PlaneKey::RegionMap) ? GetPlane(2, PlaneKey::RegionMap) : nullptr;
  if (w2 <= 0 || h2 <= 0 || map == nullptr) return -1;
  float lo[2] = {cornersA[0][0], cornersA[0][1]}, hi[2] = {lo[0], lo[1]};
  for (const auto& p : cornersA)
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  // The side of each edge the cell lies on; inside when one side for all four.
  const auto inside = [&](float xA, float yA) {
    int sides = 0;
    for (int k = 0; k < 4; ++k) {
      const auto& a = cornersA[k];
      const auto& b = cornersA[(k + 1) % 4];
      const float cross = (b[0] - a[0]) * (yA - a[1]) - (b[1] - a[1]) * (xA - a[0]);
      // A cell exactly on an edge adds no side and so counts as inside.
      sides |= cross > 0.0f ? 1 : cross < 0.0f ? 2 : 0;
    }
    return sides != 3;
  };
  std::int64_t onRidges = 0, area = 0;
  const int x0 = std::max(int(std::floor(lo[0])), 0), x1 = std::min(int(std::ceil(hi[0])), w2 - 1);
  const int y0 = std::max(int(std::floor(lo[1])), 0), y1 = std::min(int(std::ceil(hi[1])), h2 - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (inside(float(x), float(y))) {
        ++area;
        onRidges += map[std::size_t(y) * std::size_t(w2) + std::size_t(x)] > kRidgeLevel;
      }
  return area > 0 ? int(onRidges * 100 / area) : 0;
}

// Works like RemoveWeak, but also weighs the cell count and where the box lies in the image, with
// positions given as fractions of the level-2 size.
void Codex::RemoveWeakMode2(int nA) {
  const int W2 = std::max(levelWidth[2], 1), H2 = std::max(levelHeight[2], 1);
  const int b = int(float(H2) * 0.15f);
  for (int i = 0; i < nA; ++i) {
    FingerCandidate& a = candidates[i];
    if (a.position == 0) continue;
    const int h = boxHeight(a), w = boxWidth(a);
    // The share of the box that its counted cells fill. A count of 250 in 30 by 30 cells gives
    // 0.28 and is dropped below, while in 20 by 30 it gives 0.42 and passes that test.
    const float fill = float(a.count) / (float(h + 1) * float(w + 1));
    if (a.score < 850 || h < 14 || a.count < 110 || (h < b && float(a.y1) / float(H2) < 0.3f) ||
        (a.count < 290 && fill < 0.37f)) {
      a.position = 0;
      continue;
    }
    const float cx = float((a.x0 + a.x1) >> 1) / float(W2), cy = float((a.y0 + a.y1) >> 1) / float(H2);
    // A box to the right of 63% of the width and above 51% of the height that scores under 4800
    // stays, but may not remove others.
    if (!(cx <= 0.63f || a.score >= 4800 || cy >= 0.51f)) continue;
    const bool f3 = (a.score > 4800 && cx > 0.63f && cy > 0.5f) || (a.score > 3000 && cx > 0.6f && cy > 0.75f);
    bool condemned = false;
    for (int j = 0; j < nA; ++j) {
      FingerCandidate& o = candidates[j];
      if (j == i || o.position == 0 || o.y0 < a.y0) continue;
      const int v = xOverlap(a, o), C = w >> 1;
      // Again about 5/8 of this box's width, as in RemoveWeak.
      if (C + (C >> 2) < v) {
        const bool G = AreaOverlap(o, a) > 80 && o.score > 3500 && a.score > 5500 && a.score - o.score < 1400;
        const bool J = AreaOverlap(a, o) > 75 && a.score > 3500 && o.score > 5500 && o.score - a.score > 1400;
        const bool K = cx < 0.37f && cy < 0.3f && a.score < 1900;
        const bool L = cx > 0.63f && HOverlap(o, a) > 0 && VOverlap(o, a) > 0 && a.score < o.score
                           ? true
                           : (VOverlap(o, a) <= 0 && a.count < 220 && a.score < 1275 && cx > 0.58f && cy < 0.55f &&
                              a.score < o.score);
        // G, J and the plain score test need the other box to start within 10 rows of this one's
        // top. K and L condemn this box however far below the other one starts.
        if (!condemned && ((o.y0 < a.y0 + 10 && (G || J || (a.score < 3500 && o.score > 3500))) || K || L))
          condemned = true;
        else o.position = 0;
      } else if ((C < v && o.score < a.score && cx < 0.37f) || (HOverlap(o, a) > 50 && o.score < a.score) ||
                 (v >= C && VOverlap(a, o) >= 50 && o.score < a.score)) {
        o.position = 0;
      }
      // Only strong boxes on the right and lower down get here. They also clear weak boxes further
      // right: higher ones under 3000, or lower ones under 900 if this box scores above 5500.
      if (o.position != 0 && f3) {
        const float cxj = float((o.x0 + o.x1) >> 1) / float(W2), cyj = float((o.y0 + o.y1) >> 1) / float(H2);
        if (cxj > cx && ((cyj < cy && o.score < 3000) || (cyj > cy && a.score > 5500 && o.score < 900))) o.position = 0;
      }
    }
    if (condemned) a.position = 0;
  }
}

// Of two boxes close together, the one whose area fits a thumb better tends to stay, even against
// a somewhat higher score.
void Codex::RemoveThumbTwins(int nA, int ratioA) {
  auto closeness = [](const FingerCandidate& cA) {
    const int area = boxHeight(cA) * boxWidth(cA);
    // 1 at an area of 1980, falling to 0 at areas of 0 and of 3960 or more. An area of 1485 gives
    // 1 - 495 / 1980 = 0.75.
    return 1.0f - float(std::min(std::abs(area - 1980), 1980)) / 1980.0f;
  };
  for (int i = 0; i < nA; ++i) {
    const FingerCandidate& a = candidates[i];
    if (a.position == 0) continue;
    const float fi = closeness(a);
    for (int j = 0; j < nA; ++j) {
      FingerCandidate& b = candidates[j];
      if (j == i || b.position == 0) continue;
      const int m = centreDistance(a, b);
      // The other box goes if it leads by less than 400 points, fits the size at most 0.2 better
      // and starts no more than 6 rows above this one.
      if (b.score < a.score + 400 && ratioA < 8 * (boxHeight(a) + boxWidth(a)) / (m + 1) && closeness(b) <= fi + 0.2f &&
          a.y0 < b.y0 + 7)
        b.position = 0;
    }
  }
}

namespace {
// Level-2 box to level 0 about the centres with the four margins.
void toLevelZero(FingerCandidate& cA, int W2A, int H2A, int w0A, int h0A, const int marginsA[4]) {
  // Measuring from the centres splits the rounding of the level sizes between both sides. For
  // widths 126 and 501, x = 73 becomes 4 * 10 + 250 = 290 before the margin.
  cA.x0 = 4 * (cA.x0 - W2A / 2) + w0A / 2 + marginsA[0];
  cA.y0 = 4 * (cA.y0 - H2A / 2) + h0A / 2 + marginsA[1];
  cA.x1 = 4 * (cA.x1 - W2A / 2) + w0A / 2 + marginsA[2];
  cA.y1 = 4 * (cA.y1 - H2A / 2) + h0A / 2 + marginsA[3];
}

// Pulls apart boxes with consecutive positions, treating the higher number as the right one, until
// they share at most 6 pixels or the steps run out. Right edge 110 against left edge 90 takes 7
// steps and ends at 103 and 97.
void separateNeighbours(FingerCandidate* candidatesA, int nA, int maxStepsA) {
  for (int i = 0; i < nA; ++i) {
    const int p = candidatesA[i].position;
    // Position 5 ends a hand, so 5 and 6 are not neighbours.
    if (p == 0 || p == 5) continue;
    for (int j = 0; j < nA; ++j) {
      if (candidatesA[j].position != p + 1) continue;
      for (int s = 0; s < maxStepsA && candidatesA[j].x0 < candidatesA[i].x1 - 6; ++s) {
        ++candidatesA[j].x0;
        --candidatesA[i].x1;
      }
    }
  }
}

// Width is taken evenly from both sides, but height mostly from the bottom, two rows for each one
// at the top, so the fingertip is kept.
void limitSize(FingerCandidate& cA, int limitA) {
  while (cA.x1 - cA.x0 + 1 >= limitA) {
    --cA.x1;
    ++cA.x0;
  }
  while (cA.y1 - cA.y0 + 1 >= limitA) {
    cA.y1 -= 2;
    ++cA.y0;
  }
}
}  // namespace

// Trims very tall boxes to their ridge-richest part, then takes all named boxes to level 0 with
// margins, separates neighbours, converts to input pixels and limits the size. The order matters:
// trimming needs level-2 rows, the separation counts level-0 pixels and the limit is in input
// pixels.
void Codex::ScaleFingerBoxes(int marginA, int marginTopA, int nA, int tallLimitA, int windowA) {
  const int W2 = levelWidth[2], H2 = levelHeight[2], w0 = levelWidth[0], h0 = levelHeight[0];
  // At a workPpi of 500 with limits 610 and 520, boxes taller than 101 rows are cut to a window of
  // 86.
  const int T = workPpi * tallLimitA / 3000, Wn = std::max(workPpi * windowA / 3000, 1);
  const std::uint8_t* map = GetPlane(2, PlaneKey::RotatedRegionMap);
  for (int i = 0; i < nA; ++i) {
    FingerCandidate& c = candidates[i];
    if (c.position == 0 || boxHeight(c) + 1 <= T || !map) continue;
    std::vector<std::int64_t> rows;
    for (int y = std::max(c.y0, 0); y <= std::min(c.y1, H2 - 1); ++y) {
      std::int64_t s = 0;
      for (int x = std::max(c.x0, 0); x <= std::min(c.x1, W2 - 1); ++x) s += map[std::ptrdiff_t(y) * W2 + x];
      rows.push_back(s);
    }
    std::int64_t best = -1;
    int start = std::max(c.y0, 0);
    // If the rows inside the image are fewer than the window, no sum is tried and the window
    // starts at the box's top.
    for (std::size_t r = 0; r + std::size_t(Wn) <= rows.size(); ++r) {
      std::int64_t s = 0;
      for (int k = 0; k < Wn; ++k) s += rows[r + std::size_t(k)];
      // On equal sums the upper window stays.
      if (s > best) {
        best = s;
        start = std::max(c.y0, 0) + int(r);
      }
    }
    c.y0 = start;
    c.y1 = start + Wn - 1;
  }
  // The extra 3 on the right reaches the end of the last level-2 cell, which is 4 pixels wide. The
  // bottom margin is 6 less than the top one.
  const int margins[4] = {-marginA, -marginTopA, marginA + 3, marginTopA - 6};
  for (int i = 0; i < nA; ++i)
    if (candidates[i].position != 0) toLevelZero(candidates[i], W2, H2, w0, h0, margins);
  separateNeighbours(candidates, nA, 16);
  // The limit follows the resolution: 800 pixels at 500 ppi, 1600 at 1000.
  const int L = inputPpi * 800 / 500;
  for (int i = 0; i < nA; ++i) {
    FingerCandidate& c = candidates[i];
    if (c.position == 0) continue;
    LevelZeroToInput(c);
    limitSize(c, L);
  }
}

void Codex::LevelZeroToInput(FingerCandidate& cA) const {
  const int w0 = levelWidth[0], h0 = levelHeight[0], work = std::max(workPpi, 1);
  const int Win = int(std::int64_t(w0) * inputPpi / work), Hin = int(std::int64_t(h0) * inputPpi / work);
  // Despite their names, both size parameters take the full width or height and are halved in
  // here.
  auto toInput = [&](int vA, int halfInA, int halfWorkA) {
    return (halfInA >> 1) + int(std::int64_t(inputPpi) * 3 * (vA - halfWorkA / 2) / work / 2);
  };
  cA.x0 = toInput(cA.x0, Win, w0);
  cA.x1 = toInput(cA.x1, Win, w0);
  cA.y0 = toInput(cA.y0, Hin, h0);
  cA.y1 = toInput(cA.y1, Hin, h0);
}

// Tests the corners that FingerCorners gives for the box in input pixels. It works on a copy
// without margins, so a box does not count as reaching the edge just because of its margin. The
// bottom is never tested, and the top only on request.
bool Codex::ReachesImageEdge(const FingerCandidate& cA, bool topA) const {
  if (cA.position == 0 || levelWidth[0] <= 0 || levelWidth[2] <= 0) return false;
  FingerCandidate c = cA;
  const int noMargins[4] = {0, 0, 0, 0};
  toLevelZero(c, levelWidth[2], levelHeight[2], levelWidth[0], levelHeight[0], noMargins);
  LevelZeroToInput(c);
  int centre[2], corners[8];
  FingerCorners(c, centre, corners);
  const int work = std::max(workPpi, 1);
  const int right = int(std::int64_t(levelWidth[0]) * inputPpi / work) - 1;
  // The ridge map leaves the work image's outer rows unmeasured (up to the
  // end of their level-2 cell): a tip cut by the top ends that far below it.
  const int top = int(std::int64_t(kRidgeMapBorder + 3) * inputPpi / work);
  for (int k = 0; k < 4; ++k)
    if (corners[2 * k] <= 0 || corners[2 * k] >= right || (topA && corners[2 * k + 1] <= top)) return true;
  return false;
}

// Like ScaleFingerBoxes but with fixed margins, no trimming and float scaling.
void Codex::ScaleThumbBoxes(int nA) {
  const int W2 = levelWidth[2], H2 = levelHeight[2], w0 = levelWidth[0], h0 = levelHeight[0];
  const int margins[4] = {-13, -16, 16, 11};
  for (int i = 0; i < nA; ++i)
    if (candidates[i].position != 0) toLevelZero(candidates[i], W2, H2, w0, h0, margins);
  separateNeighbours(candidates, nA, 13);
  const int work = std::max(workPpi, 1);
  const int Win = int(std::int64_t(w0) * inputPpi / work), Hin = int(std::int64_t(h0) * inputPpi / work);
  const float u = float(inputPpi * 3) / float(work * 2);
  const int L = inputPpi * 800 / 500;
  for (int i = 0; i < nA; ++i) {
    FingerCandidate& c = candidates[i];
    if (c.position == 0) continue;
    c.x0 = int(u * float(c.x0 - w0 / 2) + float(Win / 2));
    c.y0 = int(u * float(c.y0 - h0 / 2) + float(Hin / 2));
    // The right and bottom edges get u - 1 more, to cover the whole of their last scaled pixel: at
    // u = 3 one pixel becomes three, so the edge moves 2 further.
    c.x1 = int(float(Win / 2) + (u - 1.0f) + u * float(c.x1 - w0 / 2));
    c.y1 = int(float(Hin / 2) + (u - 1.0f) + u * float(c.y1 - h0 / 2));
    limitSize(c, L);
  }
}

// Makes the names of a full hand follow the boxes from left to right. Only positions are
// exchanged; the candidates stay at their indices.
void Codex::OrderLabels(int nA) {
  if (nA != 4) return;
  // The first candidate's position decides the hand for all four.
  const bool right = candidates[0].position <= 6;
  // Left to right, a right hand runs 2 to 5 and a left hand 10 down to 7.
  const int order[4] = {right ? 2 : 10, right ? 3 : 9, right ? 4 : 8, right ? 5 : 7};
  int centres[4];
  for (int k = 0; k < 4; ++k) {
    centres[k] = 0x7FFFFFFF;
    for (int i = 0; i < 4; ++i)
      if (candidates[i].position == order[k]) centres[k] = candidates[i].x0 + candidates[i].x1;
  }
  bool increasing = true;
  for (int k = 1; k < 4; ++k) increasing = increasing && centres[k - 1] < centres[k];
  if (increasing) return;
  int index[4] = {0, 1, 2, 3};
  // Sorts indices by doubled centre, and boxes with equal centres keep their array order.
  std::stable_sort(index, index + 4, [&](int aA, int bA) {
    return candidates[aA].x0 + candidates[aA].x1 < candidates[bA].x0 + candidates[bA].x1;
  });
  for (int k = 0; k < 4; ++k) candidates[index[k]].position = order[k];
}

}  // namespace Nuvx::Slap
