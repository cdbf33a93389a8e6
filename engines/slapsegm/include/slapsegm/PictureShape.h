// The shape of an image's picture: the part that holds ridges, not the fill
// around it.
#pragma once

#include <cstdint>

namespace Nuvx::Slap {

struct PictureShape {
  // The least width, in pixels, of the picture across the image's rows when
  // it is turned by any whole degree up to the limit either way; -1 for an
  // image without picture.
  int narrowestWidth = -1;
  // The picture's area in pixels (its blocks').
  long long area = 0;
  // Whether the picture falls into separate parts side by side, each at
  // least a fingertip in size, as two thumbs do.
  bool sideBySide = false;

  // One print narrower than slapWidthA pixels: a picture that narrow turned
  // upright, not in parts side by side, and at least a fingertip in area.
  bool isOnePrint(int slapWidthA, int ppiA) const;
};

// The area of a fingertip, in pixels at ppiA: a fifth of a square inch.
double fingertipArea(int ppiA);

// Picture is every 8 x 8 block whose 4 x 4 means (windows 2 pixels apart
// inside it) spread by more than 24 grey levels. Ridges 8 to 16 pixels apart
// keep most of their contrast in such means; a scanner's noise on the fill
// keeps a quarter of its spread, so a noisy background is not picture.
// Blocks that share a side belong to one part.
PictureShape pictureShapeOf(const std::uint8_t* pixelsA, int widthA, int heightA, int ppiA, int maxTurnA);

}  // namespace Nuvx::Slap
