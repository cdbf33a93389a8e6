/*
 * Keeps what an analysis runs on: the geometry of an image pyramid, pooled work buffers, 16-bit
 * planes, callbacks and scan state. SetupLevels has to come before AllocateWorkBuffers, which
 * sizes one block from the pixel counts and slot counts and carves it up level by level. A stage
 * then calls BeginStage and fetches planes by level and key, its number going along with each
 * acquisition so that later releases can go by it. Buffer errors leave through Fail, which records
 * the code and throws.
 */
#include "wizard77/CBase.h"

#include <algorithm>
#include <new>

namespace wizard77 {
namespace {

// Largest pool block plus 16-bit planes the analysis takes on.
constexpr std::int64_t kMaxWorkBytes = std::int64_t{1} << 30;

// Reads a little-endian length. The top byte is widened to unsigned before its shift, because a
// value of 128 or more would not fit a signed int there; such a length comes out negative and
// BlockSum turns it down.
std::int32_t ReadLength(std::span<const std::uint8_t> block) {
  if (block.size() < 4) return -1;
  return static_cast<std::int32_t>(block[0] | block[1] << 8 | block[2] << 16 | static_cast<std::uint32_t>(block[3]) << 24);
}

// Sum of bytes 0..n-2 mod 251, or -1 when the stated length n does not fit the block.
std::int32_t BlockSum(std::span<const std::uint8_t> block) {
  const std::int32_t n = ReadLength(block);
  // The least block is four length bytes plus the checksum byte. The length bytes are summed too,
  // so a block 5 0 0 0 c has the sum 5 and c must be 5.
  if (n < 5 || static_cast<std::size_t>(n) > block.size()) return -1;
  std::uint32_t sum = 0;
  for (std::int32_t i = 0; i < n - 1; ++i) sum += block[i];
  return static_cast<std::int32_t>(sum % 251);
}

// Zeroes the border pixels of a w x h plane.
void ClearBorder(std::int16_t* plane, std::int32_t w, std::int32_t h) {
  const std::size_t width = static_cast<std::size_t>(w), pixels = width * static_cast<std::size_t>(h);
  std::fill_n(plane, width, std::int16_t{0});
  std::fill(plane + pixels - width, plane + pixels, std::int16_t{0});
  // The fills above did the first and last rows, so a plane of one or two rows skips this loop.
  for (std::size_t row = width; row + width < pixels; row += width) plane[row] = plane[row + width - 1] = 0;
}

}  // namespace

std::int32_t NoOpCallback() { return 0; }
std::int32_t GateZero() { return 0; }
std::int32_t GateOne() { return 1; }
void NoOpPair(std::int32_t, std::int32_t) {}

// Compares the stored function pointer itself. A lambda or other callable has a different target
// type and gives false, even if it behaves the same.
bool Holds(const Gate& gate, std::int32_t (*function)()) {
  const auto* target = gate.target<std::int32_t (*)()>();
  return target != nullptr && *target == function;
}

bool Holds(const PairCallback& callback, void (*function)(std::int32_t, std::int32_t)) {
  const auto* target = callback.target<void (*)(std::int32_t, std::int32_t)>();
  return target != nullptr && *target == function;
}

bool IsSentinel(const Gate& gate) { return Holds(gate, &GateZero); }

CBase::CBase() {
  SetBufferPoolSizes(kPresetD);
  CBase::ResetState();
  CBase::ResetCallbacks();
  // ResetCallbacks does not touch these three, so a later reset keeps whatever is bound to them.
  OnFreshBuffers = &NoOpCallback;
  ExtraCallback = &NoOpCallback;
  ExtraGate = &GateZero;
}

CBase::~CBase() {
  CBase::FreeWorkBuffers();
  CBase::FreeImageBuffers();
  CBase::ResetState();
}

void CBase::SetBufferPoolSizes(const PoolSizes& counts) {
  for (int level = 0; level < kLevels; ++level)
    pools_.level(level).setCount(std::clamp(counts[level], 0, kPoolSlotCap));
}

void CBase::FreeWorkBuffers() {
  poolBlock_.reset();
  for (auto& plane : planes16_) plane.reset();
  // The slots point into the block just freed, so they must drop their pointers with it.
  for (int level = 0; level < kLevels; ++level) pools_.level(level).forgetBuffers();
}

void CBase::FreeImageBuffers() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<std::int64_t>().swap(rowStarts_);
  std::vector<std::int32_t>().swap(sourceCoordinates_);
}

void CBase::ResetState() {
  pools_.clear();
  scale_.fill(0);
  width_.fill(0);
  height_.fill(0);
  pixels_.fill(0);
  steps_ = {};
  roiX0 = roiY0 = 0;
  // The corners are inclusive, so an end of -1 with a start of 0 is an empty region.
  roiX1 = roiY1 = -1;
}

void CBase::ResetCallbacks() {
  BindPlanes = BindPlanes2 = OnRingPosition = &NoOpPair;
  OnPixel = OnBorderPixel = OnBlockEnd = OnBorderBlockEnd = &NoOpCallback;
  // The defaults differ: the border and block filters answer 1, the flood filters 0.
  BorderFilter = BlockFilter = &GateOne;
  FloodFilter = FloodFilter2 = &GateZero;
  ClearScanState();
}

void CBase::ClearScanState() {
  bank1.fill(nullptr);
  bank2.fill(nullptr);
  xs = ys = x = y = 0;
  centreCoordinate = centrePointer = clampX = clampY = 0;
}

std::uint8_t CBase::SealChecksum(std::span<std::uint8_t> block) {
  // BlockSum checks the length first, so the index below stays inside the block. A misfit throws
  // directly and leaves lastError_ unchanged.
  const std::int32_t sum = BlockSum(block);
  if (sum < 0) throw ExtractionError(kStageFault, "block length " + std::to_string(ReadLength(block)) + " does not fit " +
                                             std::to_string(block.size()) + " bytes");
  block[ReadLength(block) - 1] = static_cast<std::uint8_t>(sum);
  return static_cast<std::uint8_t>(sum);
}

bool CBase::CheckChecksum(std::span<const std::uint8_t> block) {
  const std::int32_t sum = BlockSum(block);
  return sum >= 0 && block[ReadLength(block) - 1] == sum;
}

void CBase::SetupLevels(std::int32_t width, std::int32_t height) {
  std::int32_t w = width, h = height;
  for (int level = 0; level < kLevels; ++level) {
    width_[level] = w;
    height_[level] = h;
    pixels_[level] = w * h;
    scale_[level] = 1 << level;
    // Each entry holds dx, dy, the pointer offset, and the x and y at which the step would leave
    // the plane. Opposite directions are four entries apart. With w = 100 the step (1, 1) has
    // offset 101 and is barred at x = 99.
    const NeighbourStep table[8] = {{1, 0, 1, w - 1, kNoLimit},      {1, 1, w + 1, w - 1, h - 1},
                                    {0, 1, w, kNoLimit, h - 1},      {-1, 1, w - 1, 0, h - 1},
                                    {-1, 0, -1, 0, kNoLimit},        {-1, -1, -w - 1, 0, 0},
                                    {0, -1, -w, kNoLimit, 0},        {1, -1, 1 - w, w - 1, 0}};
    std::copy(std::begin(table), std::end(table), steps_[level].begin());
    for (std::size_t row = 0; row < kRingRows.size(); ++row)
      ringOffsets_[level][row] = kRingEnds[row].dy * w + kRingEnds[row].dx;
    // Halving rounds up, so odd sizes lose no column or row: 25 gives 13, then 7, then 4.
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  SetRegionOfInterest(0, 0, width_[0] - 1, height_[0] - 1);
}

std::int64_t CBase::PoolBytesNeeded() const {
  std::int64_t bytes = 0;
  for (int level = 0; level < kLevels; ++level) bytes += std::int64_t{SlotCount(level)} * pixels_[level];
  return bytes;
}

void CBase::AllocatePlanes16() {
  for (auto& plane : planes16_) plane.reset();
  const auto pixels = static_cast<std::size_t>(pixels_[0]);
  if (pixels == 0) return;
  for (const int zeroed : {0, 2}) planes16_[zeroed].reset(new std::int16_t[pixels]());
  // Only the border of these two planes is set; their inner values are indeterminate until
  // something writes them.
  for (const int bordered : {1, 3}) {
    planes16_[bordered].reset(new std::int16_t[pixels]);
    ClearBorder(planes16_[bordered].get(), width_[0], height_[0]);
  }
}

void CBase::AllocateWorkBuffers() {
  const std::int64_t poolBytes = PoolBytesNeeded();
  const std::int64_t planeBytes = std::int64_t{10} * pixels_[0];
  // The sizes are added in 64 bits and checked before anything is allocated, so an oversized image
  // fails with a clear message.
  if (poolBytes + planeBytes > kMaxWorkBytes)
    Fail(kNoMemory, "work buffers of " + std::to_string(poolBytes + planeBytes) + " bytes for a " +
                 std::to_string(width_[0]) + " x " + std::to_string(height_[0]) + " work image exceed the limit");
  try {
    poolBlock_.reset(new std::uint8_t[static_cast<std::size_t>(poolBytes)]);
    AllocatePlanes16();
  } catch (const std::bad_alloc&) {
    Fail(kNoMemory, "no memory for " + std::to_string(poolBytes + planeBytes) + " bytes of work buffers");
  }
  // The position runs on from level to level, so the levels lie one after another in the single
  // block.
  std::uint8_t* next = poolBlock_.get();
  for (int level = 0; level < kLevels; ++level) {
    next = pools_.level(level).carve(next, static_cast<std::size_t>(pixels_[level]));
  }
}

// Unlike FindWorkBuffer, which returns null for a bad level, and ReleaseWorkBuffer, which ignores
// it, this throws on a bad level or when no slot can be had.
std::uint8_t* CBase::AcquireWorkBuffer(std::int32_t level, std::int32_t key) {
  if (level < 0 || level >= kLevels) Fail(kStageFault, "work buffer level " + std::to_string(level) + " out of range");
  bool taken = false;
  const int slot = pools_.acquire(level, key, stage_, &taken);
  if (slot < 0) {
    Fail(kNoMemory, "work-buffer pool of level " + std::to_string(level) + " (" + std::to_string(SlotCount(level)) +
                 " slots) has no free slot for key " + std::to_string(key));
  }
  if (taken) ++freshBuffers_;
  return pools_.level(level).slot(slot).buffer;
}

std::uint8_t* CBase::FindWorkBuffer(std::int32_t level, std::int32_t key) const {
  return level < 0 || level >= kLevels ? nullptr : pools_.find(level, key);
}

void CBase::ReleaseWorkBuffer(std::int32_t level, std::int32_t key) {
  if (level >= 0 && level < kLevels) pools_.release(level, key);
}

void CBase::ReleaseWorkBuffersFrom(std::int32_t stage) { pools_.releaseFromStamp(stage); }

void CBase::BeginStage(std::int32_t stage) {
  stage_ = stage;
  // The release comes before the stage acquires anything, so it cannot hit buffers of the run now
  // starting.
  ReleaseWorkBuffersFrom(stage);
}

void CBase::BuildResampleTables(std::int32_t w, std::int32_t h, std::int32_t W, std::int32_t H, std::int32_t source,
                                std::int32_t target) {
  try {
    rowStarts_.resize(static_cast<std::size_t>(std::max(w, h)));
    sourceCoordinates_.resize(static_cast<std::size_t>(std::max(W, H)));
  } catch (const std::bad_alloc&) {
    Fail(kNoMemory, "no memory for resampling tables of " + std::to_string(w) + " x " + std::to_string(h) + " to " +
                 std::to_string(W) + " x " + std::to_string(H));
  }
  for (std::size_t i = 0; i < rowStarts_.size(); ++i) rowStarts_[i] = static_cast<std::int64_t>(i) * w;
  // Source positions are fixed point with 7 fraction bits. For source 500 and target 400, i = 3
  // gives 480, which is 3.75 * 128. The product is formed in 64 bits, and target must not be 0.
  for (std::size_t i = 0; i < sourceCoordinates_.size(); ++i)
    sourceCoordinates_[i] = static_cast<std::int32_t>(std::int64_t(i) * source * 128 / target);
}

void CBase::SetRegionOfInterest(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  roiX0 = x0;
  roiY0 = y0;
  roiX1 = x1;
  roiY1 = y1;
}

void CBase::SaveCursor(SavedCursor& slot) const { slot = {ring.pointer, ring.x, ring.y}; }

void CBase::RestoreCursor(const SavedCursor& slot) {
  ring.pointer = slot.pointer;
  ring.x = slot.x;
  ring.y = slot.y;
}

void CBase::Fail(std::int32_t code, const std::string& what) {
  // The code is stored before the throw, so it can still be read once the exception has been
  // caught.
  lastError_ = code;
  throw ExtractionError(code, what);
}

}  // namespace wizard77
