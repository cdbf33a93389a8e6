// The cut of a candidate list to its best n without sorting: partitions the
// (score, record) pairs in place until the threshold is known above which
// the best n lie, and how many candidates tie at it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace wtidy {

class IdentityMetadata;

struct ScoredRecord {
  float score;
  IdentityMetadata* record;
};

struct ThresholdCut {
  float threshold = 0.0f;
  int equal = 0;  // candidates scoring exactly the threshold
  int total = 0;  // candidates scoring at least the threshold
  bool converged = true;
};

namespace detail {

struct Division {
  int atLeast = 0;
  int equal = 0;
  int below = 0;
  float pivot = 0.0f;
  int split = 0;  // first index of the part below the pivot
};

template <class Record>
float choosePivot(const Record* candidatesA, int firstA, int lastA) {
  const float a = candidatesA[firstA].score;
  const float b = candidatesA[firstA + (lastA - firstA + 1) / 2].score;
  const float c = candidatesA[lastA].score;
  if (a == b && b == c) {
    for (int i = firstA; i <= lastA; ++i) {
      if (candidatesA[i].score != a) return candidatesA[i].score > a ? candidatesA[i].score : a;
    }
    return a;
  }
  if (a == b) return a > c ? a : c;
  if (c == a || c == b) return a > b ? a : b;
  if ((a < b) == (b < c)) return b;
  if ((b < a) == (a < c)) return a;
  return c;
}

// Scores at or above the pivot to the front of [first, last].
template <class Record>
Division divide(Record* candidatesA, int firstA, int lastA) {
  Division division;
  division.pivot = choosePivot(candidatesA, firstA, lastA);
  int i = firstA;
  int j = lastA;
  for (;;) {
    while (i <= j && candidatesA[i].score >= division.pivot) ++i;
    while (i <= j && !(candidatesA[j].score >= division.pivot)) --j;
    if (i >= j) break;
    std::swap(candidatesA[i], candidatesA[j]);
    ++i;
    --j;
  }
  division.split = i;
  division.atLeast = i - firstA;
  division.below = lastA - i + 1;
  for (int k = firstA; k < i; ++k) division.equal += candidatesA[k].score == division.pivot ? 1 : 0;
  return division;
}
}  // namespace detail

// For 0 < wantedA < countA, over any record with a float score: afterwards
// the first total records score at least the threshold, and
// total - equal <= wanted <= total.
template <class Record>
ThresholdCut searchThreshold(Record* candidatesA, int countA, int wantedA) {
  ThresholdCut cut;
  int first = 0;
  int last = countA - 1;
  int need = wantedA;
  int taken = 0;
  int repeats = 0;
  detail::Division previous{-1, 0, -1, 0.0f, 0};
  while (first <= last) {
    const detail::Division step = detail::divide(candidatesA, first, last);
    const bool repeated = step.atLeast == previous.atLeast && step.below == previous.below &&
                          (step.pivot == previous.pivot || (step.pivot != step.pivot && previous.pivot != previous.pivot));
    repeats = repeated ? repeats + 1 : 0;
    previous = step;
    if (repeats >= 6) {
      cut = {step.pivot, step.equal, taken, false};
      return cut;
    }
    if (need < step.atLeast) {
      if (step.atLeast - step.equal <= need) return {step.pivot, step.equal, taken + step.atLeast, true};
      last = step.split - 1;
      continue;
    }
    cut = {step.pivot, step.equal, taken + step.atLeast, true};
    if (step.atLeast == 0) cut.converged = false;  // a pivot nothing reaches (NaN)
    if (step.atLeast == need || step.atLeast == 0) return cut;
    need -= step.atLeast;
    taken += step.atLeast;
    first = step.split;
  }
  return cut;
}


// For 0 < wantedA < size: afterwards the first total candidates score at
// least the threshold, and total - equal <= wanted <= total.
ThresholdCut searchThreshold(std::vector<ScoredRecord>& candidatesA, int wantedA);

}  // namespace wtidy
