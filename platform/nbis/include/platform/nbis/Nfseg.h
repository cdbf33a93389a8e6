// Four-finger and thumb slap segmentation by NBIS's nfseg program. The slap
// is written as WSQ at 2.25 bits per pixel into the program's private folder
// and segmented with `nfseg <FGP> 1 1 3 1 slap.wsq` (brightness threshold
// adjustment and rotation search on, segments written raw and turned upright,
// so that a segment's size is its finger's box); each finger is read from a
// line "FILE <name> -> e <error> sw <width> sh <height> sx <x> sy <y> th
// <degrees>". Safe to call from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/nbis/ProgramRunner.h"

namespace platform::nbis {

struct NfsegFingerBox {
  int error = 0;  // nfseg's code for this finger
  int width = 0, height = 0, centreX = 0, centreY = 0;  // the finger's box, upright, and its centre
  double degrees = 0;  // the finger's rotation as nfseg reports it, positive left of vertical
  // Corners top-left, top-right, bottom-left, bottom-right as (x, y) pairs:
  // the box of width x height around the centre, turned by the rotation
  // (anticlockwise on screen for positive degrees, y downwards).
  std::array<int, 8> Corners() const;
};

struct NfsegResult {
  int result = 0;  // 0, or nfseg's exit status as a signed code
  std::vector<NfsegFingerBox> fingers;
};

// REQUIRES: pixels.size() == width * height; the image is at 500 ppi.
// `fingerPosition` is nfseg's finger position code (13 and 14 the two
// four-finger slaps, 15 both thumbs), `fingers` the number of fingers that
// position holds.
// Throws NbisError without NBIS (naming nfseg and NBIS_BIN) and for output
// that does not have the program's form (with the program's text).
NfsegResult SegmentWithNfseg(std::span<const std::uint8_t> pixels, int width, int height, int fingerPosition,
                             int fingers, const std::string& configuredFolder = "", const RunLimits& limits = {});

// The finger lines of nfseg's output, in its order; other lines fail.
std::vector<NfsegFingerBox> ParseNfsegOutput(const std::string& output);

}  // namespace platform::nbis
