// The STFT enhancer's entry operations: analysis, map cleaning, mask,
// rebuilding, foreground segmentation and ridge-field analysis.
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
bool TFingerEnhSTFT<T>::analyseBlocks(ImageT<uchar>& inputA, ImageT<float>& storeA) {
  if (inputA.data() == nullptr) return false;
  WorkRegion& r = regionM;
  r.wasActive = inputA.roiActive();
  imageWidth = inputA.width();
  imageHeight = inputA.height();
  r.x0 = 0, r.y0 = 0, r.x1 = imageWidth - 1, r.y1 = imageHeight - 1;
  if (r.wasActive) {
    r.x0 = std::max(inputA.roiX0(), 0);
    r.y0 = std::max(inputA.roiY0(), 0);
    r.x1 = std::min(inputA.roiX1(), r.x1);
    r.y1 = std::min(inputA.roiY1(), r.y1);
  }
  const int stride = std::max(step, 1), window = blockSize + 2 * overlap, n = fftSize;
  const int regionW = std::max(r.x1 - r.x0 + 1, 0), regionH = std::max(r.y1 - r.y0 + 1, 0);
  // Negative counts (a region narrower than a window) give an empty grid.
  r.columns = std::max((regionW - 2 * overlap - (blockSize - stride)) / stride, 0);
  r.rows = std::max((regionH - 2 * overlap - (blockSize - stride)) / stride, 0);
  const int blocks = n > 0 && window > 0 ? r.columns * r.rows : 0;
  if (blocks == 0) r.columns = r.rows = 0;

  for (ImageT<float>* map : {&orientationMap, &periodMap, &bandwidthMap, &energyMap, &coherenceMap, &contrastMap}) {
    map->freeBuffer();
    if (blocks > 0) map->create(r.columns, r.rows);
  }
  blockMaskWork.freeBuffer();
  storeA.freeBuffer();
  if (regionW > 0 && regionH > 0) inputA.setRoi(r.x0, r.y0, r.x1, r.y1);
  if (blocks == 0) return true;

  storeA.create(2 * n * n, blocks);
  // Global contrast gate over the work region.
  ImageT<float> region(regionW, regionH);
  for (int y = 0; y < regionH; ++y)
    std::transform(inputA.pixelAddress(r.x0, r.y0 + y), inputA.pixelAddress(r.x0, r.y0 + y) + regionW,
                   region.pixelAddress(0, y), [](uchar vA) { return float(vA); });
  const float gate = contrastOf(region), threshold = 0.2f * gate;
  blockMaskWork.create(r.columns, r.rows, gate > 0.0f ? uchar(255) : uchar(0));
  initOrientationBins(0.25f);
  sgFFTData<float> workspace;
  workspace.allocate(n, 2 * n);
  ImageT<float> block(window, window), spectrum, power;
  for (int k = 0; k < blocks; ++k) {
    const int bx = (k % r.columns) * stride, by = (k / r.columns) * stride;
    for (int y = 0; y < window; ++y) std::copy_n(region.pixelAddress(bx, by + y), window, block.pixelAddress(0, y));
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
    setRow(storeA, k, spectrum.data());
    sgFFTData<float>::powerSpectrum(power, spectrum);
    float total = 0.0f;
    for (int i = 0; i < power.count(); ++i) total += power.data()[i];
    const BlockEstimate estimate = estimateBlock(power, total / float(n * n));
    orientationMap.data()[k] = estimate.orientation;
    periodMap.data()[k] = estimate.period;
    energyMap.data()[k] = estimate.energy;
  }

  // Map cleaning.
  ImageT<float> energyCopy(r.columns, r.rows);
  std::copy(energyMap.data(), energyMap.end(), energyCopy.data());
  medianFilter(energyCopy, energyMap, 5);
  smoothOrientationField(orientationMap);
  repairPeriodMap(periodMap, minPeriod, maxPeriod);
  orientationCoherence(orientationMap, coherenceMap, 1 + 2 * (2 * blockSize / stride));
  angleToleranceMap(coherenceMap, bandwidthMap);
  return true;
}

template <class T>
void TFingerEnhSTFT<T>::buildBlockMask(bool openA) {
  blockMask.freeBuffer();
  if (blockMaskWork.data() == nullptr) return;
  blockMask.create(blockMaskWork.width(), blockMaskWork.height());
  std::copy(blockMaskWork.data(), blockMaskWork.end(), blockMask.data());
  refineBlockMask(blockMask, energyMap, coherenceMap);
  if (!openA) return;
  ImageT<uchar> element;
  get_gsstruct(element, float(blockSize / std::max(step, 1)), "flat", 2.0f);
  gsmorph(blockMask, element, "erode", 1, 255);
  gsmorph(blockMask, element, "dilate", 1, 255);
}

template <class T>
void TFingerEnhSTFT<T>::restoreInput(ImageT<uchar>& inputA) const {
  if (regionM.x1 >= regionM.x0 && regionM.y1 >= regionM.y0) inputA.setRoi(regionM.x0, regionM.y0, regionM.x1, regionM.y1);
  inputA.setRoiActive(regionM.wasActive);
}

template <class T>
void TFingerEnhSTFT<T>::enhance(ImageT<uchar>& inputA, ImageT<uchar>& outputA) {
  if (inputA.data() == nullptr) return;
  const float savedThreshold = energyThreshold;
  outputA.matchSize(inputA);
  analyseBlocks(inputA, spectraStore);
  const WorkRegion& r = regionM;
  if (r.x1 >= r.x0 && r.y1 >= r.y0) outputA.setRoi(r.x0, r.y0, r.x1, r.y1);
  const bool masked = maskEnergyThreshold > 0.0f;
  if (r.columns * r.rows > 0) {
    if (masked) {
      energyThreshold = maskEnergyThreshold;
      buildBlockMask(true);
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
  restoreInput(inputA);
}

template <class T>
void TFingerEnhSTFT<T>::segmentForeground(ImageT<uchar>& inputA, ImageT<uchar>& outputA) {
  if (inputA.data() == nullptr) return;
  guideImage.destroy();
  guideImage.borrow(inputA.data(), inputA.width(), inputA.height(), 0.0f);
  const float savedThreshold = energyThreshold;
  outputA.freeBuffer();
  outputA.create(inputA.width(), inputA.height());
  analyseBlocks(inputA, spectraStore2);
  const WorkRegion& r = regionM;
  if (r.x1 >= r.x0 && r.y1 >= r.y0) outputA.setRoi(r.x0, r.y0, r.x1, r.y1);
  // The guide carries the work region for reconstruct.
  guideImage.setRoiActive(inputA.roiActive());
  guideImage.setRoiCornersUnclamped(inputA.roiX0(), inputA.roiY0(), inputA.roiX1(), inputA.roiY1());
  if (maskEnergyThreshold > 0.0f) {
    energyThreshold = maskEnergyThreshold;
    buildBlockMask(true);
    if (blockMask.data() != nullptr) {
      if (reconstructionMode != 0)
        paintBlockMask(outputA, orientationMap, blockMask);
      else
        paintBlockMaskFromOrigin(orientationMap, blockMask, outputA);
    }
  } else {
    energyThreshold = 0.0f;
    for (int y = std::max(r.y0, 0); y <= r.y1; ++y)
      std::fill(outputA.pixelAddress(r.x0, y), outputA.pixelAddress(r.x1 + 1, y), uchar(255));
  }
  energyThreshold = savedThreshold;
  restoreInput(inputA);
}

template <class T>
void TFingerEnhSTFT<T>::reconstruct(ImageT<uchar>& outputA) {
  if (guideImage.data() == nullptr) return;
  outputA.matchSize(guideImage);
  if (guideImage.roiActive())
    outputA.setRoiClamped(guideImage.roiX0(), guideImage.roiY0(), guideImage.roiX1(), guideImage.roiY1());
  else
    outputA.resetRoi();
  if (blockMask.data() == nullptr) return;
  if (reconstructionMode != 0)
    synthesizeOverlapAddWithWorkspace(spectraStore2, orientationMap, bandwidthMap, blockMask, outputA);
  else
    synthesizeForegroundTiles(spectraStore2, orientationMap, bandwidthMap, blockMask, outputA);
}

template <class T>
void TFingerEnhSTFT<T>::analyseRidgeField(ImageT<uchar>& inputA) {
  if (inputA.data() == nullptr) return;
  const float savedThreshold = energyThreshold;
  analyseBlocks(inputA, spectraStore);
  gateMask.freeBuffer();
  blockMask.freeBuffer();
  if (blockMaskWork.data() != nullptr) {
    gateMask.create(blockMaskWork.width(), blockMaskWork.height());
    std::copy(blockMaskWork.data(), blockMaskWork.end(), gateMask.data());
    if (maskEnergyThreshold > 0.0f) {
      energyThreshold = maskEnergyThreshold;
      buildBlockMask(false);
      score1 = 0.0f;
    } else {
      energyThreshold = 0.0f;
      blockMask.create(gateMask.width(), gateMask.height(), uchar(255));
    }
  }
  energyThreshold = savedThreshold;
  restoreInput(inputA);
  fieldPeriod = meanPeriodInMask(blockMask, periodMap);
}

template <class T>
void TFingerEnhSTFT<T>::locateForegroundCentre(float& xA, float& yA, float energyMin) {
  ImageT<uchar> kept;
  if (gateMask.data() != nullptr) {
    kept.create(gateMask.width(), gateMask.height());
    std::copy(gateMask.data(), gateMask.end(), kept.data());
    maskByThresholds(kept, energyMap, energyMin, coherenceThreshold, coherenceMap);
  }
  double columns = 0.0, rows = 0.0;
  int count = 0;
  for (int i = 0; i < kept.count(); ++i)
    if (kept.data()[i] != 0) {
      columns += i % kept.width();
      rows += i / kept.width();
      ++count;
    }
  if (count == 0) {
    xA = float((regionM.x0 + regionM.x1) / 2.0);
    yA = float((regionM.y0 + regionM.y1) / 2.0);
    return;
  }
  xA = float(step) * float(columns / count) + float(overlap);
  yA = float(step) * float(rows / count) + float(overlap);
}

template bool TFingerEnhSTFT<uchar>::analyseBlocks(ImageT<uchar>&, ImageT<float>&);
template void TFingerEnhSTFT<uchar>::buildBlockMask(bool);
template void TFingerEnhSTFT<uchar>::restoreInput(ImageT<uchar>&) const;
template void TFingerEnhSTFT<uchar>::enhance(ImageT<uchar>&, ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::segmentForeground(ImageT<uchar>&, ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::reconstruct(ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::analyseRidgeField(ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::locateForegroundCentre(float&, float&, float);

}  // namespace Nuvx
