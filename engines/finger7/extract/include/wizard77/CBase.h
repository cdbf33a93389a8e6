// Base of the extractor: pyramid levels, keyed work-buffer pools, stage
// callback slots, scan cursors and the packed-block checksum.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/ExtractionCodes.h"
#include "platform/common/KeyedPool.h"

namespace wizard77 {

// The codes an analysis or stage fails with.
using platform::extraction::kImageTooLarge;
using platform::extraction::kImageTooSmall;
using platform::extraction::kMissingPlane;
using platform::extraction::kNoMemory;
using platform::extraction::kStageFault;
using platform::extraction::kWalkSumMismatch;

// An analysis or stage failure carrying the engine's negative code.
class ExtractionError : public std::runtime_error {
 public:
  ExtractionError(std::int32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
  std::int32_t code() const { return code_; }

 private:
  std::int32_t code_;
};

// Callback slots: gates and pixel callbacks take no argument (a pixel
// callback's result is ignored); binding and ring callbacks take two.
using Gate = std::function<std::int32_t()>;
using PairCallback = std::function<void(std::int32_t, std::int32_t)>;

std::int32_t NoOpCallback();
std::int32_t GateZero();  // also the skip sentinel of the scan drivers
std::int32_t GateOne();
void NoOpPair(std::int32_t, std::int32_t);
bool IsSentinel(const Gate& gate);
bool Holds(const Gate& gate, std::int32_t (*function)());
bool Holds(const PairCallback& callback, void (*function)(std::int32_t, std::int32_t));

inline constexpr int kLevels = 5;
inline constexpr int kPoolSlotCap = 68;
inline constexpr std::int32_t kNoLimit = -9;

using PoolSizes = std::array<std::int32_t, kLevels>;
inline constexpr PoolSizes kPresetA{7, 23, 23, 52, 0};
inline constexpr PoolSizes kPresetB{8, 24, 24, 54, 0};
inline constexpr PoolSizes kPresetC{17, 27, 27, 65, 0};
inline constexpr PoolSizes kPresetD{6, 4, 4, 4, 4};
inline constexpr PoolSizes kPresetE{9, 1, 1, 1, 0};

struct NeighbourStep {
  std::int32_t dx, dy, offset, xLimit, yLimit;
};

using PoolSlot = platform::KeyedPool<kPoolSlotCap>::Slot;

struct SavedCursor {
  std::uint8_t* pointer = nullptr;
  std::int32_t x = 0, y = 0;
};

// The pixel cursor of the ring walker, the steered walkers and the line
// tracer: a pointer with four companions into planes of the same level.
struct PixelCursor {
  std::uint8_t* pointer = nullptr;
  std::array<std::uint8_t*, 4> companions{};
  std::int32_t x = 0, y = 0;
  std::int32_t level = 0;

  // Moves by (dx, dy) and offset bytes; unbound pointers stay null.
  void Move(std::int32_t dx, std::int32_t dy, std::ptrdiff_t offset) {
    x += dx;
    y += dy;
    if (pointer != nullptr) pointer += offset;
    for (auto& companion : companions)
      if (companion != nullptr) companion += offset;
  }
};

class CBaseDummy1 {};
class CBaseDummy2 {};

// Threads: one thread at a time per object; separate objects share no mutable state and may run at once.
class CBase : public CBaseDummy1, public CBaseDummy2 {
 public:
  CBase();
  virtual ~CBase();
  CBase(const CBase&) = delete;
  CBase& operator=(const CBase&) = delete;

  virtual void SetBufferPoolSizes(const PoolSizes& counts);
  virtual void FreeWorkBuffers();
  virtual void FreeImageBuffers();
  virtual void ResetState();
  virtual void ResetCallbacks();
  virtual std::uint8_t SealChecksum(std::span<std::uint8_t> block);
  virtual bool CheckChecksum(std::span<const std::uint8_t> block);

  // Levels and pools.
  void SetupLevels(std::int32_t width, std::int32_t height);
  std::int64_t PoolBytesNeeded() const;
  void AllocateWorkBuffers();
  // The buffer under key at level (0..4), taking the first free slot for a
  // new key; throws ExtractionError(kNoMemory) when the pool is exhausted.
  std::uint8_t* AcquireWorkBuffer(std::int32_t level, std::int32_t key);
  void ReleaseWorkBuffer(std::int32_t level, std::int32_t key);
  // The buffer under key at level, or null when there is none.
  std::uint8_t* FindWorkBuffer(std::int32_t level, std::int32_t key) const;
  void ReleaseWorkBuffersFrom(std::int32_t stage);
  // Sets the stage number and frees what it and later stages made.
  void BeginStage(std::int32_t stage);

  std::int32_t LevelWidth(int level) const { return width_[level]; }
  std::int32_t LevelHeight(int level) const { return height_[level]; }
  std::int32_t LevelPixels(int level) const { return pixels_[level]; }
  std::int32_t LevelScale(int level) const { return scale_[level]; }
  std::int32_t SlotCount(int level) const { return pools_.level(level).count(); }
  std::int32_t HighWater(int level) const { return pools_.level(level).highWater(); }
  const PoolSlot& Slot(int level, int index) const { return pools_.level(level).slot(index); }
  const NeighbourStep& Step(int level, int direction) const { return steps_[level][direction]; }
  std::int32_t Stage() const { return stage_; }
  std::int32_t FreshBuffers() const { return freshBuffers_; }
  std::int32_t LastError() const { return lastError_; }
  // 16-bit plane 0..4 of the level-0 size, or null: planes 0 and 2 start
  // zeroed, planes 1 and 3 zeroed at their border (the derivative stage
  // writes their inner pixels), plane 4 is not allocated.
  std::int16_t* Plane16(int index) { return planes16_[index].get(); }

  // Row starts i * w (i < max(w, h)) and source coordinates * 128 of each
  // destination coordinate (i < max(W, H)).
  void BuildResampleTables(std::int32_t w, std::int32_t h, std::int32_t W, std::int32_t H, std::int32_t source,
                           std::int32_t target);
  const std::vector<std::int64_t>& RowStarts() const { return rowStarts_; }
  const std::vector<std::int32_t>& SourceCoordinates() const { return sourceCoordinates_; }

  // Records code as the last error and throws it.
  [[noreturn]] void Fail(std::int32_t code, const std::string& what);

  // Scan drivers. They move the bank slots bound when the scan begins
  // (BindPlanes, BindPlanes2, OnFreshBuffers) with the cursor; the
  // callbacks read the banks and bind no new slots.
  void ScanWithCallbacks(std::int32_t mode, std::int32_t band, std::int32_t destination, std::int32_t source);
  void ScanLevel(std::int32_t level);
  void SetRegionOfInterest(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  void SaveCursor(SavedCursor& slot) const;
  void RestoreCursor(const SavedCursor& slot);

  // Walks the rings around the cursor (size class 1..4: 24, 44, 68 or 96
  // positions, else 8), calling OnRingPosition (angle, index) except where a
  // step met the level's edge; leaves the cursor on the last position.
  std::int32_t WalkNeighbourRing(std::int32_t level, std::int32_t multiplier, std::int32_t sizeClass);
  // The same walk calling visit(angle, index, offset) in place of
  // OnRingPosition, offset being the position's byte distance from the
  // start; the cursor moves once, to the last position, and the callback
  // slots are left as they are.
  template <typename Visit>
  std::int32_t VisitNeighbourRing(std::int32_t level, std::int32_t multiplier, std::int32_t sizeClass, Visit&& visit) {
    return RingWalk<false>(level, multiplier, sizeClass, visit);
  }
  std::int32_t RingMultiplier() const { return ringMultiplier_; }
  std::int32_t RingSize() const { return ringSize_; }

  // Stage callback slots.
  Gate BorderFilter, BlockFilter, OnBorderPixel, OnBorderBlockEnd, OnPixel, OnBlockEnd;
  Gate OnFreshBuffers;
  Gate ExtraCallback, ExtraGate, FloodFilter, FloodFilter2;
  PairCallback BindPlanes, BindPlanes2, OnRingPosition;

  // Cursor banks and scan state read by the callbacks.
  std::array<std::uint8_t*, 16> bank1{};
  std::array<std::uint8_t*, 16> bank2{};
  std::int32_t xs = 0, ys = 0;      // source coordinates of the cursor
  std::int32_t x = 0, y = 0;        // destination column and row
  std::int32_t ws = 0, hs = 0, wd = 0, hd = 0, blockSize = 1;
  std::array<std::int32_t, 8> sourceOffsets{};
  std::int32_t centreCoordinate = 0, centrePointer = 0;
  std::int32_t clampX = 0, clampY = 0;
  std::int32_t roiX0 = 0, roiY0 = 0, roiX1 = -1, roiY1 = -1;
  PixelCursor ring;
  PixelCursor second;  // moves with ring in the two-cursor walks
  std::array<SavedCursor, 4> savedCursors{};

 protected:
  std::int32_t stage_ = 0;
  std::int32_t lastError_ = 0;
  std::vector<std::int64_t> rowStarts_;  // resampling tables
  std::vector<std::int32_t> sourceCoordinates_;

 private:
  // The ring walk; the cursor steps along with it when kMoveEachStep.
  template <bool kMoveEachStep, typename Visit>
  std::int32_t RingWalk(std::int32_t level, std::int32_t multiplier, std::int32_t sizeClass, Visit& visit);
  void SetupScan(std::int32_t destination, std::int32_t source);
  void ClearScanState();
  void AllocatePlanes16();

  platform::KeyedPools<kLevels, kPoolSlotCap> pools_;
  std::array<std::int32_t, kLevels> width_{}, height_{}, pixels_{}, scale_{};
  std::array<std::array<NeighbourStep, 8>, kLevels> steps_{};
  std::array<std::array<std::int32_t, 96>, kLevels> ringOffsets_{};  // byte offset of each ring row from the centre
  std::unique_ptr<std::uint8_t[]> poolBlock_;
  std::array<std::unique_ptr<std::int16_t[]>, 5> planes16_;
  std::int32_t freshBuffers_ = 0;
  std::int32_t ringMultiplier_ = 0, ringSize_ = 0;
};

// One position of the ring table: the step from the previous position, the
// positions to skip when that step met the level's edge, the angle code.
struct RingRow {
  std::uint8_t direction, skip;
  std::int16_t angle;
};
// Rings of radius 1..5 (8, 16, 20, 24 and 28 rows) in walking order.
extern const std::array<RingRow, 96> kRingRows;
// Where the walk stands after each row, relative to its centre.
struct RingEnd {
  std::int32_t dx, dy;
};
extern const std::array<RingEnd, 96> kRingEnds;
// The farthest a size class's walk goes from its centre in x or y.
inline std::int32_t RingReachOf(std::int32_t sizeClass) { return sizeClass >= 1 && sizeClass <= 4 ? sizeClass + 1 : 1; }
// The disc a ring walk covers (its positions and the centre): per row from
// dy = -reach down, the half width of its one run of columns.
struct RingDisc {
  std::int32_t reach = 0;
  std::array<std::int32_t, 11> halfWidth{};
};
// The disc of size class 1..4, else of the 8-position ring.
const RingDisc& RingDiscOf(std::int32_t sizeClass);
// Positions walked for size class 1..4 (24, 44, 68, 96), else 8.
inline std::int32_t RingSizeOf(std::int32_t sizeClass) {
  switch (sizeClass) {
    case 1: return 24;
    case 2: return 44;
    case 3: return 68;
    case 4: return 96;
    default: return 8;
  }
}

template <bool kMoveEachStep, typename Visit>
std::int32_t CBase::RingWalk(std::int32_t level, std::int32_t multiplier, std::int32_t sizeClass, Visit& visit) {
  if (level < 0 || level >= kLevels) Fail(kStageFault, "ring walk on level " + std::to_string(level));
  ringMultiplier_ = multiplier;
  ringSize_ = RingSizeOf(sizeClass);
  std::int32_t skip = 0, x = ring.x, y = ring.y;
  const std::int32_t reach = RingReachOf(sizeClass);
  if (x > reach && y > reach && x + reach < width_[level] - 1 && y + reach < height_[level] - 1) {
    // No position before a step lies on the level's edge: nothing is skipped.
    const std::array<std::int32_t, 96>& offsets = ringOffsets_[level];
    for (std::int32_t row = 0; row < ringSize_; ++row) {
      if constexpr (kMoveEachStep) {
        const NeighbourStep& step = steps_[level][kRingRows[static_cast<std::size_t>(row)].direction];
        ring.Move(step.dx, step.dy, step.offset);
      }
      visit(kRingRows[static_cast<std::size_t>(row)].angle, row, offsets[static_cast<std::size_t>(row)]);
    }
    if constexpr (!kMoveEachStep) {
      const RingEnd& end = kRingEnds[static_cast<std::size_t>(ringSize_ - 1)];
      ring.Move(end.dx, end.dy, offsets[static_cast<std::size_t>(ringSize_ - 1)]);
    }
    return ringSize_;
  }
  std::ptrdiff_t offset = 0;
  for (std::int32_t row = 0; row < ringSize_; ++row) {
    const RingRow& r = kRingRows[static_cast<std::size_t>(row)];
    const NeighbourStep& step = steps_[level][r.direction];
    if (x == step.xLimit || y == step.yLimit) skip = r.skip;
    x += step.dx;
    y += step.dy;
    offset += step.offset;
    if constexpr (kMoveEachStep) ring.Move(step.dx, step.dy, step.offset);
    if (skip > 0) {
      --skip;
      continue;
    }
    visit(r.angle, row, offset);
  }
  if constexpr (!kMoveEachStep) ring.Move(x - ring.x, y - ring.y, offset);
  return ringSize_;
}

// The centre value and the values at the four offsets of each list, sorted
// in descending order.
std::array<std::uint8_t, 9> RankNeighbourhood(const std::uint8_t* centre, const std::array<std::int32_t, 4>& first,
                                              const std::array<std::int32_t, 4>& second);

}  // namespace wizard77
