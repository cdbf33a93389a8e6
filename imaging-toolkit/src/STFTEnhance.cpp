// The STFT enhancer's entry operation: analysis, map cleaning, mask, rebuilding.
#include <algorithm>
#include <cmath>

#include "imaging-toolkit/BlockMaps.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/GreyMorphology.h"
#include "imaging-toolkit/SpectralTransform.h"

namespace Nuvx {

namespace {

// Standard deviation / mean (0 for a mean not above 0) times the asymmetry
// of the squared deviations above and below the mean.
float contrastOf(ImageT<float>& imageA) {
  float mean = 0.0f;
  const float deviation = imageA.stdDevInRoi(mean);
  const float cv = mean > 0.0f ? deviation / mean : 0.0f;
  return cv * imageA.deviationAsymmetry();
}

}  // namespace

template <class T>
void TFingerEnhSTFT<T>::enhance(ImageT<uchar>& inputA, ImageT<uchar>& outputA) {
  if (inputA.data() == nullptr) return;
  const bool wasActive = inputA.roiActive();
  imageWidth = inputA.width();
  imageHeight = inputA.height();
  int x0 = 0, y0 = 0, x1 = imageWidth - 1, y1 = imageHeight - 1;
  if (wasActive) {
    x0 = std::max(inputA.roiX0(), 0);
    y0 = std::max(inputA.roiY0(), 0);
    x1 = std::min(inputA.roiX1(), x1);
    y1 = std::min(inputA.roiY1(), y1);
  }
  const int stride = std::max(step, 1), window = blockSize + 2 * overlap;
  const int regionW = std::max(x1 - x0 + 1, 0), regionH = std::max(y1 - y0 + 1, 0);
  // Negative counts (a region narrower than a window) give an empty grid.
  const int columns = std::max((regionW - 2 * overlap - (blockSize - stride)) / stride, 0);
  const int rows = std::max((regionH - 2 * overlap - (blockSize - stride)) / stride, 0);
  const int blocks = columns * rows, n = fftSize;
  const float savedThreshold = energyThreshold;

  for (ImageT<float>* map : {&orientationMap, &periodMap, &bandwidthMap, &energyMap, &coherenceMap, &contrastMap}) {
    map->freeBuffer();
    if (blocks > 0) map->create(columns, rows);
  }
  blockMaskWork.freeBuffer();
  spectraStore.freeBuffer();
  outputA.matchSize(inputA);
  if (regionW > 0 && regionH > 0) {
    inputA.setRoi(x0, y0, x1, y1);
    outputA.setRoi(x0, y0, x1, y1);
  }
  if (blocks > 0 && n > 0 && window > 0) {
    spectraStore.create(2 * n * n, blocks);
    // Global contrast gate over the work region.
    ImageT<float> region(regionW, regionH);
    for (int y = 0; y < regionH; ++y)
      std::transform(inputA.pixelAddress(x0, y0 + y), inputA.pixelAddress(x0, y0 + y) + regionW,
                     region.pixelAddress(0, y), [](uchar vA) { return float(vA); });
    const float gate = contrastOf(region), threshold = 0.2f * gate;
    blockMaskWork.create(columns, rows, gate > 0.0f ? uchar(255) : uchar(0));
    initOrientationBins(0.25f);
    sgFFTData<float> workspace;
    workspace.allocate(n, 2 * n);
    ImageT<float> block(window, window), spectrum, power;
    for (int k = 0; k < blocks; ++k) {
      const int bx = (k % columns) * stride, by = (k / columns) * stride;
      for (int y = 0; y < window; ++y)
        std::copy_n(region.pixelAddress(bx, by + y), window, block.pixelAddress(0, y));
      if (blockMaskWork.data()[k] != 0) {
        const float contrast = contrastOf(block);
        if (contrast <= 0.0f || contrast < threshold) blockMaskWork.data()[k] = 0;
        contrastMap.data()[k] = std::min(contrast / threshold, 1.0f);
      }
      block.equalize();
      const float mean = block.meanInRoi();
      for (int i = 0; i < block.count(); ++i) block.data()[i] = (block.data()[i] - mean) * spectralWindow.data()[i];
      sgFFTData<float>::computeFFT(block, spectrum, -1, workspace);
      sgFFTData<float>::swapQuadrants(spectrum);
      sgFFTData<float>::filterSpectrum(spectrum, radialFilter);
      sgFFTData<float>::powerScale(spectrum, 1.5f);
      setRow(spectraStore, k, spectrum.data());
      sgFFTData<float>::powerSpectrum(power, spectrum);
      float total = 0.0f;
      for (int i = 0; i < power.count(); ++i) total += power.data()[i];
      const BlockEstimate estimate = estimateBlock(power, total / float(n * n));
      orientationMap.data()[k] = estimate.orientation;
      periodMap.data()[k] = estimate.period;
      energyMap.data()[k] = estimate.energy;
    }

    // Map cleaning.
    ImageT<float> energyCopy(columns, rows);
    std::copy(energyMap.data(), energyMap.end(), energyCopy.data());
    medianFilter(energyCopy, energyMap, 5);
    smoothOrientationField(orientationMap);
    repairPeriodMap(periodMap, minPeriod, maxPeriod);
    orientationCoherence(orientationMap, coherenceMap, 1 + 2 * (2 * blockSize / stride));
    angleToleranceMap(coherenceMap, bandwidthMap);
  }

  // Mask and rebuilding.
  const bool masked = maskEnergyThreshold > 0.0f;
  if (blocks > 0 && masked) {
    energyThreshold = maskEnergyThreshold;
    ImageT<uchar> element;
    get_gsstruct(element, float(blockSize / stride), "flat", 2.0f);
    blockMask.freeBuffer();
    blockMask.create(columns, rows);
    std::copy(blockMaskWork.data(), blockMaskWork.end(), blockMask.data());
    refineBlockMask(blockMask, energyMap, coherenceMap);
    gsmorph(blockMask, element, "erode", 1, 255);
    gsmorph(blockMask, element, "dilate", 1, 255);
  }
  if (blocks > 0) {
    if (masked) {
      score1 = 0.0f;
      if (reconstructionMode != 0)
        synthesizeOverlapAdd(spectraStore, orientationMap, bandwidthMap, blockMask, outputA, coverageMask);
      else
        synthesizeTiles(spectraStore, orientationMap, bandwidthMap, blockMask, outputA, coverageMask);
    } else {
      energyThreshold = 0.0f;
      if (reconstructionMode != 0)
        synthesizeOverlapAddByEnergy(spectraStore, orientationMap, bandwidthMap, energyMap, outputA);
      else
        synthesizeTilesByEnergy(spectraStore, orientationMap, bandwidthMap, energyMap, outputA);
    }
  }
  energyThreshold = savedThreshold;
  if (regionW > 0 && regionH > 0) inputA.setRoi(x0, y0, x1, y1);
  inputA.setRoiActive(wasActive);
}

template void TFingerEnhSTFT<uchar>::enhance(ImageT<uchar>&, ImageT<uchar>&);

}  // namespace Nuvx
