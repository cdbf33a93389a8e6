// The rotation-search kernels of one comparison between a prepared probe and
// one 512-byte gallery half. They write only their output and allocate
// nothing; any number may run in parallel on one probe.
#pragma once

#include <cstdint>

namespace orlec {

struct KernelOutput {
  float score = 1.0f;     // normalised distance; 1.0 when no bits were compared
  float rotation = 0.0f;  // degrees
  int32_t compared = 0;
  int32_t differing = 0;
};

// Every word at five sub-positions per coarse position; each 45-degree sector
// keeps its own best sub-position. Plain-order probe buffer and gallery half.
KernelOutput MatchIriscodeExhaustive(const uint8_t* plainProbeA, const uint8_t* plainGalleryA, int32_t centreA,
                                     int32_t radiusA);

// Screens every slot on the first 24 words at the mode's checkpoints (mode 8,
// 4 or 2) and refines the best slot with its neighbours. Matcher-order probe
// buffer and gallery half.
KernelOutput MatchIriscodeFast(int32_t modeA, const uint8_t* rearrangedProbeA, const uint8_t* rearrangedGalleryA,
                               int32_t centreA, int32_t radiusA);

inline bool IsFastMode(int32_t modeA) { return modeA == 8 || modeA == 4 || modeA == 2; }

}  // namespace orlec
