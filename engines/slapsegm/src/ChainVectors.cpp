/*
 * One-dimensional histogram and profile tools: vectors with an inclusive window lo..hi, filters
 * over them, and a search for finger bands and valleys. CHist holds the working set. A caller sets
 * the length and profileLast, clears and fills the profile, then runs FindBands or FindValleys,
 * which leave their best filtered profile and threshold behind. NextBand reads both, so nothing
 * may refilter in between.
 */
#include "slapsegm/ChainVectors.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>
#include <new>

#include "slapsegm/ChainMaths.h"

namespace Nuvx::Slap {

// Mirrors an index at the window's ends without repeating the end bin: in 0..9, 11 becomes 7 and
// -3 becomes 3. An index more than one window width outside goes to the opposite end, so 19
// becomes 0.
int CVect::reflect(int tA) const {
  int t = tA;
  if (t > hi) t = t <= 2 * hi - lo ? 2 * hi - t : lo;
  else if (t < lo) t = t >= 2 * lo - hi ? 2 * lo - t : hi;
  return clampIndex(t);
}

// Returns 0, or -1 with the vector left empty. A buffer of the same capacity is reused with its
// old contents, so only a new one is sure to be zero; the window is reset to the full capacity
// either way.
int Alloc(CVect& vA, int nA) {
  if (nA < 1) nA = 1;
  if (!vA.bins || vA.capacity != nA) {
    Free(vA);
    vA.bins.reset(new (std::nothrow) int[std::size_t(nA)]());
    if (!vA.bins) return -1;
    vA.capacity = nA;
  }
  vA.lo = 0;
  vA.hi = nA - 1;
  return 0;
}

void Free(CVect& vA) {
  vA.bins.reset();
  vA.capacity = 0;
  vA.lo = 0;
  // With hi below lo, loops over the window run zero times on a freed vector.
  vA.hi = -1;
}

void Clear(CVect& vA) {
  for (int i = vA.lo; i <= vA.hi; ++i) vA.bins[std::size_t(i)] = 0;
}
void ZeroFrom(CVect& vA, int aA) {
  for (int i = std::max(aA, vA.lo); i <= vA.hi; ++i) vA.bins[std::size_t(i)] = 0;
}
void ZeroTo(CVect& vA, int aA) {
  for (int i = vA.lo; i <= std::min(aA, vA.hi); ++i) vA.bins[std::size_t(i)] = 0;
}

void Multiply(CVect& vA, const CVect& wA) {
  for (int i = vA.lo; i <= vA.hi; ++i) vA.bins[std::size_t(i)] *= wA.at(i);
}

// Scales so that the largest bin becomes 1 << shiftA: with a maximum of 50 and shift 8, 25 becomes
// 128. Starting m at 1 avoids division by zero on an empty profile.
void Normalise(CVect& vA, int shiftA) {
  int m = 1;
  for (int i = vA.lo; i <= vA.hi; ++i) m = std::max(m, vA.bins[std::size_t(i)]);
  for (int i = vA.lo; i <= vA.hi; ++i)
    vA.bins[std::size_t(i)] = int((std::int64_t(vA.bins[std::size_t(i)]) << shiftA) / m);
}

namespace {
std::int64_t massOf(const CVect& vA) {
  std::int64_t t = 1;
  for (int i = vA.lo; i <= vA.hi; ++i) t += vA.bins[std::size_t(i)];
  return t;
}
}  // namespace

// perMilleA counts in 1024ths, as the shift by 10 shows. The result is one past the bin where the
// running sum reaches the target. Bins 0, 4, 4, 2 with 512 have mass 11 and target 6, reached at
// bin 2, so 3 is returned. If the target is never reached the result is lo + 1.
int LowerPercentile(const CVect& vA, int perMilleA) {
  std::int64_t c = ((perMilleA * massOf(vA)) >> 10) + 1;
  for (int i = vA.lo; i <= vA.hi; ++i) {
    c -= vA.bins[std::size_t(i)];
    if (c <= 0) return i + 1;
  }
  return vA.lo + 1;
}

// Mirror of LowerPercentile from the upper end, returning one bin before the one that reaches the
// target: the same four bins give 1.
int UpperPercentile(const CVect& vA, int perMilleA) {
  std::int64_t c = ((perMilleA * massOf(vA)) >> 10) + 1;
  for (int i = vA.hi; i >= vA.lo; --i) {
    c -= vA.bins[std::size_t(i)];
    if (c <= 0) return i - 1;
  }
  return vA.hi - 1;
}

// Only values above 1 count. Without one, posA stays put and 1 is returned; among equal maxima the
// lowest index wins.
int PeakAbove(const CVect& vA, int& posA) {
  int best = 1;
  for (int i = std::max(posA, vA.lo); i <= vA.hi; ++i)
    if (vA.bins[std::size_t(i)] > best) {
      best = vA.bins[std::size_t(i)];
      posA = i;
    }
  return best;
}

// Walks down from posA; only values below -1 count, and among equal minima the one nearest the
// start wins.
int ValleyBelow(const CVect& vA, int& posA) {
  int best = -1;
  for (int i = std::min(posA, vA.hi); i >= vA.lo; --i)
    if (vA.bins[std::size_t(i)] < best) {
      best = vA.bins[std::size_t(i)];
      posA = i;
    }
  return best;
}

// Builds a lookup table that spreads lowA..highA over 0..hi. With hi = 255, low 50 and high 150,
// entry 100 becomes 127. Equal limits make a step instead of dividing by zero.
void StretchTable(CVect& vA, int lowA, int highA) {
  for (int i = vA.lo; i <= vA.hi; ++i) {
    int& b = vA.bins[std::size_t(i)];
    if (i < lowA) b = vA.lo;
    else if (i > highA) b = vA.hi;
    else b = highA > lowA ? int(std::int64_t(vA.hi) * (i - lowA) / (highA - lowA)) : vA.hi;
  }
}

// Zero bins are interpolated between the nearest non-zero neighbours, each weighted by the other's
// distance: 10 one step left and 40 two steps right give (2 * 10 + 1 * 40) / 3 = 20. A side with
// nothing in reach counts as 0 at reachA + 1. When run in place, bins filled earlier serve as left
// neighbours for later ones.
void FillHoles(CVect& dstA, const CVect& srcA, int reachA) {
  for (int i = dstA.lo; i <= dstA.hi; ++i) {
    int v = srcA.at(i);
    if (v == 0) {
      int j = reachA + 1, c = 0, a = reachA + 1, b = 0;
      for (int s = 1; s <= reachA; ++s)
        if (int x = srcA.bins[std::size_t(srcA.reflect(i + s))]; x != 0) {
          j = s;
          c = x;
          break;
        }
      for (int s = 1; s <= reachA; ++s)
        if (int x = srcA.bins[std::size_t(srcA.reflect(i - s))]; x != 0) {
          a = s;
          b = x;
          break;
        }
      v = int((std::int64_t(j) * b + std::int64_t(a) * c) / (a + j));
    }
    dstA.bins[std::size_t(i)] = v;
  }
}

namespace {
// dst[j] = sum_k w_k (src[j + k] op src[j - k]) / divisor.
void kernelFilter(CVect& dstA, const CVect& srcA, const std::vector<int>& weightsA, std::int64_t divisorA, bool differenceA) {
  // dstA and srcA must be different vectors, since bins already written would be read again. The
  // centre weight counts twice in a sum and cancels in a difference, which the callers' divisors
  // have to allow for.
  const int n = int(weightsA.size()) - 1;
  const int* w = weightsA.data();
  for (int j = dstA.lo; j <= dstA.hi; ++j) {
    std::int64_t sum = 0;
    if (j - n >= srcA.lo && j + n <= srcA.hi) {
      // Inside the window: no reflection.
      const int* s = srcA.bins.get() + j;
      for (int k = 0; k <= n; ++k) {
        const std::int64_t a = s[k], b = s[-k];
        sum += w[k] * (differenceA ? a - b : a + b);
      }
      dstA.bins[std::size_t(j)] = divisorA != 0 ? int(sum / divisorA) : 0;
      continue;
    }
    for (int k = 0; k <= n; ++k) {
      const std::int64_t a = srcA.bins[std::size_t(srcA.reflect(j + k))];
      const std::int64_t b = srcA.bins[std::size_t(srcA.reflect(j - k))];
      sum += weightsA[std::size_t(k)] * (differenceA ? a - b : a + b);
    }
    dstA.bins[std::size_t(j)] = divisorA != 0 ? int(sum / divisorA) : 0;
  }
}
}  // namespace

// Weights fall from full at the centre to zero at reachA. The divisor counts each twice, matching
// the pairs, so a flat profile keeps its level. With reach 2 a lone 30 becomes 5, 20, 5.
void SmoothCos2(CVect& dstA, const CVect& srcA, int reachA) {
  if (reachA < 1) {
    for (int j = dstA.lo; j <= dstA.hi; ++j) dstA.bins[std::size_t(j)] = srcA.at(j);
    return;
  }
  std::vector<int> w(static_cast<std::size_t>(reachA) + 1);
  std::int64_t divisor = 0;
  for (int k = 0; k <= reachA; ++k) {
    w[std::size_t(k)] = Cos2(90 * k / reachA);
    divisor += 2 * w[std::size_t(k)];
  }
  kernelFilter(dstA, srcA, w, divisor, false);
}

// The copy gets the same window, so indices and reflection agree. If it can't be allocated, holes
// are still filled but nothing is smoothed.
void SmoothHistogram(CVect& vA, int reachA) {
  CVect tmp;
  if (Alloc(tmp, vA.hi + 1) != 0) {
    FillHoles(vA, vA, reachA);
    return;
  }
  tmp.lo = vA.lo;
  tmp.hi = vA.hi;
  FillHoles(tmp, vA, reachA);
  SmoothCos2(vA, tmp, reachA);
}

// Weights run from plus one at the centre to minus one at nA, so a flat stretch cancels to about
// zero and a dip goes negative. With nA = 2, a bin of 0 between tens two steps away gives -20 / 2
// = -10. nA below 1 leaves dstA untouched.
void BandPass(CVect& dstA, const CVect& srcA, int nA) {
  if (nA < 1) return;
  std::vector<int> c(static_cast<std::size_t>(nA) + 1);
  std::int64_t divisor = 0;
  for (int k = 0; k <= nA; ++k) {
    c[std::size_t(k)] = Cos(180 * k / nA);
    divisor += std::abs(c[std::size_t(k)]);
  }
  kernelFilter(dstA, srcA, c, divisor, false);
}

// The weights follow a half sine, as Cos(t - 90) is the sine of t. Rising profiles give positive
// values, falling ones negative; nA = 2 reduces to src[j + 1] - src[j - 1].
void Derivative(CVect& dstA, const CVect& srcA, int nA) {
  if (nA < 1) return;
  std::vector<int> s(static_cast<std::size_t>(nA) + 1);
  std::int64_t divisor = 0;
  for (int k = 0; k <= nA; ++k) {
    s[std::size_t(k)] = Cos(180 * k / nA - 90);
    divisor += s[std::size_t(k)];
  }
  kernelFilter(dstA, srcA, s, divisor, true);
}

// The links are addresses of sibling members, so they hold only while this object stays where it
// is.
CHist::CHist() {
  greyHist.link = &greyAux;
  greyAux.link = &greyHist;
  angleHist.link = &angleAux;
  angleAux.link = &angleHist;
  profile.link = &filtered;
  filtered.link = &profile;
  saved.link = &filtered;
  weights.link = &profile;
}

// All or nothing: one failed allocation releases the whole set.
int CHist::Alloc(int nA) {
  if (Slap::Alloc(greyHist, 256) || Slap::Alloc(greyAux, 256) || Slap::Alloc(angleHist, 181) ||
      Slap::Alloc(angleAux, 181) || Slap::Alloc(profile, nA) || Slap::Alloc(filtered, nA) || Slap::Alloc(saved, nA) ||
      Slap::Alloc(weights, nA)) {
    Free();
    return -1;
  }
  return 0;
}

// nA is the last index, not a count. Contents are kept, so callers clear the profile before
// filling it.
void CHist::SetLength(int nA) {
  for (CVect* v : {&profile, &filtered, &saved, &weights}) {
    v->lo = 0;
    v->hi = std::max(0, std::min(nA, v->capacity - 1));
  }
}

void CHist::Free() {
  for (CVect* v : {&greyHist, &greyAux, &angleHist, &angleAux, &profile, &filtered, &saved, &weights}) Slap::Free(*v);
}

// Moves iA to the next peak above tA, on a plateau to its last bin. With tA = 4 and values 0, 3,
// 6, 9, 7 it stops at index 3. If no peak is completed, iA runs to filtered.hi, which callers
// detect by comparing with profileLast.
void CHist::PeakWalk(int& iA, int tA) const {
  int m = tA;
  for (; iA < filtered.hi; ++iA) {
    const int v = filtered.at(iA);
    if (v >= m) m = v;
    else if (m > tA) {
      --iA;
      return;
    }
  }
}

void CHist::TroughWalk(int& iA, int tA) const {
  int m = tA;
  for (; iA < filtered.hi; ++iA) {
    const int v = filtered.at(iA);
    if (v <= m) m = v;
    else if (m < tA) {
      --iA;
      return;
    }
  }
}

void CHist::saveFiltered() {
  for (int i = filtered.lo; i <= filtered.hi; ++i) saved.at(i) = filtered.bins[std::size_t(i)];
}

// A band is a derivative peak, its rising edge, followed by a trough, its falling edge. Each
// kernel size is tried with thresholds halved from half the maximum until wantedA bands appear.
// The best-scoring pass is restored at the end; a result of 0 means no band was found.
int CHist::FindBands(int wantedA, int wMaxA, int wMinA) {
  std::int64_t best = 0;
  for (int n = wMaxA; n >= wMinA; --n) {
    Derivative(filtered, profile, n);
    maxFiltered = 1;
    for (int i = filtered.lo; i <= filtered.hi; ++i) maxFiltered = std::max(maxFiltered, filtered.bins[std::size_t(i)]);
    int bestCount = 0;
    for (int t = maxFiltered >> 1; t > 0; t >>= 1) {
      int strengths[32];
      int m = 0;
      for (int i = 0;;) {
        PeakWalk(i, t);
        if (i >= profileLast) break;
        const int peak = i;
        TroughWalk(i, -t);
        if (i >= profileLast) break;
        strengths[std::min(m, 31)] = filtered.at(peak) - filtered.at(i);
        ++m;
      }
      if (m > bestCount) {
        const int stored = std::min(m, 32);
        // After sorting from strong to weak, the weakest band gets the largest factor, so even
        // sets win: 40 and 30 score 40 + 60 = 100, while 60 and 5 score only 70.
        std::sort(strengths, strengths + stored, std::greater<int>());
        std::int64_t score = 0;
        for (int j = 0; j < stored; ++j) score += std::int64_t(strengths[j]) << j;
        if (score > best && score != 0) {
          best = score;
          bestCount = m;
          saveFiltered();
          chosenThreshold = t;
        }
      }
      if (m >= wantedA) break;
    }
  }
  if (best > 0)
    for (int i = filtered.lo; i <= filtered.hi; ++i) filtered.bins[std::size_t(i)] = saved.at(i);
  return int(std::min<std::int64_t>(best, 0x7FFFFFFF));
}

// Works like FindBands on the band-pass output, but needs at least two valleys, since bestCount
// starts at 1.
int CHist::FindValleys(int wantedA, int wMaxA, int wMinA) {
  std::int64_t best = 0;
  for (int n = wMaxA; n >= wMinA; --n) {
    BandPass(filtered, profile, n);
    minFiltered = -1;
    for (int i = filtered.lo; i <= filtered.hi; ++i) minFiltered = std::min(minFiltered, filtered.bins[std::size_t(i)]);
    int bestCount = 1;
    // Shifting a negative number right settles at -1, never 0, so the loop must end there.
    for (int t = minFiltered >> 1; t < -1; t >>= 1) {
      int depths[32];
      int m = 0;
      for (int i = 0;;) {
        TroughWalk(i, t);
        if (i >= profileLast) break;
        depths[std::min(m, 31)] = -filtered.at(i);
        ++m;
        PeakWalk(i, -t);
        if (i >= profileLast) break;
      }
      if (m > bestCount) {
        const int stored = std::min(m, 32);
        // Depths stay in position order, so the first and last are the outer valleys; only the
        // shallower of them counts, while inner ones weigh 16 times. Depths 20, 30, 25, 10 score
        // 10 + 16 * 55 = 890.
        std::int64_t score = std::min(depths[0], depths[stored - 1]);
        for (int j = 1; j < stored - 1; ++j) score += 16 * std::int64_t(depths[j]);
        if (score > best && score != 0) {
          best = score;
          bestCount = m;
          saveFiltered();
          chosenThreshold = t;
        }
      }
      if (m >= wantedA) break;
    }
  }
  if (best > 0)
    for (int i = filtered.lo; i <= filtered.hi; ++i) filtered.bins[std::size_t(i)] = saved.at(i);
  return int(std::min<std::int64_t>(best, 0x7FFFFFFF));
}

// kA counts from 1, and each call walks again from the start. On false, segStart and segEnd may
// hold values from an earlier or half-found band.
bool CHist::NextBand(int kA) {
  segEnd = 0;
  for (int k = 0; k < kA; ++k) {
    int i = segEnd;
    PeakWalk(i, chosenThreshold);
    if (i >= profileLast) return false;
    segStart = i;
    TroughWalk(i, -chosenThreshold);
    if (i >= profileLast) return false;
    segEnd = i;
  }
  return true;
}

}  // namespace Nuvx::Slap
