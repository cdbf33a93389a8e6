// Gabor jet magnitudes at points of a square power-of-two image, cheaper
// than the full-size transform: after one forward FFT of the image each
// kernel multiplies only a P_f x P_f window of the spectrum around its centre
// frequency, and the window goes back through a P_f x P_f inverse FFT. The
// result is the response on a grid of one sample per (N / P_f)^2 block, read
// at the block holding each point. P_f = N >> kernelShift[f].
//
// The window of every kernel is cut into up to nine rectangles (tiles) at
// construction, so that each is contiguous both in the spectrum and in the
// patch; a call only multiplies rectangles. Spectrum and patch scratch live
// in the shared buffer (not owned); the tiles' pointers into it are
// registered as help pointers and follow it when it moves.
//
// Errors: kqxcp::Exception (std::bad_alloc for sizes beyond the buffer's
// byte count). Construction and the transform run with denormals-are-zero and
// flush-to-zero; the calling thread keeps its own state. One call at a time,
// and no other user of the shared buffer during a call. Fills no feature
// image.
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

class PyramidalTransform : public Transform {
public:
  // One rectangle of a kernel's window: source in the spectrum, kernel and
  // target at the same offset inside their P_f x P_f arrays. Steps in bytes.
  struct Tile {
    float* sourceReal;
    float* sourceImag;
    int sourceStep;
    float* kernel;
    int kernelStep;
    float* targetReal;
    float* targetImag;
    int targetStep;
    int width;
    int height;
    unsigned frequency;
    unsigned orientation;
    unsigned number;  // 1 to 9
  };

  // maximum, factor and sigma play no part: sigmas (nFrequencies values, or a
  // pair per frequency), ks (one wave number per frequency) and kernelShift
  // (one shift per frequency, each leaving patches of at least 2 x 2) are
  // required. Null lists count as empty.
  PyramidalTransform(unsigned widthA, unsigned heightA, unsigned nFrequenciesA, unsigned nOrientationsA,
                     double maximumA, double factorA, double sigmaA, const std::vector<float>* sigmasA,
                     const std::vector<float>* ksA, const std::vector<int>* kernelShiftA,
                     kqegm::SharedBuffer* bufferA);
  ~PyramidalTransform() override;

  using Transform::transform;
  // Magnitudes at points, divided by N^2; the image must be N x N, points
  // outside it get 0.
  void transform(const wtimg::Image& imageA, const std::vector<wtimg::Point2DT<int>>& pointsA, float* outA) override;
  unsigned nFrequencies() const override { return nFrequenciesM; }
  unsigned nOrientations() const override { return nOrientationsM; }

  unsigned patchSize(unsigned fA) const { return levelsM.at(fA).size; }
  const std::vector<Tile>& tiles() const { return tilesM; }
  // Kernel (f, o)'s patch, P_f x P_f floats (no quadrant swap).
  const float* kernelPatch(unsigned fA, unsigned oA) const;
  // The patch stretched to 0..255 into a P_f x P_f grey image.
  void kernelPatchImage(unsigned fA, unsigned oA, wtimg::ByteImage& imageA) const;

  // Enlarges a square sourceSizeA^2 image into targetSizeA^2 by the integer
  // factor F: each source cell becomes an F x F block blended bilinearly
  // towards its right and lower neighbours (the last column blends only
  // downwards, the last row only to the right with all its block rows equal
  // to the first, the corner block is constant).
  static void resize(const float* sourceA, unsigned sourceSizeA, float* targetA, unsigned targetSizeA);
  // The x87 control word and MXCSR, one line each, on the error channel.
  static void printControlRegisters();

private:
  struct Level {
    unsigned size;
    std::unique_ptr<platform::ipp::Fft2D> fft;
  };

  void checkLists(const std::vector<float>& sigmasA, const std::vector<float>& ksA, const std::vector<int>& shiftsA);
  std::uint64_t scratchBytes() const;
  void reserveScratch();
  void computeFrequKernels(const std::vector<float>& sigmasA, const std::vector<float>& ksA);
  // The nine tiles of kernel (fA, oA) whose centre is (cxA, cyA) in a patch
  // of patchA x patchA, and their copy into the kernel's patch.
  void addKernelTiles(unsigned fA, unsigned oA, int cxA, int cyA, int patchA);
  void copyKernelPatch(unsigned fA, unsigned oA, int patchA);
  // The parts of transform: the image's spectrum (its checks first) and the
  // kernel products into the patch buffers.
  void computeSpectrum(const wtimg::Image& imageA);
  void multiplyTiles();
  void addTile(unsigned fA, unsigned oA, unsigned numberA, int spectrumRowA, int spectrumColumnA, int patchRowA,
                int patchColumnA, int widthA, int heightA, bool alwaysA);

  unsigned sizeM;
  unsigned nKernelsM = 0;
  unsigned nFrequenciesM;
  unsigned nOrientationsM;
  float* spectrumRealM = nullptr;
  float* spectrumImagM = nullptr;
  std::vector<std::unique_ptr<float[]>> kernelPatchesM;
  std::vector<float*> patchBuffersM;
  std::vector<Level> levelsM;
  std::unique_ptr<platform::ipp::Fft2D> fftM;
  platform::ipp::Complex32f* complexImageM = nullptr;
  platform::ipp::Complex32f* complexResultM = nullptr;
  unsigned long long ownerIdM = 0;
  bool ownerRegisteredM = false;
  std::vector<Tile> tilesM;
  kqegm::SharedBuffer* bufferM;
};

}  // namespace kqfea
