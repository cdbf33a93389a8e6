// Resampling under a rotation: bilinear sampling of a three-channel byte
// image along a rotated, scaled grid, and rotation of a float image by three
// shears (horizontal, vertical, horizontal) with linear interpolation.
#pragma once

#include "rd/BImage.h"

namespace RD {

// rows x columns samples of 3 floats; samples outside the source are 0.
void sampleRotatedGrid(const unsigned char* data, int width, int height, float* out, int columns, int rows, float x0,
                       float y0, float step, float angle);
// dstLen values: the first srcLen - 1 values of src moved by shift with
// linear interpolation, 0 elsewhere. Both lines step by stride.
void shearLine(const float* src, int srcLen, int dstLen, float shift, int stride, float* dst);
// Writes the whole dstWidth x dstHeight destination.
void rotateByShears(const float* src, int width, int height, float* dst, int dstWidth, int dstHeight, float angle,
                    float offsetX, float offsetY);
void rotateImage(BImage<float> source, BImage<float>& destination, float angle, float offsetX, float offsetY);

}  // namespace RD
