// Stage 3: level-3 block orientation and strength from ridge and valley
// traces through the four directional planes of stage 2, refined in passes
// over ring neighbourhoods, with the integral type of every block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "wizard77/Codex.h"

namespace wizard77 {

class SectorAccumulator;

inline constexpr std::int32_t kStageOrientationTracing = 3;
inline constexpr std::int32_t kPlaneTracedOrientation = 33;
inline constexpr std::int32_t kPlaneWorkingOrientation = 32;
inline constexpr std::int32_t kPlaneTracedStrength = 113;
inline constexpr std::int32_t kPlaneWorkingStrength = 112;
inline constexpr std::int32_t kPlaneBlockType = 160;
inline constexpr std::int32_t kPlaneDirectionOrientation = 38;  // 38..41, one per directional plane
inline constexpr std::int32_t kPlaneDirectionScore = 119;       // 119..122
inline constexpr std::int32_t kPlaneKeptOrientation = 256;      // 256..259: 38..41 after the first pass
inline constexpr std::int32_t kPlaneKeptScore = 261;            // 261..264: 119..122 after the first pass
inline constexpr std::int32_t kFirstDirectionalPlane = 9;
inline constexpr std::uint8_t kFrozenBlock = 128;
inline constexpr std::int32_t kFacingCoreAngle = 130;
inline constexpr std::int32_t kLeastBlockStrength = 7;

// Trace lengths of one pass (planes 9 and 11; planes 10 and 12) and the ring
// size class of its refinement; a length of 0 ends the passes.
struct TracePass {
  std::int32_t straight, diagonal, ringClass;
};
inline constexpr std::array<TracePass, 6> kTracePasses{
    {{15, 11, 1}, {13, 9, 1}, {11, 8, 1}, {10, 7, 1}, {9, 6, 0}, {0, 0, 0}}};

// Scores and orientations of one block's trace through one directional
// plane, in test order: contrast along the valley then the ridge for step
// direction p, then the same for p + 4.
struct DirectionalTrace {
  std::array<std::int32_t, 4> score{}, orientation{};
  // The largest score in test order (an equal later score replaces the
  // kept one) and its orientation; (0, 0) when every score is below 0.
  std::pair<std::int32_t, std::int32_t> Best() const;
};

// Traces the block (blockX, blockY) of level 3 through directional plane p
// (0..3: keys 9..12 of level 0, plane given) with trace length n > 0,
// starting at the level-0 centre of the block. Moves the extractor's cursors.
DirectionalTrace TraceBlock(Codex& codex, std::uint8_t* plane, std::int32_t p, std::int32_t blockX,
                            std::int32_t blockY, std::int32_t n);

class SteerCodes;
class TraceStepTable;
class TraceDivisors;

// TraceBlock for many blocks of the same planes: each plane's step choices
// are worked out where its traces first reach and kept, so the plane must
// not change in between.
// Threads: one thread at a time per tracer and per Codex (it moves the Codex's cursors).
class DirectionalTracer {
 public:
  explicit DirectionalTracer(Codex& codex);
  ~DirectionalTracer();
  DirectionalTrace Trace(std::uint8_t* plane, std::int32_t p, std::int32_t blockX, std::int32_t blockY,
                         std::int32_t n);
  // Works out every step choice of plane p at once, for traces that will
  // reach the whole plane.
  void CoverPlane(std::uint8_t* plane, std::int32_t p);

 private:
  // The step choices kept for plane p, made when plane p was another.
  SteerCodes& CodesOf(std::uint8_t* plane, std::int32_t p);

  Codex& codex_;
  std::array<const std::uint8_t*, 4> planes_{};
  std::array<std::unique_ptr<SteerCodes>, 4> codes_;
  std::array<std::unique_ptr<TraceStepTable>, 4> steps_;
  std::unique_ptr<TraceDivisors> divisors_;
};

// Loads the extractor's cosine table (indexed -180..180) as the angular
// weights of the ring accumulations.

// The end of a trace pass on the level-3 planes: a block of type 0 with no
// whorl, delta or facing core (direction at least 130 degrees from the ring
// position's angle) on its ring becomes frozen (128); plane 32 takes plane
// 33 and plane 112 plane 113, and both strengths are cleared on the blocks
// that stay open.
void FreezeBlocksAwayFromIntegrals(Codex& codex, std::int32_t ringClass);

// Runs stage 3 (stage 2 first when plane 9 of level 0 is missing): writes
// planes 33, 32, 113, 112, 160 and the kept per-direction planes 256..259,
// 261..264 of level 3.
void TraceDirectionalContrast(Codex& codex);

}  // namespace wizard77
