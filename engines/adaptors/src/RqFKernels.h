// The rotation, straight and palm kernels of the matcher. Included by the
// matcher only.
#pragma once

#include "RqFMatching.h"

namespace RqF_7 {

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

}  // namespace RqF_7
