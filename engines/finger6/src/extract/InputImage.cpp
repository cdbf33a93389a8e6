/*
 * Copies, cuts and resamples 8-bit grey images held as plain rows in the caller's buffers, and
 * finds the box around the print. For the box, BuildContrastGrid gives one local contrast value
 * per 4 x 4 pixels, FindFingerRegion turns the grid into 0 and 1 against its own mean, and Edges
 * looks for long runs along rows and columns. The box comes back in pixels with sides that are
 * multiples of 4, so CropImage accepts its width. No state is kept between calls.
 */
#include "finger6/extract/InputImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace finger6 {

// src and dst must not overlap: a flip in place would overwrite rows that are still to be read.
void FlipRows(const std::uint8_t* src, std::uint8_t* dst, std::int32_t rowBytes, std::int32_t rows) {
  for (std::int32_t i = 0; i < rows; ++i) {
    std::memcpy(dst + static_cast<std::size_t>(i) * rowBytes,
                src + static_cast<std::size_t>(rows - 1 - i) * rowBytes, static_cast<std::size_t>(rowBytes));
  }
}

bool CropImage(const std::uint8_t* src, std::int32_t width, std::int32_t height, std::int32_t x0, std::int32_t y0,
               std::int32_t w, std::int32_t h, std::uint8_t* dst) {
  // The sums are taken in 64 bits, so an x0 near the 32-bit limit cannot wrap round and pass. w =
  // 0 is accepted and copies nothing; w = 6 is refused.
  if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || static_cast<std::int64_t>(x0) + w > width ||
      static_cast<std::int64_t>(y0) + h > height || w % 4 != 0) {
    return false;
  }
  for (std::int32_t r = 0; r < h; ++r) {
    std::memcpy(dst + static_cast<std::size_t>(r) * w, src + static_cast<std::size_t>(y0 + r) * width + x0,
                static_cast<std::size_t>(w));
  }
  return true;
}

void ResizeBilinear(std::int32_t width, std::int32_t height, const std::uint8_t* src, float fx, float fy,
                    std::int32_t& newWidth, std::int32_t& newHeight, std::uint8_t* dst) {
  // Both sizes are set before the early return, so the caller gets them even when nothing is
  // drawn. Width 101 at fx 0.5 gives 50, cut to 48; the height is not rounded to 4.
  newHeight = static_cast<std::int32_t>(static_cast<float>(height) * fy);
  newWidth = static_cast<std::int32_t>(static_cast<float>(width) * fx) / 4 * 4;
  // Source rows are taken as padded to a multiple of 4: width 101 is read with a stride of 104.
  const std::int32_t stride = (width + 3) / 4 * 4;
  if (newHeight <= 0 || newWidth <= 0 || width < 2 || height < 2) {
    return;
  }
  // Source columns and weights depend on x only: worked out once.
  std::vector<int> columns(static_cast<std::size_t>(newWidth));
  std::vector<float> weights(static_cast<std::size_t>(newWidth));
  for (std::int32_t x = 0; x + 1 < newWidth; ++x) {
    const float sx = static_cast<float>(x) / fx;
    // Stopping at width - 2 keeps the right-hand neighbour, ix + 1, inside the row.
    columns[x] = std::min(static_cast<int>(std::floor(sx)), width - 2);
    weights[x] = sx - static_cast<float>(columns[x]);
  }
  for (std::int32_t y = 0; y < newHeight; ++y) {
    const float sy = static_cast<float>(y) / fy;
    const int iy = std::min(static_cast<int>(std::floor(sy)), height - 2);
    const float ty = sy - static_cast<float>(iy);
    const float uy = 1 - ty;
    const std::uint8_t* top = src + static_cast<std::size_t>(iy) * stride;
    const std::uint8_t* bottom = top + stride;
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * newWidth;
    for (std::int32_t x = 0; x + 1 < newWidth; ++x) {
      const int ix = columns[x];
      const float tx = weights[x], ux = 1 - tx;
      const float v = ux * uy * static_cast<float>(top[ix]) + tx * uy * static_cast<float>(top[ix + 1]) +
                      ux * ty * static_cast<float>(bottom[ix]) + tx * ty * static_cast<float>(bottom[ix + 1]);
      out[x] = v < 255.0F ? static_cast<std::uint8_t>(std::floor(v + 0.5F)) : 255;
    }
    // The last column is not interpolated; it repeats the last pixel of the upper source row,
    // which is why the loops above stop one short.
    out[newWidth - 1] = top[width - 1];
  }
}

ContrastGrid BuildContrastGrid(const std::uint8_t* src, std::int32_t width, std::int32_t height) {
  ContrastGrid grid;
  if (height < 4) {
    return grid;
  }
  grid.columns = width / 4;
  grid.rows = height / 4;
  grid.cells.assign(static_cast<std::size_t>(grid.columns) * grid.rows, 0);
  std::vector<std::int32_t> row(static_cast<std::size_t>(grid.columns));
  for (int r = 0; r < grid.rows; ++r) {
    const int y = r * 4;
    for (int c = 0; c < grid.columns; ++c) {
      const int x = c * 4;
      // The cell's own pixel (xx = x, yy = y) is among the samples, so hi >= lo holds at the
      // borders too.
      int hi = 0, lo = 255;
      for (int xx = x - 12; xx <= x + 9; xx += 3) {
        if (xx >= 0 && xx < width) {
          const int v = src[static_cast<std::size_t>(y) * width + xx];
          hi = std::max(hi, v);
          lo = std::min(lo, v);
        }
      }
      for (int yy = y - 10; yy <= y + 10; yy += 2) {
        if (yy >= 0 && yy < height) {
          const int v = src[static_cast<std::size_t>(yy) * width + x];
          hi = std::max(hi, v);
          lo = std::min(lo, v);
        }
      }
      row[c] = hi - lo;
    }
    const int n = grid.columns;
    if (n <= 4) {
      continue;  // the row stays 0
    }
    for (int c = 2; c <= n - 3; ++c) {
      // The weights 1, 2, 4, 2, 1 add up to 10, so a flat stretch of 50 stays 50. The two cells at
      // either end have no full window and copy the nearest smoothed one.
      grid.at(c, r) = (row[c - 2] + 2 * row[c - 1] + 4 * row[c] + 2 * row[c + 1] + row[c + 2]) / 10;
    }
    grid.at(0, r) = grid.at(1, r) = grid.at(2, r);
    grid.at(n - 1, r) = grid.at(n - 2, r) = grid.at(n - 3, r);
  }
  return grid;
}

namespace {

// First run start from the low end and last from the high end of a line of
// n cells read through cell(i); false when the line is rejected.
template <class Cell>
bool Edges(int n, Cell cell, int& first, int& last) {
  // Adds up ten cells, so cells must be 0 or 1 and c + 10 may not pass n.
  auto count = [&](int c) {
    int k = 0;
    for (int i = c; i < c + 10; ++i) {
      k += cell(i);
    }
    return k;
  };
  // Stays n - 1 when no run is found; last then equals first and the line is rejected.
  first = n - 1;
  for (int c = 0; c + 10 <= n; ++c) {
    if (cell(c) != 0) {
      const int k = count(c);
      if (k >= 8) {
        // Moves inward by the number of gaps in the window: c = 20 with k = 8 gives 22. The high
        // end mirrors this with c + k - 1 = 27.
        first = c + 10 - k;
        break;
      }
    }
  }
  last = first;
  for (int c = n - 10; c > first; --c) {
    if (cell(c + 9) != 0) {
      const int k = count(c);
      if (k >= 8) {
        last = c + k - 1;
        break;
      }
    }
  }
  return last - first >= 10;
}

}  // namespace

bool FindFingerRegion(const std::uint8_t* src, std::int32_t width, std::int32_t height, std::int32_t& x0,
                      std::int32_t& x1, std::int32_t& y0, std::int32_t& y1) {
  x0 = x1 = y0 = y1 = 0;
  if (src == nullptr || width < 1 || height < 1) {
    return false;
  }
  ContrastGrid grid = BuildContrastGrid(src, width, height);
  std::int64_t sum = 0, count = 0;
  for (std::int32_t v : grid.cells) {
    if (v > 10) {
      sum += v;
      ++count;
    }
  }
  const std::int32_t mean = count > 0 ? static_cast<std::int32_t>(sum / count) : 0;
  // Cells of 10 or less were left out, so the mean falls below 11 just when no cell counted. The
  // result is then true with an all-zero box; callers must check for that as well as for false.
  if (mean < 11) {
    return true;
  }
  std::int32_t lowest = 0, highest = 0;
  for (std::int32_t& v : grid.cells) {
    v -= mean;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  // With mean 60 and a weakest cell of 0, lowest is -60 and lo is -42, so cells whose contrast was
  // 18 or more become 1.
  const std::int32_t lo = lowest * 7 / 10;
  for (std::int32_t& v : grid.cells) {
    v = (v >= lo && v <= highest) ? 1 : 0;
  }
  const int cols = grid.columns, rows = grid.rows;
  int bx0 = cols, bx1 = 0, by0 = rows, by1 = 0;
  for (int r = 0; r < rows; ++r) {
    int first = 0, last = 0;
    if (Edges(cols, [&](int c) { return grid.at(c, r); }, first, last)) {
      bx0 = std::min(bx0, first);
      bx1 = std::max(bx1, last);
    }
  }
  for (int c = 0; c < cols; ++c) {
    int first = 0, last = 0;
    if (Edges(rows, [&](int r) { return grid.at(c, r); }, first, last)) {
      by0 = std::min(by0, first);
      by1 = std::max(by1, last);
    }
  }
  // Widens the box by five cells and goes back to pixels, clamped to the image.
  bx0 = std::max(bx0 - 5, 0) * 4;
  by0 = std::max(by0 - 5, 0) * 4;
  bx1 = std::min((bx1 + 5) * 4, width);
  by1 = std::min((by1 + 5) * 4, height);
  // When no row was accepted the box is still inside out: with 80 columns it would run from 300 to
  // 20, and this makes it empty at 20.
  bx0 = std::min(bx0, bx1);
  by0 = std::min(by0, by1);
  x0 = bx0;
  y0 = by0;
  x1 = bx0 + (bx1 - bx0) / 4 * 4;
  y1 = by0 + (by1 - by0) / 4 * 4;
  return true;
}

}  // namespace finger6
