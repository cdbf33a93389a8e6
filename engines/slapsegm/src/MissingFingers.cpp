// Corrects the finder's list of a four-finger slap for fingers flagged missing.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "slapsegm/SlapSegmentation.h"

namespace Nuvx::Slap {

namespace {

// Corner k (0..3) of a box in the finder's order (3, 2, 0, 1).
constexpr int kPairOf[4] = {2, 3, 1, 0};
// Through kPairOf, corner 0 is read from ints 4 and 5, corner 1 from 6 and 7.
float cx(const int* bA, int kA) { return float(bA[2 * kPairOf[kA]]); }
float cy(const int* bA, int kA) { return float(bA[2 * kPairOf[kA] + 1]); }

int centreY(const int* bA) { return (bA[1] + bA[3] + bA[5] + bA[7]) >> 2; }

// Share of an edge from 0 to lengthA covered by the span nearA..farA. A span starting inside is
// taken to reach the edge's end and farA is not read: length 10 and near 4 give 0.6. One starting
// before 0 counts farA, so near -3 and far 7 give 0.7, and a far end beyond the edge gives more
// than 1.
float overlapFraction(float lengthA, float nearA, float farA) {
  if (!(lengthA > 0.0f)) return 0.0f;
  float overlap = 0.0f;
  if (nearA >= 0.0f && nearA < lengthA) overlap = lengthA - nearA;
  else if (nearA < 0.0f && farA > 0.0f) overlap = farA;
  return overlap / lengthA;
}

// The finder's arrays with the slot table of one reconciliation.
struct FingerList {
  // Eight ints per finger. boxes, codes and scores run in parallel, and a code is base plus the
  // slot, 0 to 3.
  int* boxes;
  int* count;
  int* codes;
  int* scores;
  int base;
  int* flagged;
  // A score of 0 means the slot is free, and its slotIndex then holds 0 without naming a finger.
  // setSlot and remove do not update these two arrays, so they stay as of the last rebuild.
  int* slotScore;
  int* slotIndex;

  int n() const { return *count; }
  const int* box(int iA) const { return boxes + 8 * iA; }
  bool occupied(int kA) const { return slotScore[kA] > 0; }
  int f(int kA) const { return slotIndex[kA]; }

  void rebuild() {
    std::fill(slotScore, slotScore + 4, 0);
    std::fill(slotIndex, slotIndex + 4, 0);
    for (int i = 0; i < n(); ++i) {
      const int k = codes[i] - base;
      if (k < 0 || k > 3) continue;
      slotScore[k] = scores[i];
      slotIndex[k] = i;
    }
  }
  // j when box i lies above box j and they overlap along the top edge; else i.
  int pickLower(int iA, int jA) const {
    const int c = CompareBoxes(box(iA), box(jA));
    return (c == 1 || c == 3) && centreY(box(iA)) < centreY(box(jA)) ? jA : iA;
  }
  void remove(int iA) {
    const int last = n() - 1;
    if (iA < 0 || iA > last) return;
    // Later fingers move down by one, so any index above iA that a caller still holds is out of
    // date afterwards.
    std::memmove(boxes + 8 * iA, boxes + 8 * (iA + 1), sizeof(int) * 8 * std::size_t(last - iA));
    std::memmove(codes + iA, codes + iA + 1, sizeof(int) * std::size_t(last - iA));
    std::memmove(scores + iA, scores + iA + 1, sizeof(int) * std::size_t(last - iA));
    std::fill(boxes + 8 * last, boxes + 8 * last + 8, 0);
    codes[last] = scores[last] = 0;
    --*count;
  }
  void removeTwo(int iA, int jA) {
    // The higher index goes first, which leaves the lower one still valid.
    remove(std::max(iA, jA));
    remove(std::min(iA, jA));
  }
  void setSlot(int iA, int kA) { codes[iA] = base + kA; }

  // The nearest free slot to l: first free above, unless a free one below is strictly nearer.
  int nearestFree(int lA, const bool takenA[4]) const {
    int above = -1, below = -1;
    for (int k = lA + 1; k < 4 && above < 0; ++k)
      if (!takenA[k]) above = k;
    for (int k = lA - 1; k >= 0 && below < 0; --k)
      if (!takenA[k]) below = k;
    // With l = 1, free slots 0 and 3 give 0; free slots 0 and 2 tie and give 2.
    if (below >= 0 && (above < 0 || lA - below < above - lA)) return below;
    return above;
  }
  // Fingers from slot l towards o move one slot towards o.
  void shiftTowards(int lA, int oA) {
    if (oA < 0 || oA == lA) return;
    const int step = oA > lA ? 1 : -1;
    // With l = 0 and o = 2, slot 1 moves to 2 and slot 0 to 1, which empties slot l.
    for (int k = oA - step; k != lA - step; k -= step)
      if (occupied(k)) setSlot(f(k), k + step);
  }
  // The found fingers, in slot order, take the unflagged slots in order.
  void takeUnflagged() {
    int order[4], m = 0;
    for (int k = 0; k < 4; ++k)
      if (occupied(k)) order[m++] = f(k);
    int k = 0;
    for (int i = 0; i < m; ++i) {
      while (k < 4 && flagged[k]) ++k;
      if (k < 4) setSlot(order[i], k++);
    }
  }

  // The finger of slot from takes slot to when to's finger lies below it;
  // the finger to drop: to's then, else from's own.
  int takeIfBelow(int fromA, int toA) {
    const int drop = pickLower(f(fromA), f(toA));
    if (drop == f(toA)) setSlot(f(fromA), toA);
    return drop;
  }
  // takeIfBelow(from, to), or takeIfBelow(elseFrom, elseTo) when to's finger is not below.
  int takeEitherBelow(int fromA, int toA, int elseFromA, int elseToA) {
    const int drop = takeIfBelow(fromA, toA);
    return drop == f(toA) ? drop : takeIfBelow(elseFromA, elseToA);
  }
  // Only one finger is named: drop it and settle the other three.
  void settleWithout(int iA) {
    remove(iA);
    // remove has shifted the indices, and twoFlaggedThree reads the slot table.
    rebuild();
    twoFlaggedThree();
  }

  void oneFlagged(int lA);
  void oneFlaggedFour(int lA);
  void twoFlaggedThree();
  void twoFlagged(int lA, int mA);
  void twoFlaggedFour(int lA, int mA);
  void threeFlagged();
};

// Four fingers: the flagged one takes a neighbour's slot or goes.
void FingerList::oneFlaggedFour(int lA) {
  const int f0 = f(0), f1 = f(1), f2 = f(2), f3 = f(3);
  switch (lA) {
    case 0:
      if (pickLower(f0, f1) == f1 || scores[f1] < scores[f0]) {
        // The new code is written before remove, since remove may shift the finger at f0.
        setSlot(f0, 1);
        remove(f1);
      } else {
        remove(f0);
      }
      return;
    case 1:
      if (pickLower(f1, f0) == f0) {
        setSlot(f1, 0);
        remove(f0);
      } else if (pickLower(f1, f2) == f2) {
        setSlot(f1, 2);
        remove(f2);
      } else {
        // Neither neighbour lies below, so scores decide: with 40, 60, 50 in slots 0 to 2, k is 0,
        // and 40 < 60 lets the flagged finger take slot 0. If it does not outscore the weaker
        // neighbour, it goes itself.
        const int k = scores[f2] < scores[f0] ? 2 : 0;
        if (scores[f(k)] < scores[f1]) {
          setSlot(f1, k);
          remove(f(k));
        } else {
          remove(f1);
        }
      }
      return;
    case 2:
      if (pickLower(f2, f3) == f3) {
        setSlot(f2, 3);
        remove(f3);
      } else if (pickLower(f2, f1) == f1) {
        setSlot(f2, 1);
        remove(f1);
      } else {
        const int k = scores[f3] < scores[f1] ? 3 : 1;
        if (scores[f(k)] < scores[f2]) {
          setSlot(f2, k);
          remove(f(k));
        } else {
          remove(f2);
        }
      }
      return;
    default:
      if (pickLower(f3, f2) == f2 || scores[f2] < scores[f3]) {
        setSlot(f3, 2);
        remove(f2);
      } else {
        remove(f3);
      }
      return;
  }
}

void FingerList::oneFlagged(int lA) {
  if (n() == 4) {
    oneFlaggedFour(lA);
    return;
  }
  if (!occupied(lA)) return;
  if (n() == 1) {
    static constexpr int kTo[4] = {1, 2, 1, 2};
    setSlot(f(lA), kTo[lA]);
  } else if (n() == 2) {
    const bool taken[4] = {occupied(0), occupied(1), occupied(2), occupied(3)};
    shiftTowards(lA, nearestFree(lA, taken));
  } else if (n() == 3) {
    int o = -1;
    for (int k = 0; k < 4 && o < 0; ++k)
      if (!occupied(k)) o = k;
    // Three fingers in distinct slots leave one free: fingers in 0, 1, 2 with slot 0 flagged move
    // to 1, 2, 3.
    shiftTowards(lA, o);
  }
}

void FingerList::twoFlaggedThree() {
  int drop = -1;
  // These are list positions, not slots, so the list must hold at least three fingers. The first
  // pair that overlaps along the top edge loses its lower box; without such a pair the lowest
  // score goes.
  const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (const auto& p : pairs) {
    const int c = CompareBoxes(box(p[0]), box(p[1]));
    if (c == 1 || c == 3) {
      drop = centreY(box(p[0])) < centreY(box(p[1])) ? p[1] : p[0];
      break;
    }
  }
  if (drop < 0) {
    int best = -1;
    for (int k = 0; k < 4; ++k) {
      if (slotScore[k] <= 0 || (k == 0 && slotScore[0] > 99998)) continue;
      if (best < 0 || slotScore[k] < slotScore[best]) best = k;
    }
    if (best >= 0) drop = f(best);
  }
  if (drop >= 0) remove(drop);
  rebuild();
  for (int k = 0; k < 4; ++k)
    if (flagged[k] && occupied(k)) {
      takeUnflagged();
      break;
    }
}

void FingerList::twoFlagged(int lA, int mA) {
  if (!occupied(lA) && !occupied(mA)) return;
  if (n() == 1) {
    const int p = occupied(lA) ? lA : mA;
    bool taken[4] = {occupied(0), occupied(1), occupied(2), occupied(3)};
    // Marking both flagged slots as taken keeps nearestFree from choosing the other flagged one.
    taken[lA] = taken[mA] = true;
    const int o = nearestFree(p, taken);
    if (o >= 0) setSlot(f(p), o);
  } else if (n() == 2) {
    takeUnflagged();
  } else if (n() == 3) {
    twoFlaggedThree();
  } else if (n() == 4) {
    twoFlaggedFour(lA, mA);
  }
}

// Four fingers with slots lA < mA flagged: the pair decides which go.
void FingerList::twoFlaggedFour(int lA, int mA) {
  int x = -1, y = -1;
  switch (lA * 4 + mA) {
    case 1:  // 0, 1
      x = takeIfBelow(1, 2);
      y = f(0);
      break;
    case 2:  // 0, 2
      x = takeIfBelow(0, 1);
      if (x == f(1)) {
        settleWithout(x);
        return;
      }
      y = takeEitherBelow(2, 3, 2, 1);
      break;
    case 3:  // 0, 3
      x = takeIfBelow(0, 1);
      y = takeIfBelow(3, 2);
      break;
    case 6:  // 1, 2
      x = takeIfBelow(1, 0);
      y = takeIfBelow(2, 3);
      break;
    case 7:  // 1, 3
      x = takeIfBelow(1, 0);
      if (x == f(0)) {
        settleWithout(x);
        return;
      }
      y = takeEitherBelow(3, 2, 1, 2);
      break;
    default:  // 2, 3
      x = takeIfBelow(2, 1);
      y = f(3);
      break;
  }
  // Equal indices name one finger; removing the same index twice would also take the finger that
  // moved into its place.
  if (x != y) removeTwo(x, y);
  else remove(x);
}

void FingerList::threeFlagged() {
  int u = 0;
  while (u < 3 && flagged[u]) ++u;
  if (n() == 0) return;
  if (n() != 1) {
    int best = -1;
    // The highest score survives, the lower slot on a tie, and is moved to the front of the list.
    for (int k = 0; k < 4; ++k)
      if (occupied(k) && (best < 0 || slotScore[k] > slotScore[best])) best = k;
    const int from = best >= 0 ? f(best) : 0;
    if (from != 0) {
      std::memcpy(boxes, boxes + 8 * from, sizeof(int) * 8);
      scores[0] = scores[from];
    }
    for (int i = 1; i < n(); ++i) {
      std::fill(boxes + 8 * i, boxes + 8 * i + 8, 0);
      codes[i] = scores[i] = 0;
    }
    *count = 1;
  }
  codes[0] = base + u;
}

}  // namespace

// Type 1 counts bits 1 to 4, type 2 bits 6 to 9, type 4 bits 0 and 5: mask 0x06 gives 2 for type 1
// and 0 for type 2.
int CountMissingFingers(int maskA, int slapTypeA) {
  const unsigned mask = unsigned(maskA);
  switch (slapTypeA) {
    case 1: return std::popcount((mask >> 1) & 0xFu);
    case 2: return std::popcount((mask >> 6) & 0xFu);
    case 4: return int(mask & 1u) + int((mask >> 5) & 1u);
    default: return 0;
  }
}

// Projects corners of q onto the two edges of p that leave its corner 0, so swapping the boxes can
// change the result. With p's corners 0, 1, 2 at (0,0), (100,0), (0,200) and q an upright box from
// (30,250) to (130,450), the first edge is covered by 0.7 and the second by 0, which returns 1. An
// edge of zero length counts as not covered.
int CompareBoxes(const int* pA, const int* qA) {
  const float px = cx(pA, 0), py = cy(pA, 0);
  const float tx = cx(pA, 1) - px, ty = cy(pA, 1) - py;
  const float lx = cx(pA, 2) - px, ly = cy(pA, 2) - py;
  const float tLen = std::sqrt(tx * tx + ty * ty), lLen = std::sqrt(lx * lx + ly * ly);
  float fx = 0.0f, fy = 0.0f;
  if (tLen > 0.0f) {
    const float ux = tx / tLen, uy = ty / tLen;
    const float r = ux * (cx(qA, 2) - px) + uy * (cy(qA, 2) - py);
    const float s = ux * (cx(qA, 3) - px) + uy * (cy(qA, 3) - py);
    fx = overlapFraction(tLen, r, s);
  }
  if (lLen > 0.0f) {
    const float ux = lx / lLen, uy = ly / lLen;
    const float v = ux * (cx(qA, 0) - px) + uy * (cy(qA, 0) - py);
    const float w = ux * (cx(qA, 2) - px) + uy * (cy(qA, 2) - py);
    fy = overlapFraction(lLen, v, w);
  }
  if (fx > 0.5f && fy > 0.5f) return 3;
  if (fx > 0.5f) return 1;
  if (fy > 0.5f) return 2;
  if (fx < 0.01f && fy < 0.01f) return 0;
  return 4;
}

void ReconcileMissingFingers(int missingA, int* boxesA, int baseA, int* countA, int tableA[12], int* codesA,
                             int* scoresA) {
  // tableA is three rows of four: the flags, which are read, then slot scores and slot indices,
  // which rebuild overwrites.
  FingerList list{boxesA, countA, codesA, scoresA, baseA, tableA, tableA + 4, tableA + 8};
  *countA = std::clamp(*countA, 0, 4);
  list.rebuild();
  int flaggedSlots[4], m = 0;
  for (int k = 0; k < 4; ++k)
    if (tableA[k]) flaggedSlots[m++] = k;
  // flaggedSlots is ascending, which gives twoFlaggedFour the lA < mA its case keys rely on. Any
  // other missingA, or fewer flags than it says, leaves the fingers as they are.
  if (missingA == 1 && m >= 1) list.oneFlagged(flaggedSlots[0]);
  else if (missingA == 2 && m >= 2) list.twoFlagged(flaggedSlots[0], flaggedSlots[1]);
  else if (missingA == 3 && m >= 3) list.threeFlagged();
}

}  // namespace Nuvx::Slap
