// Local window statistics from integral images: the cost per pixel does not
// depend on the window size.
#pragma once

#include "rd/BImage.h"
#include "rd/BVector.h"

namespace RD {

// Sum and square sum of the m x t window centred on every pixel (even sizes
// grow by one). With fill, border pixels repeat the nearest inner pixel;
// without it they carry no meaning.
void runningSums(const BImage<float>& source, BImage<float>& sums, BImage<float>& squareSums, int m, int t,
                 bool fill);
// The same as mean and variance.
void runningMeanVariance(const BImage<float>& source, BImage<float>& means, BImage<float>& variances, int m, int t,
                         bool fill);
// Replicates columns a .. width - 1 - a, rows b .. height - 1 - b outward.
void fillBorder(float* data, int width, int height, int a, int b);
// Rounded mean and thresholded deviation (x 16) of every m x t window by its
// top-left pixel; outputs are (W - m + 1) x (H - t + 1).
void runningMeanStd16(const BImage<ushort>& source, BImage<ushort>& means, BImage<ushort>& deviations, int m, int t);
// The same for the single window at (x, y); the other output pixels are 0.
void windowMeanStd16(const BImage<ushort>& source, BImage<ushort>& means, BImage<ushort>& deviations, int m, int t,
                     int x, int y);
// Mean and variance of all elements; 0 and 0 for an empty vector.
void meanVariance(const BVector<float>& values, float& mean, float& variance);

}  // namespace RD
