// The STFT enhancer's entry operations: analysis, map cleaning, mask,
// rebuilding, foreground segmentation and ridge-field analysis.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "imaging-toolkit/ConnectedComponents.h"

#include "imaging-toolkit/BlockMaps.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/GreyMorphology.h"
#include "imaging-toolkit/ScaledResampling.h"
#include "imaging-toolkit/BlockFourierTransform.h"

namespace Nuvx {

namespace {

// Grey-level counts of 8-bit pixels and the measures taken from them, with
// integer sums.
class GreyCounts {
public:
  // Two tables in turn, so runs of one level do not wait on each other;
  // both are added up before any measure.
  void add(const uchar* rowA, int lengthA) {
    // A run of equal grey levels alternates between the tables, so one counter is not read back
    // right after it was written. An odd last pixel goes to the first table.
    int i = 0;
    for (; i + 2 <= lengthA; i += 2) {
      ++countsM[rowA[i]];
      ++pairedM[rowA[i + 1]];
    }
    if (i < lengthA) ++countsM[rowA[i]];
    pixelsM += lengthA;
  }

  // Clearing the second table makes a repeated call harmless and lets more rows be added and
  // merged later.
  void merge() {
    for (int v = 0; v < 256; ++v) countsM[v] += pairedM[v];
    std::fill(std::begin(pairedM), std::end(pairedM), 0);
  }

  // Standard deviation / mean (0 for a mean not above 0) times the
  // asymmetry of the squared deviations above and below the mean (the
  // smaller mean square over the larger, square-rooted).
  float contrast() const {
    // Also protects levelRange, whose searches need at least one counted level to stop at.
    if (pixelsM <= 0) return 0.0f;
    const auto [lo, hi] = levelRange();
    std::int64_t sum = 0, squares = 0;
    for (std::int64_t v = lo; v <= hi; ++v) {
      sum += countsM[v] * v;
      squares += countsM[v] * v * v;
    }
    const double n = double(pixelsM), mean = double(sum) / n;
    // Taken from integer sums, so the one division comes last; the lower bound of 0 keeps a
    // rounding error from reaching the square root as a negative number.
    const double variance = std::max((double(squares) * n - double(sum) * double(sum)) / (n * n), 0.0);
    const double cv = mean > 0.0 ? std::sqrt(variance) / mean : 0.0;
    double upper = 0.0, lower = 0.0, upperCount = 0.0, lowerCount = 0.0;
    for (int v = lo; v <= hi; ++v) {
      const double d = double(v) - mean, c = double(countsM[v]);
      if (d >= 0.0) {
        upper += c * d * d;
        upperCount += c;
      } else {
        lower += c * d * d;
        lowerCount += c;
      }
    }
    // Two pixels at 100 and two at 200 give mean 150, deviation 50 and equal sides, so 0.33 * 1.
    // Three at 100 and one at 200 give 0.35 for the first factor, but mean squares of 625 and
    // 5625, so an asymmetry of 0.33 and a result near 0.12. A single level gives 0.
    if (upperCount > 0.0) upper /= upperCount;
    if (lowerCount > 0.0) lower /= lowerCount;
    double asymmetry = 0.0;
    if (upper > lower)
      asymmetry = std::sqrt(lower / upper);
    else if (lowerCount > 0.0)
      asymmetry = std::sqrt(upper / lower);
    return float(cv * asymmetry);
  }

  // levels[v] for the levels present: the share of pixels at or below v,
  // times 255. Returns the mean equalised level of the pixels.
  float equalisedLevels(float (&levelsA)[256]) const {
    if (pixelsM <= 0) return 0.0f;
    const auto [lo, hi] = levelRange();
    // Pixels 10, 10, 20, 30 give levels 127.5, 191.25 and 255 with mean 175.3. Entries outside the
    // range from the lowest to the highest level are not written, so the table fits just the
    // pixels that were counted.
    std::int64_t cumulative = 0;
    double sum = 0.0;
    for (int v = lo; v <= hi; ++v) {
      cumulative += countsM[v];
      levelsA[v] = float(double(cumulative) / double(pixelsM)) * 255.0f;
      sum += double(countsM[v]) * double(levelsA[v]);
    }
    return float(sum / double(pixelsM));
  }

private:
  // The lowest and highest level counted (some pixel counted).
  std::pair<int, int> levelRange() const {
    int lo = 0, hi = 255;
    while (countsM[lo] == 0) ++lo;
    while (countsM[hi] == 0) --hi;
    return {lo, hi};
  }

  std::int64_t countsM[256] = {};
  std::int64_t pairedM[256] = {};
  std::int64_t pixelsM = 0;
};

// The transform of one window: its equalised levels less their mean,
// tapered, in the real parts of a zero-padded complex block; the spectrum
// centred, band-pass weighted and scaled by |z|^0.5 into a store row of
// 2 n^2 floats, its powers (or magnitudes, for two candidates) kept.
class WindowTransform {
public:
  // Keeps a reference to the taper and a pointer into the radial filter, so both must outlive this
  // object and must not be reallocated while it is used. A filter that does not match the padded
  // size is passed on as null.
  WindowTransform(int windowA, int nA, const ImageT<float>& taperA, const ImageT<float>& radialFilterA)
      : windowM(windowA), nM(nA), paddedM(paddedLength(windowA)), taperM(taperA),
        // A taper of another size (an odd blockSize) is not applied.
        taperedM(taperA.width() == windowA && taperA.height() == windowA), untaperedM(std::size_t(windowA), 1.0f),
        weightsM(radialFilterA.width() == paddedM && radialFilterA.height() == paddedM ? radialFilterA.data()
                                                                                       : nullptr),
        centredM(paddedM == nA ? 0 : std::size_t(2 * paddedM) * std::size_t(paddedM)) {
    workspaceM.allocate(paddedM, 2 * paddedM);
    inputM.create(2 * paddedM, paddedM);
    powerM.create(paddedM, paddedM);
  }

  // Transforms the window at (bxA, byA) of imageA into storeRowA; returns
  // the spectrum's total power.
  float transform(const ImageT<uchar>& imageA, int bxA, int byA, const float (&levelsA)[256], float meanA,
                  float* storeRowA, bool magnitudesA) {
    // Writes just the real parts of the window's corner. The imaginary parts and the padding are
    // not touched here and rely on the state that create gave them.
    for (int y = 0; y < windowM; ++y) {
      const uchar* from = imageA.pixelAddress(bxA, byA + y);
      float* to = inputM.pixelAddress(0, y);
      const float* taper = taperedM ? taperM.pixelAddress(0, y) : untaperedM.data();
      for (int x = 0; x < windowM; ++x) to[2 * x] = (levelsA[from[x]] - meanA) * taper[x];
    }
    // A size without transform (sides beyond 8192) leaves a zero spectrum.
    if (sgFFTData<float>::transformPadded(inputM, spectrumM, workspaceM) != 0) spectrumM.create(2 * paddedM, paddedM);
    // When the padded side equals n, the spectrum goes straight into the store row and no copy is
    // needed.
    float* row = centredM.empty() ? storeRowA : centredM.data();
    const float total = sgFFTData<float>::centreWeightAndMeasure(spectrumM, weightsM, row, powerM.data(), magnitudesA);
    if (!centredM.empty()) {
      // The store row has a fixed 2 n^2 floats and was allocated without clearing, so the rest is
      // zeroed: with a padded side of 32 and n = 64, 2048 floats are copied and 6144 set to 0.
      const std::size_t kept = std::min(centredM.size(), std::size_t(2 * nM * nM));
      std::copy_n(centredM.data(), kept, storeRowA);
      std::fill(storeRowA + kept, storeRowA + 2 * nM * nM, 0.0f);
    }
    return total;
  }

  const ImageT<float>& power() const { return powerM; }

private:
  // Members are initialised in this order, and the later ones use paddedM, nM and windowM, so
  // these must stay in front.
  int windowM, nM, paddedM;
  const ImageT<float>& taperM;
  bool taperedM;
  std::vector<float> untaperedM;
  const float* weightsM;
  std::vector<float> centredM;
  sgFFTData<float> workspaceM;
  ImageT<float> inputM, spectrumM, powerM;
};

}  // namespace

// Fixes the work region and the block grid, and resets the maps for a new analysis; returns the
// number of blocks. The region is kept in regionM, which the entry operations read afterwards to
// place their output and to restore the input.
template <class T>
int TFingerEnhSTFT<T>::prepareGrid(ImageT<uchar>& inputA, ImageT<float>& storeA, bool dualA) {
  WorkRegion& r = regionM;
  r.wasActive = inputA.roiActive();
  imageWidth = inputA.width();
  imageHeight = inputA.height();
  r.x0 = 0, r.y0 = 0, r.x1 = imageWidth - 1, r.y1 = imageHeight - 1;
  if (r.wasActive) {
    // The input's ROI can reach beyond the image, so it is cut to the pixels that exist.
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

  std::vector<ImageT<float>*> maps = {&orientationMap, &periodMap, &bandwidthMap, &energyMap, &coherenceMap, &contrastMap};
  if (dualA)
    maps.insert(maps.end(), {&orientationMap2, &periodMap2, &bandwidthMap2, &energyMap2, &coherenceMap2, &qualityMap,
                             &qualityMap2});
  // Freed even when no block fits, so that results of an earlier image do not survive an empty
  // grid.
  for (ImageT<float>* map : maps) {
    map->freeBuffer();
    if (blocks > 0) map->create(r.columns, r.rows);
  }
  // A null work mask is the sign for "no gate computed"; buildBlockMask and analyseRidgeField test
  // for it.
  blockMaskWork.freeBuffer();
  storeA.freeBuffer();
  if (regionW > 0 && regionH > 0) inputA.setRoi(r.x0, r.y0, r.x1, r.y1);
  return blocks;
}

// Fills the block maps and one spectrum row per block in storeA. Each window is gated by contrast,
// equalised, transformed and measured; afterwards the maps are cleaned as a whole. The spectra
// stay in the store for the synthesis step, and the input's ROI stays set to the work region until
// the caller runs restoreInput.
template <class T>
typename TFingerEnhSTFT<T>::Analysis TFingerEnhSTFT<T>::analyseBlocks(ImageT<uchar>& inputA, ImageT<float>& storeA,
                                                                      bool dualA) {
  if (inputA.data() == nullptr) return Analysis::empty;
  const int blocks = prepareGrid(inputA, storeA, dualA);
  if (blocks == 0) return Analysis::done;
  const WorkRegion& r = regionM;
  const int stride = std::max(step, 1), window = blockSize + 2 * overlap, n = fftSize;
  const int regionW = std::max(r.x1 - r.x0 + 1, 0);

  // Global contrast gate over the work region.
  GreyCounts regionCounts;
  for (int y = r.y0; y <= r.y1; ++y) regionCounts.add(inputA.pixelAddress(r.x0, y), regionW);
  regionCounts.merge();
  // Windows are judged relative to the whole region, so a faint image is not rejected as such: a
  // region contrast of 0.3 gives a threshold of 0.06 for one candidate and 0.021 for two.
  const float gate = regionCounts.contrast(), threshold = (dualA ? 0.07f : 0.2f) * gate;
  if (dualA && !(gate > 0.0f)) {
    storeA.create(2 * n * n, blocks);
    return Analysis::flat;
  }
  // Every row is written below.
  storeA.create_woinit(2 * n * n, blocks);
  // A region without contrast starts with every block masked out. This also keeps the division by
  // threshold below away from 0, because a block is examined just when the gate, and so the
  // threshold, is positive.
  blockMaskWork.create(r.columns, r.rows, gate > 0.0f ? uchar(255) : uchar(0));
  initOrientationBins(0.25f);
  WindowTransform windows(window, n, spectralWindow, radialFilter);
  for (int k = 0; k < blocks; ++k) {
    // Blocks are numbered row by row, the order used by the maps and by the store rows; (bx, by)
    // is the window's top left corner, overlap included.
    const int bx = r.x0 + (k % r.columns) * stride, by = r.y0 + (k / r.columns) * stride;
    GreyCounts counts;
    for (int y = 0; y < window; ++y) counts.add(inputA.pixelAddress(bx, by + y), window);
    counts.merge();
    if (blockMaskWork.data()[k] != 0) {
      const float contrast = counts.contrast();
      if (contrast <= 0.0f || contrast < threshold) blockMaskWork.data()[k] = 0;
      // With a threshold of 0.06, a window of contrast 0.05 is masked out and stored as 0.83; from
      // the threshold upward the value is 1.
      contrastMap.data()[k] = std::min(contrast / threshold, 1.0f);
    }
    // Left uninitialised: equalisedLevels sets the entry of every level in this window, and the
    // transform looks up no others.
    float levels[256];
    const float mean = counts.equalisedLevels(levels);
    // Runs for masked blocks too, because the cleaning steps work on complete maps and the store
    // must have no unwritten row. The power image is reused by the next window, so both estimates
    // must be taken before then.
    const float total = windows.transform(inputA, bx, by, levels, mean, storeA.pixelAddress(0, k), dualA);
    const float meanPower = total / float(n * n);
    const BlockEstimate estimate = estimateBlock(windows.power(), meanPower);
    orientationMap.data()[k] = estimate.orientation;
    periodMap.data()[k] = estimate.period;
    energyMap.data()[k] = estimate.energy;
    if (!dualA) continue;
    BlockEstimate second = estimateSecond(windows.power(), meanPower);
    // Angles in radians. A second direction less than 25 degrees or more than 130 degrees from the
    // first is dropped and its three values set to 0; 10 and 30 degrees, for example, are too
    // close.
    const float apart = std::fabs(estimate.orientation - second.orientation);
    if (apart < 0.4363323f || apart > 2.2689278f) second = BlockEstimate{0.0f, 0.0f, 0.0f};
    orientationMap2.data()[k] = second.orientation;
    periodMap2.data()[k] = second.period;
    energyMap2.data()[k] = second.energy;
  }

  // The form 1 + 2 * m keeps the side odd, so the filter has a centre block: block size 12 and
  // stride 6 give 9.
  const int coherenceSide = 1 + 2 * (2 * blockSize / stride);
  // Must come before the cleaning, which mixes neighbouring blocks; candidates exchanged
  // afterwards would already carry each other's values.
  if (dualA && dualKeepOrder == 0)
    resolveOrientationCandidates(orientationMap, orientationMap2, periodMap, periodMap2, energyMap, energyMap2);
  cleanMaps(orientationMap, periodMap, energyMap, coherenceMap, bandwidthMap, dualA ? coherenceSide : 5);
  if (dualA) cleanMaps(orientationMap2, periodMap2, energyMap2, coherenceMap2, bandwidthMap2, coherenceSide);
  return Analysis::done;
}

// The order matters: coherence is measured on the smoothed orientation, and the bandwidth comes
// from that coherence. Changing the order would base the bandwidth on the raw field.
template <class T>
void TFingerEnhSTFT<T>::cleanMaps(ImageT<float>& orientationA, ImageT<float>& periodA, ImageT<float>& energyA,
                                  ImageT<float>& coherenceA, ImageT<float>& bandwidthA, int medianSideA) {
  // The median writes into energyA, so it reads from a copy; otherwise later blocks would see
  // values that are already filtered.
  ImageT<float> energyCopy(energyA.width(), energyA.height());
  std::copy(energyA.data(), energyA.end(), energyCopy.data());
  medianFilter(energyCopy, energyA, medianSideA);
  smoothOrientationField(orientationA);
  repairPeriodMap(periodA, minPeriod, maxPeriod);
  orientationCoherence(orientationA, coherenceA, 1 + 2 * (2 * blockSize / std::max(step, 1)));
  angleToleranceMap(coherenceA, bandwidthA);
}

// Starts from a copy of the contrast gate, since the two-candidate path builds a second mask from
// the same gate. Callers set energyThreshold to the wanted level before the call. Without a gate
// the mask stays empty.
template <class T>
void TFingerEnhSTFT<T>::buildBlockMask(ImageT<uchar>& maskA, const ImageT<float>& energyA,
                                       const ImageT<float>& coherenceA, bool openA) {
  maskA.freeBuffer();
  if (blockMaskWork.data() == nullptr) return;
  maskA.create(blockMaskWork.width(), blockMaskWork.height());
  std::copy(blockMaskWork.data(), blockMaskWork.end(), maskA.data());
  refineBlockMask(maskA, energyA, coherenceA);
  if (!openA) return;
  ImageT<uchar> element;
  // Erosion followed by dilation removes foreground patches too small for the element and gives
  // larger ones about their old extent back. The element's size follows the block size counted in
  // strides, so it covers a similar image area at any stride.
  get_gsstruct(element, float(blockSize / std::max(step, 1)), "flat", 2.0f);
  gsmorph(maskA, element, "erode", 1, 255);
  gsmorph(maskA, element, "dilate", 1, 255);
}

// Undoes the ROI change made by prepareGrid. The active flag is set last, so a region that was
// inactive ends inactive again; its corners are those of the clipped work region.
template <class T>
void TFingerEnhSTFT<T>::restoreInput(ImageT<uchar>& inputA) const {
  if (regionM.x1 >= regionM.x0 && regionM.y1 >= regionM.y0) inputA.setRoi(regionM.x0, regionM.y0, regionM.x1, regionM.y1);
  inputA.setRoiActive(regionM.wasActive);
}

// Analyses the image and rebuilds it from the filtered spectra, with a block mask if
// maskEnergyThreshold is positive and weighted by block energy otherwise. energyThreshold serves
// as a working value on the way and gets its old value back at the end.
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
      buildBlockMask(blockMask, energyMap, coherenceMap, true);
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

// Works like enhance but follows two ridge directions per block. When the second one wins, outputs
// and scores are exchanged, so that output1A and score1 describe the preferred result; dualChosen
// records this for orientationImage and periodImage.
template <class T>
void TFingerEnhSTFT<T>::enhanceDual(ImageT<uchar>& inputA, ImageT<uchar>& output1A, ImageT<uchar>& output2A) {
  if (inputA.data() == nullptr) return;
  const float savedThreshold = energyThreshold;
  const bool both = dualOutputs >= 1, masked = maskEnergyThreshold > 0.0f;
  output1A.matchSize(inputA);
  // The second output is written by every path but the masked overlap-add with one output.
  if (both || !masked || reconstructionMode == 0) output2A.matchSize(inputA);
  const Analysis analysis = analyseBlocks(inputA, spectraStore, true);
  const WorkRegion& r = regionM;
  if (r.x1 >= r.x0 && r.y1 >= r.y0) {
    output1A.setRoi(r.x0, r.y0, r.x1, r.y1);
    if (both) output2A.setRoi(r.x0, r.y0, r.x1, r.y1);
  }
  // Without contrast there are no estimates to rebuild from, so the outputs become uniform grey.
  if (analysis == Analysis::flat) {
    output1A.fill(127);
    if (both) output2A.fill(127);
    return;
  }
  int choice = 0;
  if (r.columns * r.rows > 0) {
    if (masked)
      choice = synthesizeDualMasked(output1A, output2A, both);
    else
      synthesizeDualByEnergy(output1A, output2A);
  }
  energyThreshold = savedThreshold;
  if (choice == 1) {
    // With one output nothing needs swapping: synthesizeDualMasked has already written the second
    // candidate into output1A.
    if (both) {
      output1A.swap(output2A);
      coverageMask.swap(coverageMask2);
    }
    std::swap(score1, score2);
  }
  dualChosen = choice;
  restoreInput(inputA);
}

// Returns 1 if the second candidate is preferred, else 0. Scores and choice exist just for
// overlap-add; the tile branch writes both outputs, whatever bothA says, and returns 0. It leaves
// energyThreshold changed, and enhanceDual restores it.
template <class T>
int TFingerEnhSTFT<T>::synthesizeDualMasked(ImageT<uchar>& output1A, ImageT<uchar>& output2A, bool bothA) {
  int choice = 0;
  energyThreshold = maskEnergyThreshold;
  buildBlockMask(blockMask, energyMap, coherenceMap, true);
  if (reconstructionMode != 0) {
    score1 = dualScoring >= 1
                 ? maskComponentScore(contrastMap, orientationMap, energyMap, coherenceMap, blockMask, qualityMap)
                 : 0.0f;
    // Applied after the first mask is built, so the factor affects the second candidate alone.
    energyThreshold *= dualThresholdFactor;
    buildBlockMask(blockMask2, energyMap2, coherenceMap2, true);
    score2 = dualScoring >= 1 ? maskComponentScore(contrastMap, orientationMap2, energyMap2, coherenceMap2,
                                                   blockMask2, qualityMap2)
                              : 0.0f;
    // The second candidate must win clearly: with score1 = 0.02 it needs more than 0.6. The test
    // of dualScoring is needed because both scores are 0 without scoring, and 0 < 0.01 would then
    // pick the second.
    choice = dualScoring >= 1 && (score1 < 0.01f || 30.0f * score1 < score2) ? 1 : 0;
    if (bothA) {
      synthesizeOverlapAdd(spectraStore, orientationMap, bandwidthMap, blockMask, output1A, coverageMask);
      synthesizeOverlapAdd(spectraStore, orientationMap2, bandwidthMap2, blockMask2, output2A, coverageMask2);
    } else if (choice == 1) {
      synthesizeOverlapAdd(spectraStore, orientationMap2, bandwidthMap2, blockMask2, output1A, coverageMask2);
    } else {
      synthesizeOverlapAdd(spectraStore, orientationMap, bandwidthMap, blockMask, output1A, coverageMask);
    }
  } else {
    synthesizeTiles(spectraStore, orientationMap, bandwidthMap, blockMask, output1A, coverageMask);
    energyThreshold *= dualThresholdFactor;
    buildBlockMask(blockMask2, energyMap2, coherenceMap2, true);
    synthesizeTiles(spectraStore, orientationMap2, bandwidthMap2, blockMask2, output2A, coverageMask2);
  }
  return choice;
}

// Needs no masks and makes no choice: both candidates are rebuilt and the caller keeps their
// order.
template <class T>
void TFingerEnhSTFT<T>::synthesizeDualByEnergy(ImageT<uchar>& output1A, ImageT<uchar>& output2A) {
  energyThreshold = 0.0f;
  if (reconstructionMode != 0) {
    synthesizeOverlapAddByEnergy(spectraStore, orientationMap, bandwidthMap, energyMap, output1A);
    synthesizeOverlapAddByEnergy(spectraStore, orientationMap2, bandwidthMap2, energyMap2, output2A);
  } else {
    synthesizeTilesByEnergy(spectraStore, orientationMap, bandwidthMap, energyMap, output1A);
    synthesizeTilesByEnergy(spectraStore, orientationMap2, bandwidthMap2, energyMap2, output2A);
  }
}

// Marks the foreground in an image of the input's size and prepares for reconstruct. outputA must
// be another image than inputA, because its buffer is freed before the input is analysed.
template <class T>
void TFingerEnhSTFT<T>::segmentForeground(ImageT<uchar>& inputA, ImageT<uchar>& outputA) {
  if (inputA.data() == nullptr) return;
  guideImage.destroy();
  // Borrowed, not copied: the input's pixels must stay alive and in place until the last call of
  // reconstruct.
  guideImage.borrow(inputA.data(), inputA.width(), inputA.height(), 0.0f);
  const float savedThreshold = energyThreshold;
  outputA.freeBuffer();
  outputA.create(inputA.width(), inputA.height());
  // Uses a store of its own, so the spectra that enhance left in spectraStore are kept.
  analyseBlocks(inputA, spectraStore2);
  const WorkRegion& r = regionM;
  if (r.x1 >= r.x0 && r.y1 >= r.y0) outputA.setRoi(r.x0, r.y0, r.x1, r.y1);
  // The guide carries the work region for reconstruct.
  guideImage.setRoiActive(inputA.roiActive());
  guideImage.setRoiCornersUnclamped(inputA.roiX0(), inputA.roiY0(), inputA.roiX1(), inputA.roiY1());
  if (maskEnergyThreshold > 0.0f) {
    energyThreshold = maskEnergyThreshold;
    buildBlockMask(blockMask, energyMap, coherenceMap, true);
    if (blockMask.data() != nullptr) {
      if (reconstructionMode != 0)
        paintBlockMask(outputA, orientationMap, blockMask);
      else
        paintBlockMaskFromOrigin(orientationMap, blockMask, outputA);
    }
  } else {
    energyThreshold = 0.0f;
    // Without a mask threshold the whole work region counts as foreground. The second address is
    // one past the last column, and the test on x0 and x1 skips an empty region.
    for (int y = r.y0; r.x0 <= r.x1 && y <= r.y1; ++y)
      std::fill(outputA.pixelAddress(r.x0, y), outputA.pixelAddress(r.x1 + 1, y), uchar(255));
  }
  energyThreshold = savedThreshold;
  restoreInput(inputA);
}

// Second half of segmentForeground: combines the spectra in spectraStore2 with the current
// orientation, bandwidth and block masks. Another analysis in between replaces those maps but not
// the spectra, so the two calls belong together. Without a guide the output is left alone.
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

// Computes the block maps and masks without rebuilding an image. The mask is not opened, so small
// patches that enhance would remove stay in it.
template <class T>
void TFingerEnhSTFT<T>::analyseRidgeField(ImageT<uchar>& inputA) {
  if (inputA.data() == nullptr) return;
  const float savedThreshold = energyThreshold;
  analyseBlocks(inputA, spectraStore);
  gateMask.freeBuffer();
  blockMask.freeBuffer();
  if (blockMaskWork.data() != nullptr) {
    // Keeps the bare contrast gate before refinement, because locateForegroundCentre applies its
    // own thresholds to it.
    gateMask.create(blockMaskWork.width(), blockMaskWork.height());
    std::copy(blockMaskWork.data(), blockMaskWork.end(), gateMask.data());
    if (maskEnergyThreshold > 0.0f) {
      energyThreshold = maskEnergyThreshold;
      buildBlockMask(blockMask, energyMap, coherenceMap, false);
      score1 = 0.0f;
    } else {
      energyThreshold = 0.0f;
      // Without a threshold each block counts, so the mean period below is taken over the full
      // grid.
      blockMask.create(gateMask.width(), gateMask.height(), uchar(255));
    }
  }
  energyThreshold = savedThreshold;
  restoreInput(inputA);
  fieldPeriod = meanPeriodInMask(blockMask, periodMap);
}

// Averages the grid positions of the blocks that pass energyMin and the coherence threshold. It
// needs the gate and maps of an earlier analyseRidgeField, and works on a copy of the gate so that
// it can be called again with another energyMin.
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
  // No block left, or no gate at all: the middle of the work region is the answer.
  if (count == 0) {
    xA = float((regionM.x0 + regionM.x1) / 2.0);
    yA = float((regionM.y0 + regionM.y1) / 2.0);
    return;
  }
  // Blocks in columns 3 and 5 average to 4; with step 8 and overlap 6, x is 38.
  xA = float(step) * float(columns / count) + float(overlap);
  yA = float(step) * float(rows / count) + float(overlap);
}

namespace {

// Describes the grid of the last analysis. The step has the same lower bound of 1 as the stride in
// prepareGrid; a different one would put blocks at other pixels than they were measured on.
BlockGrid gridOf(const TFingerEnhSTFT<uchar>& analysisA) {
  BlockGrid grid;
  grid.step = std::max(analysisA.step, 1);
  grid.margin = analysisA.overlap;
  grid.nominalScale = grid.step;
  grid.referenceWidth = analysisA.imageWidth;
  grid.referenceHeight = analysisA.imageHeight;
  return grid;
}

}  // namespace

// The output size is free: the grid carries the analysed image's size as its reference. An
// analysis must have run before, since that is where the size is set.
void orientationFieldToImage(const TFingerEnhSTFT<uchar>& analysisA, ImageT<float>& orientationMapA, int widthA,
                             int heightA, ImageT<float>& outputA) {
  upsampleOrientationField(gridOf(analysisA), orientationMapA, widthA, heightA, outputA);
}

void blockMapToImage(int widthA, int heightA, ImageT<float>& blockMapA, const TFingerEnhSTFT<uchar>& analysisA,
                     ImageT<float>& outputA) {
  upsampleBlockMap(gridOf(analysisA), blockMapA, widthA, heightA, outputA);
}

// The second map is needed if the caller asks for both or if the second candidate was chosen; in
// the latter case the swap puts it first, matching the order of the outputs of enhanceDual.
template <class T>
void TFingerEnhSTFT<T>::orientationImage(int widthA, int heightA, int bothA) {
  orientationFieldToImage(*this, orientationMap, widthA, heightA, orientationPixels);
  if (bothA != 0 || dualChosen != 0) orientationFieldToImage(*this, orientationMap2, widthA, heightA, orientationPixels2);
  if (dualChosen != 0) orientationPixels.swap(orientationPixels2);
}

template <class T>
void TFingerEnhSTFT<T>::periodImage(int widthA, int heightA) {
  blockMapToImage(widthA, heightA, periodMap, *this, periodPixels);
  if (dualChosen != 0) {
    blockMapToImage(widthA, heightA, periodMap2, *this, periodPixels2);
    periodPixels.swap(periodPixels2);
  }
}

// The member templates are defined in this source file, so other source files cannot instantiate
// them and link against these. A new member defined here and called elsewhere needs its own line.
template TFingerEnhSTFT<uchar>::Analysis TFingerEnhSTFT<uchar>::analyseBlocks(ImageT<uchar>&, ImageT<float>&, bool);
template int TFingerEnhSTFT<uchar>::prepareGrid(ImageT<uchar>&, ImageT<float>&, bool);
template void TFingerEnhSTFT<uchar>::cleanMaps(ImageT<float>&, ImageT<float>&, ImageT<float>&, ImageT<float>&,
                                               ImageT<float>&, int);
template void TFingerEnhSTFT<uchar>::buildBlockMask(ImageT<uchar>&, const ImageT<float>&, const ImageT<float>&, bool);
template void TFingerEnhSTFT<uchar>::enhanceDual(ImageT<uchar>&, ImageT<uchar>&, ImageT<uchar>&);
template int TFingerEnhSTFT<uchar>::synthesizeDualMasked(ImageT<uchar>&, ImageT<uchar>&, bool);
template void TFingerEnhSTFT<uchar>::synthesizeDualByEnergy(ImageT<uchar>&, ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::restoreInput(ImageT<uchar>&) const;
template void TFingerEnhSTFT<uchar>::enhance(ImageT<uchar>&, ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::segmentForeground(ImageT<uchar>&, ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::reconstruct(ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::analyseRidgeField(ImageT<uchar>&);
template void TFingerEnhSTFT<uchar>::locateForegroundCentre(float&, float&, float);
template void TFingerEnhSTFT<uchar>::orientationImage(int, int, int);
template void TFingerEnhSTFT<uchar>::periodImage(int, int);

}  // namespace Nuvx
