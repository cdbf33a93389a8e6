#include "wizard77/OrientationTracing.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/AxisOrientation.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/RingSectors.h"
#include "wizard77/SectorAccumulator.h"
#include "wizard77/SteerCodes.h"
#include "wizard77/TraceDivisors.h"

namespace wizard77 {

// Per walk kind and steer code, the index step of the kind's choice, twice
// over, plus 1 where the kind steps (its choice is not 3, the border's): one
// load per step in place of the choice's bits and its step. Walks that need
// no border test read the step alone from Move.
class TraceStepTable {
 public:
  explicit TraceStepTable(const SteerCodes& codes) {
    for (std::int32_t kind = 0; kind < 4; ++kind)
      for (std::uint32_t code = 0; code < 256; ++code) {
        const std::uint32_t j = SteerCodes::Choice(code, kind);
        table_[static_cast<std::size_t>(kind)][code] = 2 * codes.Steps(kind)[j] + (j != 3 ? 1 : 0);
        moves_[static_cast<std::size_t>(kind)][code] = codes.Steps(kind)[j];
      }
  }
  std::int32_t At(std::int32_t kind, std::uint32_t code) const { return table_[static_cast<std::size_t>(kind)][code]; }
  // The index step alone (0 on the border).
  std::ptrdiff_t Move(std::int32_t kind, std::uint32_t code) const { return moves_[static_cast<std::size_t>(kind)][code]; }
  static bool Steps(std::int32_t entry) { return (entry & 1) != 0; }
  static std::int32_t Step(std::int32_t entry) { return entry >> 1; }

 private:
  std::array<std::array<std::int32_t, 256>, 4> table_{};
  std::array<std::array<std::ptrdiff_t, 256>, 4> moves_{};
};

namespace {

constexpr std::int32_t kTraceBlockSide = 8;
// A pair plane costs about one ring sum per this many blocks.
constexpr std::int32_t kOpenBlocksPerPairPlane = 8;

// Level-0 centre of a level-3 block: 4 pixels in from the block's top-left,
// the block moved left or up where it would pass the image's edge.
std::int32_t BlockCentre(std::int32_t block, std::int32_t size) {
  std::int32_t start = block * kTraceBlockSide;
  if (start + kTraceBlockSide > size) start = size - kTraceBlockSide;
  return std::clamp(start + kTraceBlockSide / 2, 0, size - 1);
}

// Reach of a block's walks from its centre: n / 2 + 1 steps out, n back,
// n along the contrast, the cursor beside as far from its own end.
std::int32_t WalkReach(std::int32_t n) { return 3 * n + 2; }

bool InsideRun(std::int32_t v, bool bright) { return bright ? v >= 128 : v < 127; }

// A cell's code and plane byte, read apart so that a walk's next step
// waits only on the code.
static_assert(std::endian::native == std::endian::little);
std::uint32_t CodeOf(const std::uint16_t* cell) { return reinterpret_cast<const std::uint8_t*>(cell)[1]; }
std::int32_t ValueOf(const std::uint16_t* cell) { return reinterpret_cast<const std::uint8_t*>(cell)[0]; }

// One walk of a block's trace: its cursor in the steer codes' cells,
// whether it goes on and whether it has met a pixel inside its run, and the
// contrast sums.
struct Lane {
  const std::uint16_t* at = nullptr;
  bool open = true, seen = false;
  std::int32_t sum1 = 0, sum2 = 0;
};

// The four walks of a block side by side, lane k of kind k: (valley, ridge)
// along p, then along p + 4. A lane stops for good on the border; stopped
// lanes stay in place, so that no choice of the lanes waits on a branch.
// kInterior: no walk can reach the plane's border, which then needs no
// test, and while every lane is open their steps need no open flags.
template <bool kInterior>
class BlockWalks {
 public:
  BlockWalks(const SteerCodes& codes, const TraceStepTable& steps) : cells_(codes.Cells()), steps_(steps) {}

  // Each lane walks n / 2 + 1 steps along its kind, then back up to n
  // steps, ending after the first pixel outside a run of pixels inside
  // (bright for the ridge lanes, dark for the valley lanes).
  std::array<std::int32_t, 4> WalkRuns(std::int32_t centre, std::int32_t n) const {
    // A border cell's move is 0, so a lane that reaches the border stays.
    const std::uint16_t *a = cells_ + centre, *b = a, *c = a, *d = a;
    for (std::int32_t s = 0; s < n / 2 + 1; ++s) {
      a += steps_.Move(0, CodeOf(a));
      b += steps_.Move(1, CodeOf(b));
      c += steps_.Move(2, CodeOf(c));
      d += steps_.Move(3, CodeOf(d));
    }
    std::array<Lane, 4> lane{Lane{a}, Lane{b}, Lane{c}, Lane{d}};
    std::int32_t s = 0;
    if constexpr (kInterior)
      for (bool all = true; s < n && all; ++s)
        all = StepBack<2, false, false>(lane[0]) & StepBack<3, true, false>(lane[1]) &
              StepBack<0, false, false>(lane[2]) & StepBack<1, true, false>(lane[3]);
    for (; s < n && (lane[0].open | lane[1].open | lane[2].open | lane[3].open); ++s) {
      StepBack<2, false, true>(lane[0]);
      StepBack<3, true, true>(lane[1]);
      StepBack<0, false, true>(lane[2]);
      StepBack<1, true, true>(lane[3]);
    }
    return {Index(lane[0].at), Index(lane[1].at), Index(lane[2].at), Index(lane[3].at)};
  }

  // Lane k steers from ends[k] along its kind for up to n steps with a
  // cursor at the end of its pair's other lane beside it moving alongside,
  // stopping at either's border or after a run of inside pixels; the final
  // cursors, and per lane 2 max(0, min(sums)) of the contrast between them.
  std::array<std::int32_t, 4> ContrastAlong(const std::array<std::int32_t, 4>& ends, std::array<std::int32_t, 4>& cursor,
                                            std::int32_t n) const {
    std::array<Lane, 4> lane{};
    const std::array<std::ptrdiff_t, 4> apart{ends[1] - ends[0], ends[0] - ends[1], ends[3] - ends[2], ends[2] - ends[3]};
    for (std::size_t k = 0; k < 4; ++k) lane[k] = Lane{cells_ + ends[k]};
    std::int32_t s = 0;
    if constexpr (kInterior)
      for (bool all = true; s < n && all; ++s)
        all = StepAlong<0, false, false>(lane[0], apart[0]) & StepAlong<1, true, false>(lane[1], apart[1]) &
              StepAlong<2, false, false>(lane[2], apart[2]) & StepAlong<3, true, false>(lane[3], apart[3]);
    for (; s < n && (lane[0].open | lane[1].open | lane[2].open | lane[3].open); ++s) {
      StepAlong<0, false, true>(lane[0], apart[0]);
      StepAlong<1, true, true>(lane[1], apart[1]);
      StepAlong<2, false, true>(lane[2], apart[2]);
      StepAlong<3, true, true>(lane[3], apart[3]);
    }
    std::array<std::int32_t, 4> contrast{};
    for (std::size_t k = 0; k < 4; ++k) {
      cursor[k] = Index(lane[k].at);
      contrast[k] = 2 * std::max(0, std::min(lane[k].sum1, lane[k].sum2));
    }
    return contrast;
  }

 private:
  std::int32_t Index(const std::uint16_t* at) const { return static_cast<std::int32_t>(at - cells_); }

  // Whether the lane steps along kKind from its cell (and the cell beside
  // it); the move when it does. kGated: the lane may be closed.
  template <std::int32_t kKind, bool kGated>
  std::pair<bool, std::ptrdiff_t> Next(const Lane& lane, const std::uint16_t* beside) const {
    if constexpr (kInterior) return {!kGated || lane.open, steps_.Move(kKind, CodeOf(lane.at))};
    const std::int32_t entry = steps_.At(kKind, CodeOf(lane.at));
    const bool step = (!kGated || lane.open) & TraceStepTable::Steps(entry) &
                      (beside == nullptr || !SteerCodes::IsBorder(CodeOf(beside)));
    return {step, step ? TraceStepTable::Step(entry) : 0};
  }

  // One step of a lane back along kKind; returns whether the lane goes on.
  template <std::int32_t kKind, bool kBright, bool kGated>
  bool StepBack(Lane& lane) const {
    const auto [step, move] = Next<kKind, kGated>(lane, nullptr);
    lane.at += step ? move : 0;
    const bool inside = InsideRun(ValueOf(lane.at), kBright);
    lane.open = step & (inside | !lane.seen);
    lane.seen = lane.seen | (step & inside);
    return lane.open;
  }

  // One step of a lane along kKind with the cursor apart from it beside.
  template <std::int32_t kKind, bool kBright, bool kGated>
  bool StepAlong(Lane& lane, std::ptrdiff_t apart) const {
    const auto [step, move] = Next<kKind, kGated>(lane, lane.at + apart);
    lane.at += step ? move : 0;
    const std::int32_t v = ValueOf(lane.at), u = ValueOf(lane.at + apart);
    const bool inside = InsideRun(v, kBright);
    const bool add = step & (inside | !lane.seen);
    lane.seen = lane.seen | (step & inside);
    lane.sum1 += add ? (kBright ? v - 127 : u - 127) : 0;
    lane.sum2 += add ? (kBright ? 127 - u : 127 - v) : 0;
    lane.open = add;
    return add;
  }

  const std::uint16_t* cells_;
  const TraceStepTable& steps_;
};

// The block's ends of the runs, final cursors and contrasts; see BlockWalks.
template <bool kInterior>
void WalkBlock(const SteerCodes& codes, const TraceStepTable& steps, std::int32_t centre, std::int32_t n,
               std::array<std::int32_t, 4>& ends, std::array<std::int32_t, 4>& cursor, std::array<std::int32_t, 4>& contrast) {
  const BlockWalks<kInterior> walks(codes, steps);
  ends = walks.WalkRuns(centre, n);
  contrast = walks.ContrastAlong(ends, cursor, n);
}

// The block's four walks of each kind run side by side, lanes in test
// order: (valley, ridge) for direction p, then for p + 4; codes of plane p
// cover the block's reach.
DirectionalTrace TraceBlock(Codex& codex, const SteerCodes& codes, const TraceStepTable& steps, const TraceDivisors& divisors,
                            std::uint8_t* plane, std::int32_t blockX, std::int32_t blockY) {
  const std::int32_t n = divisors.Length();
  if (n <= 0) codex.Fail(kStageFault, "directional trace of length " + std::to_string(n));
  const std::int32_t width = codex.LevelWidth(0), height = codex.LevelHeight(0);
  // Walks index the cells from the first row of the codes' box.
  const std::int32_t base = codes.Base();
  const std::int32_t cx = BlockCentre(blockX, width), cy = BlockCentre(blockY, height);
  const std::int32_t centre = cy * width + cx - base;
  std::array<std::int32_t, 4> ends{}, cursor{}, contrast{};
  // No walk leaves the reach of the centre, which may keep off the border.
  const std::int32_t reach = WalkReach(n);
  if (cx - reach >= 1 && cy - reach >= 1 && cx + reach <= width - 2 && cy + reach <= height - 2)
    WalkBlock<true>(codes, steps, centre, n, ends, cursor, contrast);
  else
    WalkBlock<false>(codes, steps, centre, n, ends, cursor, contrast);
  DirectionalTrace trace;
  for (std::size_t k = 0; k < 4; ++k) {
    trace.score[k] = divisors.Score(contrast[k]);
    const auto [toX, toY] = divisors.Position(cursor[k] + base);
    const auto [fromX, fromY] = divisors.Position(ends[k] + base);
    const std::int32_t dx = toX - fromX, dy = toY - fromY;
    trace.orientation[k] = NormaliseAngle180(finger7::AngleOfVector(dx, dy));
  }
  // The extractor's cursors where the last walk left them.
  const auto toCursor = [&](std::int32_t at) {
    at += base;
    const auto [x, y] = divisors.Position(at);
    return PixelCursor{plane + at, {}, x, y, 0};
  };
  codex.ring = toCursor(cursor[3]);
  codex.second = toCursor(cursor[3] + ends[2] - ends[3]);
  return trace;
}

// The level-3 planes of the stage.
struct TracePlanes {
  std::uint8_t *orientation, *working, *strength, *workingStrength, *type;
  std::array<std::uint8_t*, 4> directionOrientation, directionScore;
};

class OrientationTracer {
 public:
  explicit OrientationTracer(Codex& codex)
      : codex_(codex), sectors_(codex, 1), w_(codex.LevelWidth(3)), h_(codex.LevelHeight(3)), tracer_(codex) {
    LoadCosineWeights(sectors_, codex);
  }

  void Run();
  // Binds the stage's level-3 planes (made when missing).
  void Bind();
  void EndPass(std::int32_t ringClass);

 private:
  std::uint8_t* Plane(std::int32_t key) { return codex_.AcquireWorkBuffer(3, key); }
  bool OnBorder(std::int32_t x, std::int32_t y) const { return x == 0 || y == 0 || x == w_ - 1 || y == h_ - 1; }
  void TracePlane(std::int32_t p, std::int32_t n);
  // Sector orientations around block i from (orientation, strength) planes,
  // the centre's orientation being the sectors' reference.
  void RingSectors(std::int32_t i, std::int32_t ringClass, std::uint8_t* orientation, std::uint8_t* strength,
                   std::int32_t v[8]);
  void SelectDirection(std::int32_t i, std::int32_t axis, std::uint8_t& outOrientation, std::uint8_t& outStrength);
  void RefineA(std::int32_t ringClass);
  void RefineB(std::int32_t ringClass);
  void Finish();

  Codex& codex_;
  SectorAccumulator sectors_;
  std::int32_t w_, h_;
  TracePlanes planes_{};
  DirectionalTracer tracer_;
};

void OrientationTracer::Bind() {
  planes_.orientation = Plane(kPlaneTracedOrientation);
  planes_.working = Plane(kPlaneWorkingOrientation);
  planes_.strength = Plane(kPlaneTracedStrength);
  planes_.workingStrength = Plane(kPlaneWorkingStrength);
  planes_.type = Plane(kPlaneBlockType);
  for (std::int32_t p = 0; p < 4; ++p) {
    planes_.directionOrientation[p] = Plane(kPlaneDirectionOrientation + p);
    planes_.directionScore[p] = Plane(kPlaneDirectionScore + p);
  }
}

void OrientationTracer::Run() {
  Bind();
  const std::size_t blocks = static_cast<std::size_t>(w_) * h_;
  // 33 and 32 are always written in the first pass; cleared so that a
  // reused buffer never shows through.
  for (std::uint8_t* plane : {planes_.orientation, planes_.working, planes_.strength, planes_.workingStrength, planes_.type})
    std::fill(plane, plane + blocks, std::uint8_t{0});

  for (std::size_t j = 0; kTracePasses[j].straight != 0; ++j) {
    for (std::int32_t p = 0; p < 4; ++p) {
      TracePlane(p, p % 2 == 0 ? kTracePasses[j].straight : kTracePasses[j].diagonal);
      if (j != 0) continue;
      std::copy(planes_.directionOrientation[p], planes_.directionOrientation[p] + blocks, Plane(kPlaneKeptOrientation + p));
      std::copy(planes_.directionScore[p], planes_.directionScore[p] + blocks, Plane(kPlaneKeptScore + p));
    }
    RefineA(kTracePasses[j].ringClass);
    RefineB(kTracePasses[j].ringClass);
    if (kTracePasses[j + 1].straight != 0) EndPass(kTracePasses[j].ringClass);
  }
  Finish();
  for (std::int32_t p = 0; p < 4; ++p) {
    codex_.ReleaseWorkBuffer(3, kPlaneDirectionOrientation + p);
    codex_.ReleaseWorkBuffer(3, kPlaneDirectionScore + p);
  }
}

void OrientationTracer::TracePlane(std::int32_t p, std::int32_t n) {
  std::uint8_t* plane = codex_.FindWorkBuffer(0, kFirstDirectionalPlane + p);
  if (plane == nullptr) codex_.Fail(kMissingPlane, "stage 3 needs plane " + std::to_string(kFirstDirectionalPlane + p) + " at level 0");
  // While every block is open its walks reach about the whole plane.
  if (std::none_of(planes_.type, planes_.type + w_ * h_, [](std::uint8_t t) { return t == kFrozenBlock; }))
    tracer_.CoverPlane(plane, p);
  for (std::int32_t y = 0; y < h_; ++y)
    for (std::int32_t x = 0; x < w_; ++x) {
      const std::int32_t i = y * w_ + x;
      if (planes_.type[i] == kFrozenBlock) continue;
      const DirectionalTrace trace = tracer_.Trace(plane, p, x, y, n);
      for (int k = 0; k < 4; ++k) {
        if (trace.score[k] < planes_.workingStrength[i]) continue;
        planes_.workingStrength[i] = planes_.strength[i] = static_cast<std::uint8_t>(trace.score[k]);
        planes_.working[i] = planes_.orientation[i] = static_cast<std::uint8_t>(trace.orientation[k]);
      }
      const auto [score, orientation] = trace.Best();
      planes_.directionScore[p][i] = static_cast<std::uint8_t>(score);
      planes_.directionOrientation[p][i] = static_cast<std::uint8_t>(orientation);
    }
}

void OrientationTracer::RingSectors(std::int32_t i, std::int32_t ringClass, std::uint8_t* orientation,
                                    std::uint8_t* strength, std::int32_t v[8]) {
  const std::uint8_t centre = orientation[i];
  sectors_.Clear();
  codex_.ring = {orientation + i, {strength + i, nullptr, nullptr, nullptr}, i % w_, i / w_, 3};
  sectors_.SumSectorVectors(centre, false, [&](auto&& add, auto&&) {
    codex_.VisitNeighbourRing(3, 1, ringClass, [&](std::int32_t angle, std::int32_t, std::ptrdiff_t at) {
      add(angle, orientation[i + at], strength[i + at]);
    });
  });
  SectorOrientations(sectors_.x.data(), sectors_.y.data(), v, centre);
}

void OrientationTracer::SelectDirection(std::int32_t i, std::int32_t axis, std::uint8_t& outOrientation,
                                        std::uint8_t& outStrength) {
  std::array<std::uint8_t, 4> orientations{}, scores{};
  for (std::int32_t p = 0; p < 4; ++p) {
    orientations[p] = planes_.directionOrientation[p][i];
    scores[p] = planes_.directionScore[p][i];
  }
  BestCandidateDirection(axis, orientations, scores, outOrientation, outStrength);
}

void OrientationTracer::RefineA(std::int32_t ringClass) {
  // The rings read planes 33 and 113, which this pass leaves as they are:
  // their pairs are taken once when enough blocks are open to repay it.
  const std::int32_t blocks = w_ * h_;
  const auto open = std::count_if(planes_.type, planes_.type + blocks, [](std::uint8_t t) { return t != kFrozenBlock; });
  std::optional<RingPairPlane> pairs;
  if (open * kOpenBlocksPerPairPlane >= blocks) pairs.emplace(codex_, sectors_, 3, planes_.orientation, planes_.strength);
  std::int32_t v[8];
  for (std::int32_t i = 0; i < blocks; ++i) {
    if (planes_.type[i] == kFrozenBlock) continue;
    if (pairs) {
      AccumulateRing(codex_, sectors_, RingSum::SectorVectors, *pairs, 3, i % w_, i / w_, ringClass, planes_.orientation,
                     planes_.strength);
      SectorOrientations(sectors_.x.data(), sectors_.y.data(), v, planes_.orientation[i]);
    } else {
      RingSectors(i, ringClass, planes_.orientation, planes_.strength, v);
    }
    SelectDirection(i, BestAxisOrientation(v, planes_.orientation[i]), planes_.working[i], planes_.workingStrength[i]);
  }
}

void OrientationTracer::RefineB(std::int32_t ringClass) {
  std::int32_t v[8];
  for (std::int32_t i = 0; i < w_ * h_; ++i) {
    if (planes_.type[i] == kFrozenBlock) continue;
    const std::uint8_t start = planes_.working[i];
    RingSectors(i, ringClass, planes_.working, planes_.workingStrength, v);
    const std::int32_t s = PoincareSum(v);
    const std::int32_t axis = BestAxisOrientation(v, start, s);
    SelectDirection(i, axis, planes_.orientation[i], planes_.strength[i]);
    planes_.orientation[i] = static_cast<std::uint8_t>(axis);
    if (OnBorder(i % w_, i / w_)) continue;
    planes_.type[i] = s == -180 ? 8 : s == 180 ? 2 : s == 360 ? 1 : 0;
    if (planes_.type[i] == 2) FitIntegralDirection(v, start, 2, planes_.working[i]);
  }
}

void OrientationTracer::EndPass(std::int32_t ringClass) {
  // Integral neighbours are counted on the directions that refinement B
  // fitted, before plane 32 takes the orientations back.
  std::vector<std::uint8_t> hasIntegral(static_cast<std::size_t>(w_) * h_, 0);
  for (std::int32_t i = 0; i < w_ * h_; ++i) {
    if (planes_.type[i] != 0) continue;
    std::int32_t count = 0;
    codex_.ring = {planes_.type + i, {planes_.working + i, nullptr, nullptr, nullptr}, i % w_, i / w_, 3};
    codex_.VisitNeighbourRing(3, 1, ringClass, [&](std::int32_t angle, std::int32_t, std::ptrdiff_t at) {
      const std::uint8_t type = planes_.type[i + at];
      if (type == 1 || type == 8 ||
          (type == 2 && AngleDistance(2 * planes_.working[i + at], angle) >= kFacingCoreAngle))
        ++count;
    });
    hasIntegral[static_cast<std::size_t>(i)] = count > 0;
  }
  for (std::int32_t i = 0; i < w_ * h_; ++i) {
    planes_.working[i] = planes_.orientation[i];
    planes_.workingStrength[i] = planes_.strength[i];
    std::uint8_t& type = planes_.type[i];
    if (type == 0 && !hasIntegral[static_cast<std::size_t>(i)]) type = kFrozenBlock;
    else if (type != kFrozenBlock) planes_.workingStrength[i] = planes_.strength[i] = 0;
  }
}

void OrientationTracer::Finish() {
  for (std::int32_t i = 0; i < w_ * h_; ++i) {
    SelectDirection(i, planes_.orientation[i], planes_.working[i], planes_.workingStrength[i]);
    const std::int32_t kept = Round8192(std::int64_t{planes_.workingStrength[i]} *
                                        finger7::CosSquaredSigned(AxialAngleDistance(planes_.working[i], planes_.orientation[i])));
    planes_.strength[i] = static_cast<std::uint8_t>(std::clamp(kept, kLeastBlockStrength, 255));
  }
}

}  // namespace

std::pair<std::int32_t, std::int32_t> DirectionalTrace::Best() const {
  std::int32_t best = 0, orientationOfBest = 0;
  for (int k = 0; k < 4; ++k)
    if (score[k] >= best) best = score[k], orientationOfBest = orientation[k];
  return {best, orientationOfBest};
}

DirectionalTracer::DirectionalTracer(Codex& codex) : codex_(codex) {}

DirectionalTracer::~DirectionalTracer() = default;

SteerCodes& DirectionalTracer::CodesOf(std::uint8_t* plane, std::int32_t p) {
  const std::size_t at = static_cast<std::size_t>(p & 3);
  if (planes_[at] != plane || !codes_[at]) {
    codes_[at] = std::make_unique<SteerCodes>(codex_, plane, p, SteerCodes::Deferred{});
    steps_[at] = std::make_unique<TraceStepTable>(*codes_[at]);
    planes_[at] = plane;
  }
  return *codes_[at];
}

void DirectionalTracer::CoverPlane(std::uint8_t* plane, std::int32_t p) {
  CodesOf(plane, p).Cover(0, 0, codex_.LevelWidth(0) - 1, codex_.LevelHeight(0) - 1);
}

DirectionalTrace DirectionalTracer::Trace(std::uint8_t* plane, std::int32_t p, std::int32_t blockX,
                                          std::int32_t blockY, std::int32_t n) {
  const std::size_t at = static_cast<std::size_t>(p & 3);
  if (planes_[at] != plane || !codes_[at]) CodesOf(plane, p);
  const std::int32_t width = codex_.LevelWidth(0), height = codex_.LevelHeight(0);
  if (!divisors_ || divisors_->Width() != width || divisors_->Length() != n)
    divisors_ = std::make_unique<TraceDivisors>(width, height, n);
  // Codes only where this block's walks can go: a few hundred retraced
  // blocks then need no whole plane's codes.
  if (!codes_[at]->Complete()) {
    const std::int32_t cx = BlockCentre(blockX, width), cy = BlockCentre(blockY, height);
    const std::int32_t reach = WalkReach(std::max(n, 0));
    codes_[at]->Cover(cx - reach, cy - reach, cx + reach, cy + reach);
  }
  return TraceBlock(codex_, *codes_[at], *steps_[at], *divisors_, plane, blockX, blockY);
}

DirectionalTrace TraceBlock(Codex& codex, std::uint8_t* plane, std::int32_t p, std::int32_t blockX,
                            std::int32_t blockY, std::int32_t n) {
  const std::int32_t cx = BlockCentre(blockX, codex.LevelWidth(0)), cy = BlockCentre(blockY, codex.LevelHeight(0));
  const std::int32_t reach = WalkReach(std::max(n, 0));
  const SteerCodes codes(codex, plane, p, cx - reach, cy - reach, cx + reach, cy + reach);
  return TraceBlock(codex, codes, TraceStepTable(codes), TraceDivisors(codex.LevelWidth(0), codex.LevelHeight(0), n), plane,
                    blockX, blockY);
}

void FreezeBlocksAwayFromIntegrals(Codex& codex, std::int32_t ringClass) {
  OrientationTracer tracer(codex);
  tracer.Bind();
  tracer.EndPass(ringClass);
}

void TraceDirectionalContrast(Codex& codex) {
  if (codex.FindWorkBuffer(0, kFirstDirectionalPlane) == nullptr) BuildDirectionalPlanes(codex);
  codex.BeginStage(kStageOrientationTracing);
  OrientationTracer(codex).Run();
}

}  // namespace wizard77
