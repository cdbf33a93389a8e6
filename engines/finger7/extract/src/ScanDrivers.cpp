#include "wizard77/CBase.h"

#include <smmintrin.h>

namespace wizard77 {
namespace {

// Moves the first count (even) pointers of the bank by bytes; null ones
// stay null. Two slots per vector lane pair, without a branch per slot.
void Advance(std::array<std::uint8_t*, 16>& bank, std::ptrdiff_t bytes, std::size_t count = 16) {
  const __m128i step = _mm_set1_epi64x(static_cast<long long>(bytes));
  for (std::size_t i = 0; i < count; i += 2) {
    auto* slots = reinterpret_cast<__m128i*>(bank.data() + i);
    const __m128i address = _mm_loadu_si128(slots);
    const __m128i unbound = _mm_cmpeq_epi64(address, _mm_setzero_si128());
    _mm_storeu_si128(slots, _mm_add_epi64(address, _mm_andnot_si128(unbound, step)));
  }
}

}  // namespace

void CBase::SetupScan(std::int32_t destination, std::int32_t source) {
  if (destination < 0 || destination >= kLevels || source < 0 || source >= kLevels)
    Fail(-1, "scan of level " + std::to_string(destination) + " from level " + std::to_string(source));
  ws = width_[source];
  hs = height_[source];
  wd = width_[destination];
  hd = height_[destination];
  for (int direction = 0; direction < 8; ++direction) sourceOffsets[direction] = steps_[source][direction].offset;
  blockSize = scale_[source] > 0 && scale_[destination] > scale_[source] ? scale_[destination] / scale_[source] : 1;
  freshBuffers_ = 0;
  centreCoordinate = centrePointer = 0;
  BindPlanes(destination, source);
  BindPlanes2(destination, source);
  if (freshBuffers_ > 0) OnFreshBuffers();
}

// Visits the f x f source pixels of the block at the cursor, then its end.
void CBase::VisitBlock(bool border) {
  const std::int32_t f = blockSize;
  const std::int32_t left = xs, top = ys;
  Gate& pixel = border ? OnBorderPixel : OnPixel;
  for (std::int32_t row = 0; row < f; ++row) {
    for (std::int32_t column = 0; column < f; ++column) {
      xs = left + column;
      ys = top + row;
      pixel();
      if (column + 1 < f) Advance(bank1, 1);
    }
    Advance(bank1, row + 1 < f ? ws - (f - 1) : 0);
  }
  Advance(bank1, -static_cast<std::ptrdiff_t>(f - 1) * ws - (f - 1));
  xs = left;
  ys = top;
  (border ? OnBorderBlockEnd : OnBlockEnd)();
}

void CBase::ScanWithCallbacks(std::int32_t mode, std::int32_t band, std::int32_t destination, std::int32_t source) {
  try {
    SetupScan(destination, source);
    const std::int32_t f = blockSize;
    const std::int32_t b = band < 0 ? 0 : band;
    if (mode == 1) {
      centreCoordinate = f / 2;
      centrePointer = (ws + 1) * (f / 2);
    }
    const std::ptrdiff_t rowStep = f > 1 ? std::ptrdiff_t{f} * (ws - wd) : 0;
    const bool skipBands = mode == 0 && IsSentinel(BorderFilter);
    const bool skipInterior = mode == 0 && IsSentinel(BlockFilter);
    ys = 0;
    for (y = 0; y < hd; ++y) {
      xs = 0;
      const bool bandRow = y < b || y >= hd - b;
      if ((skipBands && bandRow) || (skipInterior && b == 0)) {
        Advance(bank1, std::ptrdiff_t{wd} * f + rowStep);
        Advance(bank2, wd);
        ys += f;
        continue;
      }
      for (x = 0; x < wd; ++x) {
        const bool border = bandRow || x < b || x >= wd - b;
        if (!border && skipInterior) {
          const std::int32_t skipped = wd - 2 * b;
          Advance(bank1, std::ptrdiff_t{skipped} * f);
          Advance(bank2, skipped);
          xs += skipped * f;
          x = wd - b - 1;
          continue;
        }
        clampX = xs + f > ws ? xs + f - ws : 0;
        clampY = ys + f > hs ? ys + f - hs : 0;
        const std::ptrdiff_t clamp = clampX + std::ptrdiff_t{clampY} * ws;
        if (clamp != 0) Advance(bank1, -clamp);
        xs -= clampX;
        ys -= clampY;
        if (mode == 0) {
          const std::int32_t answer = (border ? BorderFilter : BlockFilter)();
          if (b == 0 || answer != 0) VisitBlock(border);
        } else {
          (border ? OnBorderPixel : OnPixel)();
        }
        if (const std::ptrdiff_t back = clampX + std::ptrdiff_t{clampY} * ws; back != 0) Advance(bank1, back);
        xs += clampX;
        ys += clampY;
        clampX = clampY = 0;
        Advance(bank1, f);
        Advance(bank2, 1);
        xs += f;
      }
      Advance(bank1, rowStep);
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
    if (!IsSentinel(OnBorderPixel)) {
      for (ys = 0; ys < hs; ++ys) {
        for (xs = 0; xs < ws; ++xs) {
          const bool inside = ys >= roiY0 && ys <= roiY1 && xs >= roiX0 && xs <= roiX1;
          (inside ? OnPixel : OnBorderPixel)();
          Advance(bank1, 1, 8);
          Advance(bank2, 1, 8);
        }
      }
    } else if (roiX1 >= roiX0 && roiY1 >= roiY0) {
      const std::ptrdiff_t start = std::ptrdiff_t{roiY0} * ws + roiX0;
      Advance(bank1, start, 8);
      Advance(bank2, start, 8);
      for (ys = roiY0; ys <= roiY1; ++ys) {
        for (xs = roiX0; xs <= roiX1; ++xs) {
          OnPixel();
          Advance(bank1, 1, 8);
          Advance(bank2, 1, 8);
        }
        Advance(bank1, ws - (roiX1 - roiX0 + 1), 8);
        Advance(bank2, ws - (roiX1 - roiX0 + 1), 8);
      }
    }
  } catch (...) {
    ResetCallbacks();
    throw;
  }
  ResetCallbacks();
}

}  // namespace wizard77
