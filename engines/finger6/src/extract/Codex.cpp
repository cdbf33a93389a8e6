/*
 * Manages the workspace that the extraction stages share: the geometry of the image pyramid,
 * pooled byte buffers found by level and key, and a set of 16-bit planes. Pool sizes and pyramid
 * tables have to be set before AllocateWork, which sizes one arena from both and cuts it into
 * slots. A stage then calls BeginStage, checks its inputs with RequireWorkBuffers and acquires its
 * outputs, which carry the stage's stamp. A missing input ends the stage through Fail, which
 * throws.
 */
#include "finger6/extract/Codex.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace finger6 {
namespace {

// The third value is an even share of the circle and not the true angle of the offset: ring 2 has
// 16 positions 22.5 degrees apart, so {2, 1} gets 23 and not 27.
constexpr std::array<RingPosition, 96> kRing{{
    // ring 1
    {1, 0, 0, 2}, {1, 1, 45, 3}, {0, 1, 90, 0}, {-1, 1, 135, 3}, {-1, 0, 180, 0}, {-1, -1, 225, 4}, {0, -1, 270, 0},
    {1, -1, 315, 6},
    // ring 2
    {2, -1, 338, 4}, {2, 0, 0, 0}, {2, 1, 23, 7}, {2, 2, 45, 5}, {1, 2, 68, 0}, {0, 2, 90, 0}, {-1, 2, 113, 7},
    {-2, 2, 135, 5}, {-2, 1, 158, 0}, {-2, 0, 180, 0}, {-2, -1, 203, 8}, {-2, -2, 225, 6}, {-1, -2, 248, 0},
    {0, -2, 270, 0}, {1, -2, 293, 9}, {2, -2, 315, 7},
    // ring 3
    {3, -2, 324, 5}, {3, -1, 342, 0}, {3, 0, 0, 0}, {3, 1, 18, 9}, {3, 2, 36, 7}, {2, 3, 54, 5}, {1, 3, 72, 0},
    {0, 3, 90, 0}, {-1, 3, 108, 9}, {-2, 3, 126, 7}, {-3, 2, 144, 5}, {-3, 1, 162, 0}, {-3, 0, 180, 0},
    {-3, -1, 198, 10}, {-3, -2, 216, 8}, {-2, -3, 234, 6}, {-1, -3, 252, 0}, {0, -3, 270, 0}, {1, -3, 288, 11},
    {2, -3, 306, 9},
    // ring 4
    {3, -3, 315, 7}, {4, -2, 330, 5}, {4, -1, 345, 0}, {4, 0, 0, 0}, {4, 1, 15, 11}, {4, 2, 30, 9}, {3, 3, 45, 7},
    {2, 4, 60, 5}, {1, 4, 75, 0}, {0, 4, 90, 0}, {-1, 4, 105, 11}, {-2, 4, 120, 9}, {-3, 3, 135, 7},
    {-4, 2, 150, 5}, {-4, 1, 165, 0}, {-4, 0, 180, 0}, {-4, -1, 195, 12}, {-4, -2, 210, 10}, {-3, -3, 225, 8},
    {-2, -4, 240, 6}, {-1, -4, 255, 0}, {0, -4, 270, 0}, {1, -4, 285, 13}, {2, -4, 300, 11},
    // ring 5
    {3, -4, 309, 9}, {4, -3, 322, 7}, {5, -2, 335, 5}, {5, -1, 348, 0}, {5, 0, 0, 0}, {5, 1, 13, 13},
    {5, 2, 26, 11}, {4, 3, 39, 9}, {3, 4, 52, 7}, {2, 5, 65, 5}, {1, 5, 78, 0}, {0, 5, 90, 0}, {-1, 5, 103, 13},
    {-2, 5, 116, 11}, {-3, 4, 129, 9}, {-4, 3, 142, 7}, {-5, 2, 155, 5}, {-5, 1, 168, 0}, {-5, 0, 180, 0},
    {-5, -1, 193, 14}, {-5, -2, 206, 12}, {-4, -3, 219, 10}, {-3, -4, 232, 8}, {-2, -5, 245, 6}, {-1, -5, 258, 0},
    {0, -5, 270, 0}, {1, -5, 283, 15}, {2, -5, 296, 13},
}};

// Each position is one 8-neighbour step from the one before (the centre first).
constexpr bool RingIsWalkable() {
  int x = 0, y = 0;
  for (const RingPosition& p : kRing) {
    const int dx = p.dx - x, dy = p.dy - y;
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) {
      return false;
    }
    x = p.dx;
    y = p.dy;
  }
  return true;
}
// RingSteps turns each difference between positions into one of eight directions, which a longer
// jump would not have.
static_assert(RingIsWalkable(), "ring positions must be one step apart");

constexpr std::array<PoolCounts, 5> kPresets{{
    {7, 23, 23, 52, 0}, {8, 24, 24, 54, 0}, {14, 24, 24, 62, 0}, {6, 4, 4, 4, 4}, {9, 1, 1, 1, 0}}};

// Directions advance by 45 degrees, so d + 4 is the opposite of d: 1 is (1, 1) and 5 is (-1, -1).
constexpr std::array<int, 8> kStepDx{1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> kStepDy{0, 1, 1, 1, 0, -1, -1, -1};

}  // namespace

const std::array<RingPosition, 96>& RingTable() { return kRing; }

const std::array<std::uint8_t, 96>& RingSteps() {
  static const std::array<std::uint8_t, 96> kSteps = [] {
    std::array<std::uint8_t, 96> t{};
    int x = 0, y = 0;
    for (std::size_t i = 0; i < kRing.size(); ++i) {
      t[i] = static_cast<std::uint8_t>(Codex::StepDirection(kRing[i].dx - x, kRing[i].dy - y));
      x = kRing[i].dx;
      y = kRing[i].dy;
    }
    return t;
  }();
  return kSteps;
}

int RingSize(int sizeClass) {
  // Running totals of the rings: class 2 covers 8 + 16 + 20 = 44 positions. A class outside 0..4
  // falls back to 24.
  static constexpr std::array<int, 5> kSizes{8, 24, 44, 68, 96};
  return sizeClass >= 0 && sizeClass < 5 ? kSizes[sizeClass] : kSizes[1];
}

Codex::Codex() {
  SetBufferPoolSizes(Preset(4));
  ResetState();
}

// Presets count from 1, so Preset(4) is {6, 4, 4, 4, 4}; numbers out of range take the first or
// last one.
const PoolCounts& Codex::Preset(int n) { return kPresets[std::clamp(n, 1, 5) - 1]; }

void Codex::SetBufferPoolSizes(const PoolCounts& counts) {
  for (int p = 0; p < kLevels; ++p) {
    poolSizes_[p] = std::clamp(counts[p], 0, kPoolSlots);
    pools_.level(p).setCount(poolSizes_[p]);
  }
}

void Codex::BuildPyramidTables(int width, int height) {
  int w = width, h = height;
  for (int n = 0; n < kLevels; ++n) {
    Level& g = levels_[n];
    g.width = w;
    g.height = h;
    g.pixels = w * h;
    g.scale = 1 << n;
    for (int d = 0; d < 8; ++d) {
      LevelStep& s = g.steps[d];
      s.dx = kStepDx[d];
      s.dy = kStepDy[d];
      // Distance in a row-major buffer: at width 100, direction 3 (-1, 1) moves 99 pixels on.
      s.offset = s.dx + s.dy * w;
      // The coordinate at which a step would leave the image: at width 10 it is 9 for steps to the
      // right and 0 to the left. Steps that do not move along the axis have no limit.
      s.xLimit = s.dx > 0 ? w - 1 : (s.dx < 0 ? 0 : kNoLimit);
      s.yLimit = s.dy > 0 ? h - 1 : (s.dy < 0 ? 0 : kNoLimit);
    }
    // Halving rounds up, so an odd last column or row is still covered: 5 gives 3, then 2, then 1.
    w = (w >> 1) + (w & 1);
    h = (h >> 1) + (h & 1);
  }
  window = Window{0, 0, width - 1, height - 1};
}

// One byte per pixel for each slot. CarvePoolArena hands out the same total, so a change of pool
// sizes or level sizes calls for a new AllocateWork.
std::size_t Codex::PoolArenaSize() const {
  std::size_t total = 0;
  for (int p = 0; p < kLevels; ++p) {
    total += static_cast<std::size_t>(poolSizes_[p]) * static_cast<std::size_t>(levels_[p].pixels);
  }
  return total;
}

bool Codex::AllocateWork() {
  // Left uninitialised here: pages of buffers never used are never touched.
  arena_.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(PoolArenaSize(), 1)]);
  if (!arena_) {
    return false;
  }
  // All planes get the size of level 0, whatever their index.
  planePixels_ = static_cast<std::size_t>(std::max(levels_[0].pixels, 1));
  for (int n = 0; n < kLevels; ++n) {
    planes_[n].reset(new (std::nothrow) std::int16_t[planePixels_]);
    // Marks contents that are still undefined; ZeroPlane clears both the plane and this flag.
    planeFresh_[n] = planes_[n] != nullptr;
    if (!planes_[n]) {
      return false;
    }
  }
  CarvePoolArena();
  return true;
}

void Codex::ZeroPlane(int n) {
  std::memset(planes_[n].get(), 0, planePixels_ * sizeof(std::int16_t));
  planeFresh_[n] = false;
}

void Codex::CarvePoolArena() {
  std::uint8_t* next = arena_.get();
  for (int p = 0; p < kLevels; ++p) {
    next = pools_.level(p).carve(next, static_cast<std::size_t>(levels_[p].pixels));
  }
}

void Codex::FreeWorkBuffers() {
  arena_.reset();
  for (auto& plane : planes_) {
    plane.reset();
  }
  planeFresh_.fill(false);
  // The slots point into the arena just freed, so they have to be cleared with it.
  pools_.clear();
}

void Codex::FreeImageBuffers() {}

void Codex::ResetState() {
  pools_.clear();
  // Empties the geometry, so BuildPyramidTables has to run again before the next allocation; the
  // chosen pool sizes are kept.
  levels_ = {};
  window = Window{};
  acquisitions_ = 0;
  resolutionA = resolutionB = 500;
  rotation = 0;
  stamp_ = 0;
  kindLetter = fingerPosition = requestFlag = quality = printQuality = 0;
  periodSpread = flowAlignment = 0.0F;
  periodInterquartile = 0;
  templateSize = 17;
  minutiaCount = 0;
  errorCode = 0;
  singularRecords.clear();
  singularRecordsMade = false;
  classBits = 0;
}

std::uint8_t* Codex::AcquireWorkBuffer(int level, int key) { return Acquire(level, key, true); }

std::uint8_t* Codex::AcquireOverwrittenBuffer(int level, int key) { return Acquire(level, key, false); }

std::uint8_t* Codex::Acquire(int level, int key, bool zeroFresh) {
  auto& pool = pools_.level(level);
  bool taken = false;
  const int s = pool.acquire(key, stamp_, &taken);
  if (s < 0) {
    return nullptr;
  }
  auto& slot = pool.slot(s);
  if (taken) {
    // Only the first use of a slot's memory is zeroed. A reused slot still holds old bytes, which
    // is why stages that need zeros clear their maps themselves. An overwriting acquisition also
    // ends the fresh state.
    if (slot.fresh) {
      if (zeroFresh) std::memset(slot.buffer, 0, pool.slotBytes());
      slot.fresh = false;
    }
    ++acquisitions_;
  }
  return slot.buffer;
}

std::uint8_t* Codex::FindWorkBuffer(int level, int key) const { return pools_.find(level, key); }

void Codex::RequireWorkBuffers(int level, std::initializer_list<int> keys) {
  for (int key : keys) {
    if (FindWorkBuffer(level, key) == nullptr) {
      Fail(kMissingPlane);
    }
  }
}

int Codex::WorkBufferSlot(int level, int key) const { return pools_.slotOf(level, key); }

void Codex::ReleaseWorkBuffer(int level, int key) { pools_.release(level, key); }

void Codex::ReleaseWorkBuffersFromStamp(int stamp) { pools_.releaseFromStamp(stamp); }

// Releasing from this stamp on means that running an early stage again also drops the results of
// later ones; pointers to those buffers must be fetched anew.
void Codex::BeginStage(int stamp) {
  stamp_ = stamp;
  ReleaseWorkBuffersFromStamp(stamp);
}

void Codex::Fail(std::int32_t code) {
  // Stored before the throw so that the code can still be read from the object once the exception
  // is caught.
  errorCode = code;
  throw StageFailure{code};
}

}  // namespace finger6
