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

  // Adds each pair of singular points' weight into acc, a grid x grid of
  // cells cell pixels wide, at the pair's offset (0 .. limit on each axis).
  // An aligned pair that does not vote (weight below 0) is left out.
  // Returns the sum of the weights added.
  int AddSingularVotes(std::int32_t* acc, const Side& s, const Side& g, int ox, int oy, int limit, int cell,
                       int grid, bool aligned) const {
    int sum = 0;
    for (int a = 0; a < s.singularCount; ++a) {
      for (int b = 0; b < g.singularCount; ++b) {
        const int w = SingularWeight(s.singular[a], g.singular[b], aligned);
        if (aligned && w < 0) continue;
        const int dx = s.singular[a].x - g.singular[b].x + ox, dy = s.singular[a].y - g.singular[b].y + oy;
        if (dx < 0 || dy < 0 || dx > limit || dy > limit) continue;
        acc[(dy / cell) * grid + dx / cell] += w;
        sum += w;
      }
    }
    return sum;
  }

  // A vote grid's translation score: the window around its peak over the
  // root of the pairs that cast no vote, plus 8 for each strong vote.
  static unsigned TranslationScore(const Window& w, unsigned peakValue, int np, int ng, int votes, int strong) {
    const int f = std::max(0, np * ng - votes);
    unsigned root = ISqrt(unsigned(f));
    if (root == 0) root = 1;
    return (2u * (w.second + 2u * (w.sum + 2u * peakValue) + w.first)) * 64u / root + 8u * unsigned(strong);
  }

  // One rotated sample's minutia votes into the rotation grid: the peak so
  // far, the vote counts and, when recording, each probe minutia's best.
  struct RotationVotes {
    RotationState& st;
    const int np, ox, oy;
    const bool record;
    int k = 0;  // the gallery minutia voting
    int peakCell = 0, peakValue = 0, votes = 0, strong = 0;

    // Probe minutia pos (np stands for 0) agreeing with minutia k by a.
    // True for a strong vote.
    bool operator()(int pos, Agreement a) {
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
    }
  };

  // Every gallery minutia's walk over the probe minutiae of its code, the
  // records agreeing above threshold voting.
  static void VoteRotation(RotationVotes& vote, const Side& s, int ng, const Options& opt, int threshold) {
    const RotationState& st = vote.st;
    for (int k = 0; k < ng; ++k) {
      const int first = s.First(st.gcode[k]);
      if (first == 0xFFFF) continue;
      const int last = s.Last(st.gcode[k]);
      const std::uint64_t grec = st.grecord[k];
      vote.k = k;
      if (opt.pairs) {
        WalkPairs(first, last, vote.np, [&](int p) {
          const Agreement a = Compare(st.precord[p], grec), b = Compare(st.precord[p + 1], grec);
          if (a.g <= threshold && b.g <= threshold) return false;
          bool stronger = false;
          if (a.g >= b.g) stronger |= vote(p, a);
          if (b.g >= a.g) stronger |= vote(p + 1, b);
          return opt.fast && stronger;
        });
      } else {
        WalkRange(first, last, vote.np, [&](int i) {
          const Agreement a = Compare(st.precord[i], grec);
          if (a.g <= threshold) return false;
          return vote(i, a) && opt.fast;
        });
      }
    }
  }

  // The sample's probe positions and records; the first repeated at np for
  // walks that wrap.
  static void LoadRotatedProbe(RotationState& st, const Side& s, int np) {
    for (int i = 0; i < np; ++i) s.Position(i, st.px[i], st.py[i]);
    st.px[np] = st.px[0];
    st.py[np] = st.py[0];
    for (int i = 0; i <= np; ++i) st.precord[i] = s.Record(i);
  }

  SampleResult Evaluate(RotationState& st, const Side& s, const Side& g, int np, int ng, int ox, int oy,
                        const Options& opt, bool firstPass) const {
    SampleResult r;
    std::memset(st.acc, 0, sizeof st.acc);
    std::fill_n(st.bestW, np, 0);
    r.singular = AddSingularVotes(st.acc, s, g, ox, oy, 153, 5, 31, false);
    LoadRotatedProbe(st, s, np);
    // The first pass of a fast search counts agreements above 1 only and
    // records no best votes.
    RotationVotes vote{st, np, ox, oy, !firstPass};
    VoteRotation(vote, s, ng, opt, firstPass ? 1 : 0);
    const Window w = AroundPeak(st.acc, 31, vote.peakCell, true);
    r.translation = int(TranslationScore(w, unsigned(vote.peakValue), np, ng, vote.votes, vote.strong));
    if (vote.record) {
      const int pr = vote.peakCell / 31, pq = vote.peakCell % 31;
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

  // A probe's positions and records; the first position repeated at np
  // for walks that wrap.
  struct StraightProbe {
    int px[kMaxFingerMinutiae + 1], py[kMaxFingerMinutiae + 1];
    std::uint64_t precord[kMaxFingerMinutiae + 1];
  };

  // One pass's minutia votes into the aligned grid: the peak cell and the
  // vote counts.
  struct StraightVotes {
    std::int32_t* acc;
    const StraightProbe& p;
    const StraightOptions& opt;
    const int np, ox, oy;
    int gx = 0, gy = 0;  // the gallery minutia voting
    int peak = 0, votes = 0, strong = 0;

    // Probe minutia pos (np stands for 0) agreeing by a. True for a strong vote.
    bool operator()(int pos, Agreement a) {
      const int i = pos == np ? 0 : pos;
      const int dx = p.px[i] - gx + ox, dy = p.py[i] - gy + oy;
      if (dx < 0 || dy < 0 || dx > opt.minutiaRange || dy > opt.minutiaRange) return false;
      const int w = ((1 + a.g + opt.exactWeight * a.e) * a.g) >> 2;
      const int cell = (dy / 4) * 41 + dx / 4;
      acc[cell] += w;
      if (acc[cell] > acc[peak]) peak = cell;
      return CountVote(w, votes, strong);
    }
  };

  // One aligned pass over acc (41 x 41), agreements above threshold voting;
  // its translation score.
  unsigned StraightPass(std::int32_t* acc, const StraightProbe& p, const Side& s, const Side& g, int np, int ng,
                        int ox, int oy, const StraightOptions& opt, int threshold) const {
    std::memset(acc, 0, sizeof(std::int32_t) * 41 * 41);
    AddSingularVotes(acc, s, g, ox, oy, 162, 4, 41, true);
    StraightVotes vote{acc, p, opt, np, ox, oy};
    for (int k = 0; k < ng; ++k) {
      g.Position(k, vote.gx, vote.gy);
      const int code = g.Code(k);
      const int first = s.First(code);
      if (first == 0xFFFF) continue;
      const int last = s.Last(code);
      const std::uint64_t grec = g.Record(k);
      if (opt.pairs) {
        WalkPairs(first, last, np, [&](int q) {
          const Agreement a = Compare(p.precord[q], grec), b = Compare(p.precord[q + 1], grec);
          if (a.g <= threshold && b.g <= threshold) return false;
          const bool firstVotes = a.g > b.g || (a.g == b.g && threshold > 0);
          return firstVotes ? vote(q, a) : vote(q + 1, b);
        });
      } else {
        WalkRange(first, last, np, [&](int i) {
          const Agreement a = Compare(p.precord[i], grec);
          return a.g > threshold && vote(i, a);
        });
      }
    }
    const Window w = AroundPeak(acc, 41, vote.peak, false);
    return TranslationScore(w, unsigned(acc[vote.peak]), np, ng, vote.votes, vote.strong);
  }

  float Straight(const std::uint8_t* sample, const std::uint8_t* gallery, bool twoPass, short minutiaLimit,
                 const StraightOptions& opt) const {
    const Side s = ReadSide(sample, true);
    const Side g = ReadSide(gallery, false);
    const int np = std::min(s.n, kMaxFingerMinutiae);
    const int ng = std::min({g.n, kMaxFingerMinutiae, int(minutiaLimit)});
    if (np < 2 || ng < 2) return 0.0f;
    const int ox = g.coreX - s.coreX + 84, oy = g.coreY - s.coreY + 84;
    StraightProbe p;
    for (int i = 0; i < np; ++i) {
      s.Position(i, p.px[i], p.py[i]);
      p.precord[i] = s.Record(i);
    }
    p.px[np] = p.px[0];
    p.py[np] = p.py[0];
    p.precord[np] = s.Record(np);
    std::int32_t acc[41 * 41];
    const unsigned strict = StraightPass(acc, p, s, g, np, ng, ox, oy, opt, 2);
    if (twoPass && strict > 200) return float(StraightPass(acc, p, s, g, np, ng, ox, oy, opt, 0));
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

  // The gallery's and one sample's minutiae, and both sides' best votes.
  struct PalmState {
    int gx[kMaxPalmMinutiae], gy[kMaxPalmMinutiae], gcode[kMaxPalmMinutiae];
    std::uint64_t grecord[kMaxPalmMinutiae];
    std::uint8_t inside[kMaxPalmMinutiae];  // 0: outside the region of interest
    int px[kMaxPalmMinutiae], py[kMaxPalmMinutiae], pcode[kMaxPalmMinutiae];
    std::uint64_t precord[kMaxPalmMinutiae];
    PalmSide probeBest, galleryBest;
  };

  // The palm vote grid (kPalmGrid square) and the rows a sample wrote, so
  // the next sample clears those alone.
  struct PalmGrid {
    std::int32_t* acc;
    int dirtyLow = kPalmGrid, dirtyHigh = -1;

    void ClearWritten() {
      if (dirtyHigh >= dirtyLow)
        std::memset(acc + dirtyLow * kPalmGrid, 0, sizeof(std::int32_t) * kPalmGrid * (dirtyHigh - dirtyLow + 1));
      dirtyLow = kPalmGrid;
      dirtyHigh = -1;
    }
  };

  // One sample's votes into the palm grid: the peak so far and both sides'
  // best votes.
  struct PalmVotes {
    PalmState& st;
    PalmGrid& grid;
    const int ox, oy, stopWeight;
    int peakCell = 0, peakValue = 0;

    // Probe minutia i against gallery minutia k; true ends the walk.
    bool operator()(int i, int k) {
      const Agreement a = Compare(st.precord[i], st.grecord[k]);
      if (a.g == 0) return false;
      int w = ((a.g * (1 + a.g + 3 * a.e)) >> 2) + 1;
      const int dx = st.px[i] + ox - st.gx[k], dy = st.py[i] + oy - st.gy[k];
      if (dx < 0 || dy < 0 || dx > 1003 || dy > 1003) return false;
      const int row = dy / 4, col = dx / 4, cell = row * kPalmGrid + col;
      grid.dirtyLow = std::min(grid.dirtyLow, row);
      grid.dirtyHigh = std::max(grid.dirtyHigh, row);
      if (cell == peakCell) ++w;
      grid.acc[cell] += w;
      if (grid.acc[cell] >= peakValue) {
        peakCell = cell;
        peakValue = grid.acc[cell];
      }
      Keep(st.probeBest, i, k, w, col, row);
      Keep(st.galleryBest, k, i, w, col, row);
      return w > stopWeight;
    }

    static void Keep(PalmSide& side, int at, int partner, int w, int col, int row) {
      if (w <= side.bestW[at]) return;
      side.bestW[at] = w;
      side.bestPartner[at] = partner;
      side.bestCol[at] = col;
      side.bestRow[at] = row;
    }
  };

  static void LoadPalmGallery(PalmState& st, const Side& g, int ng) {
    for (int k = 0; k < ng; ++k) {
      g.Position(k, st.gx[k], st.gy[k]);
      st.gcode[k] = g.Code(k);
      st.grecord[k] = g.Record(k);
      st.inside[k] = 1;
    }
  }

  // Marks the palm gallery's minutiae outside the region (percentages of
  // the quarter-scale image) as not voting.
  static void MarkOutsideRegion(PalmState& st, const std::uint8_t* gallery, int ng,
                                const _tagRqFRegionOfInterest& region) {
    int w, h;
    rqf::UnpackPair(gallery + rqf::kImageSizeAt, w, h);
    w >>= 2;
    h >>= 2;
    if (w < 1 || h < 1) return;
    auto scale = [](int percent, int size) { return (2 * percent * size + 100) / 200; };
    const int left = scale(region.left, w), top = scale(region.top, h), right = scale(region.right, w),
              bottom = scale(region.bottom, h);
    for (int k = 0; k < ng; ++k)
      if (st.gx[k] < left || st.gx[k] > right || st.gy[k] < top || st.gy[k] > bottom) st.inside[k] = 0;
  }

  // One rotated sample's total: a palm gallery walks from each probe
  // minutia over the gallery's, a finger gallery the other way round.
  int PalmSampleScore(PalmState& st, PalmGrid& grid, const Side& s, const Side& g, int np, int ng, int ox, int oy,
                      bool palmGallery) const {
    grid.ClearWritten();
    std::fill_n(st.probeBest.bestW, np, 0);
    std::fill_n(st.galleryBest.bestW, ng, 0);
    for (int i = 0; i < np; ++i) {
      s.Position(i, st.px[i], st.py[i]);
      st.pcode[i] = s.Code(i);
      st.precord[i] = s.Record(i);
    }
    PalmVotes vote{st, grid, ox, oy, m.candidateStopWeight_};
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
    const int pr = vote.peakCell / kPalmGrid, pq = vote.peakCell % kPalmGrid;
    const int pP = OneSidedPairScore(st.probeBest, st.px, st.py, np, st.gx, st.gy, ng, pq, pr);
    const int pG = OneSidedPairScore(st.galleryBest, st.gx, st.gy, ng, st.px, st.py, np, pq, pr);
    const Window w = AroundPeak(grid.acc, kPalmGrid, vote.peakCell, true);
    const int t = int(((w.first + 2u * (w.sum + unsigned(vote.peakValue))) * 200u) / unsigned(std::min(np, ng)));
    return 7 * t + 3 * (pP + pG);
  }

  float Palm(std::int32_t* acc, const std::uint8_t* probe, const std::uint8_t* gallery, short rotationLimit,
             const _tagRqFRegionOfInterest* region) const {
    const bool palmGallery = (gallery[rqf::kVersionAt] & rqf::kVersionPalm) != 0;
    const Side p0 = ReadSide(probe, true);
    const Side g = ReadSide(gallery, palmGallery);
    const int ng = std::min(g.n, kMaxPalmMinutiae), np = std::min(p0.n, kMaxPalmMinutiae);
    if (np < 2 || ng < 2) return 0.0f;

    static thread_local PalmState st;
    LoadPalmGallery(st, g, ng);
    if (region && region->enabled && palmGallery) MarkOutsideRegion(st, gallery, ng, *region);
    int T = SearchTolerance(probe, gallery, rotationLimit, m.defaultRotationTolerance_);
    T = std::max(T, m.minAngleTolerance_);
    const int h = std::clamp(T / 8, 0, 22);
    int offset;
    const int centre = m.GetAngleSampleOffset(probe, gallery, 0, offset);
    const int ox = g.coreX - p0.coreX + 504, oy = g.coreY - p0.coreY + 504;
    const int stride = SampleStride(p0.n);
    std::memset(acc, 0, sizeof(std::int32_t) * kPalmGrid * kPalmGrid);
    PalmGrid grid{acc};

    // The samples centre - h .. centre + h (every second one when h > 0),
    // then the two beside the best, each sample (index mod 45) once.
    bool evaluated[rqf::kPreRotatedSamples] = {};
    int bestTotal = -1, best = centre;
    auto evaluate = [&](int s) {
      const int sample = ((s % 45) + 45) % 45;
      if (evaluated[sample]) return;
      evaluated[sample] = true;
      const int total = PalmSampleScore(st, grid, ReadSide(probe + sample * stride, true), g, np, ng, ox, oy,
                                        palmGallery);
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
