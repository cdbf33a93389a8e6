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
// 255 / pi as bytes; the mask is the analysis' coverage mask. *quality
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
