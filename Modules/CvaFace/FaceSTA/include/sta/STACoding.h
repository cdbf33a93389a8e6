// The steps that turn a colour face and its two eyes into STA codes: the warp
// into a configuration's canonical geometry, the bilevel face of locally dark
// pixels, 4 x 4 sums, requantisation with error diffusion, ternary codes and
// their packed and aligned forms. Integer and fixed-point throughout except
// the error diffusion; gallery and probe codes must agree bit for bit.
// Errors are thrown as plain texts ending in a line feed. Functions keep no
// state; the work images are the caller's (one set per call).
#pragma once

#include "recognition/DVImage.h"
#include "rd/BImage.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace RD {

class STAConfig;

// First and second eye, in this order.
using STAEyePair = std::pair<BPoint, BPoint>;

// Scratch images of one template construction, sized for W x H.
struct STAWorkImages {
  DVImage<BColorPixel> colour;
  DVImage<uint16_t> luminance;
  DVImage<uint16_t> mean;
  DVImage<uint8_t> blockSums;   // W/4 x H/4
  DVImage<uint8_t> windowSums;  // W x H
  std::vector<int32_t> columnSums;
  // (Re)allocates all images when the colour image is not w x h (colour cleared to black).
  void ensure(int w, int h);
};

// The similarity transform in 16.16 fixed point: destination offsets map to
// source offsets (A dx - B dy, B dx + A dy) / 65536 from the source point
// `origin` of destination pixel (0, 0).
struct STAWarp {
  int32_t A = 0, B = 0;
  BPoint origin;
};
// Throws "Eye dist to small in DVComputeMorphingParams()\n" for eyeDistance^2 < 9.
STAWarp computeMorphingParams(int leftX, int eyeY, int eyeDistance, const STAEyePair& eyes);
// Fills the whole destination by bilinear sampling: the first eye lands on
// (leftX, eyeY), the second on (leftX + eyeDistance, eyeY). Pixels whose
// 2 x 2 source neighbourhood is not inside the source are black. With a
// luminance image of the destination's size, also Y = 60 c0 + 117 c1 + 23 c2.
void DVComputeMorphingParams(const BImage<BColorPixel>& source, DVImage<BColorPixel>& destination, int leftX, int eyeY,
                             int eyeDistance, const STAEyePair& eyes, DVImage<uint16_t>* luminance = nullptr);
// Floor of the mean over the (2r + 1)^2 window clipped to the image. Throws
// "Wrong radius in DVBoxFilter_Y2 w\n" / "... h\n" when r >= width / height.
void DVBoxFilter_Y2(const uint16_t* source, uint16_t* destination, int32_t* columnSums, int width, int height,
                    int radius);
// b = 1 where the local mean is at least the pixel's luminance: warp, luminance,
// box filter of the configuration, in the work images.
BImage<uchar> makeBilevelFace(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfig& config,
                              STAWorkImages& work);

// Sums of 4 x 4 blocks; throws "Wrong arguments in DVIntegrate4x4\n" unless the
// destination is (width / 4) x (height / 4).
void DVIntegrate4x4(const BImage<uchar>& source, DVImage<uint8_t>& destination);
// In place: each pixel the sum over x .. x + 3, y .. y + 3 clipped to the image.
void windowSums4x4(uint8_t* image, int width, int height);
// Requantises to 0 .. 15 (16 where diffused error lifts a full value) with
// error diffusion when the largest value is above 15; else unchanged.
void ditherTo15(uint8_t* image, int width, int height);
// The 4 x 4 phase tiles: pixel (4k + px, 4l + py) goes to byte
// (py * H/4 + l) * W + px * W/4 + k. Throws "w not divisible by 4 in
// AlignData()\n" / "h not divisible by 4 in AlignData()\n".
void AlignData(const uint8_t* source, uint8_t* destination, int width, int height);
// v <= 4: 0, 5 .. 10: 1, >= 11: 2.
void quantiseTernary(uint8_t* values, int n);
// 4 codes per byte from bit 7 down; a partial last byte keeps zero low bits.
DVImage<uint8_t> packCodes2(const DVImage<uint8_t>& codes);
// In each row byte x (x < width - 3) becomes the four codes x .. x + 3; the
// last three bytes keep their codes.
void packOverlapped(uint8_t* image, int width, int height);
// 8 pixels per byte, first in bit 7, ceil(width / 8) bytes per row; a bit for
// every non-zero pixel.
BImage<uchar> packBits(const uint8_t* pixels, int width, int height);
// 0 / 1 pixels into width x height bytes; bits must have ceil(width / 8) x height bytes.
void unpackBits(const BImage<uchar>& bits, uint8_t* pixels, int width, int height);

}  // namespace RD
