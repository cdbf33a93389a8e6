#include "imaging-toolkit/FingerSegmentation.h"

#include <algorithm>
#include <cmath>

#include "ContrastMethods.h"
#include "ImageSlots.h"
#include "imaging-toolkit/FingerNormalization.h"
#include "imaging-toolkit/ImageResampling.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/ResolutionResampling.h"
#include "imaging-toolkit/RidgeFieldMethods.h"
#include "imaging-toolkit/TileMosaicker.h"
#include "imaging-toolkit/StageFunctions.h"

namespace imgtk {

namespace {

using Nuvx::ImagePadT;
using Nuvx::ImageT;
using Nuvx::uchar;

constexpr int workingResolutionC = 500;

enum Method : int {
  methodEqualize = 15,
  methodLowPass = 16,
  methodEnhance = 41,
  methodEnhanceDual = 42,
  methodNothing = 80,
  methodMaskedCopy = 81,
  methodScale = 97,
  methodNothingToo = 99,
};

struct Frame {
  ImagePadT<uchar> input;
  ImageT<uchar> output;
  float ratio = 1.0f;
  int wholeResolution = 0;
};

bool ratioIsOne(float ratioA) { return ratioA > 0.999f && ratioA < 1.001f; }

// The image brought from the whole resolution to 500 pixels per inch, sides
// multiples of 8; empty when the resampling makes none.
void resampleTo500(const ImageT<uchar>& imageA, int wholeResolutionA, ImageT<uchar>& resultA) {
  uchar* pixels = nullptr;
  int width = 0, height = 0;
  Nuvx::resampleToResolution(imageA.data(), imageA.width(), imageA.height(), wholeResolutionA, workingResolutionC,
                             true, &pixels, &width, &height);
  if (pixels != nullptr) resultA.attach(pixels, width, height);
}

// The result scaled by factor to width x height into the output.
void resampleBack(ImageT<uchar>& resultA, float factorA, int widthA, int heightA, ImageT<uchar>& outputA) {
  Nuvx::Coord3D<float> scale(factorA, factorA, factorA);
  Nuvx::resampleImage(heightA, resultA, outputA, widthA, scale);
}

void equalize(Frame& frameA, int parameterA) {
  frameA.input.copyTo(frameA.output);
  const int form = parameterA / 100, side = parameterA % 100;
  if (form == 1)
    frameA.output.equalizeTiles(side);
  else if (form == 2)
    frameA.output.equalizeLocal(side);
  else
    frameA.output.equalizeGlobal();
}

void lowPass(Frame& frameA, int parameterA) {
  if (parameterA >= frameA.wholeResolution) {
    frameA.input.copyTo(frameA.output);
    return;
  }
  uchar* pixels = nullptr;
  int width = 0, height = 0;
  Nuvx::resampleToResolution(frameA.input.data(), frameA.input.width(), frameA.input.height(),
                             frameA.wholeResolution, parameterA, true, &pixels, &width, &height);
  if (pixels == nullptr) return;
  ImageT<uchar> low;
  low.attach(pixels, width, height);
  resampleBack(low, float(double(frameA.ratio) * workingResolutionC / parameterA), frameA.input.width(),
               frameA.input.height(), frameA.output);
}

void scaleFinger(Frame& frameA, int parameterA) {
  ImageT<uchar> resampled;
  ImageT<uchar>* working = &frameA.input;
  if (!ratioIsOne(frameA.ratio)) {
    resampleTo500(frameA.input, frameA.wholeResolution, resampled);
    if (resampled.data() == nullptr) return;
    working = &resampled;
  }
  const FingerScaleSettings settings = decodeFingerScaleWord(parameterA);
  float quality = settings.quality, period = settings.targetPeriod;
  uchar* pixels = nullptr;
  int width = 0, height = 0;
  Nuvx::normalizeFingerImage(working->height(), working->data(), working->width(), &pixels, &width, &height,
                             settings.mode, settings.fraction, &quality, &period, settings.step);
  if (pixels == nullptr) return;
  ImageT<uchar> result;
  result.attach(pixels, width, height);
  if (frameA.wholeResolution == workingResolutionC)
    result.copyTo(frameA.output);
  else
    resampleBack(result, float(frameA.wholeResolution) / float(workingResolutionC), frameA.input.width(),
                 frameA.input.height(), frameA.output);
}

// Methods 41 to 95 work at 500 pixels per inch: the input is resampled
// there first and the result brought back to the input's size.
void atWorkingResolution(Frame& frameA, int methodA, int parameterA, int* outValueA) {
  ImageT<uchar> resampled, result;
  ImageT<uchar>* working = &frameA.input;
  if (!ratioIsOne(frameA.ratio)) {
    resampleTo500(frameA.input, frameA.wholeResolution, resampled);
    if (resampled.data() == nullptr) return;
    working = &resampled;
  }
  ImageT<uchar>& target = frameA.wholeResolution == workingResolutionC ? frameA.output : result;
  if (Nuvx::isRidgeFieldMethod(methodA))
    Nuvx::runRidgeFieldMethod(*working, target, methodA, parameterA);
  else if (Nuvx::isContrastMethod(methodA))
    Nuvx::runContrastMethod(*working, target, methodA, parameterA, 1.0f);
  else
    Nuvx::runEnhancementMethod(*working, target, methodA, parameterA, outValueA);
  if (frameA.wholeResolution != workingResolutionC && result.data() != nullptr)
    resampleBack(result, frameA.ratio, frameA.input.width(), frameA.input.height(), frameA.output);
}

// ---- Chains 98, 100-103: each step a full call at the whole resolution;
// a step that produces nothing hands its own input on; the last step's
// result is the output.
struct ChainStep {
  int method;
  int word;
};

void runChain(Frame& frameA, int methodA, int parameterA) {
  int word = parameterA, extra = 0;
  if (word >= 10000) {
    extra = (word / 10000) % 10;
    word -= extra * 10000;
  }
  const bool finger = (word / 100) % 10 >= 3;
  if (finger) word -= 300;
  const int scaleWord = extra * 10000 + (methodA == 101 ? (finger ? 65 : 1065) : (finger ? 45 : 1045));
  ChainStep steps[4];
  int n = 0;
  const bool lowPassFirst = frameA.wholeResolution >= 351 && methodA != 100 && methodA != 101;
  if (lowPassFirst) steps[n++] = {methodLowPass, 350};
  switch (methodA) {
    case 98:
      steps[n++] = {104, word};
      break;
    case 100:
      steps[n++] = {methodScale, scaleWord};
      steps[n++] = {98, word};
      break;
    case 101:
      steps[n++] = {98, word};
      steps[n++] = {methodScale, scaleWord};
      break;
    case 102:
      steps[n++] = {methodScale, scaleWord};
      steps[n++] = {104, word};
      break;
    default:  // 103; its step 34 (adaptive contrast) is a code of the contrast filters
      steps[n++] = {34, 75};
      steps[n++] = {methodScale, scaleWord};
      steps[n++] = {98, word};
      break;
  }
  ImageT<uchar> current;
  const uchar* pixels = frameA.input.data();
  int width = frameA.input.width(), height = frameA.input.height();
  for (int i = 0; i < n; ++i) {
    uchar* out = nullptr;
    int w = 0, h = 0;
    segmentFingerImage(pixels, width, height, float(frameA.wholeResolution), &out, &w, &h, steps[i].method,
                       steps[i].word, 0, nullptr);
    if (out == nullptr) continue;
    current.attach(out, w, h);
    pixels = current.data();
    width = w, height = h;
    if (i == n - 1) current.copyTo(frameA.output);
  }
}

bool isChain(int methodA) { return methodA == 98 || (methodA >= 100 && methodA <= 103); }
// ---- end of the chains

void run(Frame& frameA, int methodA, int parameterA, int* outValueA) {
  switch (methodA) {
    case methodNothing:
    case methodNothingToo:
      return;
    case methodEqualize:
      equalize(frameA, parameterA);
      return;
    case methodLowPass:
      lowPass(frameA, parameterA);
      return;
    case methodScale:
      scaleFinger(frameA, parameterA);
      return;
    case methodEnhance:
    case methodEnhanceDual:
    case methodMaskedCopy:
      atWorkingResolution(frameA, methodA, parameterA, outValueA);
      return;
    default:
      // Steerable ridge field and oriented filter methods (104 at 500 ppi too), and the chains.
      if (Nuvx::isRidgeFieldMethod(methodA)) return atWorkingResolution(frameA, methodA, parameterA, outValueA);
      if (isChain(methodA)) return runChain(frameA, methodA, parameterA);
      break;
  }
  if (!Nuvx::isContrastMethod(methodA))
    frameA.input.copyTo(frameA.output);
  else if (methodA >= 41 && methodA <= 95)
    atWorkingResolution(frameA, methodA, parameterA, outValueA);
  else
    Nuvx::runContrastMethod(frameA.input, frameA.output, methodA, parameterA, frameA.ratio);
}

bool atWorkingResolution(int methodA) { return methodA >= 41 && methodA <= 95; }

// The method on the image, tile by tile, into result.
void segmentTiles(ImageT<uchar>& imageA, float resolutionA, int methodA, int parameterA, int* outValueA,
                  ImageT<uchar>& resultA) {
  Nuvx::TImageMosaicker<uchar, uchar> mosaic;
  mosaic.setSource(imageA);
  mosaic.configure();
  Nuvx::ImagePlainT<uchar> output;
  mosaic.prepareOutput(output);
  for (int i = 0; i < mosaic.tileRows(); ++i)
    for (int j = 0; j < mosaic.tileColumns(); ++j) {
      mosaic.extractTile(j, i);
      const int width = mosaic.tileWidth(j), height = mosaic.tileHeight(i);
      uchar* pixels = nullptr;
      int w = 0, h = 0;
      segmentFingerImage(mosaic.tile().data(), width, height, resolutionA, &pixels, &w, &h, methodA, parameterA, 0,
                         outValueA);
      if (pixels == nullptr || w != width || h != height) {
        delete[] pixels;
        continue;
      }
      mosaic.tileResult().attach(pixels, w, h);
      mosaic.insertTile(j, i);
    }
  uchar* buffer = nullptr;
  int width = 0, height = 0, planes = 0;
  const bool owned = output.ownsBuffer() != 0;
  output.release(buffer, width, height, planes);
  if (buffer == nullptr) return;
  resultA.create_woinit(imageA.width(), imageA.height());
  std::copy(buffer, buffer + std::int64_t(imageA.width()) * imageA.height(), resultA.data());
  if (owned) delete[] buffer;
}

}  // namespace

int autoEnhanceLowContrast(std::uint8_t* pixelsA, int widthA, int heightA, float resolutionA, int enableA,
                           int* strengthA) {
  std::int64_t counts[256] = {};
  const bool usable = Nuvx::slots::usableInput(pixelsA, widthA, heightA);
  const std::int64_t n = usable ? std::int64_t(widthA) * heightA : 0;
  for (std::int64_t i = 0; i < n; ++i) ++counts[pixelsA[i]];
  // Entropy in bits of the grey histogram; 0 when empty.
  double entropy = 0.0, sum = 0.0;
  for (const std::int64_t c : counts) sum += c > 0 ? double(c) * std::log10(double(c)) : 0.0;
  if (n > 0) entropy = (std::log10(double(n)) - sum / double(n)) / 0.30103;
  double d = 0.4;
  if (entropy < 6.0) {
    double mean = 0.0, deviation = 0.0;
    for (int v = 0; v < 256; ++v) mean += double(v) * double(counts[v]);
    mean = n > 0 ? mean / double(n) : 0.0;
    for (int v = 0; v < 256; ++v) deviation += std::fabs(double(v) - mean) * double(counts[v]);
    d = mean > 0.0 ? deviation / double(n) / mean : 0.0;
  }
  const double strength = d < 0.2 ? (0.2 - d) * 150.0 + 70.0 : (d < 0.4 ? (0.4 - d) * 150.0 + 40.0 : (1.0 - d) * 66.67);
  if (strengthA != nullptr) *strengthA = int(strength);
  if (!(strength > 70.0)) return 0;
  if (enableA != 0 && usable) {
    uchar* out = nullptr;
    int w = 0, h = 0;
    segmentFingerImage(pixelsA, widthA, heightA, resolutionA, &out, &w, &h, 90, 9000, 0, nullptr);
    if (out != nullptr && w == widthA && h == heightA) std::copy(out, out + n, pixelsA);
    delete[] out;
  }
  return 1;
}

int segmentAtResolution(const std::uint8_t* pixelsA, int widthA, int heightA, float resolutionA,
                        std::uint8_t** outPixelsA, int* outWidthA, int* outHeightA, float outResolutionA, int methodA,
                        int parameterA, int keepResolutionA, int /*reservedA*/, int* outValueA) {
  if (outPixelsA == nullptr || outWidthA == nullptr || outHeightA == nullptr) return 1;
  ImageT<uchar> result;
  const bool usable = Nuvx::slots::usableInput(pixelsA, widthA, heightA) && std::isfinite(resolutionA) &&
                      resolutionA > 0.0f;
  const float outResolution = std::isfinite(outResolutionA) && outResolutionA > 0.0f ? outResolutionA : resolutionA;
  if (usable) {
    float working = resolutionA;
    if (keepResolutionA == 0 && resolutionA > outResolution) working = outResolution;
    if (atWorkingResolution(methodA)) working = float(workingResolutionC);
    ImagePadT<uchar> input;
    Nuvx::slots::borrowInput(input, pixelsA, widthA, heightA);
    ImageT<uchar> rescaled;
    ImageT<uchar>* image = &input;
    if (std::fabs(working - resolutionA) > 0.00001f) {
      const float factor = working / resolutionA;
      if (Nuvx::resampleImagePadded(rescaled, input, Nuvx::Coord3D<float>(factor, factor, factor),
                                    Nuvx::resampleAutomatic))
        image = &rescaled;
      else
        image = nullptr;
    }
    if (image != nullptr) {
      if (atWorkingResolution(methodA) && std::int64_t(image->width()) * image->height() > 3062500) {
        segmentTiles(*image, working, methodA, parameterA, outValueA, result);
      } else {
        uchar* pixels = nullptr;
        int w = 0, h = 0;
        segmentFingerImage(image->data(), image->width(), image->height(), working, &pixels, &w, &h, methodA,
                           parameterA, 0, outValueA);
        if (pixels != nullptr) result.attach(pixels, w, h);
      }
      if (result.data() != nullptr && std::fabs(outResolution - working) > 0.00001f) {
        ImageT<uchar> back;
        const float factor = outResolution / working;
        if (Nuvx::resampleImagePadded(back, result, Nuvx::Coord3D<float>(factor, factor, factor),
                                      Nuvx::resampleAutomatic))
          result.swap(back);
        else
          result.freeBuffer();
      }
    }
  }
  Nuvx::slots::deliver(result, outPixelsA, outWidthA, outHeightA);
  return 1;
}

FingerScaleSettings decodeFingerScaleWord(int wordA) {
  FingerScaleSettings settings;
  int p = wordA;
  if (p >= 10000) {
    settings.extra = p / 10000;
    p %= 10000;
  }
  if (p > 1000) {
    settings.mode = p / 1000;
    p %= 1000;
  } else if (p == 1000) {
    settings.mode = 1;
    p = 0;
  }
  if (p > 200) {
    const int h = p / 100;
    settings.quality = h == 3 ? 0.7f : (h == 4 ? 0.6f : 0.5f);
    p -= 100 * h;
  } else if (p == 200) {
    settings.step = 4;
    p = 0;
  } else if (p >= 100) {
    settings.step = 6;
    p -= 100;
  }
  settings.fraction = float(p) / 100.0f;
  if (settings.mode == 7 || settings.mode == 8)
    settings.targetPeriod = float(settings.extra + 6);
  else if (settings.mode == 0 || settings.mode == 1 || settings.mode == 9)
    settings.targetPeriod = float(settings.extra) * 0.5f + 8.0f;
  return settings;
}

int segmentFingerImage(const std::uint8_t* pixelsA, int widthA, int heightA, float resolutionA,
                       std::uint8_t** outPixelsA, int* outWidthA, int* outHeightA, int methodA, int parameterA,
                       int /*reservedA*/, int* outValueA) {
  if (outPixelsA == nullptr || outWidthA == nullptr || outHeightA == nullptr) return 1;
  Frame frame;
  bool taken = false;
  const bool usable = Nuvx::slots::usableInput(pixelsA, widthA, heightA) && std::isfinite(resolutionA) &&
                      resolutionA > 0.0f;
  if (usable) {
    Nuvx::slots::borrowInput(frame.input, pixelsA, widthA, heightA);
    if (*outPixelsA != nullptr && *outWidthA >= widthA && *outHeightA >= heightA)
      frame.output.attach(*outPixelsA, widthA, heightA), taken = true;
    frame.ratio = float(double(resolutionA) / double(workingResolutionC));
    // Resolutions beyond int range count as unusable by the resampling.
    frame.wholeResolution = resolutionA < 2147483520.0f ? int(resolutionA) : 0;
    run(frame, methodA, parameterA, outValueA);
  }
  // A taken array belongs to the output from then on (it frees it if it replaces it).
  if (*outPixelsA != nullptr && !taken) delete[] *outPixelsA;
  *outPixelsA = nullptr;
  *outWidthA = *outHeightA = 0;
  if (frame.output.data() != nullptr) frame.output.release(*outPixelsA, *outWidthA, *outHeightA);
  return 1;
}

}  // namespace imgtk
