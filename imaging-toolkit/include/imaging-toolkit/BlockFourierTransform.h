// Block spectra: the two-dimensional complex transform of an image region
// into a spectrum image and back, and element-wise spectrum operations.
//
// A spectrum of pw x ph complex samples is an ImageT<float> of width 2 pw
// and height ph holding interleaved (real, imaginary) pairs in natural
// frequency order (index k >= n/2 stands for k - n). The forward direction
// computes X[k1][k2] = sum x[j1][j2] exp(+2 pi i (j1 k1 / ph + j2 k2 / pw))
// without scaling; the inverse uses the - sign and divides by pw ph when it
// writes the image. Padded sizes are the next powers of two, at most 8192.
//
// The region of an image is its ROI (cut to the image) when the ROI flag is
// set, else the whole image. A workspace is used by one thread at a time;
// the transform plans it refers to are shared and may run on many threads.
#pragma once

#include <memory>

#include "imaging-toolkit/ImageT.h"

namespace platform::ipp {
class Fft2D;
}

namespace Nuvx {

template <class T>
class sgFFTData {
public:
  sgFFTData() = default;
  sgFFTData(const sgFFTData&) = delete;
  sgFFTData& operator=(const sgFFTData&) = delete;
  virtual ~sgFFTData();

  // Serves spectra of the given rows and columns (floats per row, twice the
  // complex width). A failure writes "Allocation Failure!\n" to the error
  // stream and throws the int -1.
  void allocate(int rowsA, int columnsA);

  // direction -1: image region -> spectrum (resized to 2 pw x ph when its
  // size differs, zeroed, the region in its top-left corner); +1: spectrum
  // -> image region, in place on the spectrum (both of its sides must be
  // powers of two); any other direction does nothing. Returns 0, or -1 when
  // nothing could be transformed (an empty region, sizes beyond 8192 or not
  // powers of two). A failed spectrum allocation throws as allocate does.
  static int computeFFT(ImageT<T>& imageA, ImageT<T>& spectrumA, int directionA, sgFFTData& workspaceA);
  // The inverse direction without a workspace.
  static void inverseToImage(ImageT<T>& spectrumA, ImageT<T>& imageA);
  // direction -1 of computeFFT on an input already laid out as a spectrum
  // (2 pw x ph interleaved pairs, zero where padded) into spectrum (resized
  // when its size differs); the input is left as it was.
  static int transformPadded(const ImageT<T>& inputA, ImageT<T>& spectrumA, sgFFTData& workspaceA);
  // Exchanges diagonally opposite quadrants: (0, 0) moves to (ph/2, pw/2).
  static void swapQuadrants(ImageT<T>& spectrumA);
  // The analysis step of one block: the spectrum's quadrants exchanged into
  // centred (2 pw x ph floats), each sample times its weight (weights pw x
  // ph, or null), then z |z|^0.5 (the fourth root taken as the square root
  // of the square root; zero samples stay zero); power (pw x ph) gets |z|^2
  // of the result, or |z| with magnitude set. Returns the sum of power.
  static float centreWeightAndMeasure(const ImageT<T>& spectrumA, const T* weightsA, T* centredA, T* powerA,
                                      bool magnitudeA);
  // Each sample times the real weight at its position; nothing unless the
  // spectrum is twice as wide as the weights and as high.
  static void filterSpectrum(ImageT<T>& spectrumA, const ImageT<T>& weightsA);
  // z -> z |z|^(exponent - 1); zero samples stay zero.
  static void powerScale(ImageT<T>& spectrumA, float exponentA);
  static void filterSpectrumPower(ImageT<T>& spectrumA, const ImageT<T>& weightsA, float exponentA);
  // |z|^2 and |z| of the spectrum's stored ROI into result (pw x ph, ROI set).
  static void powerSpectrum(ImageT<T>& resultA, const ImageT<T>& spectrumA);
  static void magnitudeSpectrum(ImageT<T>& resultA, const ImageT<T>& spectrumA);

  int rows() const { return rowsM; }
  int columns() const { return columnsM; }

private:
  // The workspace's plan when it serves width x height, else the shared one.
  std::shared_ptr<const platform::ipp::Fft2D> planFor(int widthA, int heightA) const;

  int rowsM = 0;
  int columnsM = 0;
  std::shared_ptr<const platform::ipp::Fft2D> planM;  // for rows x columns / 2, when both are powers of two
};

extern template class sgFFTData<float>;

// One row of a spectrum bank: width floats from buffer into row y, or from
// row y into buffer. A row outside the image does nothing.
void setRow(ImageT<float>& imageA, int rowA, const float* bufferA);
void getRow(const ImageT<float>& imageA, int rowA, float* bufferA);

// Smallest power of two >= n (1 for n <= 1).
int paddedLength(int lengthA);

}  // namespace Nuvx
