// Flat buffer-in/buffer-out stages over the STFT ridge enhancer: each
// builds its own analysis, sets a few parameters, runs one entry operation
// and hands the requested images out through slot triples (pixel pointer,
// width, height). A slot whose pointer is non-null and whose sizes equal
// the new image's receives a copy in that buffer; any other non-null buffer
// is delete[]d and replaced by a new[] one. A null slot triple is not wanted.
#pragma once

#include <cstdint>

namespace Nuvx {

template <class T>
class ImageT;
template <class T>
class TFingerEnhSTFT;

struct ImageSlots {
  std::uint8_t** pixels = nullptr;
  int* width = nullptr;
  int* height = nullptr;
};

// The fraction is held in [0, 1], the step in 1 .. blockSize (1 for 0 or
// less). Orientation sides of 0 mean the input's; a negative side asks for
// no orientation image. The orientation image holds ridge directions x
// 255 / pi as bytes (exchanged with the second candidate's when the
// analysis chose it); the mask is the analysis' coverage mask. *quality
// receives score1 x 10. Returns 1.
int enhanceStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                 ImageSlots orientationA, ImageSlots maskA, int orientationWidthA, int orientationHeightA,
                 float fractionA, float* qualityA, int stepA);
// Orientation size trunc(width x factor) x trunc(height x factor).
int enhanceStageScaled(int heightA, int widthA, const std::uint8_t* pixelsA, ImageSlots enhancedA,
                       ImageSlots orientationA, ImageSlots maskA, float factorA, float fractionA, float* qualityA,
                       int stepA);
// Two candidates per block: radiusMax 8 when *quality is below 2, else 7;
// dualThresholdFactor and dualScoring (*scoring) from the caller. The
// chosen candidate's image comes first; *scoring receives dualChosen, and
// *quality (when it held 0 or less) score1 x 10. Returns 1.
int enhanceDualStageScored(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                           ImageSlots enhanced2A, ImageSlots maskA, float fractionA, float thresholdFactorA,
                           float* qualityA, int* scoringA, int stepA);
// Two candidates per block (radiusMin 2; radiusMax 8 when *quality holds
// less than 2, else 7; maskEnergyThreshold the clamped fraction,
// dualThresholdFactor the caller's, step as enhanceStage). The chosen
// candidate's images come first: enhanced, orientation (at the given size
// when positive, 0 meaning the input's) and mask, then the second
// candidate's; a null slot triple is not delivered. When *quality held 0
// or less it receives score1 x 10 and *quality2 score2 x 10. Returns 1.
int enhanceDualStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA, ImageSlots enhanced2A,
                     ImageSlots orientationA, ImageSlots orientation2A, ImageSlots maskA, ImageSlots mask2A,
                     int orientationWidthA, int orientationHeightA, float fractionA, float thresholdFactorA,
                     float* qualityA, float* quality2A, int stepA);
// Orientation size trunc(width x factor) x trunc(height x factor).
int enhanceDualStageScaled(int heightA, int widthA, const std::uint8_t* pixelsA, ImageSlots enhancedA,
                           ImageSlots enhanced2A, ImageSlots orientationA, ImageSlots orientation2A, ImageSlots maskA,
                           ImageSlots mask2A, float factorA, float fractionA, float thresholdFactorA, float* qualityA,
                           float* quality2A, int stepA);
// enhanceDualStage with both enhanced images and both masks, no orientation.
int enhanceDualStageMasks(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA, ImageSlots maskA,
                          ImageSlots enhanced2A, ImageSlots mask2A, float fractionA, float thresholdFactorA,
                          float* qualityA, int stepA);
// enhanceDualStage with the chosen enhanced image and mask, both
// orientation images and both scores.
int enhanceDualStageOrientations(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                                 ImageSlots orientationA, ImageSlots orientation2A, ImageSlots maskA,
                                 int orientationWidthA, int orientationHeightA, float fractionA,
                                 float thresholdFactorA, float* qualityA, float* quality2A, int stepA);

// The analysis' defaults: the enhanced image. Returns 1.
int enhancePlainStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA);
// maskEnergyThreshold the clamped fraction, dualThresholdFactor 0.8: the
// enhanced image, the orientation image at factor x the input's size and
// the mask. Returns 1.
int enhanceOrientedStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                         ImageSlots orientationA, ImageSlots maskA, float factorA, float fractionA);
// The analysis' defaults: both candidates' enhanced images. Returns 1.
int enhanceDualPlainStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                          ImageSlots enhanced2A);
// The defaults: both enhanced images and both orientation images at factor
// x the input's size. Returns 1.
int enhanceDualOrientedStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                             ImageSlots enhanced2A, ImageSlots orientationA, ImageSlots orientation2A, float factorA);
// As enhanceDualOrientedStage with maskEnergyThreshold the clamped fraction,
// dualThresholdFactor the caller's, and both masks. Returns 1.
int enhanceDualOrientedMaskedStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                                   ImageSlots enhanced2A, ImageSlots orientationA, ImageSlots orientation2A,
                                   ImageSlots maskA, ImageSlots mask2A, float factorA, float fractionA,
                                   float thresholdFactorA);
// The foreground image (255 / 0) of segmentForeground with enhanceStage's
// settings; *quality receives score1 x 10. Returns 1.
int foregroundStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots foregroundA, float fractionA,
                    float* qualityA, int stepA);

// Every pixel whose mask byte at the same index is 0 becomes value (over
// the pixels both images hold).
void fillWhereMaskEmpty(ImageT<unsigned char>& imageA, unsigned char valueA, const ImageT<unsigned char>& maskA);
// A copy of the image with 0 where the mask (the image's size) is 0, into
// the slots. 0 and nothing changed for a null buffer, a zero side, a mask of
// another size or no output slots; else 1.
int maskStage(const std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* maskA, int maskWidthA,
              int maskHeightA, ImageSlots outputA);
// enhanceStage and enhanceDualStage on the input with 0 where the input
// mask is 0, when that mask has the input's size; otherwise on the input.
int enhanceStageMasked(const std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* inputMaskA,
                       int maskWidthA, int maskHeightA, ImageSlots enhancedA, ImageSlots orientationA,
                       ImageSlots maskA, int orientationWidthA, int orientationHeightA, float fractionA,
                       float* qualityA, int stepA);
int enhanceDualStageMasked(const std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* inputMaskA,
                           int maskWidthA, int maskHeightA, ImageSlots enhancedA, ImageSlots enhanced2A,
                           ImageSlots orientationA, ImageSlots orientation2A, ImageSlots maskA, ImageSlots mask2A,
                           int orientationWidthA, int orientationHeightA, float fractionA, float thresholdFactorA,
                           float* qualityA, float* quality2A, int stepA);

// Every pixel of the w x h buffer whose mask pixel (same layout) is 0
// becomes fill. 0 and nothing changed for a null buffer or a zero side, or
// a mask of another size; else 1.
int maskInPlace(std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* maskA, int maskWidthA,
                int maskHeightA, std::uint8_t fillA);

// The foreground image (255 / 0) of segmentForeground with step 12 (held
// at blockSize); the analysis is created with new and handed to *analysis
// (any object already there is deleted first), keeping its spectra and a
// view of the caller's pixels, which must outlive it. Returns 1.
int foregroundStageKept(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots foregroundA,
                        float fractionA, float* qualityA, TFingerEnhSTFT<unsigned char>** analysisA);
// The kept analysis' rebuilt image into the slots; 0 when *analysis is null.
int applyStoredReconstruction(int* heightA, TFingerEnhSTFT<unsigned char>** analysisA, std::uint8_t** pixelsA,
                              int* widthA);
// Deletes the object and nulls the pointer; 0 when it was null.
int deleteOwnedObject(TFingerEnhSTFT<unsigned char>** objectA);

// The analysis step and threshold fraction of an enhancement method's
// word v: v <= 100 step 12; v <= 200 step 6, v - 100; else step 4, v - 200;
// the fraction is what is left / 100.
void stepAndFraction(int wordA, int& stepA, float& fractionA);

// Codes 41 and 45 (enhanced image), 42 (the chosen dual image; outValue the
// whole part of the quality), 46 (the dual image without scoring) and 81
// (the input with 0 outside the stage's mask) on a 500-pixels-per-inch
// input; the step and fraction come from the parameter word.
void runEnhancementMethod(ImageT<unsigned char>& inputA, ImageT<unsigned char>& outputA, int methodA,
                          int parameterA, int* outValueA);

}  // namespace Nuvx
