/*
 * Sharpens a byte image by subtracting a weighted Laplacian response from it. A kind number
 * selects a fixed kernel, the kernel is correlated with the source into a float response, and
 * source - w * response is clamped and converted back to bytes. An unknown kind gives a zero
 * response, so sharpening then leaves the grey values as they were.
 */
#include "imaging-toolkit/LaplacianSharpening.h"

#include <algorithm>

#include "RectScan.h"

namespace Nuvx {

namespace {

struct Kernel {
  int side;
  float values[25];
};

// The coefficients of each kernel sum to 0, so a flat area gives no response. Kind 3 has no kernel
// and yields null like other unknown kinds.
const Kernel* kernelOf(int kindA) {
  static const Kernel kinds[] = {
      {3, {0, 1, 0, 1, -4, 1, 0, 1, 0}},
      {3, {1, 1, 1, 1, -8, 1, 1, 1, 1}},
      {3, {-1, 2, -1, 2, -4, 2, -1, 2, -1}},
      {5, {0, 0, -1, 0, 0, 0, 0, 4, 0, 0, -1, 4, -12, 4, -1, 0, 0, 4, 0, 0, 0, 0, -1, 0, 0}},
      {5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -24, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  switch (kindA) {
    case 0: return &kinds[0];
    case 1: return &kinds[1];
    case 2: return &kinds[2];
    case 4: return &kinds[3];
    case 5: return &kinds[4];
    default: return nullptr;
  }
}

}  // namespace

void correlateValidRaw(ImageT<uchar>& sourceA, const float* kernelA, int kwA, int khA, ImageT<float>& outputA) {
  ImageT<float> kernel(std::max(kwA, 0), std::max(khA, 0));
  if (kernel.data() != nullptr) std::copy(kernelA, kernelA + std::int64_t(kwA) * khA, kernel.data());
  sourceA.correlateValid(kernel, outputA);
}

bool laplacianByKind(int kindA, ImageT<uchar>& sourceA, ImageT<float>& responseA) {
  const Kernel* kernel = kernelOf(kindA);
  if (kernel == nullptr) {
    responseA.freeBuffer();
    responseA.create(sourceA.width(), sourceA.height(), 0.0f);
    sourceA.copyRoiSettings(responseA);
    return false;
  }
  // Read before the correlation, which takes responseA as its output. A response that already had
  // the source's size could otherwise keep old values when the kernel does not fit.
  const bool fresh = !responseA.sameSize(sourceA);
  correlateValidRaw(sourceA, kernel->values, kernel->side, kernel->side, responseA);
  // A kernel larger than the source computes nothing: the response is 0.
  if (kernel->side > sourceA.width() || kernel->side > sourceA.height()) {
    if (!fresh && responseA.data() != nullptr) responseA.fill(0.0f);
    sourceA.copyRoiSettings(responseA);
  }
  return true;
}

// Kernel centres are negative, so subtracting lifts a bright pixel. With kind 0, a pixel of 100
// among neighbours of 90 responds 360 - 400 = -40, and w = 0.5 gives 120.
void subtractLaplacian(ImageT<float>& resultA, ImageT<uchar>& sourceA, int kindA, float wA) {
  ImageT<float> response;
  laplacianByKind(kindA, sourceA, response);
  resultA.matchSize(sourceA);
  if (response.isEmpty()) return;
  forEachInRect(rectOf(sourceA), [&](int xA, int yA) {
    *resultA.pixelAddress(xA, yA) =
        float(double(*sourceA.pixelAddress(xA, yA)) - double(*response.pixelAddress(xA, yA)) * double(wA));
  });
}

void sharpenLaplacian(int kindA, ImageT<uchar>& sourceA, ImageT<uchar>& outputA, float wA) {
  ImageT<float> result;
  subtractLaplacian(result, sourceA, kindA, wA);
  if (result.isEmpty()) return;
  sourceA.copyRoiSettings(result);
  // Sharpening can leave the byte range on either side, so the clamp has to come before the
  // conversion.
  result.clamp(0.0f, 255.0f);
  result.convertTo(outputA);
}

}  // namespace Nuvx
