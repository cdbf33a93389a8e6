#include "imaging-toolkit/StageFunctions.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ImageSlots.h"
#include "StageSetup.h"
#include "imaging-toolkit/FingerEnhSTFT.h"

namespace Nuvx {

namespace {

using stages::deliverTo;
using stages::radiansToByteC;


// Angles (radians) x 255 / pi, held in 0 .. 255 and truncated.
void anglesToBytes(const ImageT<float>& anglesA, ImageT<uchar>& bytesA) {
  if (anglesA.data() == nullptr) return;
  bytesA.create_woinit(anglesA.width(), anglesA.height());
  for (int i = 0; i < anglesA.count(); ++i) {
    const float v = anglesA.data()[i] * radiansToByteC;
    bytesA.data()[i] = v > 0.0f ? uchar(std::min(v, 255.0f)) : uchar(0);
  }
}

void copyOf(const ImageT<uchar>& sourceA, ImageT<uchar>& targetA) {
  if (sourceA.data() == nullptr) return;
  targetA.create_woinit(sourceA.width(), sourceA.height());
  std::copy(sourceA.data(), sourceA.data() + sourceA.count(), targetA.data());
}

int orientationSide(int requestedA, int inputA) { return requestedA == 0 ? inputA : requestedA; }

int scaledSide(int sideA, float factorA) {
  const double v = std::trunc(double(sideA) * double(factorA));
  return std::isfinite(v) && v < 16385.0 ? (v > -1.0 ? int(v) : -1) : 16385;
}

}  // namespace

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
  fractionA = float(v) / 100.0f;
}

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
    if (ow > 0 && oh > 0) {
      ImageT<float> field;
      orientationFieldToImage(*analysis, analysis->orientationMap, ow, oh, field);
      anglesToBytes(field, orientation);
    }
    copyOf(analysis->coverageMask, mask);
  }
  if (qualityA != nullptr) *qualityA = analysis->score1 * 10.0f;
  deliverTo(enhanced, enhancedA);
  if (ow > 0 && oh > 0) deliverTo(orientation, orientationA);
  deliverTo(mask, maskA);
  return 1;
}

int enhanceStageScaled(int heightA, int widthA, const std::uint8_t* pixelsA, ImageSlots enhancedA,
                       ImageSlots orientationA, ImageSlots maskA, float factorA, float fractionA, float* qualityA,
                       int stepA) {
  return enhanceStage(pixelsA, widthA, heightA, enhancedA, orientationA, maskA, scaledSide(widthA, factorA),
                      scaledSide(heightA, factorA), fractionA, qualityA, stepA);
}

int enhanceDualStageScored(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots enhancedA,
                           ImageSlots enhanced2A, ImageSlots maskA, float fractionA, float thresholdFactorA,
                           float* qualityA, int* scoringA, int stepA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  stages::prepareAnalysis(*analysis, fractionA, stepA);
  const float entryQuality = *qualityA;
  analysis->radiusMax = entryQuality < 2.0f ? 8.0f : 7.0f;
  analysis->dualThresholdFactor = thresholdFactorA;
  analysis->dualScoring = *scoringA;
  ImageT<uchar> enhanced, enhanced2, mask;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    // enhanceDual hands the chosen candidate's image out first.
    analysis->enhanceDual(input, enhanced, enhanced2);
    copyOf(analysis->coverageMask, mask);
  }
  *scoringA = analysis->dualChosen;
  if (entryQuality <= 0.0f) *qualityA = analysis->score1 * 10.0f;
  deliverTo(enhanced, enhancedA);
  deliverTo(enhanced2, enhanced2A);
  deliverTo(mask, maskA);
  return 1;
}

int foregroundStageKept(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots foregroundA,
                        float fractionA, float* qualityA, TFingerEnhSTFT<uchar>** analysisA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  stages::prepareAnalysis(*analysis, fractionA, 12);
  ImageT<uchar> foreground;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    // The analysis keeps viewing the caller's pixels for the rebuilding.
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    analysis->segmentForeground(input, foreground);
  }
  if (qualityA != nullptr) *qualityA = analysis->score1 * 10.0f;
  deliverTo(foreground, foregroundA);
  delete *analysisA;
  *analysisA = analysis.release();
  return 1;
}

int applyStoredReconstruction(int* heightA, TFingerEnhSTFT<uchar>** analysisA, std::uint8_t** pixelsA, int* widthA) {
  if (analysisA == nullptr || *analysisA == nullptr) return 0;
  ImageT<uchar> rebuilt;
  (*analysisA)->reconstruct(rebuilt);
  slots::deliver(rebuilt, pixelsA, widthA, heightA);
  return 1;
}

int deleteOwnedObject(TFingerEnhSTFT<uchar>** objectA) {
  if (objectA == nullptr || *objectA == nullptr) return 0;
  delete *objectA;
  *objectA = nullptr;
  return 1;
}

int maskInPlace(std::uint8_t* pixelsA, int widthA, int heightA, const std::uint8_t* maskA, int maskWidthA,
                int maskHeightA, std::uint8_t fillA) {
  if (!slots::usableInput(pixelsA, widthA, heightA) || !slots::usableInput(maskA, maskWidthA, maskHeightA) ||
      maskWidthA != widthA || maskHeightA != heightA)
    return 0;
  for (std::int64_t i = 0; i < std::int64_t(widthA) * heightA; ++i)
    if (maskA[i] == 0) pixelsA[i] = fillA;
  return 1;
}

void runEnhancementMethod(ImageT<uchar>& inputA, ImageT<uchar>& outputA, int methodA, int parameterA,
                          int* outValueA) {
  std::uint8_t *enhanced = nullptr, *mask = nullptr;
  int ew = 0, eh = 0, mw = 0, mh = 0;
  const ImageSlots enhancedSlots{&enhanced, &ew, &eh}, maskSlots{&mask, &mw, &mh};
  int word = parameterA, step = 12;
  float fraction = 0.0f;
  if (methodA == 42) {
    float quality = -1.0f;
    if (word > 500) quality = 2.0f, word -= 500;
    stepAndFraction(word, step, fraction);
    int scoring = 1;
    enhanceDualStageScored(inputA.data(), inputA.width(), inputA.height(), enhancedSlots, ImageSlots{}, ImageSlots{},
                           fraction, 0.6f, &quality, &scoring, step);
    if (outValueA != nullptr) *outValueA = std::fabs(quality) < 2.0e9f ? int(quality) : 0;
  } else {
    stepAndFraction(word, step, fraction);
    float quality = 0.0f;
    enhanceStageScaled(inputA.height(), inputA.width(), inputA.data(), enhancedSlots, ImageSlots{},
                       methodA == 81 ? maskSlots : ImageSlots{}, -1.0f, fraction, &quality, step);
  }
  if (methodA == 81) {
    delete[] enhanced;
    enhanced = nullptr;
    inputA.copyTo(outputA);
    if (mask != nullptr) maskInPlace(outputA.data(), outputA.width(), outputA.height(), mask, mw, mh, 0);
    delete[] mask;
    return;
  }
  if (enhanced != nullptr) {
    ImageT<uchar> result;
    result.attach(enhanced, ew, eh);
    result.copyTo(outputA);
  }
}

}  // namespace Nuvx
