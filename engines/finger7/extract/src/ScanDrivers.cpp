/*
 * Moves a cursor over an image level and calls the scan's gates at each pixel or block. SetupScan
 * loads the sizes and lets the planes be bound; BoundSlots then notes which bank pointers are in
 * use and moves them in step with the coordinates. ScanWithCallbacks pairs each destination pixel
 * with a block of source pixels, while ScanLevel stays on one level and its region of interest.
 * Both reset the callbacks at the end, also when an exception passes through, so that gates set
 * for one scan do not reach the next.
 */
#include "wizard77/CBase.h"

#include <array>
#include <cstddef>

namespace wizard77 {
namespace {

// The slots of a bank bound when a scan begins (by BindPlanes, BindPlanes2
// or OnFreshBuffers), moved together with the cursor; a slot a callback
// clears stays null. Only these slots move: the scan's callbacks read the
// banks, they do not bind new slots.
class BoundSlots {
 public:
  BoundSlots(std::array<std::uint8_t*, 16>& bank, std::size_t count) : bank_(bank) {
    // The slots are noted once, so this object must be built after SetupScan has bound the planes.
    for (std::size_t i = 0; i < count; ++i)
      if (bank[i] != nullptr) slots_[size_++] = static_cast<std::uint8_t>(i);
  }
  void Move(std::ptrdiff_t bytes) const {
    // Null is tested at each move too, since a callback may have cleared the slot meanwhile.
    for (std::size_t k = 0; k < size_; ++k)
      if (std::uint8_t*& slot = bank_[slots_[k]]; slot != nullptr) slot += bytes;
  }

 private:
  std::array<std::uint8_t*, 16>& bank_;
  std::array<std::uint8_t, 16> slots_{};
  std::size_t size_ = 0;
};

// Visits the f x f source pixels of the block at the cursor, then its end.
void VisitBlock(CBase& scan, const BoundSlots& first, bool border) {
  const std::int32_t f = scan.blockSize;
  const std::int32_t left = scan.xs, top = scan.ys;
  Gate& pixel = border ? scan.OnBorderPixel : scan.OnPixel;
  for (std::int32_t row = 0; row < f; ++row) {
    for (std::int32_t column = 0; column < f; ++column) {
      scan.xs = left + column;
      scan.ys = top + row;
      pixel();
      if (column + 1 < f) first.Move(1);
    }
    if (row + 1 < f) first.Move(scan.ws - (f - 1));
  }
  // Undoes the whole walk before the end callback. With f = 2 and ws = 100 the moves were 1, 99
  // and 1, and this takes back 101.
  first.Move(-static_cast<std::ptrdiff_t>(f - 1) * scan.ws - (f - 1));
  scan.xs = left;
  scan.ys = top;
  (border ? scan.OnBorderBlockEnd : scan.OnBlockEnd)();
}

}  // namespace

void CBase::SetupScan(std::int32_t destination, std::int32_t source) {
  if (destination < 0 || destination >= kLevels || source < 0 || source >= kLevels)
    Fail(kStageFault, "scan of level " + std::to_string(destination) + " from level " + std::to_string(source));
  ws = width_[source];
  hs = height_[source];
  wd = width_[destination];
  hd = height_[destination];
  for (int direction = 0; direction < 8; ++direction) sourceOffsets[direction] = steps_[source][direction].offset;
  // The number of source pixels along a block side: scales 8 and 2 give 4. Equal levels, or a
  // source scale of 0, give 1.
  blockSize = scale_[source] > 0 && scale_[destination] > scale_[source] ? scale_[destination] / scale_[source] : 1;
  // Cleared before the binds and read after them, so OnFreshBuffers runs only for buffers counted
  // during this setup, and before the slots are noted.
  freshBuffers_ = 0;
  centreCoordinate = centrePointer = 0;
  BindPlanes(destination, source);
  BindPlanes2(destination, source);
  if (freshBuffers_ > 0) OnFreshBuffers();
}

void CBase::ScanWithCallbacks(std::int32_t mode, std::int32_t band, std::int32_t destination, std::int32_t source) {
  try {
    SetupScan(destination, source);
    const BoundSlots first(bank1, 16), second(bank2, 16);
    const std::int32_t f = blockSize;
    const std::int32_t b = band < 0 ? 0 : band;
    // Mode 1 makes one callback per block instead of visiting its pixels, and offers the way to
    // the block's centre: for f = 4 it is 2 pixels across and 2 down, 2 * (ws + 1) in the plane.
    if (mode == 1) {
      centreCoordinate = f / 2;
      centrePointer = (ws + 1) * (f / 2);
    }
    // Takes the source pointers from the end of one block row to the next. With ws = 100, f = 4
    // and wd = 25 the blocks advance 100 pixels, and 4 * 75 = 300 more complete the four rows.
    const std::ptrdiff_t rowStep = f > 1 ? std::ptrdiff_t{f} * (ws - wd) : 0;
    const bool skipBands = mode == 0 && IsSentinel(BorderFilter);
    const bool skipInterior = mode == 0 && IsSentinel(BlockFilter);
    ys = 0;
    for (y = 0; y < hd; ++y) {
      xs = 0;
      const bool bandRow = y < b || y >= hd - b;
      if ((skipBands && bandRow) || (skipInterior && b == 0)) {
        // A skipped row must move both banks exactly as a visited one would, or all later rows
        // would be misplaced.
        first.Move(std::ptrdiff_t{wd} * f + rowStep);
        second.Move(wd);
        ys += f;
        continue;
      }
      for (x = 0; x < wd; ++x) {
        const bool border = bandRow || x < b || x >= wd - b;
        if (!border && skipInterior) {
          const std::int32_t skipped = wd - 2 * b;
          first.Move(std::ptrdiff_t{skipped} * f);
          second.Move(skipped);
          xs += skipped * f;
          // The loop's own increment then lands on the first block of the right band: with wd = 25
          // and b = 2, 21 blocks are skipped and x goes from 22 to 23.
          x = wd - b - 1;
          continue;
        }
        // A block that would pass the source's far edge is pulled back inside: xs = 98, f = 4 and
        // ws = 100 give clampX = 2 and a block starting at 96.
        clampX = xs + f > ws ? xs + f - ws : 0;
        clampY = ys + f > hs ? ys + f - hs : 0;
        const std::ptrdiff_t clamp = clampX + std::ptrdiff_t{clampY} * ws;
        if (clamp != 0) first.Move(-clamp);
        xs -= clampX;
        ys -= clampY;
        if (mode == 0) {
          const std::int32_t answer = (border ? BorderFilter : BlockFilter)();
          // Without a band every block is visited whatever the filter answers, though the filter
          // is still called.
          if (b == 0 || answer != 0) VisitBlock(*this, first, border);
        } else {
          (border ? OnBorderPixel : OnPixel)();
        }
        // The pull-back is undone before the step, so the cursor stays on the block grid. The
        // second bank follows destination pixels and was not pulled back.
        if (const std::ptrdiff_t back = clampX + std::ptrdiff_t{clampY} * ws; back != 0) first.Move(back);
        xs += clampX;
        ys += clampY;
        clampX = clampY = 0;
        first.Move(f);
        second.Move(1);
        xs += f;
      }
      first.Move(rowStep);
      ys += f;
    }
  } catch (...) {
    ResetCallbacks();
    throw;
  }
  ResetCallbacks();
}

void CBase::ScanLevel(std::int32_t level) {
  try {
    SetupScan(level, level);
    // Only the first eight slots of each bank move here, against sixteen in ScanWithCallbacks.
    const BoundSlots first(bank1, 8), second(bank2, 8);
    // With a border callback every pixel of the level is visited and sorted by the region, whose
    // limits are inclusive. Without one only the region is walked, and an empty region calls
    // nothing.
    if (!IsSentinel(OnBorderPixel)) {
      for (ys = 0; ys < hs; ++ys) {
        for (xs = 0; xs < ws; ++xs) {
          const bool inside = ys >= roiY0 && ys <= roiY1 && xs >= roiX0 && xs <= roiX1;
          (inside ? OnPixel : OnBorderPixel)();
          first.Move(1);
          second.Move(1);
        }
      }
    } else if (roiX1 >= roiX0 && roiY1 >= roiY0) {
      const std::ptrdiff_t start = std::ptrdiff_t{roiY0} * ws + roiX0;
      first.Move(start);
      second.Move(start);
      for (ys = roiY0; ys <= roiY1; ++ys) {
        for (xs = roiX0; xs <= roiX1; ++xs) {
          OnPixel();
          first.Move(1);
          second.Move(1);
        }
        // From one past the region's right end to its left end on the next row: with ws = 100 and
        // columns 10 to 19 this is 90.
        first.Move(ws - (roiX1 - roiX0 + 1));
        second.Move(ws - (roiX1 - roiX0 + 1));
      }
    }
  } catch (...) {
    ResetCallbacks();
    throw;
  }
  ResetCallbacks();
}

}  // namespace wizard77
