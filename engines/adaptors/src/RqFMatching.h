// What the matcher's kernels share: limits, vote counting, byte tests of
// neighbour records, template sides as the kernels read them, range walks,
// peak windows and segment consistency. Included by the matcher only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FylRqF7Matcher.h"
#include "rqf/RqFFormat.h"

namespace RqF_7 {

// Named (not anonymous) because the kernels, members of an exported class,
// take these types; the library hides every symbol it does not export.
namespace matching {

constexpr int kMaxFingerMinutiae = 255;
constexpr int kMaxPalmMinutiae = 2550;
constexpr int kPalmGrid = 251;
constexpr std::size_t kPalmBufferBytes = 252016;
constexpr int kPalmBufferCells = int(kPalmBufferBytes / 4);
static_assert(kPalmGrid * kPalmGrid <= kPalmBufferCells);

inline int SampleStride(int n) { return 796 + 12 * n; }

// Counts one vote; true when its weight makes it a strong one.
inline bool CountVote(int weight, int& votes, int& strong) {
  ++votes;
  if (weight <= 3) return false;
  ++strong;
  return true;
}

// Zero bytes of v, counted with the carry-free byte test.
inline int ZeroBytes(std::uint64_t v) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t nonZero = (((v & low7) + low7) | v) & ~low7;
  return 8 - std::popcount(nonZero);
}

inline std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Agreeing (mask 0x9F) and exact neighbour bytes of two records.
struct Agreement {
  int g, e;
};
inline Agreement Compare(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t x = a ^ b;
  return {ZeroBytes(x & 0x9F9F9F9F9F9F9F9FULL), ZeroBytes(x)};
}

inline unsigned ISqrt(unsigned v) {
  unsigned r = 0;
  for (unsigned bit = 1u << 30; bit; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

enum class Kind { Whorl, Core, Delta };

struct Singular {
  int x, y, code;
  Kind kind;
};

// One template side as the kernels read it: quarter-resolution positions,
// direction codes (read modulo 90), neighbour records (n + 1), singular
// points and, for the probe layout, the narrow direction index.
struct Side {
  int n = 0;
  const std::uint8_t* base = nullptr;
  const std::uint8_t* minutiae = nullptr;
  const std::uint8_t* neighbours = nullptr;
  bool indexed = false;
  int coreX = 0, coreY = 0;
  Singular singular[4];
  int singularCount = 0;

  std::uint16_t First(int code) const { return rqf::ReadU16(base + rqf::kNarrowFirstAt + 2 * code); }
  std::uint16_t Last(int code) const { return rqf::ReadU16(base + rqf::kNarrowLastAt + 2 * code); }
  void Position(int i, int& x, int& y) const {
    rqf::UnpackPair(minutiae + 4 * i, x, y);
    x >>= 2;
    y >>= 2;
  }
  int Code(int i) const { return (minutiae[4 * i + 3] & 0x7F) % 90; }
  std::uint64_t Record(int i) const { return Load8(neighbours + 8 * i); }
};

inline Side ReadSide(const std::uint8_t* t, bool probeLayout) {
  Side s;
  s.base = t;
  s.n = rqf::ReadU16(t + rqf::kMntCountAt);
  s.indexed = probeLayout;
  const int header = probeLayout ? rqf::kProbeHeaderSize : rqf::kGalleryHeaderSize;
  s.minutiae = t + header;
  s.neighbours = t + header + 4 * s.n + t[rqf::kExtraOffsetAt];
  rqf::UnpackPair(t + rqf::kCorePositionAt, s.coreX, s.coreY);
  s.coreX >>= 2;
  s.coreY >>= 2;
  for (int j = 0; j < 4; ++j) {
    const std::uint8_t* slot = t + rqf::kSingularPointsAt + 4 * j;
    if (slot[3] == rqf::kSlotUnused) break;
    Singular& p = s.singular[s.singularCount++];
    rqf::UnpackPair(slot, p.x, p.y);
    p.x = (p.x + 2) >> 2;
    p.y = (p.y + 2) >> 2;
    p.code = slot[3] & 0x7F;
    p.kind = p.code == 91 ? Kind::Whorl : (slot[3] & 0x80) ? Kind::Core : Kind::Delta;
  }
  return s;
}

// Walks the candidate range first..last (wrapping at n) and calls visit(i)
// until it returns true.
template <class Visit>
void WalkRange(int first, int last, int n, Visit&& visit) {
  for (int i = first;; ) {
    if (visit(i) || i == last) return;
    if (++i >= n) i = 0;
  }
}

// Walks the aligned pairs (2j, 2j + 1) from first rounded down to even to
// the pair starting at last rounded down to even, wrapping at n.
template <class Visit>
void WalkPairs(int first, int last, int n, Visit&& visit) {
  const int end = last & ~1;
  bool wrapped = first <= last;
  for (int p = first & ~1;; ) {
    if (visit(p) || (p == end && wrapped)) return;
    p += 2;
    if (p >= n) {
      p = 0;
      wrapped = true;
    }
  }
}

// The two largest of the cells around (row, col) other than the peak, and
// the sum of the window; `withPeak` adds the peak itself to the sum.
struct Window {
  unsigned sum = 0;
  unsigned first = 0, second = 0;
};
template <class Cell>
inline Window AroundPeak(const Cell* acc, int grid, int peak, bool withPeak) {
  Window w;
  const int r = peak / grid, q = peak % grid;
  for (int rr = r - 1; rr <= r + 1; ++rr) {
    for (int cc = q - 1; cc <= q + 1; ++cc) {
      if (rr < 0 || cc < 0 || rr >= grid || cc >= grid) continue;
      const unsigned v = unsigned(acc[rr * grid + cc]);
      if (rr == r && cc == q) {
        if (withPeak) w.sum += v;
        continue;
      }
      w.sum += v;
      if (v > w.first) {
        w.second = w.first;
        w.first = v;
      } else if (v > w.second) {
        w.second = v;
      }
    }
  }
  return w;
}

// Degrees of a segment on the 45-degree diamond.
inline int SegmentDirection(int dx, int dy) {
  if (dy == 0) return 0;
  const int u = (45 * (std::abs(dx) - std::abs(dy))) / (std::abs(dx) + std::abs(dy));
  const int a = dx >= 0 ? 45 - u : u + 135;
  return dy < 0 ? -a : a;
}

// Consistency of two segments between matched pairs: accepted pairs give
// their value (> 0 is not guaranteed, so acceptance is returned apart).
inline bool SegmentPair(int dxA, int dyA, int dxB, int dyB, int weightSum, long long& value) {
  const int la = std::abs(dxA) + std::abs(dyA), lb = std::abs(dxB) + std::abs(dyB);
  if (la < 1 || lb < 1) return false;
  const int dl = std::abs(la - lb);
  if (dl > 5 && 30 * dl > la + lb) return false;
  int da = SegmentDirection(dxA, dyA) - SegmentDirection(dxB, dyB);
  if (da > 180) da = 360 - da;
  if (da < -180) da += 360;
  if (std::abs(da) > 12) return false;
  value = (15 - dl) * (15 - dl) + (18 - std::abs(da)) * (18 - std::abs(da)) + weightSum * weightSum;
  return true;
}

// Pair score of side A's best records within two cells of the translation
// peak: every two of them whose segment agrees with their partners' segment
// on side B. `list` holds at least na entries.
inline int PairScoreNearPeak(const int* bestW, const int* partner, const int* bestCol, const int* bestRow, const int* ax,
                      const int* ay, int na, const int* bx, const int* by, int nb, int peakCol, int peakRow,
                      int* list) {
  int size = 0;
  for (int i = 0; i < na; ++i)
    if (bestW[i] > 0 && std::abs(bestCol[i] - peakCol) <= 2 && std::abs(bestRow[i] - peakRow) <= 2) list[size++] = i;
  long long sum = 0;
  int count = 0;
  for (int u = 0; u < size; ++u) {
    for (int v = u + 1; v < size; ++v) {
      const int i = list[u], j = list[v], pi = partner[i], pj = partner[j];
      long long value;
      if (SegmentPair(ax[i] - ax[j], ay[i] - ay[j], bx[pi] - bx[pj], by[pi] - by[pj], bestW[i] + bestW[j], value)) {
        sum += value;
        ++count;
      }
    }
  }
  return int((4 * sum) / std::min(na, nb) + 2 * count);
}

inline bool ValidSide(const std::uint8_t* t, bool indexed, int limit, int expectedCount) {
  const int n = rqf::ReadU16(t + rqf::kMntCountAt);
  if (n > limit || (expectedCount >= 0 && n != expectedCount) || t[rqf::kExtraOffsetAt] >= 16) return false;
  if (!indexed) return true;
  // Branch-free over the 90 entries so that it vectorises; it runs for
  // every sample of every comparison.
  bool bad = false;
  for (int b = 0; b < 90; ++b) {
    const int first = rqf::ReadU16(t + rqf::kNarrowFirstAt + 2 * b);
    const int last = rqf::ReadU16(t + rqf::kNarrowLastAt + 2 * b);
    bad |= (first != 0xFFFF) & ((first >= n) | (last >= n));
  }
  return !bad;
}

inline int SamplesOfFlavor(int flavor) {
  int narrow, wide, samples;
  rqf::AngThresholdsAndPreRotSamplesFromFlavor(flavor, narrow, wide, samples);
  return samples;
}

// The rotation tolerance of two templates: the sum of their recorded
// tolerances (31 standing for the default), or the rotation limit (at most
// 180) when that is not negative.
inline int SearchTolerance(const std::uint8_t* probe, const std::uint8_t* gallery, short rotationLimit,
                    int defaultTolerance) {
  auto tolerance = [&](const std::uint8_t* t) {
    const int bits = t[rqf::kAngleTolAt] & 31;
    return bits == 31 ? defaultTolerance : bits * 6;
  };
  return rotationLimit >= 0 ? std::min<int>(rotationLimit, 180) : tolerance(probe) + tolerance(gallery);
}

// The samples centre - h .. centre + h (every second one when h > 0), then
// the two beside the best, each sample (index mod 45) once. evaluate(s,
// sample) gives a sample's total and improved(s) is told of each new best.
// Returns the best total, -1 when none.
template <class Evaluate, class Improved>
inline int SearchSamples(int centre, int h, Evaluate&& evaluate, Improved&& improved) {
  bool evaluated[rqf::kPreRotatedSamples] = {};
  int bestTotal = -1, best = centre;
  auto run = [&](int s) {
    const int sample = ((s % 45) + 45) % 45;
    if (evaluated[sample]) return;
    evaluated[sample] = true;
    const int total = evaluate(s, sample);
    if (total > bestTotal) {
      bestTotal = total;
      best = s;
      improved(s);
    }
  };
  // A half-width of 0 searches the centre alone: no refinement.
  const int step = h == 0 ? 1 : 2;
  for (int s = centre - h; s <= centre + h; s += step) run(s);
  if (h > 0) {
    const int around = best;
    run(std::max(around - 1, -45));
    run(std::min(around + 1, 89));
  }
  return bestTotal;
}

}  // namespace matching

}  // namespace RqF_7
