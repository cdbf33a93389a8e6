// Preparation of 8-bit grey images before extraction: row order, 500 ppi
// resampling, the fingerprint's foreground box and crops to the frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace finger7 {

// Destination row i = source row rows - 1 - i.
void FlipRows(std::int32_t rows, std::int32_t rowLength, const std::uint8_t* source, std::uint8_t* destination);

struct ResampledSize {
  std::int32_t width = 0, height = 0;
};

// The output size of ResampleBilinear: trunc(x factor x width) rounded down
// to a multiple of 4, trunc(y factor x height).
ResampledSize ResampledSizeOf(std::int32_t width, std::int32_t height, float xFactor, float yFactor);

// Bilinear resampling of a source of stride (width rounded up to 4) into
// `out` (rows of the output width); the last output column copies the
// source's last column. False, with nothing written, for a source narrower
// or lower than 2 pixels.
bool ResampleBilinear(std::int32_t height, std::int32_t width, const std::uint8_t* source, float xFactor,
                      float yFactor, std::vector<std::uint8_t>& out, ResampledSize& size);

// Rows firstRow.. of the window (start column, width) into out; false when
// the window leaves the source or its width is not a multiple of 4.
bool CopyImageWindow(std::int32_t firstRow, std::int32_t windowStart, std::int32_t sourceStride,
                     std::int32_t sourceRows, std::int32_t windowWidth, std::int32_t windowRows,
                     const std::uint8_t* source, std::uint8_t* out);

// Per band of 4 rows and 4-pixel column step: the local contrast (max - min
// of a cross of samples), smoothed along the band.
std::vector<std::vector<std::int32_t>> ContrastMap(std::int32_t rows, std::int32_t width, const std::uint8_t* pixels);

struct ForegroundBox {
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
  bool Empty() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
};

// The box (pixels) around the fingerprint's contrast; empty for an image
// without contrast. False for null or empty input.
bool FindForegroundBox(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, ForegroundBox& box);

struct CropResult {
  std::int32_t result = 0;  // 1 fits as it is, 0 cropped, -1 no memory
  std::vector<std::uint8_t> pixels;  // the crop (empty when it fits)
  std::int32_t width = 0, height = 0, xOffset = 0, yOffset = 0;
};

// Crops an image (stride = width) larger than the frame (800 or 3,000 px at
// 500 ppi, scaled by resolution / 500) around its ink centre.
CropResult PrepareCrop(bool smallFrame, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                       std::int32_t resolution);

struct CropMargins {
  std::int32_t top = 0, left = 0, right = 0, bottom = 0;
};

// Copies the window of the destination's size centred on the ink centroid
// (weights 255 - pixel inside the margins) into the destination, filled
// with 220 where the source is smaller; reports the window's offsets.
void CropAroundCentroid(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                        const CropMargins& margins, std::int32_t& xOffset, std::int32_t& yOffset);

}  // namespace finger7
