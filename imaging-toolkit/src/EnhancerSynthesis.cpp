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

// The six wrappers at the end fill these switches by position. As all of them are bool, inserting
// or reordering a field still compiles but silently changes the plans. A plan with fromRoiOrigin
// needs a mask passed to synthesize, because the coverage count there reads the mask and not the
// energy.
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

// Empty when a start is not below its end; callers test for that before they use a box that was
// cut.
struct Box {
  int x0, y0, x1, y1;  // exclusive ends
};

// A box wholly outside comes out inverted, not clamped to an edge: 110 .. 126 cut to a width of
// 100 gives x0 = 110 and x1 = 100.
Box cut(Box boxA, int widthA, int heightA) {
  return {std::max(boxA.x0, 0), std::max(boxA.y0, 0), std::min(boxA.x1, widthA), std::min(boxA.y1, heightA)};
}

// The inverted box {w, h, 0, 0} is the neutral start for this union: the first box that was cut to
// the image replaces it entirely.
Box unite(const Box& aA, const Box& bA) {
  return {std::min(aA.x0, bA.x0), std::min(aA.y0, bA.y0), std::max(aA.x1, bA.x1), std::max(aA.y1, bA.y1)};
}

// Where block k's window and its core lie on the target.
struct BlockGrid {
  // columns is the width of the block maps. (ox, oy) is the corner of block 0's window, not of its
  // core, which begins margin further in.
  int columns, stride, ox, oy, margin, size;
  // Blocks count row by row: with columns = 10, stride = 8 and origin (0, 0), block 23 is column 3
  // of row 2 and its window starts at (24, 16). The result is not cut to the image.
  Box windowOf(int kA) const {
    const int x = ox + (kA % columns) * stride, y = oy + (kA / columns) * stride, window = size + 2 * margin;
    return Box{x, y, x + window, y + window};
  }
  Box coreOf(int kA) const {
    const Box b = windowOf(kA);
    return Box{b.x0 + margin, b.y0 + margin, b.x0 + margin + size, b.y0 + margin + size};
  }
};

// The mapping of the summed image to bytes.
struct GreyScale {
  // Inverted start, so that the first written value sets both ends. If nothing was written, hi -
  // lo stays negative and the scale turns out flat.
  float lo = FLT_MAX, hi = -FLT_MAX;
  double scale = 1.0;
  std::uint8_t grey = 127;  // the byte of 0
  bool flat = false;
  std::uint8_t of(float vA) const { return scan_detail::lowByte(float((double(vA) - double(lo)) * scale)); }
};

// Signed square root over what the blocks wrote; the range made symmetric.
GreyScale signedRootScale(ImageT<float>& sumA, const std::vector<uchar>& writtenA, bool guardAnyRangeA) {
  GreyScale g;
  for (int i = 0; i < sumA.count(); ++i) {
    // Unwritten pixels hold a plain 0 that no block produced; they must not take part in the
    // range.
    if (writtenA[std::size_t(i)] == 0) continue;
    float& v = sumA.data()[i];
    // The root is taken of the magnitude and the sign put back, so -9 becomes -3 instead of NaN.
    // It compresses strong responses, and it works in place: the sum holds roots from here on.
    v = v < 0.0f ? -std::sqrt(-v) : std::sqrt(v);
    g.lo = std::min(g.lo, v);
    g.hi = std::max(g.hi, v);
  }
  // The end nearer to 0 is moved out so that lo = -hi and 0 lands in the middle of the bytes: -3
  // .. 5 has spread 2 and becomes -5 .. 5, while -5 .. 3 has spread -2 and gets hi = 5.
  const float spread = g.lo + g.hi;
  if (spread > 0.0f)
    g.lo -= spread;
  else if (spread < 0.0f)
    g.hi -= spread;
  // Both tests are negated comparisons, so a NaN range counts as flat too. A flat result keeps
  // scale 1 and grey 127 and avoids the division by zero below.
  g.flat = guardAnyRangeA ? !(g.hi - g.lo >= 0.0001f) : !(g.hi - g.lo > 0.0f);
  if (!g.flat) {
    g.scale = 255.0 / double(g.hi - g.lo);
    // For -5 .. 5 the scale is 25.5 and the byte of 0 is floor(127.5) = 127.
    g.grey = scan_detail::lowByte(std::floor((0.0 - double(g.lo)) * g.scale));
  }
  return g;
}

// Writes every block's core: the scaled sum where the block (or, by
// coverage, the pixel) is foreground, else grey. Returns the cores' union.
template <class Foreground>
Box writeCores(const ImageT<float>& sumA, const GreyScale& scaleA, const BlockGrid& gridA, int blocksA,
               const std::vector<std::int32_t>* coverageA, int thresholdA, const Foreground& foregroundA,
               ImageT<uchar>& targetA, ImageT<uchar>* pixelMaskA) {
  const int w = targetA.width(), h = targetA.height();
  Box cores{w, h, 0, 0};
  for (int k = 0; k < blocksA; ++k) {
    const Box core = cut(gridA.coreOf(k), w, h);
    // Blocks whose core misses the image must not reach unite(), which would stretch the union
    // with their inverted corners.
    if (core.x0 >= core.x1 || core.y0 >= core.y1) continue;
    cores = unite(cores, core);
    const bool blockForeground = foregroundA(k);
    for (int y = core.y0; y < core.y1; ++y)
      for (int x = core.x0; x < core.x1; ++x) {
        // Cores overlap only when the stride is below the block size, and synthesize passes a
        // coverage map in just that case. The decision is then made per pixel, so it does not
        // matter which block writes a shared pixel last.
        const bool on = coverageA != nullptr
                            ? (*coverageA)[std::size_t(y) * std::size_t(w) + std::size_t(x)] >= thresholdA
                            : blockForeground;
        *targetA.pixelAddress(x, y) = on ? scaleA.of(*sumA.pixelAddress(x, y)) : scaleA.grey;
        if (pixelMaskA != nullptr) *pixelMaskA->pixelAddress(x, y) = on ? 255 : 0;
      }
  }
  return cores;
}

// Outside the windows' union: the scaled 0 (the sum is 0 there).
void writeFrame(ImageT<float>& sumA, const GreyScale& scaleA, const BlockGrid& gridA, int blocksA,
                ImageT<uchar>& targetA) {
  const int w = targetA.width(), h = targetA.height();
  Box windows{w, h, 0, 0};
  for (int k = 0; k < blocksA; ++k) {
    const Box b = cut(gridA.windowOf(k), w, h);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) continue;
    windows = unite(windows, b);
  }
  // ROI corners are inclusive, hence the - 1 on the exclusive ends. The two steps below work on
  // what lies outside this ROI, so it has to be set first.
  if (windows.x0 < windows.x1) sumA.setRoi(windows.x0, windows.y0, windows.x1 - 1, windows.y1 - 1);
  if (!scaleA.flat) remapOutsideRoi(sumA, 255.0f, 0.0f, scaleA.hi, scaleA.lo);
  else for (int i = 0; i < sumA.count(); ++i) sumA.data()[i] = 127.0f;
  copyOutsideRoiToBytes(sumA, targetA);
}

// Puts a rebuilt block into the sum: its window added (overlap-add) or its
// core written, marking what was written; counts the window's coverage for
// a foreground block.
void addBlock(const ImageT<float>& blockA, const Box& fullA, const Box& coreA, bool overlapAddA, bool countedA,
              ImageT<float>& sumA, std::vector<uchar>& writtenA, std::vector<std::int32_t>* coverageA) {
  const int w = sumA.width(), h = sumA.height();
  // The core arrives already cut, but the window arrives whole, because its true corner is needed
  // to index the block.
  const Box area = overlapAddA ? cut(fullA, w, h) : coreA;
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) {
      // Offsets count from the uncut window: if it starts at x = -5, image column 0 reads block
      // column 5.
      const float v = *blockA.pixelAddress(x - fullA.x0, y - fullA.y0);
      float& out = *sumA.pixelAddress(x, y);
      out = overlapAddA ? out + v : v;
      writtenA[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 1;
    }
  // The count takes in the whole window, margins included, even though the decision based on it is
  // made for core pixels only.
  if (coverageA != nullptr && countedA) {
    const Box b = cut(fullA, w, h);
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) ++(*coverageA)[std::size_t(y) * std::size_t(w) + std::size_t(x)];
  }
}

// Scales the summed blocks into the target's cores, makes the cores' union
// its ROI and fills or keeps what lies outside, as the plan says.
template <class Plan, class Foreground>
void writeTarget(const Plan& planA, ImageT<float>& sumA, const std::vector<uchar>& writtenA, const BlockGrid& gridA,
                 int blocksA, const std::vector<std::int32_t>* coverageA, int thresholdA, const Foreground& foregroundA,
                 ImageT<uchar>& targetA, ImageT<uchar>* pixelMaskA) {
  const int w = targetA.width(), h = targetA.height();
  // Has to come before writeCores: it replaces the sums by their signed roots, which is the domain
  // lo, hi and scale refer to.
  const GreyScale scale = signedRootScale(sumA, writtenA, planA.guardAnyRange);
  if (pixelMaskA != nullptr) {
    pixelMaskA->freeBuffer();
    pixelMaskA->create(w, h);
  }
  const Box cores = writeCores(sumA, scale, gridA, blocksA, coverageA, thresholdA, foregroundA, targetA, pixelMaskA);
  // No core touched the image, so the ROI is made empty (its inclusive end lies one before its
  // start) and the whole target counts as outside.
  if (cores.x0 >= cores.x1)
    targetA.setRoiCornersUnclamped(0, 0, -1, -1);
  else
    targetA.setRoi(cores.x0, cores.y0, cores.x1 - 1, cores.y1 - 1);
  targetA.setRoiActive(true);

  if (planA.keepsFrame)
    writeFrame(sumA, scale, gridA, blocksA, targetA);
  else
    targetA.fillOutsideRoi(scale.grey);
  // Comes last, because both ways of filling the outside depend on the ROI set above.
  if (planA.resetsRoi) targetA.resetRoi();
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
  // One of maskA and energyA has to be given: without a mask the energy map is dereferenced
  // unchecked. Both maps are indexed by block number, so they must have the orientation map's
  // size.
  const bool mapsFit = toleranceA.sameSize(orientationA) &&
                       (maskA != nullptr ? maskA->sameSize(orientationA) : energyA->sameSize(orientationA));
  // Each bank row holds one block's spectrum of n * n complex values, that is 2 * n * n floats;
  // extra rows are ignored. On a mismatch the target and the pixel mask stay as they were.
  if (!mapsFit || blocks == 0 || targetA.data() == nullptr || n < 1 || s < 1 || m < 0 ||
      bankA.width() != 2 * n * n || bankA.height() < blocks)
    return;
  // A step of 0 or less is taken as 1, which also keeps the division for the threshold below
  // valid.
  const int stride = planA.fromRoiOrigin ? std::max(step, 1) : s;
  // The ROI origin is read now, since writeTarget later replaces the target's ROI with the cores'
  // union.
  const BlockGrid grid{bw, stride, planA.fromRoiOrigin ? targetA.roiX0() : 0,
                       planA.fromRoiOrigin ? targetA.roiY0() : 0, m, s};
  auto foreground = [&](int kA) {
    // Negated, so a NaN energy counts as foreground.
    return planA.byEnergy ? !(energyA->data()[kA] < energyThreshold) : maskA->data()[kA] != 0;
  };
  // Coverage counts where windows overlap (step < blockSize).
  const bool byCoverage = planA.fromRoiOrigin && stride < s;

  ImageT<float> sum(w, h, 0.0f), spectrum(2 * n, n), filter, block(window, window);
  // Kept apart from the sum because a written value may itself be 0.
  std::vector<uchar> written(std::size_t(w) * std::size_t(h), 0);
  std::vector<std::int32_t> coverage(byCoverage ? std::size_t(w) * std::size_t(h) : 0, 0);
  sgFFTData<float> workspace;
  // Allocated once here and reused for all blocks.
  if (planA.workspace) workspace.allocate(n, 2 * n);

  for (int k = 0; k < blocks; ++k) {
    const Box core = cut(grid.coreOf(k), w, h);
    // A background block costs no transform under this plan, and its core is not marked as
    // written, so the grey range comes from the foreground blocks alone.
    if (planA.foregroundOnly && !foreground(k)) {
      for (int y = core.y0; core.x0 < core.x1 && y < core.y1; ++y)
        std::fill(sum.pixelAddress(core.x0, y), sum.pixelAddress(core.x1, y), 0.0f);
      continue;
    }
    // Loaded anew for each block, because the quadrant swap below rearranges the spectrum in
    // place.
    getRow(bankA, k, spectrum.data());
    const float theta = orientationA.data()[k], tolerance = toleranceA.data()[k];
    if (planA.ringFilter)
      angularBandFilter(theta, tolerance, radiusMin, radiusMax, filter);
    else
      angularFilter(theta, tolerance, filter);
    // The filter tables have frequency 0 at index n / 2 on both axes, so the filter is applied
    // while the spectrum is centred the same way. Swapping the quadrants first would weight the
    // wrong frequencies.
    sgFFTData<float>::filterSpectrum(spectrum, filter);
    sgFFTData<float>::swapQuadrants(spectrum);
    if (planA.workspace)
      sgFFTData<float>::computeFFT(block, spectrum, 1, workspace);
    else
      sgFFTData<float>::inverseToImage(spectrum, block);
    // maskA is read only behind byCoverage. That implies fromRoiOrigin, and the wrappers with such
    // a plan pass a mask; an energy-only plan with that grid would dereference null here.
    addBlock(block, grid.windowOf(k), core, planA.overlapAdd, byCoverage && maskA->data()[k] != 0, sum, written,
             byCoverage ? &coverage : nullptr);
  }

  // Half the number of windows over an inner pixel, with the ratio in whole numbers: window 32 and
  // stride 8 give 4 * 4 * 0.5 = 8, while window 30 gives 3 * 3 * 0.5 = 4.5, cut to 4. A pixel is
  // foreground when at least that many foreground windows cover it.
  const int threshold = byCoverage ? int(std::floor(float(window / stride) * float(window / stride) * 0.5f)) : 0;
  writeTarget(planA, sum, written, grid, blocks, byCoverage ? &coverage : nullptr, threshold, foreground, targetA,
              pixelMaskA);
}

// Windows lie step apart from the ROI origin and are summed. With a step below blockSize the pixel
// mask follows the coverage count, so its edges can run through a block.
template <class T>
void TFingerEnhSTFT<T>::synthesizeOverlapAdd(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                             const ImageT<float>& toleranceA, const ImageT<uchar>& maskA,
                                             ImageT<uchar>& targetA, ImageT<uchar>& pixelMaskA) {
  const SynthesisPlan plan{true, true, true, false, false, false, true, false, true};
  synthesize(plan, bankA, orientationA, toleranceA, &maskA, nullptr, targetA, &pixelMaskA);
}

// Tiles from (0, 0) with only their cores written, so blocks do not mix. Background blocks are
// still transformed and still widen the grey range, though their pixels end up grey; the pixel
// mask repeats the block flags.
template <class T>
void TFingerEnhSTFT<T>::synthesizeTiles(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                        const ImageT<float>& toleranceA, const ImageT<uchar>& maskA,
                                        ImageT<uchar>& targetA, ImageT<uchar>& pixelMaskA) {
  const SynthesisPlan plan{false, true, false, false, false, false, false, false, false};
  synthesize(plan, bankA, orientationA, toleranceA, &maskA, nullptr, targetA, &pixelMaskA);
}

// The stride is blockSize here, so neighbouring windows overlap in their margins only. Foreground
// is decided per block by the energy share, and the target's ROI is left at the cores' union.
template <class T>
void TFingerEnhSTFT<T>::synthesizeOverlapAddByEnergy(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                                     const ImageT<float>& toleranceA, const ImageT<float>& energyA,
                                                     ImageT<uchar>& targetA) {
  const SynthesisPlan plan{false, false, true, false, true, false, false, true, false};
  synthesize(plan, bankA, orientationA, toleranceA, nullptr, &energyA, targetA, nullptr);
}

// Like synthesizeOverlapAddByEnergy in grid, filter and foreground test, but the margins are
// dropped instead of added, and everything outside the cores becomes grey.
template <class T>
void TFingerEnhSTFT<T>::synthesizeTilesByEnergy(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                                const ImageT<float>& toleranceA, const ImageT<float>& energyA,
                                                ImageT<uchar>& targetA) {
  const SynthesisPlan plan{false, false, false, false, true, false, false, false, false};
  synthesize(plan, bankA, orientationA, toleranceA, nullptr, &energyA, targetA, nullptr);
}

// Shares grid, ring filter and summing with synthesizeOverlapAdd. It differs in the transform
// call, in guarding only an empty range, and in giving no pixel mask.
template <class T>
void TFingerEnhSTFT<T>::synthesizeOverlapAddWithWorkspace(const ImageT<float>& bankA,
                                                          const ImageT<float>& orientationA,
                                                          const ImageT<float>& toleranceA,
                                                          const ImageT<uchar>& maskA, ImageT<uchar>& targetA) {
  const SynthesisPlan plan{true, true, true, false, false, true, false, false, true};
  synthesize(plan, bankA, orientationA, toleranceA, &maskA, nullptr, targetA, nullptr);
}

// The only plan that skips background blocks, so strong background responses cannot flatten the
// contrast of the foreground.
template <class T>
void TFingerEnhSTFT<T>::synthesizeForegroundTiles(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                                  const ImageT<float>& toleranceA, const ImageT<uchar>& maskA,
                                                  ImageT<uchar>& targetA) {
  const SynthesisPlan plan{false, true, false, true, false, false, false, false, false};
  synthesize(plan, bankA, orientationA, toleranceA, &maskA, nullptr, targetA, nullptr);
}

// The bodies live in this source file, so other files can link only against what is instantiated
// here; a new public pass needs its own line.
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
