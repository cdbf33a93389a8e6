// The extraction object: a five-level pyramid over the work image, keyed work
// buffers in one pool per level carved from one arena, stage stamps, the
// 13-bit tables, the passes over a level and the ring walk around a cursor.
// One thread per Codex; every value that changes during an analysis lives here.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "finger6/extract/SingularRecords.h"
#include "finger6/extract/ToneCurve.h"
#include "finger6/extract/WorkKeys.h"
#include "platform/common/ExtractionCodes.h"
#include "platform/common/KeyedPool.h"

namespace finger6 {

inline constexpr int kLevels = 5;
inline constexpr int kPoolSlots = 68;
using PoolCounts = std::array<int, kLevels>;

// The codes a stage fails with.
using platform::extraction::kImageTooLarge;
using platform::extraction::kImageTooSmall;
using platform::extraction::kMissingPlane;
using platform::extraction::kNoMemory;
using platform::extraction::kWalkSumMismatch;

// Thrown by the stages with the code they stored in the Codex.
struct StageFailure {
  std::int32_t code;
};

// One 8-direction step of a level: offsets and the coordinates it may not
// start from (kNoLimit: none).
struct LevelStep {
  int dx = 0, dy = 0, offset = 0, xLimit = 0, yLimit = 0;
};
inline constexpr int kNoLimit = -0x7FFF;

struct Level {
  int width = 0, height = 0, pixels = 0, scale = 0;
  std::array<LevelStep, 8> steps{};
};

// A ring position: offset from the centre, angle code and skip count.
struct RingPosition {
  int dx, dy, angle, skip;
};
// The 96 positions of rings 1 to 5, each one step from the one before.
const std::array<RingPosition, 96>& RingTable();
// The direction 0..7 of the step onto each ring position.
const std::array<std::uint8_t, 96>& RingSteps();
// The largest |dx| or |dy| of a ring position.
inline constexpr int kRingReach = 5;
// Positions of size class 0..4 (8, 24, 44, 68, 96); other classes as 1.
int RingSize(int sizeClass);

// The pass window, inclusive.
struct Window {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool Holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

class Codex {
 public:
  Codex();
  Codex(const Codex&) = delete;
  Codex& operator=(const Codex&) = delete;

  // Presets 1..5 of the pool slot counts.
  static const PoolCounts& Preset(int n);
  void SetBufferPoolSizes(const PoolCounts& counts);
  const PoolCounts& PoolSizes() const { return poolSizes_; }

  // Pyramid from the level-0 size; the window becomes level 0 whole.
  void BuildPyramidTables(int width, int height);
  const Level& level(int n) const { return levels_[n]; }
  std::size_t PoolArenaSize() const;
  // Allocates the arena and the five 16-bit planes and carves the pools;
  // false when an allocation fails. A buffer or plane is zero when first
  // handed out after the allocation (zeroed then, so unused ones cost nothing).
  bool AllocateWork();
  void FreeWorkBuffers();
  void FreeImageBuffers();
  // Forgets pools, geometry and arena (CBase), then the settings (Codex).
  void ResetState();

  // The buffer of key in the pool of a level; a buffer handed out for the
  // first time since the allocation is zeroed. Null when the pool is full.
  std::uint8_t* AcquireWorkBuffer(int level, int key);
  // AcquireWorkBuffer for a caller that writes every byte before it reads
  // one: a fresh buffer is handed out without zeroing.
  std::uint8_t* AcquireOverwrittenBuffer(int level, int key);
  std::uint8_t* FindWorkBuffer(int level, int key) const;  // null when not held
  // A stage's inputs: Fail(kMissingPlane) unless every key is held at level.
  void RequireWorkBuffers(int level, std::initializer_list<int> keys);
  int WorkBufferSlot(int level, int key) const;            // -1 when not held
  int SlotStamp(int level, int slot) const { return pools_.level(level).slot(slot).stamp; }
  int HighWater(int level) const { return pools_.level(level).highWater(); }
  int Acquisitions() const { return acquisitions_; }
  void ReleaseWorkBuffer(int level, int key);
  void ReleaseWorkBuffersFromStamp(int stamp);
  // Stage entry: stamp set, buffers of this stamp and later released.
  void BeginStage(int stamp);
  int stamp() const { return stamp_; }
  // Stores the code and throws it.
  [[noreturn]] void Fail(std::int32_t code);

  std::int16_t* Plane(int n) {
    if (planeFresh_[n]) ZeroPlane(n);
    return planes_[n].get();
  }
  // Plane(n) for a caller that writes every element before it reads one.
  std::int16_t* OverwrittenPlane(int n) {
    planeFresh_[n] = false;
    return planes_[n].get();
  }

  Window window;

  // Whole-level pass: pixel(x, y, inside) for every pixel in row order.
  template <class Pixel>
  void RunImagePass(int lv, Pixel&& pixel) {
    acquisitions_ = 0;
    const Level& g = levels_[lv];
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        pixel(x, y, window.Holds(x, y));
      }
    }
  }
  // Coarse-level pass with per-pixel callbacks (modes 1 and 2): pixel(x, y,
  // inside) once per coarse pixel; inside follows the margin.
  template <class Pixel>
  void RunLevelPass(int margin, int coarse, Pixel&& pixel) {
    acquisitions_ = 0;
    const Level& c = levels_[coarse];
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        pixel(x, y, Inside(margin, c, x, y));
      }
    }
  }
  // Block mode: for every coarse pixel, block(cx, cy, inside) decides whether
  // its step x step block of fine pixels is walked with fine(fx, fy, inside);
  // blocks that would run past the fine level move back inside it.
  template <class Block, class Fine, class End>
  void RunBlockPass(int margin, int coarse, int fineLevel, Block&& block, Fine&& fine, End&& end) {
    acquisitions_ = 0;
    const Level& c = levels_[coarse];
    const Level& f = levels_[fineLevel];
    const int step = c.scale / f.scale;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside = Inside(margin, c, x, y);
        if (!block(x, y, inside)) {
          continue;
        }
        const auto [fx0, fy0] = FineBlockStart(coarse, fineLevel, x, y);
        for (int j = 0; j < step; ++j) {
          for (int i = 0; i < step; ++i) {
            fine(fx0 + i, fy0 + j, inside);
          }
        }
        end(x, y, inside);
      }
    }
  }

  // The first fine pixel of the block of coarse pixel (x, y) in a block pass.
  struct FinePixel {
    int x, y;
  };
  FinePixel FineBlockStart(int coarse, int fineLevel, int x, int y) const {
    const int step = levels_[coarse].scale / levels_[fineLevel].scale;
    return {ShiftedStart(x * step, step, levels_[fineLevel].width), ShiftedStart(y * step, step, levels_[fineLevel].height)};
  }

  // Walks the ring of size class around (x, y) of the level, calling
  // visit(index, angle, px, py) only for positions reached from inside the
  // level, as the skip counts say. Returns the ring size.
  template <class Visit>
  int WalkNeighbourRing(int lv, int sizeClass, int x, int y, Visit&& visit) const {
    const Level& g = levels_[lv];
    const int n = RingSize(sizeClass);
    const auto& ring = RingTable();
    // A skip starts only where a step would leave the level, so with every
    // position within the level (the reach is one pixel per ring, as RingSize
    // counts the rings) nothing is skipped.
    const int reach = sizeClass >= 0 && sizeClass < 5 ? sizeClass + 1 : 2;
    if (x >= reach && y >= reach && x + reach < g.width && y + reach < g.height) {
      for (int i = 0; i < n; ++i) {
        visit(i, ring[i].angle, x + ring[i].dx, y + ring[i].dy);
      }
      return n;
    }
    const auto& steps = RingSteps();
    int cx = x, cy = y, count = 0;
    for (int i = 0; i < n; ++i) {
      const LevelStep& s = g.steps[steps[i]];
      if (cx == s.xLimit || cy == s.yLimit) {
        count = ring[i].skip;
      }
      cx = x + ring[i].dx;
      cy = y + ring[i].dy;
      if (count > 0) {
        --count;
        continue;
      }
      visit(i, ring[i].angle, cx, cy);
    }
    return n;
  }
  // The direction 0..7 of a one-pixel step (0 for anything else).
  static int StepDirection(int dx, int dy) {
    static constexpr int kByOffset[9] = {5, 6, 7, 4, 0, 0, 3, 2, 1};
    return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 ? kByOffset[(dy + 1) * 3 + dx + 1] : 0;
  }

  // Placing a point of level `from` on level `to`.
  int ScaleCoordinate(int v, int to, int from) const { return v * levels_[from].scale / levels_[to].scale; }
  static int ScaleUpRounded(int v, int from, int to) { return (v << (to - from)) + (1 << (to - from)) / 2; }

  // Analysis settings and results.
  ToneCurve tone;
  float floatFactor = 1.0F;
  std::uint8_t fullExtraction = 1;
  std::uint8_t flagA = 0, flagB = 0;
  std::uint16_t resolutionA = 500, resolutionB = 500;
  std::int32_t rotation = 0;
  std::uint8_t kindLetter = 0, fingerPosition = 0, requestFlag = 0, templateSize = 17;
  std::uint8_t quality = 0;
  // The quality the minutia stage rates with or without the full extraction
  // (the template's quality byte takes it with the full extraction only).
  std::uint8_t printQuality = 0;
  // The minutia stage's ridge flow over the foreground blocks: the spread of
  // the ridge period (standard deviation over mean), the range of its middle
  // half of the blocks, and the length of the mean doubled-angle orientation
  // vector (1: one direction everywhere).
  float periodSpread = 0.0F;
  std::uint8_t periodInterquartile = 0;
  float flowAlignment = 0.0F;
  // Mean ridge distance at 500 ppi of the minutia stage.
  std::uint8_t ridgeDistance = 0;
  // Ridge neighbourhood section of the minutiae (its length a multiple of
  // 4); present while work buffer 179 of level 1 is held.
  std::vector<std::uint8_t> neighbourSection;
  // Block mask section of the output stage.
  std::vector<std::uint8_t> blockMaskSection;
  std::int32_t minutiaCount = 0;
  std::int32_t width500 = 0, height500 = 0;
  std::int32_t errorCode = 0;
  // Gradient magnitude reference (1..256) of the reliability stage.
  std::int32_t magnitudeReference = 1;
  // Noise seed of the resampler, kept per Codex so analyses on other
  // handles cannot change this one's results.
  std::uint16_t noiseSeed = 0;
  // Ring classes of the foreground stage (1 once an analysis had flag A).
  int ringClasses = 3;
  // Per-class discontinuity scores of the foreground stage.
  std::vector<std::int16_t> discontinuity;
  // Singular-point records of the singular-point stage (at most 16, the
  // reference point among them), whether that stage has run, and the
  // pattern-class bits.
  std::vector<SingularRecord> singularRecords;
  bool singularRecordsMade = false;
  std::uint16_t classBits = 0;

 private:
  static bool Inside(int margin, const Level& c, int x, int y) {
    return margin == 0 || (x >= margin && x <= c.width - margin - 1 && y >= margin && y <= c.height - margin - 1);
  }
  static int ShiftedStart(int start, int step, int size) {
    const int over = start + step - size;
    return over > 0 ? start - over : start;
  }
  void CarvePoolArena();
  void ZeroPlane(int n);
  std::uint8_t* Acquire(int level, int key, bool zeroFresh);

  PoolCounts poolSizes_{};
  std::array<Level, kLevels> levels_{};
  platform::KeyedPools<kLevels, kPoolSlots> pools_;
  std::unique_ptr<std::uint8_t[]> arena_;
  std::array<std::unique_ptr<std::int16_t[]>, kLevels> planes_;
  std::array<bool, kLevels> planeFresh_{};
  std::size_t planePixels_ = 0;
  int stamp_ = 0;
  int acquisitions_ = 0;
};

}  // namespace finger6
