// The cut of a candidate array to its best n without sorting: partitions the
// candidates in place until the threshold is known above which the best n
// lie, and how many candidates tie at it. Works on any candidate record with
// a float `score`; whole records are swapped, nothing else is read.
// NaN scores are replaced by the lowest float before the search, so they
// rank last and cannot stall it.
#pragma once

#include "core/Notification.h"

#include <cmath>
#include <limits>
#include <utility>

namespace wtcva {

// One partition step over the closed range [firstA, lastA]: scores at or
// above the pivot to the front. nextFirstA becomes the first element of the
// back part, nextLastA the last of the front part (firstA when the front is
// empty). The pivot is givenPivotA when usePivotA is set, else chosen from
// the first, middle and last scores. False, with nothing changed, for an
// empty range.
template <class Candidate>
bool divide(Candidate* firstA, Candidate* lastA, Candidate*& nextFirstA, Candidate*& nextLastA, int& atLeastA,
            int& equalA, int& belowA, float& pivotA, bool usePivotA, float givenPivotA) {
  atLeastA = equalA = belowA = 0;
  if (lastA < firstA) return false;
  float pivot = givenPivotA;
  if (!usePivotA) {
    const float a = firstA->score;
    const float b = firstA[(lastA - firstA + 1) / 2].score;
    const float c = lastA->score;
    if (a == b && b == c) {
      pivot = a;
      for (Candidate* p = firstA; p <= lastA; ++p) {
        if (p->score != a) {
          if (p->score > a) pivot = p->score;
          break;
        }
      }
    } else if (a == b) {
      pivot = a > c ? a : c;
    } else if (c == a || c == b) {
      pivot = a > b ? a : b;
    } else if ((a < b) == (b < c)) {
      pivot = b;
    } else if ((b < a) == (a < c)) {
      pivot = a;
    } else {
      pivot = c;
    }
  }
  Candidate* i = firstA;
  Candidate* j = lastA;
  for (;;) {
    while (i <= j && i->score >= pivot) ++i;
    while (i <= j && !(j->score >= pivot)) --j;
    if (i >= j) break;
    std::swap(*i, *j);
    ++i;
    --j;
  }
  atLeastA = static_cast<int>(i - firstA);
  belowA = static_cast<int>(lastA - i + 1);
  for (Candidate* p = firstA; p < i; ++p) equalA += p->score == pivot ? 1 : 0;
  nextFirstA = i;
  nextLastA = i == firstA ? firstA : i - 1;
  pivotA = pivot;
  return true;
}

}  // namespace wtcva

namespace wtidy {

struct ThresholdCut {
  float threshold = 0.0f;
  int equal = 0;  // candidates scoring exactly the threshold
  int total = 0;  // candidates scoring at least the threshold
  bool converged = true;
};

// For 0 < wantedA < countA: afterwards the first total candidates score at
// least the threshold, exactly equal of them equal it, and
// total - equal <= wanted <= total. A search that repeats the same step six
// times stops unconverged with the last pivot and the candidates taken so far.
template <class Candidate>
ThresholdCut searchThreshold(Candidate* candidatesA, int countA, int wantedA) {
  for (int k = 0; k < countA; ++k) {
    if (std::isnan(candidatesA[k].score)) candidatesA[k].score = std::numeric_limits<float>::lowest();
  }
  ThresholdCut cut;
  Candidate* first = candidatesA;
  Candidate* last = candidatesA + countA - 1;
  int need = wantedA;
  int taken = 0;
  int repeats = 0;
  int previousAtLeast = -1, previousBelow = -1;
  float previousPivot = 0.0f;
  for (;;) {
    Candidate* nextFirst = first;
    Candidate* nextLast = last;
    int atLeast = 0, equal = 0, below = 0;
    float pivot = 0.0f;
    if (!wtcva::divide(first, last, nextFirst, nextLast, atLeast, equal, below, pivot, false, 0.0f)) return cut;
    const bool repeated = atLeast == previousAtLeast && below == previousBelow && pivot == previousPivot;
    repeats = repeated ? repeats + 1 : 0;
    previousAtLeast = atLeast;
    previousBelow = below;
    previousPivot = pivot;
    if (repeats >= 6) return {pivot, equal, taken, false};
    if (need < atLeast) {
      if (atLeast - equal <= need) return {pivot, equal, taken + atLeast, true};
      last = nextLast;
      continue;
    }
    cut = {pivot, equal, taken + atLeast, true};
    if (atLeast == need) return cut;
    need -= atLeast;
    taken += atLeast;
    first = nextFirst;
  }
}

}  // namespace wtidy

namespace wtcva {

// The same search with the outputs as arguments; an unconverged search
// writes notConvergedTextA to the error channel.
template <class Candidate>
void searchThreshold(Candidate* candidatesA, int countA, int wantedA, float& thresholdA, int& equalA, int& totalA,
                     const char* notConvergedTextA = "SearchThreshold not converged!") {
  const wtidy::ThresholdCut cut = wtidy::searchThreshold(candidatesA, countA, wantedA);
  if (!cut.converged) kqntc::error << notConvergedTextA << kqntc::notify;
  thresholdA = cut.threshold;
  equalA = cut.equal;
  totalA = cut.total;
}

}  // namespace wtcva
