// Gabor jets over a whole power-of-two image in the frequency domain: one
// forward FFT of the image, then per kernel one product with the kernel's
// spectrum and one inverse FFT; the magnitude (and phase) of each complex
// response are the features. Filtering is circular (no padding).
//
// Kernels are one-sided Gaussians in the frequency domain, built once; the
// frequency grid has column j at kx = j' 2pi / width (j' = j, or j - width
// in the upper half) and row r at ky = -r' 2pi / height (row 0 is ky = 0,
// rows below are negative ky, the last row +2pi / height: y points up).
//
// Scratch arrays live in the shared buffer handed in (not owned), which may
// move them while other owners reserve; results exist only in the outputs.
// Errors: kqxcp::Exception, std::bad_alloc, and the bare int 6374 for a size
// that is not a power of two, an image of another size or layout, and a
// feature image of an unknown type.
// Construction and both transforms run with denormals-are-zero and flush-to-
// zero; the calling thread keeps its own state. One call at a time, and
// no other user of the same shared buffer during a call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Feature/Transform.h"
#include "platform/ipp/types.h"

namespace kqegm {
class SharedBuffer;
}
namespace platform::ipp {
class Fft2D;
}
namespace wtimg {
class ByteImage;
}

namespace kqfea {

// True for 0, 1 and every power of two.
bool isPowerOfTwo(unsigned nA);

// The kernel bank of a transform: kernel f * nOrientations + o is the sum
// over subOrientations sub-steps of one-sided Gaussians around wave number
// k_f at angles (o * subOrientations + s) pi / (nOrientations * subOrientations).
// Lists as for the transform; a wrong number of sigmas or too few wave
// numbers throw kqxcp::Exception.
struct GaborKernelBank {
  std::vector<std::vector<platform::ipp::Complex32f>> kernels;
  float sigma1;  // widths of the last frequency
  float sigma2;
};
GaborKernelBank computeFrequKernels(unsigned widthA, unsigned heightA, unsigned nFrequenciesA,
                                   unsigned nOrientationsA, unsigned subOrientationsA, float kMaxA, float factorA,
                                   float sigmaA, const std::vector<float>* sigmasA, const std::vector<float>* ksA);

class GaborTransform : public Transform {
public:
  // sigmasA: empty (sigmaA for all), one per frequency, or a pair per
  // frequency (along and across the wave vector); ksA: empty (kMax factor^f)
  // or one wave number per frequency. Either pointer may be null.
  GaborTransform(unsigned widthA, unsigned heightA, unsigned nFrequenciesA, unsigned nOrientationsA, float maximumA,
                 float factorA, float sigmaA, const std::vector<float>* sigmasA, const std::vector<float>* ksA,
                 kqegm::SharedBuffer* bufferA);
  ~GaborTransform() override;

  using Transform::transform;
  // Magnitudes at points; points outside the image get 0.
  void transform(const wtimg::Image& imageA, const std::vector<wtimg::Point2DT<int>>& pointsA, float* outA) override;
  void transform(const wtimg::Image& imageA, FeatureImage& featuresA) override;
  unsigned nFrequencies() const override { return nFrequenciesM; }
  unsigned nOrientations() const override { return nOrientationsM; }
  // Sub-steps summed into each kernel; read only while the kernels are built.
  virtual void setSubOrientations(unsigned nA) { subOrientationsM = nA; }

  // Kernel (f, o) as a grey image stretched to 0..255 with the zero
  // frequency moved to (width/2, height/2), positive ky above it.
  // A kernel outside the bank: std::out_of_range.
  void kernelImage(unsigned fA, unsigned oA, wtimg::ByteImage& imageA) const;
  // The kernels' spectra (imaginary parts 0), kernel index f * nOrientations + o.
  const std::vector<std::vector<platform::ipp::Complex32f>>& kernels() const { return kernelsM; }

private:
  // Bytes of the shared buffer the transform lays out: magnitude and phase
  // blocks, grey, complex image, spectrum, product and response.
  std::uint64_t scratchBytes() const;
  void reserveScratch();
  // Size and layout checks, grey conversion, forward FFT into spectrumM.
  void prepareSpectrum(const wtimg::Image& imageA, unsigned convertLineA, unsigned complexLineA,
                       unsigned forwardLineA, const char* functionA);

  unsigned long long ownerIdM = 0;
  unsigned widthM;
  unsigned heightM;
  unsigned nKernelsM = 0;
  unsigned nFrequenciesM;
  unsigned nOrientationsM;
  unsigned subOrientationsM = 1;
  float kMaxM;
  float factorM;
  float sigma1M;
  float sigma2M;
  float* grayImageM = nullptr;
  platform::ipp::Complex32f* complexImageM = nullptr;
  platform::ipp::Complex32f* productM = nullptr;
  platform::ipp::Complex32f* responseM = nullptr;
  platform::ipp::Complex32f* spectrumM = nullptr;
  int complexRowStepM = 0;
  std::unique_ptr<platform::ipp::Fft2D> fftM;
  float* magnitudesM = nullptr;
  float* phasesM = nullptr;
  std::size_t blockStrideM = 0;
  kqegm::SharedBuffer* bufferM;
  std::vector<std::vector<platform::ipp::Complex32f>> kernelsM;
};

}  // namespace kqfea
