// The latent kernel of the matcher. Included by the matcher only.
#pragma once

#include "RqFMatching.h"

namespace RqF_7 {

using namespace matching;

// Latent full rotation: every singular pair votes, both sides keep their
// best votes, and the pair scores weigh more than the translation peak.
struct CRqFMatcher::LatentKernel {
  // Capacity of the State arrays. Run cuts a longer gallery down to it but scores a longer probe
  // 0, because the probe's index ranges may point at any of its minutiae.
  static constexpr int kMaxMinutiae = 250;

  // Entry i is meaningful only while bestW[i] > 0: Evaluate resets weights and partners but leaves
  // old columns and rows in place.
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
        // These votes do not move the peak by themselves. It is picked while minutiae vote, so a
        // singular vote counts towards it once a minutia lands in the same cell.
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
      // Run has checked that the range lies below np; otherwise the wrapping walk could miss its
      // end. Returning false moves on to the next candidate.
      WalkRange(first, s.Last(st.gcode[k]), np, [&](int i) {
        const Agreement a = Compare(st.precord[i], st.grecord[k]);
        if (a.g == 0) return false;
        // Exact bytes also count as agreeing, so e <= g. With g = 4 and e = 2 this is (4 * 11 >>
        // 2) + 1 = 12; the final 1 keeps the weakest agreement above zero.
        int w = ((a.g * (1 + a.g + 3 * a.e)) >> 2) + 1;
        const int dx = st.px[i] - st.gx[k] + ox, dy = st.py[i] - st.gy[k] + oy;
        if (dx < 0 || dy < 0 || dx > 154 || dy > 154) return false;
        const int col = dx / 5, row = dy / 5, cell = row * 31 + col;
        // Votes for the running leader gain one, so the result depends on the order of the walk;
        // on equal sums the later cell takes over.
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
    // The window sum already holds the peak, which therefore counts four times. Peak 40, best
    // neighbour 10, window 60 and 30 minutiae on the smaller side give (10 + 2 * 100) * 200 / 30 =
    // 1400.
    const int t = int(((w.first + 2u * (w.sum + unsigned(peakValue))) * 200u) / unsigned(std::min(np, ng)));
    return 3 * (pG + 3 * t) + 10 * pP;
  }

  float Run(const std::uint8_t* probe, const std::uint8_t* gallery, short rotationLimit, short minutiaLimit) const {
    const Side p0 = ReadSide(probe, true);
    const Side g = ReadSide(gallery, false);
    const int np = p0.n;
    const int ng = std::min({g.n, kMaxMinutiae, int(minutiaLimit)});
    // Also keeps the divisions by min(np, ng) away from zero and catches a minutiaLimit below 2.
    if (np < 2 || ng < 2) return 0.0f;
    // Every sample's index must stay inside its minutiae; this kernel is
    // reached without MatchTemplates' checks.
    const int stride = SampleStride(p0.n);
    for (int k = 0; k < rqf::kPreRotatedSamples; ++k)
      if (!ValidSide(probe + k * stride, true, kMaxMinutiae, p0.n)) return 0.0f;
    if (gallery[rqf::kExtraOffsetAt] >= 16) return 0.0f;

    int T = SearchTolerance(probe, gallery, rotationLimit, m.defaultRotationTolerance_);
    // A tolerance of 60 gives h = 7, samples centre - 7 to centre + 7; 22 already spans all 45.
    const int h = std::clamp(T / 8, 0, 22);
    int offset;
    const int centre = m.GetAngleSampleOffset(probe, gallery, m.searchBaseAngle_, offset);
    // Equal positions relative to the cores differ by 64, which is cell 12 of 31, leaving room for
    // shifts either way.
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

}  // namespace RqF_7
