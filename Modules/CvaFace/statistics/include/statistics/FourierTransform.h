// In-place discrete Fourier transform of an n-dimensional complex array,
// any extents. Safe to call from several threads on different arrays.
#pragma once

#include <complex>

#include "statistics/Array.h"

// X(k) = Σ_n x(n)·exp(sign·2πi·Σ_d n_d·k_d / N_d); sign is +1 or -1.
void fourierTransform(Array<std::complex<double>>& data, int sign);
// sign -1, unscaled.
void forwardFourierTransform(Array<std::complex<double>>& data);
// sign +1, divided by the element count.
void inverseFourierTransform(Array<std::complex<double>>& data);
