// The imaging toolkit's finger segmenter: cuts the finger out of an 8-bit
// grey fingerprint image. The image is divided into square blocks (16 pixels
// at 500 pixels per inch, scaled with the resolution, at least 4); a block is
// foreground when its grey-value standard deviation (ridges against valleys)
// reaches a quarter of the contrast level of clear ridges, taken as the
// percentileA-th percentile of all block deviations, and at least 4 grey
// levels. The finger is the largest 8-connected group of foreground blocks,
// gaps of one block bridged; the cut is its bounding box, widened by the
// margins and kept inside the image. When no finger of at least minAreaA
// pixels is found (a blank image, a tiny speck), the whole image is given
// back. Stateless; safe for concurrent use.
#pragma once

#include <cstdint>

namespace imgtk {

enum FingerSegmentationCode : int {
  fingerSegmentationOk = 0,
  fingerSegmentationInvalidArgument = 1,
  fingerSegmentationOutOfMemory = 2,
};

// pixelsA: widthA x heightA grey pixels, rows without padding; resolutionA
// in pixels per inch (> 0); percentileA 1 to 100; minAreaA, marginXA and
// marginYA not negative. On success *outPixelsA receives a new[] buffer
// (the caller delete[]s it) of *outWidthA x *outHeightA pixels; on failure
// the outputs are left unchanged.
int segmentFingerImage(const std::uint8_t* pixelsA, int widthA, int heightA, float resolutionA,
                       std::uint8_t** outPixelsA, int* outWidthA, int* outHeightA, int percentileA, int minAreaA,
                       int marginXA, int marginYA);

}  // namespace imgtk
