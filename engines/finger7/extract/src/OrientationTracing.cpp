#include "wizard77/OrientationTracing.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/AxisOrientation.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/RingSectors.h"
#include "wizard77/SectorAccumulator.h"
#include "wizard77/SteerCodes.h"

namespace wizard77 {

// Per walk kind and steer code, the index step of the kind's choice, twice
// over, plus 1 where the kind steps (its choice is not 3, the border's): one
// load per step in place of the choice's bits and its step.
class TraceStepTable {
 public:
  explicit TraceStepTable(const SteerCodes& codes) {
    for (std::int32_t kind = 0; kind < 4; ++kind)
      for (std::uint32_t code = 0; code < 256; ++code) {
        const std::uint32_t j = SteerCodes::Choice(code, kind);
        table_[static_cast<std::size_t>(kind)][code] = 2 * codes.Steps(kind)[j] + (j != 3 ? 1 : 0);
      }
  }
  std::int32_t At(std::int32_t kind, std::uint32_t code) const { return table_[static_cast<std::size_t>(kind)][code]; }
  static bool Steps(std::int32_t entry) { return (entry & 1) != 0; }
  static std::int32_t Step(std::int32_t entry) { return entry >> 1; }

 private:
  std::array<std::array<std::int32_t, 256>, 4> table_{};
};

namespace {

constexpr std::int32_t kTraceBlockSide = 8;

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

// The block's four walks side by side, lane k of kind k (valley, ridge along
// p, then along p + 4), as indices into the steer codes' cells. A lane stops
// for good on the border; stopped lanes stay in place, so that no choice of
// the lanes waits on a branch.
class BlockWalks {
 public:
  BlockWalks(const SteerCodes& codes, const TraceStepTable& steps) : cells_(codes.Cells()), steps_(steps) {}

  // Each lane walks n / 2 + 1 steps along its kind, then back up to n
  // steps, ending after the first pixel outside a run of pixels inside
  // (bright for the ridge lanes, dark for the valley lanes).
  void WalkRuns(std::array<std::int32_t, 4>& at, std::int32_t n) const {
    // A border cell's step is 0, so a lane that reaches the border stays.
    for (std::int32_t s = 0; s < n / 2 + 1; ++s)
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k)
        at[k] += TraceStepTable::Step(steps_.At(static_cast<std::int32_t>(k), cells_[at[k]] >> 8));
    WalkBackOfTwo<0>(at, n);
    WalkBackOfTwo<2>(at, n);
  }

  // The walk back of lanes kFirst and kFirst + 1, along the kinds of the
  // other side.
  template <std::size_t kFirst>
  void WalkBackOfTwo(std::array<std::int32_t, 4>& at, std::int32_t n) const {
    std::array<bool, 2> open{true, true}, seen{false, false};
    std::array<std::uint32_t, 2> cell{cells_[at[kFirst]], cells_[at[kFirst + 1]]};
    for (std::int32_t s = 0; s < n && (open[0] | open[1]); ++s)
#pragma GCC unroll 2
      for (std::size_t l = 0; l < 2; ++l) {
        const std::size_t k = kFirst + l;
        const std::int32_t entry = steps_.At(static_cast<std::int32_t>(k ^ 2), cell[l] >> 8);
        const bool step = open[l] & TraceStepTable::Steps(entry);
        at[k] += step ? TraceStepTable::Step(entry) : 0;
        cell[l] = cells_[at[k]];
        const bool inside = InsideRun(static_cast<std::int32_t>(cell[l] & 0xFF), (k & 1) != 0);
        open[l] = step & (inside | !seen[l]);
        seen[l] = seen[l] | (step & inside);
      }
  }

  // Lane k steers cursor[k] along its kind for up to n steps with the
  // cursor apart[k] beside it moving alongside, stopping at either's border
  // or after a run of inside pixels; per lane 2 max(0, min(sums)) of the
  // contrast between them. The lanes go two at a time, which keeps their
  // state in registers.
  std::array<std::int32_t, 4> ContrastAlong(std::array<std::int32_t, 4>& cursor, const std::array<std::int32_t, 4>& apart,
                                            std::int32_t n) const {
    std::array<std::int32_t, 4> contrast{};
    ContrastOfTwo<0>(cursor, apart, n, contrast);
    ContrastOfTwo<2>(cursor, apart, n, contrast);
    return contrast;
  }

  // ContrastAlong for lanes kFirst and kFirst + 1.
  template <std::size_t kFirst>
  void ContrastOfTwo(std::array<std::int32_t, 4>& cursor, const std::array<std::int32_t, 4>& apart, std::int32_t n,
                     std::array<std::int32_t, 4>& contrast) const {
    std::array<bool, 2> open{true, true}, seen{false, false};
    std::array<std::int32_t, 2> sum1{}, sum2{};
    std::array<std::uint32_t, 2> at{cells_[cursor[kFirst]], cells_[cursor[kFirst + 1]]};
    std::array<std::uint32_t, 2> beside{cells_[cursor[kFirst] + apart[kFirst]], cells_[cursor[kFirst + 1] + apart[kFirst + 1]]};
    for (std::int32_t s = 0; s < n && (open[0] | open[1]); ++s)
#pragma GCC unroll 2
      for (std::size_t l = 0; l < 2; ++l) {
        const std::size_t k = kFirst + l;
        const std::int32_t entry = steps_.At(static_cast<std::int32_t>(k), at[l] >> 8);
        const bool step = open[l] & TraceStepTable::Steps(entry) & !SteerCodes::IsBorderCell(beside[l]);
        cursor[k] += step ? TraceStepTable::Step(entry) : 0;
        at[l] = cells_[cursor[k]];
        beside[l] = cells_[cursor[k] + apart[k]];
        const std::int32_t v = static_cast<std::int32_t>(at[l] & 0xFF), u = static_cast<std::int32_t>(beside[l] & 0xFF);
        const bool maximum = (k & 1) != 0, inside = InsideRun(v, maximum);
        const bool add = step & (inside | !seen[l]);
        seen[l] = seen[l] | (step & inside);
        sum1[l] += add ? (maximum ? v - 127 : u - 127) : 0;
        sum2[l] += add ? (maximum ? 127 - u : 127 - v) : 0;
        open[l] = add;
      }
    for (std::size_t l = 0; l < 2; ++l) contrast[kFirst + l] = 2 * std::max(0, std::min(sum1[l], sum2[l]));
  }

 private:
  const std::uint16_t* cells_;
  const TraceStepTable& steps_;
};

std::int32_t TraceScore(std::int32_t contrast, std::int32_t n) {
  return std::clamp((contrast + n / 2) / n + 7, 0, 255);
}

// The block's four walks of each kind run side by side, lanes in test
// order: (valley, ridge) for direction p, then for p + 4; codes of plane p
// cover the block's reach.
DirectionalTrace TraceBlock(Codex& codex, const SteerCodes& codes, const TraceStepTable& steps, std::uint8_t* plane,
                            std::int32_t blockX, std::int32_t blockY, std::int32_t n) {
  if (n <= 0) codex.Fail(-1, "directional trace of length " + std::to_string(n));
  const std::int32_t width = codex.LevelWidth(0), height = codex.LevelHeight(0);
  // Walks index the cells from the first row of the codes' box.
  const std::int32_t base = codes.Base();
  const std::int32_t centre = BlockCentre(blockY, height) * width + BlockCentre(blockX, width) - base;
  const BlockWalks walks(codes, steps);
  std::array<std::int32_t, 4> ends{centre, centre, centre, centre};
  walks.WalkRuns(ends, n);
  // Along the valley with the ridge end beside it, and the reverse.
  std::array<std::int32_t, 4> cursor = ends;
  const std::array<std::int32_t, 4> apart{ends[1] - ends[0], ends[0] - ends[1], ends[3] - ends[2], ends[2] - ends[3]};
  const std::array<std::int32_t, 4> contrast = walks.ContrastAlong(cursor, apart, n);
  DirectionalTrace trace;
  for (std::size_t k = 0; k < 4; ++k) {
    trace.score[k] = TraceScore(contrast[k], n);
    const std::int32_t dx = cursor[k] % width - ends[k] % width, dy = cursor[k] / width - ends[k] / width;
    trace.orientation[k] = NormaliseAngle180(finger7::AngleOfVector(dx, dy));
  }
  // The extractor's cursors where the last walk left them.
  const auto toCursor = [&](std::int32_t at) {
    at += base;
    return PixelCursor{plane + at, {}, at % width, at / width, 0};
  };
  codex.ring = toCursor(cursor[3]);
  codex.second = toCursor(cursor[3] + apart[3]);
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
  std::int32_t v[8];
  for (std::int32_t i = 0; i < w_ * h_; ++i) {
    if (planes_.type[i] == kFrozenBlock) continue;
    RingSectors(i, ringClass, planes_.orientation, planes_.strength, v);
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

DirectionalTrace DirectionalTracer::Trace(std::uint8_t* plane, std::int32_t p, std::int32_t blockX,
                                          std::int32_t blockY, std::int32_t n) {
  const std::size_t at = static_cast<std::size_t>(p & 3);
  if (planes_[at] != plane || !codes_[at]) {
    codes_[at] = std::make_unique<SteerCodes>(codex_, plane, p);
    steps_[at] = std::make_unique<TraceStepTable>(*codes_[at]);
    planes_[at] = plane;
  }
  return TraceBlock(codex_, *codes_[at], *steps_[at], plane, blockX, blockY, n);
}

DirectionalTrace TraceBlock(Codex& codex, std::uint8_t* plane, std::int32_t p, std::int32_t blockX,
                            std::int32_t blockY, std::int32_t n) {
  const std::int32_t cx = BlockCentre(blockX, codex.LevelWidth(0)), cy = BlockCentre(blockY, codex.LevelHeight(0));
  const std::int32_t reach = WalkReach(std::max(n, 0));
  const SteerCodes codes(codex, plane, p, cx - reach, cy - reach, cx + reach, cy + reach);
  return TraceBlock(codex, codes, TraceStepTable(codes), plane, blockX, blockY, n);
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
