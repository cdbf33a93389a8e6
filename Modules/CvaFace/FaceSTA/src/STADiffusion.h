// The error diffusion of ditherTo15 in its three forms, which give the same
// bytes: row by row as defined, the rows of a band interleaved (portable),
// and a wavefront of twelve rows in vector lanes (AVX2). Each takes the
// scale 15 / largest and works in place; none keeps state.
#pragma once

#include <cstdint>

namespace RD::stadiffusion {

// Each pixel p becomes trunc(p s + e + 0.5), e being the error diffused
// into it; its error goes 7/16 to the right, 3/16 below left, 5/16 below
// and 1/16 below right.
void rowByRow(uint8_t* image, int width, int height, double scale);
void interleaved(uint8_t* image, int width, int height, double scale);
// REQUIRES: a processor with AVX2.
void wavefront(uint8_t* image, int width, int height, double scale);

}  // namespace RD::stadiffusion
