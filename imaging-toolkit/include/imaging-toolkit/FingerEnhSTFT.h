// The short-time Fourier ridge enhancer: per block of a fingerprint, the
// windowed block's power spectrum gives the dominant ridge direction, the
// ridge period and the share of power around that direction. This part
// holds the enhancer's parameters, its frequency tables, analysis window and
// orientation bins, and the per-block spectral estimates.
//
// Table sample (row v, column u) of an N x N table stands for the centred
// spectral offset x = u - N/2, y = v - N/2 (y grows downwards).
#pragma once

#include <array>
#include <vector>

#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// One column of 2 (a + b) samples, i = -(a + b) .. a + b - 1: 1 where
// -a < i < a, else (1 + cos((i - a) pi / b)) / 2; all 1 when b <= 0.
void makeTaperWindow(ImageT<float>& vectorA, int aA, int bA);

template <class T>
class TFingerEnhSTFT {
public:
  // Defaults set, tables built.
  TFingerEnhSTFT();
  TFingerEnhSTFT(const TFingerEnhSTFT&) = delete;
  TFingerEnhSTFT& operator=(const TFingerEnhSTFT&) = delete;
  virtual ~TFingerEnhSTFT();

  // ---- entry operation
  // Enhances the input's work region (its ROI when active, cut to the
  // image; else the whole image) into output (the input's size; a new
  // output starts at 0): per window of blockSize + 2 overlap pixels, step
  // apart, the equalised, tapered block spectrum gives the block maps; the
  // maps are cleaned, a block mask is derived (maskEnergyThreshold > 0) and
  // the image rebuilt from the stored spectra. The maps, blockMask,
  // coverageMask and contrastMap stay for the caller. A region too small
  // for one window gives no block. Nothing happens for an empty input.
  void enhance(ImageT<uchar>& inputA, ImageT<uchar>& outputA);
  // The block analysis and mask of enhance; output (the input's size) is
  // 255 on the blockSize squares of foreground blocks, else 0 (the whole
  // work region 255 without mask). The spectra are kept for reconstruct;
  // the input stays viewed (it must outlive reconstruct).
  void segmentForeground(ImageT<uchar>& inputA, ImageT<uchar>& outputA);
  // Two direction candidates per block (the strongest histogram peak and
  // the next, the second dropped when under 25 or over 130 degrees from the
  // first), each with its maps, mask and rebuilt image; gate factor 0.07,
  // magnitudes in place of powers. output1 gets the chosen candidate
  // (dualChosen), output2 the other; a flat input gives grey 127 outputs.
  void enhanceDual(ImageT<uchar>& inputA, ImageT<uchar>& output1A, ImageT<uchar>& output2A);
  // Rebuilds the image of the last segmentForeground into output.
  void reconstruct(ImageT<uchar>& outputA);
  // The block maps, gateMask, blockMask (thresholded, not opened; all 255
  // without mask) and fieldPeriod: the mean foreground period held in 4 .. 16.
  void analyseRidgeField(ImageT<uchar>& inputA);
  // Centre (pixels) of the blocks of gateMask with energy share above
  // energyMin and coherence above coherenceThreshold; without such blocks
  // the centre of the last work region.
  void locateForegroundCentre(float& xA, float& yA, float energyMin);

  // ---- pixel images of the block maps (the grid of the last analysis:
  // block (i, j) at overlap + step (i, j), the step scaled by size /
  // analysed size when the size differs)
  // orientationPixels from orientationMap as ridge directions in [0, pi)
  // (and orientationPixels2 from orientationMap2 when both is non-zero).
  // With dualChosen set the second is always filled and the two exchanged,
  // so the chosen candidate comes first.
  void orientationImage(int widthA, int heightA, int bothA);
  // periodPixels from periodMap (periodPixels2 from periodMap2 and the two
  // exchanged when dualChosen is set).
  void periodImage(int widthA, int heightA);

  // ---- tables
  // Radius, angle (atan2(y, x) + pi when negative, so in [0, pi]), sin 2phi,
  // cos 2phi and the band-pass weight 1/(1 + (r/(N/minPeriod))^4) x
  // 1/(1 + ((N/maxPeriod)/r)^4) for N = fftSize; selectionTable sized;
  // spectralWindow from blockSize / 2 and overlap.
  void initSpectralMaps();
  // L x L outer product of the taper window, L = 2 (a + b).
  static void makeAnalysisWindow(ImageT<float>& windowA, int aA, int bA);
  // 18 bins 10 degrees apart, each (pi/2) / ((1 - overlap) 18) either side
  // of its centre; the overlap is kept in 0 .. 0.5.
  void initOrientationBins(float overlapA);

  // ---- per-block estimates from a power spectrum P laid out like the tables
  // Adds each sample's power to every bin that holds its direction (folded into [0, pi)).
  void accumulateOrientationHistogram(const ImageT<float>& powerA);
  // Power-weighted mean direction in [0, pi).
  float meanOrientation(const ImageT<float>& powerA) const;
  // selectionTable = 2 at samples within tolerance of the target direction
  // (or its opposite) with minRadius < radius < maxRadius, else 0.
  void makeWedgeMask(float toleranceA, float targetA, float minRadiusA, float maxRadiusA);
  // Power-weighted mean radius inside the wedge, kept in 1 .. (N/2) 1.414.
  float wedgeMeanRadius(const ImageT<float>& powerA) const;
  float wedgeOrientation(const ImageT<float>& powerA) const;
  // Power inside the wedge over the spectrum's sample count.
  float wedgeEnergy(const ImageT<float>& powerA) const;
  // The block's period (N / mean radius), direction and energy share from
  // P and its mean power (0 share when the mean is not positive); the
  // direction comes from the strongest histogram spike, else the mean.
  struct BlockEstimate {
    float orientation, period, energy;
  };
  BlockEstimate estimateBlock(const ImageT<float>& powerA, float meanPowerA);
  // After estimateBlock: the next spike (or the mean direction of the power
  // outside the first wedge), a new wedge, and the estimates over it.
  BlockEstimate estimateSecond(const ImageT<float>& powerA, float meanPowerA);

  // ---- angular filters (tables for tolerance pi/4 and pi/2, 12 sectors
  // 15 degrees apart: 1 + cos(pi d / tol) within tol of the sector's
  // direction, d folded into [0, pi/2], else 0)
  // Sector of the direction (k = (theta + pi/24) / (pi/12) mod 12); the
  // tolerance pi/4 or pi/2 (exactly) picks a family, any other gives 1;
  // 0 outside the open ring minRadius < radius < maxRadius.
  void angularBandFilter(float thetaA, float toleranceA, float minRadiusA, float maxRadiusA,
                         ImageT<float>& filterA) const;
  void angularFilter(float thetaA, float toleranceA, ImageT<float>& filterA) const;
  // The sector's table entries (N x N), or null for a tolerance of neither family.
  const float* angularTable(float thetaA, float toleranceA) const;

  // ---- synthesis: the image rebuilt from a spectrum bank (one row of
  // 2 N^2 floats per block, centred spectra, blocks row-major over the
  // grid of the orientation map). Each block spectrum is filtered by its
  // block's angular filter and transformed back; the block images are added
  // over their windows (overlap-add) or written as cores; the sum is
  // compressed by a signed square root and scaled symmetrically to 0 .. 255
  // (grey g = the scaled 0, about 127) into the foreground cores; the rest
  // of the target is g. Windows and cores are cut to the target. Nothing
  // happens when the maps differ in size or the bank has too few rows or
  // another row length.
  // Grid from the target's ROI origin, step apart; foreground by coverage
  // (step < blockSize) or per core; the pixel mask marks the foreground.
  void synthesizeOverlapAdd(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                            const ImageT<float>& toleranceA, const ImageT<uchar>& maskA, ImageT<uchar>& targetA,
                            ImageT<uchar>& pixelMaskA);
  // Grid from (0, 0), blockSize apart; cores replace; foreground per core.
  void synthesizeTiles(const ImageT<float>& bankA, const ImageT<float>& orientationA, const ImageT<float>& toleranceA,
                       const ImageT<uchar>& maskA, ImageT<uchar>& targetA, ImageT<uchar>& pixelMaskA);
  // Unringed filters; foreground where the energy share >= energyThreshold;
  // outside the windows the target gets the scaled 0, between cores and
  // window edges it keeps its values.
  void synthesizeOverlapAddByEnergy(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                    const ImageT<float>& toleranceA, const ImageT<float>& energyA,
                                    ImageT<uchar>& targetA);
  void synthesizeTilesByEnergy(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                               const ImageT<float>& toleranceA, const ImageT<float>& energyA, ImageT<uchar>& targetA);
  // As synthesizeOverlapAdd through a transform workspace, without pixel mask.
  void synthesizeOverlapAddWithWorkspace(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                         const ImageT<float>& toleranceA, const ImageT<uchar>& maskA,
                                         ImageT<uchar>& targetA);
  // Tiles of the foreground blocks only (background cores 0, not scaled).
  void synthesizeForegroundTiles(const ImageT<float>& bankA, const ImageT<float>& orientationA,
                                 const ImageT<float>& toleranceA, const ImageT<uchar>& maskA, ImageT<uchar>& targetA);

  // ---- two candidates per block
  // Four sweeps (down and right, down and left, up and left, up and right)
  // over the blocks with a second candidate (energy 2 not 0): the candidates
  // (with their periods and energies) change places when the second agrees
  // better, by mean |cos| over the (2k + 1)^2 window of the first
  // orientations, k = 3 blockSize / step. Maps of unequal sizes: nothing.
  void resolveOrientationCandidates(ImageT<float>& orientation1A, ImageT<float>& orientation2A,
                                    ImageT<float>& period1A, ImageT<float>& period2A, ImageT<float>& energy1A,
                                    ImageT<float>& energy2A);

  // ---- block masks
  // maskByThresholds with the wedge-energy map against energyThreshold and
  // the coherence map against coherenceThreshold.
  void refineBlockMask(ImageT<uchar>& maskA, const ImageT<float>& energyA, const ImageT<float>& coherenceA) const;
  // Paints the block flags of a grid (the grid image's width x height
  // blocks) into the pixel mask: 255 for a set flag, else 0, from the mask's
  // ROI origin plus overlap. Block (i, j) paints its step cell, the last
  // column and row of blocks a whole block side, so the tiles cover
  // blockSize + (n - 1) step pixels; tiles are cut to the image.
  void paintBlockMask(ImageT<uchar>& pixelMaskA, const ImageT<float>& gridA, const ImageT<uchar>& flagsA) const;
  // One blockSize square per block at (overlap + i blockSize, overlap + j
  // blockSize) from the image origin, cut to the image.
  void paintBlockMaskFromOrigin(const ImageT<float>& gridA, const ImageT<uchar>& flagsA,
                                ImageT<uchar>& pixelMaskA) const;

  // ---- parameters
  int fftSize = 32;
  int blockSize = 12;
  int overlap = 6;
  int minPeriod = 3;
  int maxPeriod = 18;
  int step = 12;
  float energyThreshold = 6.0f;
  float coherenceThreshold = -0.1f;
  float radiusMin = 2.0f;
  float radiusMax = 8.0f;
  float maskEnergyThreshold = 0.24f;
  int imageWidth = 0;
  int imageHeight = 0;
  int reconstructionMode = 1;  // 0: tiles, else overlap-add
  float score1 = 0.0f;

  // ---- results of the last call: one value per block, and pixel masks
  ImageT<float> orientationMap, periodMap, bandwidthMap, energyMap, coherenceMap, contrastMap;
  ImageT<uchar> blockMask, blockMaskWork, coverageMask;
  ImageT<float> spectraStore;  // one row of 2 N^2 floats per block
  ImageT<float> spectraStore2;  // the spectra of segmentForeground
  ImageT<uchar> gateMask;       // the contrast gate of analyseRidgeField
  ImagePadT<uchar> guideImage;  // views the input of segmentForeground
  float fieldPeriod = 0.0f;
  ImageT<float> orientationPixels, orientationPixels2, periodPixels, periodPixels2;

  // ---- second candidate (enhanceDual)
  ImageT<float> orientationMap2, periodMap2, bandwidthMap2, energyMap2, coherenceMap2, qualityMap, qualityMap2;
  ImageT<uchar> blockMask2, coverageMask2;
  int dualChosen = 0;
  int dualScoring = 0;
  int dualOutputs = 1;
  int dualKeepOrder = 0;
  float dualThresholdFactor = 0.6f;
  float score2 = 0.0f;

  // ---- tables
  ImageT<float> radiusTable, angleTable, sin2Table, cos2Table, radialFilter;
  ImageT<float> spectralWindow;
  ImageT<float> selectionTable;  // the wedge of the block being analysed
  ImageT<float> directionTable;  // atan2(sin2, cos2) / 2 per sample, in (-pi/2, pi/2]

  std::vector<float> angularTables[2];  // tolerance pi/4, pi/2: 12 sectors of N x N

  HistogramT<float> angleHistogram;
  HistoSpikeDetectorT<float> spikeDetector;
  float* binLower = nullptr;  // owned, binCount entries
  float* binUpper = nullptr;
  float binOverlap = 0.25f;
  int binCount = 0;

private:
  // Every (table sample, bin holding its direction) pair, samples ascending,
  // for the bins and table size in sampleBinKeyM.
  void refreshSampleBins();
  std::vector<float> sampleBinKeyM;
  std::vector<int> sampleOfPairM;
  std::vector<int> binOfPairM;
  std::vector<int> sampleByBinM;        // the pairs' samples ordered by bin
  std::vector<std::size_t> binStartM;  // bin k's samples: sampleByBinM[binStartM[k] .. binStartM[k + 1])
  // makeWedgeMask with the table kept as the list of its samples, cached per
  // tolerance, target and radii (tables of the last initSpectralMaps).
  const std::vector<int>& wedgeSamples(float toleranceA, float targetA, float minRadiusA, float maxRadiusA);
  struct WedgeEntry {
    std::array<float, 4> key;
    std::vector<int> samples;
  };
  std::vector<WedgeEntry> wedgeCacheM;
  // Wedge of 20 degrees about the target: period, direction and energy share.
  BlockEstimate wedgeEstimate(const ImageT<float>& powerA, float meanPowerA, float targetA);
  // The work region of the last analysis (inclusive) and the input's ROI flag at entry.
  struct WorkRegion {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool wasActive = false;
    int columns = 0, rows = 0;
  };
  // Grid, maps, contrast gate (blockMaskWork, contrastMap), per-window
  // analysis (spectra into store) and map cleaning; the input's ROI becomes
  // the work region. False for an empty input.
  enum class Analysis { empty, done, flat };
  // dual: two candidates, magnitudes, gate factor 0.07; a zero gate then
  // stops before the windows (flat).
  Analysis analyseBlocks(ImageT<uchar>& inputA, ImageT<float>& storeA, bool dualA = false);
  // Sets the work region and block grid from the input's ROI, empties the
  // maps and the store and makes the maps for the grid; returns the blocks.
  int prepareGrid(ImageT<uchar>& inputA, ImageT<float>& storeA, bool dualA);
  // Median (side medianSide), smoothing, repair, coherence and tolerance of one candidate's maps.
  void cleanMaps(ImageT<float>& orientationA, ImageT<float>& periodA, ImageT<float>& energyA,
                 ImageT<float>& coherenceA, ImageT<float>& bandwidthA, int medianSideA);
  // The mask from the gate thresholded with the maps (and opened when asked).
  void buildBlockMask(ImageT<uchar>& maskA, const ImageT<float>& energyA, const ImageT<float>& coherenceA,
                      bool openA);
  void restoreInput(ImageT<uchar>& inputA) const;
  // The parts of enhanceDual over a non-empty grid: with the mask gate both
  // candidates' masks and (overlap-add) scores, returning the chosen one;
  // without it both candidates weighted by energy.
  int synthesizeDualMasked(ImageT<uchar>& output1A, ImageT<uchar>& output2A, bool bothA);
  void synthesizeDualByEnergy(ImageT<uchar>& output1A, ImageT<uchar>& output2A);
  WorkRegion regionM;

  struct SynthesisPlan;
  void synthesize(const SynthesisPlan& planA, const ImageT<float>& bankA, const ImageT<float>& orientationA,
                  const ImageT<float>& toleranceA, const ImageT<uchar>* maskA, const ImageT<float>* energyA,
                  ImageT<uchar>& targetA, ImageT<uchar>* pixelMaskA);
  // Sum of power-weighted sin 2phi and cos 2phi as a direction in [0, pi).
  float weightedDirection(const ImageT<float>& powerA, bool wedgeOnlyA) const;
  bool fitsTables(const ImageT<float>& powerA) const;
};

extern template class TFingerEnhSTFT<uchar>;

// The analysis' orientation map on a width x height pixel grid, as ridge
// directions (radians, [0, pi)); margins hold pi/8.
void orientationFieldToImage(const TFingerEnhSTFT<uchar>& analysisA, ImageT<float>& orientationMapA, int widthA,
                             int heightA, ImageT<float>& outputA);
// A block map of the analysis on a width x height pixel grid; margins 0.
void blockMapToImage(int widthA, int heightA, ImageT<float>& blockMapA, const TFingerEnhSTFT<uchar>& analysisA,
                     ImageT<float>& outputA);

}  // namespace Nuvx
