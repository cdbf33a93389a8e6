// Byte-image operations of the extractor's preparation: flipping, cropping,
// bilinear rescaling and the finger region by local contrast on 4 x 4 cells.
#pragma once

#include <cstdint>
#include <vector>

namespace finger6 {

void FlipRows(const std::uint8_t* src, std::uint8_t* dst, std::int32_t rowBytes, std::int32_t rows);
// False when the window leaves the image or w is not a multiple of 4.
bool CropImage(const std::uint8_t* src, std::int32_t width, std::int32_t height, std::int32_t x0, std::int32_t y0,
               std::int32_t w, std::int32_t h, std::uint8_t* dst);
// New height trunc(height fy), width trunc(width fx) down to a multiple of 4;
// the source stride is width up to a multiple of 4.
void ResizeBilinear(std::int32_t width, std::int32_t height, const std::uint8_t* src, float fx, float fy,
                    std::int32_t& newWidth, std::int32_t& newHeight, std::uint8_t* dst);

// Local contrast per 4 x 4 cell, rows smoothed 1 2 4 2 1.
struct ContrastGrid {
  int columns = 0, rows = 0;
  std::vector<std::int32_t> cells;
  std::int32_t& at(int c, int r) { return cells[static_cast<std::size_t>(r) * columns + c]; }
};
ContrastGrid BuildContrastGrid(const std::uint8_t* src, std::int32_t width, std::int32_t height);

// The finger's box in pixels (x1, y1 exclusive); all 0 for an image without
// contrast. False for a null image.
bool FindFingerRegion(const std::uint8_t* src, std::int32_t width, std::int32_t height, std::int32_t& x0,
                      std::int32_t& x1, std::int32_t& y0, std::int32_t& y1);

}  // namespace finger6
