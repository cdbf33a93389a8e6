// The STFT enhancer's synthesis passes: one routine, six plans.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "PixelScan.h"
#include "imaging-toolkit/BlockMaps.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/BlockFourierTransform.h"

namespace Nuvx {

template <class T>
struct TFingerEnhSTFT<T>::SynthesisPlan {
  bool fromRoiOrigin;  // grid from the target's ROI origin, step apart; else from (0, 0), blockSize apart
  bool ringFilter;     // angularBandFilter, else angularFilter
  bool overlapAdd;     // windows added, else cores written
  bool foregroundOnly; // only foreground blocks are rebuilt (their cores)
  bool byEnergy;       // foreground: energy share >= energyThreshold, else the mask byte
  bool workspace;      // computeFFT with a workspace, else inverseToImage
  bool guardAnyRange;  // c = 1, g = 127 for a range below 0.0001, else only for an empty range
  bool keepsFrame;     // outside the windows the scaled 0, between cores and windows the old values
  bool resetsRoi;      // the target's ROI becomes the whole image at the end
};

namespace {

struct Box {
  int x0, y0, x1, y1;  // exclusive ends
};

Box cut(Box boxA, int widthA, int heightA) {
  return {std::max(boxA.x0, 0), std::max(boxA.y0, 0), std::min(boxA.x1, widthA), std::min(boxA.y1, heightA)};
}

}  // namespace

template <class T>
void TFingerEnhSTFT<T>::synthesize(const SynthesisPlan& planA, const ImageT<float>& bankA,
                                   const ImageT<float>& orientationA, const ImageT<float>& toleranceA,
                                   const ImageT<uchar>* maskA, const ImageT<float>* energyA, ImageT<uchar>& targetA,
                                   ImageT<uchar>* pixelMaskA) {
  const int bw = orientationA.width(), bh = orientationA.height(), blocks = bw * bh;
  const int n = fftSize, s = blockSize, m = overlap, window = s + 2 * m;
  const int w = targetA.width(), h = targetA.height();
  const bool mapsFit = toleranceA.sameSize(orientationA) &&
                       (maskA != nullptr ? maskA->sameSize(orientationA) : energyA->sameSize(orientationA));
  if (!mapsFit || blocks == 0 || targetA.data() == nullptr || n < 1 || s < 1 || m < 0 ||
      bankA.width() != 2 * n * n || bankA.height() < blocks)
    return;
  const int stride = planA.fromRoiOrigin ? std::max(step, 1) : s;
  const int ox = planA.fromRoiOrigin ? targetA.roiX0() : 0, oy = planA.fromRoiOrigin ? targetA.roiY0() : 0;
  auto foreground = [&](int kA) {
    return planA.byEnergy ? !(energyA->data()[kA] < energyThreshold) : maskA->data()[kA] != 0;
  };
  auto windowOf = [&](int kA) {
    const int x = ox + (kA % bw) * stride, y = oy + (kA / bw) * stride;
    return Box{x, y, x + window, y + window};
  };
  auto coreOf = [&](int kA) {
    const Box b = windowOf(kA);
    return Box{b.x0 + m, b.y0 + m, b.x0 + m + s, b.y0 + m + s};
  };
  // Coverage counts where windows overlap (step < blockSize).
  const bool byCoverage = planA.fromRoiOrigin && stride < s;

  ImageT<float> sum(w, h, 0.0f), spectrum(2 * n, n), filter, block(window, window);
  std::vector<uchar> written(std::size_t(w) * std::size_t(h), 0);
  std::vector<std::int32_t> coverage(byCoverage ? std::size_t(w) * std::size_t(h) : 0, 0);
  sgFFTData<float> workspace;
  if (planA.workspace) workspace.allocate(n, 2 * n);

  for (int k = 0; k < blocks; ++k) {
    const Box core = cut(coreOf(k), w, h);
    if (planA.foregroundOnly && !foreground(k)) {
      for (int y = core.y0; core.x0 < core.x1 && y < core.y1; ++y)
        std::fill(sum.pixelAddress(core.x0, y), sum.pixelAddress(core.x1, y), 0.0f);
      continue;
    }
    getRow(bankA, k, spectrum.data());
    const float theta = orientationA.data()[k], tolerance = toleranceA.data()[k];
    if (planA.ringFilter)
      angularBandFilter(theta, tolerance, radiusMin, radiusMax, filter);
    else
      angularFilter(theta, tolerance, filter);
    sgFFTData<float>::filterSpectrum(spectrum, filter);
    sgFFTData<float>::swapQuadrants(spectrum);
    if (planA.workspace)
      sgFFTData<float>::computeFFT(block, spectrum, 1, workspace);
    else
      sgFFTData<float>::inverseToImage(spectrum, block);

    const Box full = windowOf(k);
    const Box area = planA.overlapAdd ? cut(full, w, h) : core;
    for (int y = area.y0; y < area.y1; ++y)
      for (int x = area.x0; x < area.x1; ++x) {
        const float v = *block.pixelAddress(x - full.x0, y - full.y0);
        float& out = *sum.pixelAddress(x, y);
        out = planA.overlapAdd ? out + v : v;
        written[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 1;
      }
    if (byCoverage && maskA->data()[k] != 0) {
      const Box b = cut(full, w, h);
      for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) ++coverage[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    }
  }

  // Signed square root over what the blocks wrote; the range made symmetric.
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int i = 0; i < sum.count(); ++i) {
    if (written[std::size_t(i)] == 0) continue;
    float& v = sum.data()[i];
    v = v < 0.0f ? -std::sqrt(-v) : std::sqrt(v);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const float spread = lo + hi;
  if (spread > 0.0f)
    lo -= spread;
  else if (spread < 0.0f)
    hi -= spread;
  double scale = 1.0;
  std::uint8_t grey = 127;
  const bool flat = planA.guardAnyRange ? !(hi - lo >= 0.0001f) : !(hi - lo > 0.0f);
  if (!flat) {
    scale = 255.0 / double(hi - lo);
    grey = scan_detail::lowByte(std::floor((0.0 - double(lo)) * scale));
  }
  auto scaled = [&](int xA, int yA) {
    return scan_detail::lowByte(float((double(*sum.pixelAddress(xA, yA)) - double(lo)) * scale));
  };

  if (pixelMaskA != nullptr) {
    pixelMaskA->freeBuffer();
    pixelMaskA->create(w, h);
  }
  const int threshold = byCoverage ? int(std::floor(float(window / stride) * float(window / stride) * 0.5f)) : 0;
  Box cores{w, h, 0, 0};
  for (int k = 0; k < blocks; ++k) {
    const Box core = cut(coreOf(k), w, h);
    if (core.x0 >= core.x1 || core.y0 >= core.y1) continue;
    cores = {std::min(cores.x0, core.x0), std::min(cores.y0, core.y0), std::max(cores.x1, core.x1),
             std::max(cores.y1, core.y1)};
    const bool blockForeground = foreground(k);
    for (int y = core.y0; y < core.y1; ++y)
      for (int x = core.x0; x < core.x1; ++x) {
        const bool on =
            byCoverage ? coverage[std::size_t(y) * std::size_t(w) + std::size_t(x)] >= threshold : blockForeground;
        *targetA.pixelAddress(x, y) = on ? scaled(x, y) : grey;
        if (pixelMaskA != nullptr) *pixelMaskA->pixelAddress(x, y) = on ? 255 : 0;
      }
  }
  if (cores.x0 >= cores.x1)
    targetA.setRoiCornersUnclamped(0, 0, -1, -1);
  else
    targetA.setRoi(cores.x0, cores.y0, cores.x1 - 1, cores.y1 - 1);
  targetA.setRoiActive(true);

  if (planA.keepsFrame) {
    // Outside the windows' union: the scaled 0 (R is 0 there).
    Box windows{w, h, 0, 0};
    for (int k = 0; k < blocks; ++k) {
      const Box b = cut(windowOf(k), w, h);
      if (b.x0 >= b.x1 || b.y0 >= b.y1) continue;
      windows = {std::min(windows.x0, b.x0), std::min(windows.y0, b.y0), std::max(windows.x1, b.x1),
                 std::max(windows.y1, b.y1)};
    }
    if (windows.x0 < windows.x1) sum.setRoi(windows.x0, windows.y0, windows.x1 - 1, windows.y1 - 1);
    if (!flat) remapOutsideRoi(sum, 255.0f, 0.0f, hi, lo);
    else for (int i = 0; i < sum.count(); ++i) sum.data()[i] = 127.0f;
    copyOutsideRoiToBytes(sum, targetA);
  } else {
    targetA.fillOutsideRoi(grey);
  }
  if (planA.resetsRoi) targetA.resetRoi();
}

template <class T>
void TFingerEnhSTFT<T>::synthesizeOverlapAdd(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                             const ImageT<float>& toleranceA, const ImageT<uchar>& maskA,
                                             ImageT<uchar>& targetA, ImageT<uchar>& pixelMaskA) {
  const SynthesisPlan plan{true, true, true, false, false, false, true, false, true};
  synthesize(plan, bankA, orientationA, toleranceA, &maskA, nullptr, targetA, &pixelMaskA);
}

template <class T>
void TFingerEnhSTFT<T>::synthesizeTiles(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                        const ImageT<float>& toleranceA, const ImageT<uchar>& maskA,
                                        ImageT<uchar>& targetA, ImageT<uchar>& pixelMaskA) {
  const SynthesisPlan plan{false, true, false, false, false, false, false, false, false};
  synthesize(plan, bankA, orientationA, toleranceA, &maskA, nullptr, targetA, &pixelMaskA);
}

template <class T>
void TFingerEnhSTFT<T>::synthesizeOverlapAddByEnergy(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                                     const ImageT<float>& toleranceA, const ImageT<float>& energyA,
                                                     ImageT<uchar>& targetA) {
  const SynthesisPlan plan{false, false, true, false, true, false, false, true, false};
  synthesize(plan, bankA, orientationA, toleranceA, nullptr, &energyA, targetA, nullptr);
}

template <class T>
void TFingerEnhSTFT<T>::synthesizeTilesByEnergy(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                                const ImageT<float>& toleranceA, const ImageT<float>& energyA,
                                                ImageT<uchar>& targetA) {
  const SynthesisPlan plan{false, false, false, false, true, false, false, false, false};
  synthesize(plan, bankA, orientationA, toleranceA, nullptr, &energyA, targetA, nullptr);
}

template <class T>
void TFingerEnhSTFT<T>::synthesizeOverlapAddWithWorkspace(const ImageT<float>& bankA,
                                                          const ImageT<float>& orientationA,
                                                          const ImageT<float>& toleranceA,
                                                          const ImageT<uchar>& maskA, ImageT<uchar>& targetA) {
  const SynthesisPlan plan{true, true, true, false, false, true, false, false, true};
  synthesize(plan, bankA, orientationA, toleranceA, &maskA, nullptr, targetA, nullptr);
}

template <class T>
void TFingerEnhSTFT<T>::synthesizeForegroundTiles(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                                  const ImageT<float>& toleranceA, const ImageT<uchar>& maskA,
                                                  ImageT<uchar>& targetA) {
  const SynthesisPlan plan{false, true, false, true, false, false, false, false, false};
  synthesize(plan, bankA, orientationA, toleranceA, &maskA, nullptr, targetA, nullptr);
}

template void TFingerEnhSTFT<uchar>::synthesizeOverlapAdd(const ImageT<float>&, const ImageT<float>&,
                                                          const ImageT<float>&, const ImageT<uchar>&, ImageT<uchar>&,
                                                          ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::synthesizeTiles(const ImageT<float>&, const ImageT<float>&, const ImageT<float>&,
                                                     const ImageT<uchar>&, ImageT<uchar>&, ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::synthesizeOverlapAddByEnergy(const ImageT<float>&, const ImageT<float>&,
                                                                  const ImageT<float>&, const ImageT<float>&,
                                                                  ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::synthesizeTilesByEnergy(const ImageT<float>&, const ImageT<float>&,
                                                             const ImageT<float>&, const ImageT<float>&,
                                                             ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::synthesizeOverlapAddWithWorkspace(const ImageT<float>&, const ImageT<float>&,
                                                                       const ImageT<float>&, const ImageT<uchar>&,
                                                                       ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::synthesizeForegroundTiles(const ImageT<float>&, const ImageT<float>&,
                                                               const ImageT<float>&, const ImageT<uchar>&,
                                                               ImageT<uchar>&);

}  // namespace Nuvx
