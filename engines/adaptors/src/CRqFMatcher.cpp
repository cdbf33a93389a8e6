#include "FylRqF7Matcher.h"

#include <cpuid.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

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

int SampleStride(int n) { return 796 + 12 * n; }

// Counts one vote; true when its weight makes it a strong one.
bool CountVote(int weight, int& votes, int& strong) {
  ++votes;
  if (weight <= 3) return false;
  ++strong;
  return true;
}

// Zero bytes of v, counted with the carry-free byte test.
int ZeroBytes(std::uint64_t v) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t nonZero = (((v & low7) + low7) | v) & ~low7;
  return 8 - std::popcount(nonZero);
}

std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Agreeing (mask 0x9F) and exact neighbour bytes of two records.
struct Agreement {
  int g, e;
};
Agreement Compare(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t x = a ^ b;
  return {ZeroBytes(x & 0x9F9F9F9F9F9F9F9FULL), ZeroBytes(x)};
}

unsigned ISqrt(unsigned v) {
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

Side ReadSide(const std::uint8_t* t, bool probeLayout) {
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
Window AroundPeak(const Cell* acc, int grid, int peak, bool withPeak) {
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
int SegmentDirection(int dx, int dy) {
  if (dy == 0) return 0;
  const int u = (45 * (std::abs(dx) - std::abs(dy))) / (std::abs(dx) + std::abs(dy));
  const int a = dx >= 0 ? 45 - u : u + 135;
  return dy < 0 ? -a : a;
}

// Consistency of two segments between matched pairs: accepted pairs give
// their value (> 0 is not guaranteed, so acceptance is returned apart).
bool SegmentPair(int dxA, int dyA, int dxB, int dyB, int weightSum, long long& value) {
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
int PairScoreNearPeak(const int* bestW, const int* partner, const int* bestCol, const int* bestRow, const int* ax,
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

bool ValidSide(const std::uint8_t* t, bool indexed, int limit, int expectedCount) {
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

int SamplesOfFlavor(int flavor) {
  int narrow, wide, samples;
  rqf::AngThresholdsAndPreRotSamplesFromFlavor(flavor, narrow, wide, samples);
  return samples;
}

// The rotation tolerance of two templates: the sum of their recorded
// tolerances (31 standing for the default), or the rotation limit (at most
// 180) when that is not negative.
int SearchTolerance(const std::uint8_t* probe, const std::uint8_t* gallery, short rotationLimit,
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
int SearchSamples(int centre, int h, Evaluate&& evaluate, Improved&& improved) {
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

using namespace matching;

// The kernels, as one algorithm per family with the variants' options.
struct CRqFMatcher::Kernels {
  const CRqFMatcher& m;

  int SingularWeight(const Singular& p, const Singular& g, bool aligned) const {
    if (p.kind == g.kind) {
      if (p.kind == Kind::Whorl) return (m.sameKindSingularPercent_ * m.singularPairWeight_ + 50) / 100;
      int d = std::abs(4 * p.code - 4 * g.code);
      if (d >= 180) d = 360 - d;
      int w = m.singularPairWeight_;
      w = d <= 90 ? w * (1000 - (d * 1000) / 90) / 1000 : 0;
      return (m.sameKindSingularPercent_ * w + 50) / 100;
    }
    if (p.kind != Kind::Delta && g.kind != Kind::Delta) return m.singularPairWeight_;  // whorl with core
    const bool core = p.kind == Kind::Core || g.kind == Kind::Core;
    if (aligned) return -1;  // no vote
    return core ? m.coreDeltaWeight_ : m.whorlDeltaWeight_;
  }

  // ---- full rotation ----

  struct Options {
    bool pairs;  // candidates examined in aligned pairs
    bool fast;   // first pass with g >= 2 and early stop
  };

  struct SampleResult {
    int singular = 0, translation = 0, pair = 0, total = 0;
  };

  struct RotationState {
    std::int32_t acc[31 * 31];
    int bestW[kMaxFingerMinutiae], bestK[kMaxFingerMinutiae], bestCol[kMaxFingerMinutiae],
        bestRow[kMaxFingerMinutiae];
    int px[kMaxFingerMinutiae + 1], py[kMaxFingerMinutiae + 1];
    std::uint64_t precord[kMaxFingerMinutiae + 1];
    int gx[kMaxFingerMinutiae], gy[kMaxFingerMinutiae], gcode[kMaxFingerMinutiae];
    std::uint64_t grecord[kMaxFingerMinutiae];
  };

  SampleResult Evaluate(RotationState& st, const Side& s, const Side& g, int np, int ng, int ox, int oy,
                        const Options& opt, bool firstPass) const {
    SampleResult r;
    std::memset(st.acc, 0, sizeof st.acc);
    std::fill_n(st.bestW, np, 0);
    int peakCell = 0, peakValue = 0, votes = 0, strong = 0;
    for (int a = 0; a < s.singularCount; ++a) {
      for (int b = 0; b < g.singularCount; ++b) {
        const int dx = s.singular[a].x - g.singular[b].x + ox, dy = s.singular[a].y - g.singular[b].y + oy;
        if (dx < 0 || dy < 0 || dx > 153 || dy > 153) continue;
        const int w = SingularWeight(s.singular[a], g.singular[b], false);
        st.acc[(dy / 5) * 31 + dx / 5] += w;
        r.singular += w;
      }
    }
    for (int i = 0; i < np; ++i) s.Position(i, st.px[i], st.py[i]);
    st.px[np] = st.px[0];
    st.py[np] = st.py[0];
    for (int i = 0; i <= np; ++i) st.precord[i] = s.Record(i);
    const int threshold = firstPass ? 1 : 0;
    const bool record = !firstPass;
    for (int k = 0; k < ng; ++k) {
      const int first = s.First(st.gcode[k]);
      if (first == 0xFFFF) continue;
      const int last = s.Last(st.gcode[k]);
      const std::uint64_t grec = st.grecord[k];
      auto vote = [&](int pos, Agreement a) {
        const int i = pos == np ? 0 : pos;
        int w = (a.g * (1 + a.g + 3 * a.e)) >> 2;
        const int dx = st.px[i] - st.gx[k] + ox, dy = st.py[i] - st.gy[k] + oy;
        if (dx < 0 || dy < 0 || dx > 154 || dy > 154) return false;
        const int cell = (dy / 5) * 31 + dx / 5;
        if (cell == peakCell) ++w;
        st.acc[cell] += w;
        if (st.acc[cell] >= peakValue) {
          peakCell = cell;
          peakValue = st.acc[cell];
        }
        if (record && w > st.bestW[i]) {
          st.bestW[i] = w;
          st.bestK[i] = k;
          st.bestCol[i] = dx / 5;
          st.bestRow[i] = dy / 5;
        }
        return CountVote(w, votes, strong);
      };
      if (opt.pairs) {
        WalkPairs(first, last, np, [&](int p) {
          const Agreement a = Compare(st.precord[p], grec), b = Compare(st.precord[p + 1], grec);
          if (a.g <= threshold && b.g <= threshold) return false;
          bool stronger = false;
          if (a.g >= b.g) stronger |= vote(p, a);
          if (b.g >= a.g) stronger |= vote(p + 1, b);
          return opt.fast && stronger;
        });
      } else {
        WalkRange(first, last, np, [&](int i) {
          const Agreement a = Compare(st.precord[i], grec);
          if (a.g <= threshold) return false;
          return vote(i, a) && opt.fast;
        });
      }
    }
    const Window w = AroundPeak(st.acc, 31, peakCell, true);
    const int f = std::max(0, np * ng - votes);
    unsigned root = ISqrt(unsigned(f));
    if (root == 0) root = 1;
    r.translation = int((2u * (w.second + 2u * (w.sum + 2u * unsigned(peakValue)) + w.first)) * 64u / root +
                        8u * unsigned(strong));
    if (record) {
      const int pr = peakCell / 31, pq = peakCell % 31;
      int list[kMaxFingerMinutiae];
      r.pair = PairScoreNearPeak(st.bestW, st.bestK, st.bestCol, st.bestRow, st.px, st.py, np, st.gx, st.gy, ng, pq,
                                 pr, list);
    }
    r.total = r.pair + 3 * r.translation;
    return r;
  }

  float Rotation(CRqFMatcher& self, const std::uint8_t* probe, const std::uint8_t* gallery, short rotationLimit,
                 short minutiaLimit, const Options& opt) const {
    const Side p0 = ReadSide(probe, true);
    const Side g = ReadSide(gallery, false);
    const int np = std::min(p0.n, kMaxFingerMinutiae);
    const int ng = std::min({g.n, kMaxFingerMinutiae, int(minutiaLimit)});
    if (np < 2 || ng < 2) return 0.0f;
    self.lastSingularScore_.store(0, std::memory_order_relaxed);
    self.lastTranslationScore_.store(0, std::memory_order_relaxed);
    self.lastPairScore_.store(0, std::memory_order_relaxed);
    self.lastScore_.store(0.0f, std::memory_order_relaxed);

    int T = SearchTolerance(probe, gallery, rotationLimit, m.defaultRotationTolerance_);
    T = std::max(T, m.minAngleTolerance_);
    const int h = std::clamp(T / 8, 0, 22);
    int offset;
    const int centre = m.GetAngleSampleOffset(probe, gallery, m.searchBaseAngle_, offset);
    const int ox = g.coreX - p0.coreX + 64, oy = g.coreY - p0.coreY + 64;

    RotationState st;
    for (int k = 0; k < ng; ++k) {
      g.Position(k, st.gx[k], st.gy[k]);
      st.gcode[k] = g.Code(k);
      st.grecord[k] = g.Record(k);
    }
    const int stride = SampleStride(p0.n);
    SampleResult r;
    const int bestTotal = SearchSamples(
        centre, h,
        [&](int, int sample) {
          const Side side = ReadSide(probe + sample * stride, true);
          r = Evaluate(st, side, g, np, ng, ox, oy, opt, opt.fast);
          if (opt.fast && r.translation > 300) r = Evaluate(st, side, g, np, ng, ox, oy, opt, false);
          return r.total;
        },
        [&](int) {
          self.lastSingularScore_.store(r.singular, std::memory_order_relaxed);
          self.lastTranslationScore_.store(r.translation, std::memory_order_relaxed);
          self.lastPairScore_.store(r.pair, std::memory_order_relaxed);
        });
    const float score = float(std::max(bestTotal, 0) >> 1);
    self.lastScore_.store(score, std::memory_order_relaxed);
    return score;
  }

  // ---- aligned ----

  struct StraightOptions {
    int exactWeight;  // 2 or 3
    bool pairs;
    int minutiaRange;  // 162 or 163
  };

  float Straight(const std::uint8_t* sample, const std::uint8_t* gallery, bool twoPass, short minutiaLimit,
                 const StraightOptions& opt) const {
    const Side s = ReadSide(sample, true);
    const Side g = ReadSide(gallery, false);
    const int np = std::min(s.n, kMaxFingerMinutiae);
    const int ng = std::min({g.n, kMaxFingerMinutiae, int(minutiaLimit)});
    if (np < 2 || ng < 2) return 0.0f;
    const int ox = g.coreX - s.coreX + 84, oy = g.coreY - s.coreY + 84;
    int px[kMaxFingerMinutiae + 1], py[kMaxFingerMinutiae + 1];
    std::uint64_t precord[kMaxFingerMinutiae + 1];
    for (int i = 0; i < np; ++i) {
      s.Position(i, px[i], py[i]);
      precord[i] = s.Record(i);
    }
    px[np] = px[0];
    py[np] = py[0];
    precord[np] = s.Record(np);
    std::int32_t acc[41 * 41];
    auto pass = [&](int threshold) {
      std::memset(acc, 0, sizeof acc);
      int peak = 0, votes = 0, strong = 0;
      for (int a = 0; a < s.singularCount; ++a) {
        for (int b = 0; b < g.singularCount; ++b) {
          const int w = SingularWeight(s.singular[a], g.singular[b], true);
          if (w < 0) continue;
          const int dx = s.singular[a].x - g.singular[b].x + ox, dy = s.singular[a].y - g.singular[b].y + oy;
          if (dx < 0 || dy < 0 || dx > 162 || dy > 162) continue;
          acc[(dy / 4) * 41 + dx / 4] += w;
        }
      }
      for (int k = 0; k < ng; ++k) {
        int gx, gy;
        g.Position(k, gx, gy);
        const int code = g.Code(k);
        const int first = s.First(code);
        if (first == 0xFFFF) continue;
        const int last = s.Last(code);
        const std::uint64_t grec = g.Record(k);
        auto vote = [&](int pos, Agreement a) {
          const int i = pos == np ? 0 : pos;
          const int dx = px[i] - gx + ox, dy = py[i] - gy + oy;
          if (dx < 0 || dy < 0 || dx > opt.minutiaRange || dy > opt.minutiaRange) return false;
          const int w = ((1 + a.g + opt.exactWeight * a.e) * a.g) >> 2;
          const int cell = (dy / 4) * 41 + dx / 4;
          acc[cell] += w;
          if (acc[cell] > acc[peak]) peak = cell;
          return CountVote(w, votes, strong);
        };
        if (opt.pairs) {
          WalkPairs(first, last, np, [&](int p) {
            const Agreement a = Compare(precord[p], grec), b = Compare(precord[p + 1], grec);
            if (a.g <= threshold && b.g <= threshold) return false;
            const bool firstVotes = a.g > b.g || (a.g == b.g && threshold > 0);
            return firstVotes ? vote(p, a) : vote(p + 1, b);
          });
        } else {
          WalkRange(first, last, np, [&](int i) {
            const Agreement a = Compare(precord[i], grec);
            return a.g > threshold && vote(i, a);
          });
        }
      }
      const Window w = AroundPeak(acc, 41, peak, false);
      const int f = std::max(0, np * ng - votes);
      unsigned root = ISqrt(unsigned(f));
      if (root == 0) root = 1;
      return (2u * (w.second + 2u * (w.sum + 2u * unsigned(acc[peak])) + w.first)) * 64u / root +
             8u * unsigned(strong);
    };
    const unsigned strict = pass(2);
    if (twoPass && strict > 200) return float(pass(0));
    return float(strict);
  }

  // ---- palm ----

  struct PalmSide {
    int bestW[kMaxPalmMinutiae], bestPartner[kMaxPalmMinutiae], bestCol[kMaxPalmMinutiae],
        bestRow[kMaxPalmMinutiae];
  };

  // One-sided pair score over side A's best records.
  static int OneSidedPairScore(const PalmSide& a, const int* ax, const int* ay, int na, const int* bx,
                               const int* by, int nb, int peakCol, int peakRow) {
    static thread_local int list[kMaxPalmMinutiae];
    return PairScoreNearPeak(a.bestW, a.bestPartner, a.bestCol, a.bestRow, ax, ay, na, bx, by, nb, peakCol, peakRow,
                             list);
  }

  float Palm(std::int32_t* acc, const std::uint8_t* probe, const std::uint8_t* gallery, short rotationLimit,
             const _tagRqFRegionOfInterest* region) const {
    const bool palmGallery = (gallery[rqf::kVersionAt] & rqf::kVersionPalm) != 0;
    const Side p0 = ReadSide(probe, true);
    const Side g = ReadSide(gallery, palmGallery);
    const int ng = std::min(g.n, kMaxPalmMinutiae), np = std::min(p0.n, kMaxPalmMinutiae);
    if (np < 2 || ng < 2) return 0.0f;

    struct State {
      int gx[kMaxPalmMinutiae], gy[kMaxPalmMinutiae], gcode[kMaxPalmMinutiae];
      std::uint64_t grecord[kMaxPalmMinutiae];
      std::uint8_t inside[kMaxPalmMinutiae];
      int px[kMaxPalmMinutiae], py[kMaxPalmMinutiae], pcode[kMaxPalmMinutiae];
      std::uint64_t precord[kMaxPalmMinutiae];
      PalmSide probeBest, galleryBest;
    };
    static thread_local State st;
    for (int k = 0; k < ng; ++k) {
      g.Position(k, st.gx[k], st.gy[k]);
      st.gcode[k] = g.Code(k);
      st.grecord[k] = g.Record(k);
      st.inside[k] = 1;
    }
    if (region && region->enabled && palmGallery) {
      int w, h;
      rqf::UnpackPair(gallery + rqf::kImageSizeAt, w, h);
      w >>= 2;
      h >>= 2;
      if (w >= 1 && h >= 1) {
        auto scale = [](int percent, int size) { return (2 * percent * size + 100) / 200; };
        const int left = scale(region->left, w), top = scale(region->top, h), right = scale(region->right, w),
                  bottom = scale(region->bottom, h);
        for (int k = 0; k < ng; ++k)
          if (st.gx[k] < left || st.gx[k] > right || st.gy[k] < top || st.gy[k] > bottom) st.inside[k] = 0;
      }
    }
    int T = SearchTolerance(probe, gallery, rotationLimit, m.defaultRotationTolerance_);
    T = std::max(T, m.minAngleTolerance_);
    const int h = std::clamp(T / 8, 0, 22);
    int offset;
    const int centre = m.GetAngleSampleOffset(probe, gallery, 0, offset);
    const int ox = g.coreX - p0.coreX + 504, oy = g.coreY - p0.coreY + 504;
    const int stride = SampleStride(p0.n);
    std::memset(acc, 0, sizeof(std::int32_t) * kPalmGrid * kPalmGrid);
    int dirtyLow = kPalmGrid, dirtyHigh = -1;

    auto evaluateSample = [&](const Side& s) {
      if (dirtyHigh >= dirtyLow)
        std::memset(acc + dirtyLow * kPalmGrid, 0, sizeof(std::int32_t) * kPalmGrid * (dirtyHigh - dirtyLow + 1));
      dirtyLow = kPalmGrid;
      dirtyHigh = -1;
      std::fill_n(st.probeBest.bestW, np, 0);
      std::fill_n(st.galleryBest.bestW, ng, 0);
      for (int i = 0; i < np; ++i) {
        s.Position(i, st.px[i], st.py[i]);
        st.pcode[i] = s.Code(i);
        st.precord[i] = s.Record(i);
      }
      int peakCell = 0, peakValue = 0;
      auto vote = [&](int i, int k) {
        const Agreement a = Compare(st.precord[i], st.grecord[k]);
        if (a.g == 0) return false;
        int w = ((a.g * (1 + a.g + 3 * a.e)) >> 2) + 1;
        const int dx = st.px[i] + ox - st.gx[k], dy = st.py[i] + oy - st.gy[k];
        if (dx < 0 || dy < 0 || dx > 1003 || dy > 1003) return false;
        const int row = dy / 4, col = dx / 4, cell = row * kPalmGrid + col;
        dirtyLow = std::min(dirtyLow, row);
        dirtyHigh = std::max(dirtyHigh, row);
        if (cell == peakCell) ++w;
        acc[cell] += w;
        if (acc[cell] >= peakValue) {
          peakCell = cell;
          peakValue = acc[cell];
        }
        if (w > st.probeBest.bestW[i]) {
          st.probeBest.bestW[i] = w;
          st.probeBest.bestPartner[i] = k;
          st.probeBest.bestCol[i] = col;
          st.probeBest.bestRow[i] = row;
        }
        if (w > st.galleryBest.bestW[k]) {
          st.galleryBest.bestW[k] = w;
          st.galleryBest.bestPartner[k] = i;
          st.galleryBest.bestCol[k] = col;
          st.galleryBest.bestRow[k] = row;
        }
        return w > m.candidateStopWeight_;
      };
      if (palmGallery) {
        for (int i = 0; i < np; ++i) {
          const int first = g.First(st.pcode[i]);
          if (first == 0xFFFF) continue;
          WalkRange(first, g.Last(st.pcode[i]), ng, [&](int k) { return st.inside[k] && vote(i, k); });
        }
      } else {
        for (int k = 0; k < ng; ++k) {
          const int first = s.First(st.gcode[k]);
          if (first == 0xFFFF) continue;
          WalkRange(first, s.Last(st.gcode[k]), np, [&](int i) { return vote(i, k); });
        }
      }
      const int pr = peakCell / kPalmGrid, pq = peakCell % kPalmGrid;
      const int pP = OneSidedPairScore(st.probeBest, st.px, st.py, np, st.gx, st.gy, ng, pq, pr);
      const int pG = OneSidedPairScore(st.galleryBest, st.gx, st.gy, ng, st.px, st.py, np, pq, pr);
      const Window w = AroundPeak(acc, kPalmGrid, peakCell, true);
      const int t = int(((w.first + 2u * (w.sum + unsigned(peakValue))) * 200u) / unsigned(std::min(np, ng)));
      return 7 * t + 3 * (pP + pG);
    };

    bool evaluated[rqf::kPreRotatedSamples] = {};
    int bestTotal = -1, best = centre;
    auto evaluate = [&](int s) {
      const int sample = ((s % 45) + 45) % 45;
      if (evaluated[sample]) return;
      evaluated[sample] = true;
      const int total = evaluateSample(ReadSide(probe + sample * stride, true));
      if (total > bestTotal) {
        bestTotal = total;
        best = s;
      }
    };
    const int step = h == 0 ? 1 : 2;
    for (int s = centre - h; s <= centre + h; s += step) evaluate(s);
    const int around = best;
    evaluate(around - 1);
    evaluate(around + 1);
    return float(std::max(bestTotal, 0) >> 1);
  }
};

// Latent full rotation: every singular pair votes, both sides keep their
// best votes, and the pair scores weigh more than the translation peak.
struct CRqFMatcher::LatentKernel {
  static constexpr int kMaxMinutiae = 250;

  struct SideBest {
    int bestW[kMaxMinutiae], partner[kMaxMinutiae], bestCol[kMaxMinutiae], bestRow[kMaxMinutiae];
  };

  struct State {
    std::int32_t acc[31 * 31];
    SideBest probe, gallery;
    int px[kMaxMinutiae], py[kMaxMinutiae];
    std::uint64_t precord[kMaxMinutiae];
    int gx[kMaxMinutiae], gy[kMaxMinutiae], gcode[kMaxMinutiae];
    std::uint64_t grecord[kMaxMinutiae];
    int list[kMaxMinutiae];
  };

  const CRqFMatcher& m;

  int SingularWeight(const Singular& p, const Singular& g) const {
    return p.kind == g.kind ? Kernels{m}.SingularWeight(p, g, false) : m.singularPairWeight_;
  }

  int Evaluate(State& st, const Side& s, const Side& g, int np, int ng, int ox, int oy) const {
    std::memset(st.acc, 0, sizeof st.acc);
    std::fill_n(st.probe.bestW, np, 0);
    std::fill_n(st.probe.partner, np, -1);
    std::fill_n(st.gallery.bestW, ng, 0);
    std::fill_n(st.gallery.partner, ng, -1);
    for (int a = 0; a < s.singularCount; ++a) {
      for (int b = 0; b < g.singularCount; ++b) {
        const int dx = s.singular[a].x - g.singular[b].x + ox, dy = s.singular[a].y - g.singular[b].y + oy;
        if (dx < 0 || dy < 0 || dx > 153 || dy > 153) continue;
        st.acc[(dy / 5) * 31 + dx / 5] += SingularWeight(s.singular[a], g.singular[b]);
      }
    }
    for (int i = 0; i < np; ++i) {
      s.Position(i, st.px[i], st.py[i]);
      st.precord[i] = s.Record(i);
    }
    int peakCell = 0, peakValue = 0;
    for (int k = 0; k < ng; ++k) {
      const int first = s.First(st.gcode[k]);
      if (first == 0xFFFF) continue;
      WalkRange(first, s.Last(st.gcode[k]), np, [&](int i) {
        const Agreement a = Compare(st.precord[i], st.grecord[k]);
        if (a.g == 0) return false;
        int w = ((a.g * (1 + a.g + 3 * a.e)) >> 2) + 1;
        const int dx = st.px[i] - st.gx[k] + ox, dy = st.py[i] - st.gy[k] + oy;
        if (dx < 0 || dy < 0 || dx > 154 || dy > 154) return false;
        const int col = dx / 5, row = dy / 5, cell = row * 31 + col;
        if (cell == peakCell) ++w;
        st.acc[cell] += w;
        if (st.acc[cell] >= peakValue) {
          peakCell = cell;
          peakValue = st.acc[cell];
        }
        if (w > st.probe.bestW[i]) {
          st.probe.bestW[i] = w, st.probe.partner[i] = k, st.probe.bestCol[i] = col, st.probe.bestRow[i] = row;
        }
        if (w > st.gallery.bestW[k]) {
          st.gallery.bestW[k] = w, st.gallery.partner[k] = i, st.gallery.bestCol[k] = col, st.gallery.bestRow[k] = row;
        }
        return w > m.candidateStopWeight_;
      });
    }
    const int pr = peakCell / 31, pq = peakCell % 31;
    const int pP = PairScoreNearPeak(st.probe.bestW, st.probe.partner, st.probe.bestCol, st.probe.bestRow, st.px,
                                     st.py, np, st.gx, st.gy, ng, pq, pr, st.list);
    const int pG = PairScoreNearPeak(st.gallery.bestW, st.gallery.partner, st.gallery.bestCol, st.gallery.bestRow,
                                     st.gx, st.gy, ng, st.px, st.py, np, pq, pr, st.list);
    const Window w = AroundPeak(st.acc, 31, peakCell, true);
    const int t = int(((w.first + 2u * (w.sum + unsigned(peakValue))) * 200u) / unsigned(std::min(np, ng)));
    return 3 * (pG + 3 * t) + 10 * pP;
  }

  float Run(const std::uint8_t* probe, const std::uint8_t* gallery, short rotationLimit, short minutiaLimit) const {
    const Side p0 = ReadSide(probe, true);
    const Side g = ReadSide(gallery, false);
    const int np = p0.n;
    const int ng = std::min({g.n, kMaxMinutiae, int(minutiaLimit)});
    if (np < 2 || ng < 2) return 0.0f;
    // Every sample's index must stay inside its minutiae; this kernel is
    // reached without MatchTemplates' checks.
    const int stride = SampleStride(p0.n);
    for (int k = 0; k < rqf::kPreRotatedSamples; ++k)
      if (!ValidSide(probe + k * stride, true, kMaxMinutiae, p0.n)) return 0.0f;
    if (gallery[rqf::kExtraOffsetAt] >= 16) return 0.0f;

    int T = SearchTolerance(probe, gallery, rotationLimit, m.defaultRotationTolerance_);
    const int h = std::clamp(T / 8, 0, 22);
    int offset;
    const int centre = m.GetAngleSampleOffset(probe, gallery, m.searchBaseAngle_, offset);
    const int ox = g.coreX - p0.coreX + 64, oy = g.coreY - p0.coreY + 64;

    State st;
    for (int k = 0; k < ng; ++k) {
      g.Position(k, st.gx[k], st.gy[k]);
      st.gcode[k] = g.Code(k);
      st.grecord[k] = g.Record(k);
    }
    const int bestTotal = SearchSamples(
        centre, h,
        [&](int, int sample) { return Evaluate(st, ReadSide(probe + sample * stride, true), g, np, ng, ox, oy); },
        [](int) {});
    return float(std::max(bestTotal, 0) >> 1);
  }
};

CRqFMatcher::CRqFMatcher() {
  for (int v = 0; v < 256; ++v) bitCount_[v] = std::uint8_t(std::popcount(unsigned(v)));
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    if (edx & (1u << 23)) cpuFeatures_ |= kMMX;
    if (edx & (1u << 26)) cpuFeatures_ |= kSSE2;
  }
}

CRqFMatcher::CRqFMatcher(const CRqFMatcher& other) { CopySettings(other); }

CRqFMatcher& CRqFMatcher::operator=(const CRqFMatcher& other) {
  if (this != &other) CopySettings(other);
  return *this;
}

void CRqFMatcher::CopySettings(const CRqFMatcher& o) {
  singularPairWeight_ = o.singularPairWeight_;
  sameKindSingularPercent_ = o.sameKindSingularPercent_;
  coreDeltaWeight_ = o.coreDeltaWeight_;
  whorlDeltaWeight_ = o.whorlDeltaWeight_;
  candidateStopWeight_ = o.candidateStopWeight_;
  searchBaseAngle_ = o.searchBaseAngle_;
  cpuFeatures_ = o.cpuFeatures_;
  autoMatcherSelection_ = o.autoMatcherSelection_;
  lastSingularScore_.store(o.lastSingularScore_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  lastTranslationScore_.store(o.lastTranslationScore_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  lastPairScore_.store(o.lastPairScore_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  lastScore_.store(o.lastScore_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  minAngleTolerance_ = o.minAngleTolerance_;
  defaultRotationTolerance_ = o.defaultRotationTolerance_;
  angleOffsetConfidenceThreshold_ = o.angleOffsetConfidenceThreshold_;
  std::memcpy(bitCount_, o.bitCount_, sizeof bitCount_);
}

CRqFMatcher::~CRqFMatcher() { std::free(palmWorkBuffer_); }

int CRqFMatcher::SetMinAngleTolerance(int degrees) {
  minAngleTolerance_ = std::min(degrees, 180);
  return minAngleTolerance_;
}

float CRqFMatcher::GetInternalScoreModes(int& singular, int& translation, int& pair) const {
  singular = lastSingularScore_.load(std::memory_order_relaxed);
  translation = lastTranslationScore_.load(std::memory_order_relaxed);
  pair = lastPairScore_.load(std::memory_order_relaxed);
  return lastScore_.load(std::memory_order_relaxed);
}

RqF_FLAVOR CRqFMatcher::AutoMatcherSelect(RqF_FLAVOR flavor) const {
  const bool sse2 = cpuFeatures_ & kSSE2, mmx = cpuFeatures_ & kMMX;
  switch (flavor) {
    case 0: case 1: case 9: return sse2 ? rqfStraightSSE : mmx ? rqfStraightMMX : rqfStraight;
    case 2: case 10: return sse2 ? rqfAlignedSSE : mmx ? rqfAlignedMMX : RqF_FLAVOR(13);
    case 3: case 5: case 11: return sse2 ? rqf360SSE : mmx ? rqf360MMX : rqf360;
    case 4: case 6: case 12: return sse2 ? rqf360SSEFast : mmx ? rqf360MMXFast : rqf360Fast;
    default: return flavor;
  }
}

int CRqFMatcher::GetAngleSampleOffset(const unsigned char* probeHeader, const unsigned char* galleryHeader,
                                      int extraDegrees, int& offset) const {
  auto angle = [&](const unsigned char* t) {
    const int confidence = (t[rqf::kAngleTolAt] >> 5) & 3;
    if (confidence < angleOffsetConfidenceThreshold_) return 0;
    const int a = 2 * t[rqf::kAngleOffsetAt];
    return a > 180 ? a - 360 : a;
  };
  int d = angle(galleryHeader) - angle(probeHeader) + extraDegrees;
  while (d < -180) d += 360;
  while (d > 180) d -= 360;
  offset = d;
  return std::clamp(d / 8, -22, 22) + 22;
}

const unsigned char* CRqFMatcher::SelectAlignedProbeSample(const unsigned char* probe,
                                                           const unsigned char* gallery) const {
  int offset;
  const int index = GetAngleSampleOffset(probe, gallery, 0, offset);
  return probe + index * SampleStride(rqf::ReadU16(probe + rqf::kMntCountAt));
}

float CRqFMatcher::Match360(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {false, false});
}
float CRqFMatcher::Match360MMX(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {false, false});
}
float CRqFMatcher::Match360Fast(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {false, true});
}
float CRqFMatcher::Match360MMXFast(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {false, true});
}
float CRqFMatcher::Match360SSE(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {true, false});
}
float CRqFMatcher::Match360SSEFast(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {true, true});
}
float CRqFMatcher::Match360Latent(const unsigned char* p, const unsigned char* g, short r, short l) {
  return LatentKernel{*this}.Run(p, g, r, l);
}
float CRqFMatcher::MatchStraight(const unsigned char* s, const unsigned char* g, short, bool twoPass, short l) {
  return Kernels{*this}.Straight(s, g, twoPass, l, {2, false, 162});
}
float CRqFMatcher::MatchStraightMMX(const unsigned char* s, const unsigned char* g, short, bool twoPass, short l) {
  return Kernels{*this}.Straight(s, g, twoPass, l, {3, false, 162});
}
float CRqFMatcher::MatchStraightSSE(const unsigned char* s, const unsigned char* g, short, bool twoPass, short l) {
  return Kernels{*this}.Straight(s, g, twoPass, l, {3, true, 163});
}

float CRqFMatcher::MatchPalm360(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                                _tagRqFRegionOfInterest* region, RqFMatcherData*) {
  std::call_once(palmBufferOnce_, [this] {
    palmWorkBuffer_ = static_cast<std::int32_t*>(std::aligned_alloc(16, kPalmBufferBytes));
  });
  if (!palmWorkBuffer_) return -1.0f;
  return Kernels{*this}.Palm(palmWorkBuffer_, probe, gallery, rotationLimit, region);
}

int CRqFMatcher::MatchTemplates(const unsigned char* probe, const unsigned char* gallery, RqF_FLAVOR flavor,
                                float& score, short rotationLimit, short minutiaLimit,
                                _tagRqFRegionOfInterest* region, RqFMatcherData* matcherData) {
  score = 0.0f;
  const std::uint8_t pv = probe[rqf::kVersionAt], gv = gallery[rqf::kVersionAt];
  if (!(pv & (rqf::kVersionProbe | rqf::kVersionPalm))) return rqfMatchNotAProbe;
  if ((gv & rqf::kVersionProbe) && !(gv & rqf::kVersionPalm)) return rqfMatchGalleryIsProbe;
  const int requested = flavor;
  if (autoMatcherSelection_) flavor = AutoMatcherSelect(flavor);
  if (flavor < 0 || flavor > 12 || flavor == 8) return rqfMatchNoKernel;
  if (flavor == rqfPalm360 && minutiaLimit >= 0) return rqfMatchPalmNeedsNegativeLimit;

  // searchBaseAngle_ stays 0 (no setter), so it is not rewritten here:
  // concurrent finger matches write nothing but the last-score fields.
  // Templates are checked against the layout of the requested flavour.
  const int limit = rqf::GetMinutiaLimitForFlavor(requested);
  const int samples = SamplesOfFlavor(requested);
  const int np = rqf::ReadU16(probe + rqf::kMntCountAt);
  if (np > limit) return rqfMatchBadTemplate;
  if (flavor == rqfAlignedMMX || flavor == rqfAlignedSSE) {
    // Only the chosen sample is read.
    if (samples != rqf::kPreRotatedSamples || !ValidSide(SelectAlignedProbeSample(probe, gallery), true, limit, np))
      return rqfMatchBadTemplate;
  } else {
    for (int k = 0; k < samples; ++k)
      if (!ValidSide(probe + k * SampleStride(np), true, limit, np)) return rqfMatchBadTemplate;
  }
  const bool palmGallery = flavor == rqfPalm360 && (gv & rqf::kVersionPalm);
  if (!ValidSide(gallery, palmGallery, limit, -1)) return rqfMatchBadTemplate;

  float result = 0.0f;
  switch (flavor) {
    case rqfStraight: result = MatchStraight(probe, gallery, rotationLimit, true, minutiaLimit); break;
    case rqfStraightMMX: result = MatchStraightMMX(probe, gallery, rotationLimit, true, minutiaLimit); break;
    case rqfAlignedMMX:
      result = MatchStraightMMX(SelectAlignedProbeSample(probe, gallery), gallery, rotationLimit, true, minutiaLimit);
      break;
    case rqfStraightSSE: result = MatchStraightSSE(probe, gallery, rotationLimit, true, minutiaLimit); break;
    case rqfAlignedSSE:
      result = MatchStraightSSE(SelectAlignedProbeSample(probe, gallery), gallery, rotationLimit, true, minutiaLimit);
      break;
    case rqf360: result = Match360(probe, gallery, rotationLimit, minutiaLimit); break;
    case rqf360Fast: result = Match360Fast(probe, gallery, rotationLimit, minutiaLimit); break;
    case rqf360MMX: result = Match360MMX(probe, gallery, rotationLimit, minutiaLimit); break;
    case rqf360MMXFast:
      result = Match360MMXFast(probe, gallery, rotationLimit, minutiaLimit);
      break;
    case rqf360SSE: result = Match360SSE(probe, gallery, rotationLimit, minutiaLimit); break;
    case rqf360SSEFast:
      result = Match360SSEFast(probe, gallery, rotationLimit, minutiaLimit);
      break;
    case rqfPalm360:
      result = MatchPalm360(probe, gallery, rotationLimit, region, matcherData);
      if (result < 0.0f) return rqfMatchNoPalmBuffer;
      break;
    default: return rqfMatchNoKernel;
  }
  score = result;
  return rqfMatchOk;
}

}  // namespace RqF_7
