/*
 * Runs TFingerEnhSTFT over a caller's 8-bit pixel buffer and hands the resulting images back
 * through ImageSlots triples. An enhancement stage sets up a fresh analysis, borrows the pixels,
 * runs it, turns orientation angles into bytes, copies the coverage mask and then delivers. The
 * dual stages share runDual, and the scaled and masked ones only rework arguments before calling a
 * fuller stage. Unusable input is no error for the enhancement and foreground stages: the analysis
 * is skipped, empty images go to the delivery step and the result is still 1. foregroundStageKept
 * is the exception on lifetime, since its analysis passes to the caller for
 * applyStoredReconstruction and later deleteOwnedObject.
 */
#include "imaging-toolkit/StageFunctions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ImageSlots.h"
#include "StageSetup.h"
#include "imaging-toolkit/FingerEnhSTFT.h"

namespace Nuvx {

namespace {

using stages::deliverTo;
using stages::radiansToByteC;


// Angles (radians) x 255 / pi, held in 0 .. 255 and truncated.
void anglesToBytes(const ImageT<float>& anglesA, ImageT<uchar>& bytesA) {
  // With no angles the target is left as it was; the callers pass a fresh image, so it stays empty
  // and is delivered as such.
  if (anglesA.data() == nullptr) return;
  bytesA.create_woinit(anglesA.width(), anglesA.height());
  for (int i = 0; i < anglesA.count(); ++i) {
    // An angle of 1.5708 gives 127.5 and is stored as 127. The upper limit is applied before the
    // cast because converting an out-of-range float to a byte is undefined; negative angles and
    // NaN fail the comparison and become 0.
    const float v = anglesA.data()[i] * radiansToByteC;
    bytesA.data()[i] = v > 0.0f ? uchar(std::min(v, 255.0f)) : uchar(0);
  }
}

// Makes a separate copy of a mask that belongs to the analysis, since deliverTo takes a mutable
// image and should not be given the analysis' own. A source without pixels leaves the target
// untouched.
void copyOf(const ImageT<uchar>& sourceA, ImageT<uchar>& targetA) {
  if (sourceA.data() == nullptr) return;
  targetA.create_woinit(sourceA.width(), sourceA.height());
  std::copy(sourceA.data(), sourceA.data() + sourceA.count(), targetA.data());
}

// Only 0 means "same as the input". A negative side passes through unchanged, and the callers'
// test for sides above 0 then turns the orientation output off.
int orientationSide(int requestedA, int inputA) { return requestedA == 0 ? inputA : requestedA; }

// The orientation image (and the second candidate's when asked) at w x h as
// bytes; with dualChosen set the two are exchanged, the chosen one first.
void orientationBytes(TFingerEnhSTFT<uchar>& analysisA, int widthA, int heightA, bool bothA, ImageT<uchar>& firstA,
                      ImageT<uchar>* secondA) {
  // The angles are computed afresh for this size, so orientationPixels and orientationPixels2 are
  // read only after this call. It needs an analysis that has already enhanced an image.
  analysisA.orientationImage(widthA, heightA, bothA ? 1 : 0);
  anglesToBytes(analysisA.orientationPixels, firstA);
  if (secondA != nullptr) anglesToBytes(analysisA.orientationPixels2, *secondA);
}

// Same test as in deliverTo, made early so that a mask nobody asked for is not copied.
bool wanted(const ImageSlots& slotsA) {
  return slotsA.pixels != nullptr && slotsA.width != nullptr && slotsA.height != nullptr;
}

// The outputs of one dual run; a slot triple left null is not wanted.
struct DualOutputs {
  // The order of these members matters: several stages fill the struct by position, images first
  // and then the two orientation sides.
  ImageSlots enhanced, enhanced2, orientation, orientation2, mask, mask2;
  // Stages that set only the image slots keep -1 here, which runDual reads as "no orientation".
  int orientationWidth = -1, orientationHeight = -1;
  float* quality = nullptr;
  float* quality2 = nullptr;
};

// Runs enhanceDual on an analysis already set up and delivers what is asked.
void runDual(TFingerEnhSTFT<uchar>& analysisA, const std::uint8_t* pixelsA, int widthA, int heightA,
             const DualOutputs& outA) {
  // Declared outside the input check so that the deliveries below also take place for unusable
  // input, then with empty images.
  ImageT<uchar> enhanced, enhanced2, orientation, orientation2, mask, mask2;
  const bool oriented = outA.orientationWidth > 0 && outA.orientationHeight > 0;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    // enhanceDual hands the chosen candidate's image out first.
    analysisA.enhanceDual(input, enhanced, enhanced2);
    // Must follow enhanceDual, whose choice of candidate decides which orientation comes first.
    if (oriented)
      orientationBytes(analysisA, outA.orientationWidth, outA.orientationHeight, true, orientation, &orientation2);
    if (wanted(outA.mask)) copyOf(analysisA.coverageMask, mask);
    if (wanted(outA.mask2)) copyOf(analysisA.coverageMask2, mask2);
  }
  deliverTo(enhanced, outA.enhanced);
  deliverTo(enhanced2, outA.enhanced2);
  // When either side is 0 or less, the orientation slots are not touched at all and keep whatever
  // the caller had in them. This differs from unusable input with valid sides, where an empty
  // image is delivered.
  if (oriented) {
    deliverTo(orientation, outA.orientation);
    deliverTo(orientation2, outA.orientation2);
  }
  deliverTo(mask, outA.mask);
  deliverTo(mask2, outA.mask2);
}

// The settings of enhanceDualStage: radiusMax 8 for an entry quality of 0
// or less or below 2, else 7.
void prepareDualStage(TFingerEnhSTFT<uchar>& analysisA, float fractionA, float thresholdFactorA,
                      const float* qualityA, int stepA) {
  // Has to come first: prepareAnalysis writes radiusMax 7 and dualThresholdFactor 0.8 itself and
  // would undo the two settings below. A null quality counts as an entry of 0 and so gives radius
  // 8.
  stages::prepareAnalysis(analysisA, fractionA, stepA);
  const float entry = qualityA != nullptr ? *qualityA : 0.0f;
  analysisA.radiusMax = entry < 2.0f ? 8.0f : 7.0f;
  analysisA.dualThresholdFactor = thresholdFactorA;
}

// An entry quality of 0 or less receives score1 x 10 (and the second slot
// score2 x 10).
void deliverDualScores(const TFingerEnhSTFT<uchar>& analysisA, float entryA, float* qualityA, float* quality2A) {
  // The quality argument works both ways. A positive entry is an input that selects the radius and
  // is left unchanged; otherwise the score comes back, so a score1 of 0.63 is returned as 6.3.
  if (entryA > 0.0f) return;
  if (qualityA != nullptr) *qualityA = analysisA.score1 * 10.0f;
  if (quality2A != nullptr) *quality2A = analysisA.score2 * 10.0f;
}

// Works in double and limits the value before the cast, as an out-of-range conversion to int is
// undefined. 500 x 0.5 gives 250, 500 x -1 gives -1, and anything from 16385 up, infinite or NaN
// gives 16385. A factor of 0 gives side 0, which enhanceStage and enhanceDualStage take as the
// input's side, while the stages that use the result directly skip the orientation.
int scaledSide(int sideA, float factorA) {
  const double v = std::trunc(double(sideA) * double(factorA));
  return std::isfinite(v) && v < 16385.0 ? (v > -1.0 ? int(v) : -1) : 16385;
}

}  // namespace

// Splits one packed number into a step and a percentage: 85 gives step 12 and 0.85, 150 gives step
// 6 and 0.50, 260 gives step 4 and 0.60. The limits belong to the lower band, so 100 is step 12
// with fraction 1 and 200 is step 6 with fraction 1.
void stepAndFraction(int wordA, int& stepA, float& fractionA) {
  int v = wordA;
  if (v <= 100) {
    stepA = 12;
  } else if (v <= 200) {
    stepA = 6;
    v -= 100;
  } else {
    stepA = 4;
    v -= 200;
  }
  // Words below 0 or above 300 give a fraction outside 0 .. 1; prepareAnalysis clamps it later.
  fractionA = float(v) / 100.0f;
}


// Single-candidate stage with all settings. The orientation sides may be 0 for the input's size or
// negative for no orientation image.
int enhanceStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                 ImageSlots orientationA, ImageSlots maskA, int orientationWidthA, int orientationHeightA,
                 float fractionA, float* qualityA, int stepA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  stages::prepareAnalysis(*analysis, fractionA, stepA);
  ImageT<uchar> enhanced, orientation, mask;
  const int ow = orientationSide(orientationWidthA, widthA), oh = orientationSide(orientationHeightA, heightA);
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    analysis->enhance(input, enhanced);
    // The orientation and the mask are read from the analysis after enhance, which produces them,
    // and before the analysis is destroyed at the end of the stage.
    if (ow > 0 && oh > 0) orientationBytes(*analysis, ow, oh, false, orientation, nullptr);
    copyOf(analysis->coverageMask, mask);
  }
  // Unlike in the dual stages, the entry value is ignored and always overwritten. After unusable
  // input this is the score the new analysis started with, times 10.
  if (qualityA != nullptr) *qualityA = analysis->score1 * 10.0f;
  deliverTo(enhanced, enhancedA);
  if (ow > 0 && oh > 0) deliverTo(orientation, orientationA);
  deliverTo(mask, maskA);
  return 1;
}

// Height comes before width in this signature and the two are put back in order for the call. The
// factor scales only the orientation image, not the enhanced one.
int enhanceStageScaled(int heightA, int widthA, const std::uint8_t* pixelsA, ImageSlots enhancedA,
                       ImageSlots orientationA, ImageSlots maskA, float factorA, float fractionA, float* qualityA,
                       int stepA) {
  return enhanceStage(pixelsA, widthA, heightA, enhancedA, orientationA, maskA, scaledSide(widthA, factorA),
                      scaledSide(heightA, factorA), fractionA, qualityA, stepA);
}

// Both qualityA and scoringA must point to values, as they are read on entry. scoringA selects
// dualScoring on the way in and carries dualChosen on the way out.
int enhanceDualStageScored(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                           ImageSlots enhanced2A, ImageSlots maskA, float fractionA, float thresholdFactorA,
                           float* qualityA, int* scoringA, int stepA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  prepareDualStage(*analysis, fractionA, thresholdFactorA, qualityA, stepA);
  // Kept apart because the slot behind qualityA may be overwritten at the end, and the decision to
  // do so depends on the value at entry.
  const float entryQuality = *qualityA;
  // Has to be set before runDual, since enhanceDual makes its choice during that call.
  analysis->dualScoring = *scoringA;
  DualOutputs out;
  out.enhanced = enhancedA, out.enhanced2 = enhanced2A, out.mask = maskA;
  runDual(*analysis, pixelsA, widthA, heightA, out);
  *scoringA = analysis->dualChosen;
  deliverDualScores(*analysis, entryQuality, qualityA, nullptr);
  return 1;
}

// The full dual stage that the scaled, masks, orientations and masked variants call. Any slot
// triple may be null, and either quality pointer may be null too.
int enhanceDualStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA, ImageSlots enhanced2A,
                     ImageSlots orientationA, ImageSlots orientation2A, ImageSlots maskA, ImageSlots mask2A,
                     int orientationWidthA, int orientationHeightA, float fractionA, float thresholdFactorA,
                     float* qualityA, float* quality2A, int stepA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  prepareDualStage(*analysis, fractionA, thresholdFactorA, qualityA, stepA);
  const float entryQuality = qualityA != nullptr ? *qualityA : 0.0f;
  // Filled by position in the order of the DualOutputs members.
  DualOutputs out{enhancedA, enhanced2A, orientationA, orientation2A, maskA, mask2A,
                  orientationSide(orientationWidthA, widthA), orientationSide(orientationHeightA, heightA)};
  runDual(*analysis, pixelsA, widthA, heightA, out);
  deliverDualScores(*analysis, entryQuality, qualityA, quality2A);
  return 1;
}

// Takes height before width, like enhanceStageScaled, and a factor of 0 likewise ends up as an
// orientation image of the input's size.
int enhanceDualStageScaled(int heightA, int widthA, const std::uint8_t* pixelsA, ImageSlots enhancedA,
                           ImageSlots enhanced2A, ImageSlots orientationA, ImageSlots orientation2A, ImageSlots maskA,
                           ImageSlots mask2A, float factorA, float fractionA, float thresholdFactorA, float* qualityA,
                           float* quality2A, int stepA) {
  return enhanceDualStage(pixelsA, widthA, heightA, enhancedA, enhanced2A, orientationA, orientation2A, maskA, mask2A,
                          scaledSide(widthA, factorA), scaledSide(heightA, factorA), fractionA, thresholdFactorA,
                          qualityA, quality2A, stepA);
}

// Here each mask follows its enhanced image, so the slots are reordered for the call. The sides of
// -1 switch the orientation work off, and the second score is not returned.
int enhanceDualStageMasks(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA, ImageSlots maskA,
                          ImageSlots enhanced2A, ImageSlots mask2A, float fractionA, float thresholdFactorA,
                          float* qualityA, int stepA) {
  return enhanceDualStage(pixelsA, widthA, heightA, enhancedA, enhanced2A, ImageSlots{}, ImageSlots{}, maskA, mask2A,
                          -1, -1, fractionA, thresholdFactorA, qualityA, nullptr, stepA);
}

// The second enhanced image and second mask get empty triples: the mask is then never copied,
// while the enhanced image is still computed but dropped at delivery.
int enhanceDualStageOrientations(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                                 ImageSlots orientationA, ImageSlots orientation2A, ImageSlots maskA,
                                 int orientationWidthA, int orientationHeightA, float fractionA,
                                 float thresholdFactorA, float* qualityA, float* quality2A, int stepA) {
  return enhanceDualStage(pixelsA, widthA, heightA, enhancedA, ImageSlots{}, orientationA, orientation2A, maskA,
                          ImageSlots{}, orientationWidthA, orientationHeightA, fractionA, thresholdFactorA, qualityA,
                          quality2A, stepA);
}

// No settings are applied, so the analysis runs with the values its constructor gives it rather
// than those of prepareAnalysis.
int enhancePlainStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA) {
  TFingerEnhSTFT<uchar> analysis;
  ImageT<uchar> enhanced;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    analysis.enhance(input, enhanced);
  }
  deliverTo(enhanced, enhancedA);
  return 1;
}

// Sets the mask threshold and dual factor only; the radii and the step keep the constructor's
// values, so results can differ from enhanceStage for the same fraction.
int enhanceOrientedStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                         ImageSlots orientationA, ImageSlots maskA, float factorA, float fractionA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  analysis->maskEnergyThreshold = stages::clampedFraction(fractionA);
  analysis->dualThresholdFactor = 0.8f;
  ImageT<uchar> enhanced, orientation, mask;
  // Used without orientationSide, so a factor of 0 or below means no orientation image here.
  const int ow = scaledSide(widthA, factorA), oh = scaledSide(heightA, factorA);
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    analysis->enhance(input, enhanced);
    if (ow > 0 && oh > 0) orientationBytes(*analysis, ow, oh, false, orientation, nullptr);
    copyOf(analysis->coverageMask, mask);
  }
  deliverTo(enhanced, enhancedA);
  if (ow > 0 && oh > 0) deliverTo(orientation, orientationA);
  deliverTo(mask, maskA);
  return 1;
}

// Delivers only the two enhanced images; the orientation sides stay at -1 and the mask triples
// stay null.
int enhanceDualPlainStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                          ImageSlots enhanced2A) {
  TFingerEnhSTFT<uchar> analysis;
  DualOutputs out;
  out.enhanced = enhancedA, out.enhanced2 = enhanced2A;
  runDual(analysis, pixelsA, widthA, heightA, out);
  return 1;
}

// As the plain dual stage, with orientation images at the input's size times the factor. A factor
// that brings either side to 0 or below leaves both orientation slots untouched.
int enhanceDualOrientedStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                             ImageSlots enhanced2A, ImageSlots orientationA, ImageSlots orientation2A, float factorA) {
  TFingerEnhSTFT<uchar> analysis;
  DualOutputs out{enhancedA, enhanced2A, orientationA, orientation2A, ImageSlots{}, ImageSlots{},
                  scaledSide(widthA, factorA), scaledSide(heightA, factorA)};
  runDual(analysis, pixelsA, widthA, heightA, out);
  return 1;
}

// The fraction is clamped to 0 .. 1 but the threshold factor is passed on as given.
int enhanceDualOrientedMaskedStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                                   ImageSlots enhanced2A, ImageSlots orientationA, ImageSlots orientation2A,
                                   ImageSlots maskA, ImageSlots mask2A, float factorA, float fractionA,
                                   float thresholdFactorA) {
  TFingerEnhSTFT<uchar> analysis;
  analysis.maskEnergyThreshold = stages::clampedFraction(fractionA);
  analysis.dualThresholdFactor = thresholdFactorA;
  DualOutputs out{enhancedA, enhanced2A, orientationA, orientation2A, maskA, mask2A,
                  scaledSide(widthA, factorA), scaledSide(heightA, factorA)};
  runDual(analysis, pixelsA, widthA, heightA, out);
  return 1;
}

namespace {

// segmentForeground on an analysis already set up; the foreground image and
// score1 x 10 delivered. The analysis keeps viewing the caller's pixels.
void runForeground(TFingerEnhSTFT<uchar>& analysisA, const std::uint8_t* pixelsA, int widthA, int heightA,
                   ImageSlots foregroundA, float* qualityA) {
  ImageT<uchar> foreground;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    analysisA.segmentForeground(input, foreground);
  }
  // Read after the run because segmentForeground sets the score; for unusable input the analysis'
  // initial score is reported.
  if (qualityA != nullptr) *qualityA = analysisA.score1 * 10.0f;
  deliverTo(foreground, foregroundA);
}

}  // namespace

int foregroundStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots foregroundA, float fractionA,
                    float* qualityA, int stepA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  stages::prepareAnalysis(*analysis, fractionA, stepA);
  runForeground(*analysis, pixelsA, widthA, heightA, foregroundA, qualityA);
  return 1;
}

// Ownership of the new analysis goes to *analysisA. That pointer must be null or hold an analysis
// from an earlier call, because it is deleted here; an uninitialised pointer would be freed.
int foregroundStageKept(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots foregroundA,
                        float fractionA, float* qualityA, TFingerEnhSTFT<uchar>** analysisA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  stages::prepareAnalysis(*analysis, fractionA, 12);
  runForeground(*analysis, pixelsA, widthA, heightA, foregroundA, qualityA);
  // The old analysis is dropped only after the new run has finished, so an exception during the
  // run leaves the caller's object in place.
  delete *analysisA;
  *analysisA = analysis.release();
  return 1;
}

// Rebuilds an image from the analysis kept by foregroundStageKept. The analysis stays with the
// caller and is not freed; 0 means there was none.
int applyStoredReconstruction(int* heightA, TFingerEnhSTFT<uchar>** analysisA, std::uint8_t** pixelsA, int* widthA) {
  if (analysisA == nullptr || *analysisA == nullptr) return 0;
  ImageT<uchar> rebuilt;
  (*analysisA)->reconstruct(rebuilt);
  slots::deliver(rebuilt, pixelsA, widthA, heightA);
  return 1;
}

// Clears the caller's pointer after the delete, so a second call returns 0 and the same slot can
// be given to foregroundStageKept again.
int deleteOwnedObject(TFingerEnhSTFT<uchar>** objectA) {
  if (objectA == nullptr || *objectA == nullptr) return 0;
  delete *objectA;
  *objectA = nullptr;
  return 1;
}

namespace {

// The masking loops use one running index for both buffers, which is only right when width and
// height agree, not just the pixel count.
bool maskMatches(const std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* maskA, int maskWidthA,
                 int maskHeightA) {
  return slots::usableInput(pixelsA, widthA, heightA) && slots::usableInput(maskA, maskWidthA, maskHeightA) &&
         maskWidthA == widthA && maskHeightA == heightA;
}

}  // namespace

// Any non-zero mask value keeps the pixel. Pixels are paired by running index up to the shorter
// image, so positions correspond only when the widths are equal.
void fillWhereMaskEmpty(ImageT<uchar>& imageA, uchar valueA, const ImageT<uchar>& maskA) {
  if (imageA.data() == nullptr || maskA.data() == nullptr) return;
  const std::int64_t n = std::min<std::int64_t>(imageA.count(), maskA.count());
  for (std::int64_t i = 0; i < n; ++i)
    if (maskA.data()[i] == 0) imageA.data()[i] = valueA;
}

int maskInPlace(std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* maskA, int maskWidthA,
                int maskHeightA, std::uint8_t fillA) {
  if (!maskMatches(pixelsA, widthA, heightA, maskA, maskWidthA, maskHeightA)) return 0;
  // One side is widened before multiplying, so the product is formed in 64 bits and cannot
  // overflow int.
  for (std::int64_t i = 0; i < std::int64_t(widthA) * heightA; ++i)
    if (maskA[i] == 0) pixelsA[i] = fillA;
  return 1;
}

// Non-destructive form of maskInPlace: it works on a copy and always fills with 0. On a mismatch
// or unwanted output it returns 0 and leaves the slots alone.
int maskStage(const std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* maskA, int maskWidthA,
              int maskHeightA, ImageSlots outputA) {
  if (!maskMatches(pixelsA, widthA, heightA, maskA, maskWidthA, maskHeightA) || !wanted(outputA)) return 0;
  ImageT<uchar> masked;
  masked.create_woinit(widthA, heightA);
  std::copy(pixelsA, pixelsA + std::int64_t(widthA) * heightA, masked.data());
  ImagePadT<uchar> mask;
  slots::borrowInput(mask, maskA, maskWidthA, maskHeightA);
  fillWhereMaskEmpty(masked, 0, mask);
  deliverTo(masked, outputA);
  return 1;
}

namespace {

// The input with 0 where the mask is 0, when the mask has the input's size;
// else the input itself.
const std::uint8_t* maskedInput(const std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* maskA,
                                int maskWidthA, int maskHeightA, std::vector<std::uint8_t>& copyA) {
  // A null or differently sized mask is not reported: the stage simply runs on the unmasked
  // pixels.
  if (!maskMatches(pixelsA, widthA, heightA, maskA, maskWidthA, maskHeightA)) return pixelsA;
  copyA.assign(pixelsA, pixelsA + std::int64_t(widthA) * heightA);
  // The returned pointer refers to copyA's storage, so the caller must keep that vector alive and
  // unchanged while using it.
  maskInPlace(copyA.data(), widthA, heightA, maskA, maskWidthA, maskHeightA, 0);
  return copyA.data();
}

}  // namespace

// Blanks the input before the analysis sees it; maskA, by contrast, receives the coverage mask
// that comes out. The local vector lives until the enhancement has returned.
int enhanceStageMasked(const std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* inputMaskA,
                       int maskWidthA, int maskHeightA, ImageSlots enhancedA, ImageSlots orientationA,
                       ImageSlots maskA, int orientationWidthA, int orientationHeightA, float fractionA,
                       float* qualityA, int stepA) {
  std::vector<std::uint8_t> copy;
  const std::uint8_t* input = maskedInput(pixelsA, widthA, heightA, inputMaskA, maskWidthA, maskHeightA, copy);
  return enhanceStage(input, widthA, heightA, enhancedA, orientationA, maskA, orientationWidthA, orientationHeightA,
                      fractionA, qualityA, stepA);
}

// Dual counterpart of enhanceStageMasked, with the same silent fallback to the unmasked input.
int enhanceDualStageMasked(const std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* inputMaskA,
                           int maskWidthA, int maskHeightA, ImageSlots enhancedA, ImageSlots enhanced2A,
                           ImageSlots orientationA, ImageSlots orientation2A, ImageSlots maskA, ImageSlots mask2A,
                           int orientationWidthA, int orientationHeightA, float fractionA, float thresholdFactorA,
                           float* qualityA, float* quality2A, int stepA) {
  std::vector<std::uint8_t> copy;
  const std::uint8_t* input = maskedInput(pixelsA, widthA, heightA, inputMaskA, maskWidthA, maskHeightA, copy);
  return enhanceDualStage(input, widthA, heightA, enhancedA, enhanced2A, orientationA, orientation2A, maskA, mask2A,
                          orientationWidthA, orientationHeightA, fractionA, thresholdFactorA, qualityA, quality2A,
                          stepA);
}

// Methods 42 and 46 run the dual enhancement, 81 returns the input blanked outside the coverage
// mask, and any other number gives the single enhancement. outValueA is written by method 42
// alone.
void runEnhancementMethod(ImageT<uchar>& inputA, ImageT<uchar>& outputA, int methodA, int parameterA,
                          int* outValueA) {
  std::uint8_t *enhanced = nullptr, *mask = nullptr;
  int ew = 0, eh = 0, mw = 0, mh = 0;
  const ImageSlots enhancedSlots{&enhanced, &ew, &eh}, maskSlots{&mask, &mw, &mh};
  int word = parameterA, step = 12;
  float fraction = 0.0f;
  // A word above 500 carries a fixed quality of 2: 560 becomes word 60, so step 12, fraction 0.6
  // and radius 7. Without it the entry of -1 selects radius 8 and asks for the score back.
  if (methodA == 42 || methodA == 46) {
    float quality = -1.0f;
    if (word > 500) quality = 2.0f, word -= 500;
    stepAndFraction(word, step, fraction);
    // 42 scores the candidates; 46 keeps the analysis' default (0).
    int scoring = methodA == 42 ? 1 : 0;
    enhanceDualStageScored(inputA.data(), inputA.width(), inputA.height(), enhancedSlots, ImageSlots{}, ImageSlots{},
                           fraction, 0.6f, &quality, &scoring, step);
    // Truncates, so 6.3 is returned as 6. The limit keeps the value inside int's range, and NaN
    // fails the test and gives 0. For words above 500 the result is the unchanged 2.
    if (methodA == 42 && outValueA != nullptr) *outValueA = std::fabs(quality) < 2.0e9f ? int(quality) : 0;
  } else {
    stepAndFraction(word, step, fraction);
    float quality = 0.0f;
    // The factor of -1 makes both orientation sides -1, which suppresses that image.
    enhanceStageScaled(inputA.height(), inputA.width(), inputA.data(), enhancedSlots, ImageSlots{},
                       methodA == 81 ? maskSlots : ImageSlots{}, -1.0f, fraction, &quality, step);
  }
  if (methodA == 81) {
    delete[] enhanced;
    enhanced = nullptr;
    inputA.copyTo(outputA);
    // If the mask does not fit the copied image, maskInPlace changes nothing and the output is the
    // plain input.
    if (mask != nullptr) maskInPlace(outputA.data(), outputA.width(), outputA.height(), mask, mw, mh, 0);
    delete[] mask;
    return;
  }
  // Without an enhanced image outputA keeps its earlier content.
  if (enhanced != nullptr) {
    ImageT<uchar> result;
    result.attach(enhanced, ew, eh);
    result.copyTo(outputA);
  }
}

}  // namespace Nuvx
