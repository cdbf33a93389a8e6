#include "finger6/extract/Walks.h"

#include <algorithm>
#include <array>

#include <smmintrin.h>

#include "finger6/extract/FixedPoint.h"
#include "Deviations.h"
#include "RingVectors.h"

namespace finger6 {

RidgeWalker::RidgeWalker(const Codex& codex, int level, const std::uint8_t* image, bool plain)
    : level_(codex.level(level)), image_(image), width_(level_.width), height_(level_.height), plain_(plain) {}

// Move and ChooseStep run at every step of every plain walk: inline here.
inline void RidgeWalker::Move(Cursor& c, int d) const {
  c.x += level_.steps[d].dx;
  c.y += level_.steps[d].dy;
}

inline int RidgeWalker::ChooseStep(int d, bool bright) const {
  if (OnBorder(trace)) {
    return -1;
  }
  const int plus = (d + 1) & 7, minus = (d + 7) & 7;
  const std::uint8_t* here = image_ + trace.y * width_ + trace.x;
  auto pixel = [&](int dir) { return here[level_.steps[dir].offset]; };
  // Compare as brighter, or as darker by flipping the sign.
  const int sign = bright ? 1 : -1;
  const int a = sign * pixel(d), p = sign * pixel(plus), m = sign * pixel(minus);
  if (p <= a && m <= a) {
    return d;
  }
  if (p > a && p > m) {
    return plus;
  }
  return minus;
}

namespace {

// A pixel of the run a walk follows: bright from 128, dark below 127.
inline bool InRun(bool bright, int v) { return bright ? v >= 128 : v < 127; }

// The run rule: true at the first pixel off the run once the walk has been
// on it; run records that it has.
inline bool LeftRun(bool inRun, bool& run) {
  if (inRun) {
    run = true;
    return false;
  }
  return run;
}

// A walk's result: 1 when it ends on a bright (dark) pixel.
inline int EndsOnRidge(bool bright, int v) { return bright ? (v > 127 ? 1 : 0) : (v < 127 ? 1 : 0); }

}  // namespace

int RidgeWalker::PlainWalk(int d, int n, bool stopAfterRun, bool bright) {
  bool run = false;
  for (int i = 0; i < n; ++i) {
    const int step = ChooseStep(d, bright);
    if (step < 0) {
      break;
    }
    Move(trace, step);
    if (stopAfterRun && LeftRun(InRun(bright, At(trace)), run)) {
      break;
    }
  }
  return EndsOnRidge(bright, At(trace));
}

int RidgeWalker::PlainResponse(int d, int n, bool stopAfterRun, bool bright) {
  std::int32_t s1 = 0, s2 = 0;
  bool run = false;
  for (int i = 0; i < n; ++i) {
    const int step = ChooseStep(d, bright);
    if (step < 0 || OnBorder(second)) {
      break;
    }
    Move(trace, step);
    Move(second, step);
    const int first = At(trace);
    if (stopAfterRun && LeftRun(InRun(bright, first), run)) {
      break;
    }
    const int other = At(second);
    if (bright) {
      s1 += first - 127;
      s2 += 127 - other;
    } else {
      s1 += 127 - first;
      s2 += other - 127;
    }
  }
  return s1 > 0 && s2 > 0 ? 2 * std::min(s1, s2) : 0;
}

// The fast walks take the steps in stretches that provably stay off the
// border, so the border is tested once per stretch instead of per step, and
// follow the trace by its address alone.

RidgeWalker::Fan RidgeWalker::FanOf(int d) const {
  return {level_.steps[std::size_t(d)].offset, level_.steps[std::size_t((d + 1) & 7)].offset,
          level_.steps[std::size_t((d + 7) & 7)].offset};
}

namespace {

// ChooseStep's step as an offset: straight on while neither turn is brighter
// (darker), else the brighter (darker) turn, ties to -45 degrees.
template <bool kBright>
inline int PickOffset(const std::uint8_t* here, int straight, int plus, int minus) {
  const int a = here[straight], p = here[plus], m = here[minus];
  if constexpr (kBright) {
    const int turn = p > m ? plus : minus;
    return std::max(p, m) <= a ? straight : turn;
  } else {
    const int turn = p < m ? plus : minus;
    return std::min(p, m) >= a ? straight : turn;
  }
}

}  // namespace

Cursor RidgeWalker::CursorAt(const std::uint8_t* here) const {
  const int offset = static_cast<int>(here - image_);
  const int y = offset / width_;
  return {offset - y * width_, y};
}

template <bool kBright, class Visit>
void RidgeWalker::WalkStretches(int d, int n, Cursor* follower, Visit visit) {
  const Fan fan = FanOf(d);
  const int straight = fan.offset[0], plus = fan.offset[1], minus = fan.offset[2];
  const int gapX = follower ? follower->x - trace.x : 0, gapY = follower ? follower->y - trace.y : 0;
  for (int left = n; left > 0;) {
    const int margin = follower ? std::min(Margin(trace), Margin(*follower)) : Margin(trace);
    if (margin < 0) {
      break;
    }
    const int stretch = std::min(left, margin + 1);
    left -= stretch;
    const std::uint8_t* here = image_ + trace.y * width_ + trace.x;
    bool ended = false;
    for (int i = 0; i < stretch && !ended; ++i) {
      here += PickOffset<kBright>(here, straight, plus, minus);
      ended = visit(here);
    }
    trace = CursorAt(here);
    if (follower) {
      *follower = {trace.x + gapX, trace.y + gapY};
    }
    if (ended) {
      break;
    }
  }
}

template <bool kBright>
int RidgeWalker::Walk(int d, int n, bool stopAfterRun) {
  bool run = false;
  WalkStretches<kBright>(d, n, nullptr,
                         [&](const std::uint8_t* here) { return stopAfterRun && LeftRun(InRun(kBright, *here), run); });
  return EndsOnRidge(kBright, At(trace));
}

template <bool kBright>
int RidgeWalker::Response(int d, int n, bool stopAfterRun) {
  // The second cursor keeps its place relative to the trace.
  const int gap = (second.y - trace.y) * width_ + second.x - trace.x;
  // Sums of the trace's and the second cursor's pixels and the step count;
  // s1 and s2 follow from them.
  std::int32_t firstSum = 0, otherSum = 0, steps = 0;
  bool run = false;
  WalkStretches<kBright>(d, n, &second, [&](const std::uint8_t* here) {
    const int first = *here;
    if (stopAfterRun && LeftRun(InRun(kBright, first), run)) {
      return true;
    }
    firstSum += first;
    otherSum += here[gap];
    ++steps;
    return false;
  });
  const std::int32_t s1 = kBright ? firstSum - 127 * steps : 127 * steps - firstSum;
  const std::int32_t s2 = kBright ? 127 * steps - otherSum : otherSum - 127 * steps;
  return s1 > 0 && s2 > 0 ? 2 * std::min(s1, s2) : 0;
}

std::array<Cursor, 4> RidgeWalker::OppositeWalks(Cursor start, int d, int n) {
  std::array<Cursor, 4> ends{};
  if (plain_ || Margin(start) < n - 1 || n <= 0) {
    for (int k = 0; k < 4; ++k) {
      trace = start;
      const int dir = k < 2 ? d : (d + 4) & 7;
      k % 2 == 0 ? BrightWalk(dir, n, false) : DarkWalk(dir, n, false);
      ends[std::size_t(k)] = trace;
    }
  } else {
    // No step can meet the border: the four walks go in step, side by side.
    const Fan ahead = FanOf(d), back = FanOf((d + 4) & 7);
    const std::uint8_t* origin = image_ + start.y * width_ + start.x;
    const std::uint8_t *b0 = origin, *d0 = origin, *b1 = origin, *d1 = origin;
    for (int i = 0; i < n; ++i) {
      b0 += PickOffset<true>(b0, ahead.offset[0], ahead.offset[1], ahead.offset[2]);
      d0 += PickOffset<false>(d0, ahead.offset[0], ahead.offset[1], ahead.offset[2]);
      b1 += PickOffset<true>(b1, back.offset[0], back.offset[1], back.offset[2]);
      d1 += PickOffset<false>(d1, back.offset[0], back.offset[1], back.offset[2]);
    }
    ends = {CursorAt(b0), CursorAt(d0), CursorAt(b1), CursorAt(d1)};
  }
  trace = start;
  return ends;
}

namespace {

// One of several walks with the run rule taken side by side: a stopped walk
// stays where it stopped.
struct RunLane {
  const std::uint8_t* at;
  bool run = false, active = true;
};

template <bool kBright>
inline void Advance(RunLane& lane, const std::array<int, 3>& fan) {
  const int offset = PickOffset<kBright>(lane.at, fan[0], fan[1], fan[2]);
  lane.at += lane.active ? offset : 0;
  const bool inRun = InRun(kBright, *lane.at);
  lane.active = lane.active && (inRun || !lane.run);
  lane.run = lane.run || inRun;
}

// A bright and a dark lane stepped along one fan until both stop or n steps
// are done: a pair at a time, as four lanes' state spills from the registers
// and two lanes' stays. Lane is RunLane or ResponseLane.
template <class Lane>
inline void AdvancePair(Lane& bright, Lane& dark, const std::array<int, 3>& fan, int n) {
  for (int i = 0; i < n && (bright.active || dark.active); ++i) {
    Advance<true>(bright, fan);
    Advance<false>(dark, fan);
  }
}

}  // namespace

std::array<Cursor, 4> RidgeWalker::RunWalks(const std::array<Cursor, 4>& starts, int d, int e, int n) {
  std::array<Cursor, 4> ends{};
  const Cursor kept = trace;
  bool apart = !plain_ && n > 0;
  for (const Cursor& start : starts) {
    apart = apart && Margin(start) >= n - 1;
  }
  if (!apart) {
    for (std::size_t k = 0; k < 4; ++k) {
      trace = starts[k];
      const int dir = k < 2 ? d : e;
      k % 2 == 0 ? BrightWalk(dir, n, true) : DarkWalk(dir, n, true);
      ends[k] = trace;
    }
  } else {
    // No step can meet the border: the walks go in step, side by side.
    const Fan first = FanOf(d), second = FanOf(e);
    auto lane = [&](std::size_t k) { return RunLane{image_ + starts[k].y * width_ + starts[k].x}; };
    RunLane b0 = lane(0), d0 = lane(1), b1 = lane(2), d1 = lane(3);
    AdvancePair(b0, d0, first.offset, n);
    AdvancePair(b1, d1, second.offset, n);
    ends = {CursorAt(b0.at), CursorAt(d0.at), CursorAt(b1.at), CursorAt(d1.at)};
  }
  trace = kept;
  return ends;
}

namespace {

// One of several responses with the run rule taken side by side. The sums
// are of each cursor's pixel less 127, so no step count is kept.
struct ResponseLane {
  const std::uint8_t* at;
  int gap;
  std::int32_t firstSum = 0, otherSum = 0;
  bool run = false, active = true;
};

template <bool kBright>
inline void Advance(ResponseLane& lane, const std::array<int, 3>& fan) {
  const int offset = PickOffset<kBright>(lane.at, fan[0], fan[1], fan[2]);
  lane.at += lane.active ? offset : 0;
  const int first = *lane.at;
  const bool inRun = InRun(kBright, first);
  lane.active = lane.active && (inRun || !lane.run);
  lane.run = lane.run || inRun;
  // All ones while the lane walks, else zero.
  const int take = -static_cast<int>(lane.active);
  lane.firstSum += take & (first - 127);
  lane.otherSum += take & (lane.at[lane.gap] - 127);
}

template <bool kBright>
int ResponseOf(const ResponseLane& lane) {
  const std::int32_t s1 = kBright ? lane.firstSum : -lane.firstSum;
  const std::int32_t s2 = kBright ? -lane.otherSum : lane.otherSum;
  return s1 > 0 && s2 > 0 ? 2 * std::min(s1, s2) : 0;
}

}  // namespace

std::array<int, 4> RidgeWalker::RunResponses(const std::array<Cursor, 4>& starts, const std::array<Cursor, 4>& seconds,
                                             int d, int e, int n, std::array<Cursor, 4>& ends) {
  std::array<int, 4> responses{};
  bool apart = !plain_ && n > 0;
  for (std::size_t k = 0; k < 4; ++k) {
    apart = apart && Margin(starts[k]) >= n - 1 && Margin(seconds[k]) >= n - 1;
  }
  if (!apart) {
    for (std::size_t k = 0; k < 4; ++k) {
      trace = starts[k];
      second = seconds[k];
      const int dir = k < 2 ? d : e;
      responses[k] = k % 2 == 0 ? DarkResponse(dir, n, true) : BrightResponse(dir, n, true);
      ends[k] = trace;
    }
    return responses;
  }
  // No step of either cursor can meet the border: the responses go in step.
  const Fan first = FanOf(d), other = FanOf(e);
  auto lane = [&](std::size_t k) {
    return ResponseLane{image_ + starts[k].y * width_ + starts[k].x,
                        (seconds[k].y - starts[k].y) * width_ + seconds[k].x - starts[k].x};
  };
  ResponseLane d0 = lane(0), b0 = lane(1), d1 = lane(2), b1 = lane(3);
  AdvancePair(b0, d0, first.offset, n);
  AdvancePair(b1, d1, other.offset, n);
  ends = {CursorAt(d0.at), CursorAt(b0.at), CursorAt(d1.at), CursorAt(b1.at)};
  trace = ends[3];
  second = {ends[3].x + seconds[3].x - starts[3].x, ends[3].y + seconds[3].y - starts[3].y};
  return {ResponseOf<false>(d0), ResponseOf<true>(b0), ResponseOf<false>(d1), ResponseOf<true>(b1)};
}

int RidgeWalker::BrightWalk(int d, int n, bool stopAfterRun) {
  return plain_ ? PlainWalk(d, n, stopAfterRun, true) : Walk<true>(d, n, stopAfterRun);
}
int RidgeWalker::DarkWalk(int d, int n, bool stopAfterRun) {
  return plain_ ? PlainWalk(d, n, stopAfterRun, false) : Walk<false>(d, n, stopAfterRun);
}
int RidgeWalker::BrightResponse(int d, int n, bool stopAfterRun) {
  return plain_ ? PlainResponse(d, n, stopAfterRun, true) : Response<true>(d, n, stopAfterRun);
}
int RidgeWalker::DarkResponse(int d, int n, bool stopAfterRun) {
  return plain_ ? PlainResponse(d, n, stopAfterRun, false) : Response<false>(d, n, stopAfterRun);
}

namespace {

// A visited ring position: its pixel and its row of sector weights.
struct RingVisit {
  int pixel, weights;
};

// The positions of a ring walk around one pixel, in walk order.
class RingVisits {
 public:
  RingVisits(int width, std::int32_t base) : width_(width), base_(base) {}
  void Add(int angle, int px, int py) { visits_[std::size_t(count_++)] = {py * width_ + px, base_ - angle + 360}; }
  int count() const { return count_; }
  const RingVisit* data() const { return visits_.data(); }

 private:
  int width_;
  std::int32_t base_;
  int count_ = 0;
  std::array<RingVisit, 96> visits_;
};

// The running sums of the sector orientations around one pixel: each ring
// position adds to the eight sectors at once.
class SectorAccumulator {
 public:
  SectorAccumulator(std::int32_t base, const std::uint8_t* orientation, const std::uint8_t* strength)
      : base_(base), orientation_(orientation), strength_(strength) {}

  // Adds the positions [begin, end), the sums kept in registers meanwhile.
  void Add(const RingVisit* begin, const RingVisit* end) {
    const auto& vectors = OrientationVectors();
    const auto& table = SectorWeights();
    __m128i x0 = x0_, x1 = x1_, y0 = y0_, y1 = y1_, w0 = w0_, w1 = w1_;
    for (const RingVisit* v = begin; v != end; ++v) {
      const auto& vector = vectors[orientation_[v->pixel]];
      const std::int32_t s = strength_[v->pixel];
      const __m128i cs = _mm_set1_epi32(vector[0] * s);
      const __m128i sn = _mm_set1_epi32(vector[1] * s);
      const std::int32_t* weights = table[std::size_t(v->weights)].data();
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4));
      x0 = _mm_add_epi32(x0, lanes::round8192(_mm_mullo_epi32(cs, lo)));
      x1 = _mm_add_epi32(x1, lanes::round8192(_mm_mullo_epi32(cs, hi)));
      y0 = _mm_add_epi32(y0, lanes::round8192(_mm_mullo_epi32(sn, lo)));
      y1 = _mm_add_epi32(y1, lanes::round8192(_mm_mullo_epi32(sn, hi)));
      w0 = _mm_add_epi32(w0, lo);
      w1 = _mm_add_epi32(w1, hi);
    }
    x0_ = x0, x1_ = x1, y0_ = y0, y1_ = y1, w0_ = w0, w1_ = w1;
  }

  // The sums so far, with each sector's orientation.
  void Store(SectorSums& sums) const {
    auto store = [](std::array<std::int32_t, 8>& out, __m128i lo, __m128i hi) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + 4), hi);
    };
    store(sums.x, x0_, x1_);
    store(sums.y, y0_, y1_);
    store(sums.w, w0_, w1_);
    for (int k = 0; k < 8; ++k) {
      sums.o[k] = (sums.x[k] != 0 || sums.y[k] != 0) ? VectorDirection(sums.x[k], sums.y[k]) / 2 : base_;
    }
  }

 private:
  // 64 cos of the angle between sector k (the pixel's orientation + 45 k)
  // and a ring position, by the pixel's orientation less the position's
  // angle, + 360 (a byte less an angle 0..359); 0 where the cosine is not
  // positive, as such positions add nothing.
  static const std::array<std::array<std::int32_t, 8>, 720>& SectorWeights() {
    static const std::array<std::array<std::int32_t, 8>, 720> table = [] {
      std::array<std::array<std::int32_t, 8>, 720> t{};
      for (int e = 0; e < 720; ++e)
        for (int k = 0; k < 8; ++k) {
          const std::int32_t d = NormaliseAngle(e + 45 * k);
          t[std::size_t(e)][std::size_t(k)] = std::max(0, Cos64(d > 180 ? d - 360 : d));
        }
      return t;
    }();
    return table;
  }

  const std::int32_t base_;
  const std::uint8_t* orientation_;
  const std::uint8_t* strength_;
  // |8192 x 255 x 64| < 2^31: the products fit in 32 bits, four sectors to a
  // vector.
  __m128i x0_ = _mm_setzero_si128(), x1_ = x0_, y0_ = x0_, y1_ = x0_, w0_ = x0_, w1_ = x0_;
};

}  // namespace

SectorSums SectorOrientations(const Codex& codex, int level, int sizeClass, int x, int y,
                              const std::uint8_t* orientation, const std::uint8_t* strength) {
  const int width = codex.level(level).width;
  const std::int32_t base = orientation[y * width + x];
  RingVisits visits(width, base);
  codex.WalkNeighbourRing(level, sizeClass, x, y, [&](int, int angle, int px, int py) { visits.Add(angle, px, py); });
  SectorAccumulator sums(base, orientation, strength);
  sums.Add(visits.data(), visits.data() + visits.count());
  SectorSums out;
  sums.Store(out);
  return out;
}

int BestDirectionEstimate(std::int32_t o, const std::array<std::int32_t, 4>& angles,
                          const std::array<std::int32_t, 4>& responses) {
  int best = -1;
  std::int32_t bestValue = 0;
  for (int i = 0; i < 4; ++i) {
    const std::int32_t v = ScaledCosine(Deviation(angles[i] - o), responses[i]);
    if (v > bestValue) {
      bestValue = v;
      best = i;
    }
  }
  return best;
}

std::uint8_t InwardNeighbourValue(const std::uint8_t* image, int width, int height, int x, int y) {
  int dx = 0, dy = 0;
  if (x == 0 && width > 1) dx = 1;
  if (x == width - 1 && width > 1) dx = -1;
  if (y == 0 && height > 1) dy = 1;
  if (y == height - 1 && height > 1) dy = -1;
  return image[(y + dy) * width + x + dx];
}

}  // namespace finger6
