#include "EGM/BlurClassifier.h"

#include "CvaImage/Image.h"
#include "ErrorFrame.h"
#include "platform/ipp/fft.h"
#include "platform/ipp/types.h"

#include <cmath>
#include <string>

namespace {

constexpr int blurSideC = 128;
constexpr int blurHalfC = 64;
constexpr int blurPixelsC = blurSideC * blurSideC;
constexpr int ringCountC = 92;
constexpr int firstRingC = 1;
constexpr int lastRingC = 55;
constexpr const char* blurSourceC = "EGM/src/BlurClassifier";

// Named, placed and numbered as callers and logs know each fault.
[[noreturn]] void refuseBlur(const std::string& textA, unsigned lineA, const char* functionA) {
  kqegm::throwError(textA, nullptr, {.function = functionA, .source = blurSourceC, .line = lineA});
}

void checkBlurStatus(platform::ipp::IppStatus statusA, unsigned lineA, const char* functionA) {
  if (statusA == platform::ipp::kOk) return;
  platform::ipp::LibraryVersion library = platform::ipp::Version(platform::ipp::Domain::kSignal);
  refuseBlur(std::string("IPP (library version = ") + library.name + " " + library.version + ") " +
             (statusA < 0 ? "error: " : "warning: ") + platform::ipp::StatusText(statusA),
         lineA, functionA);
}

}  // namespace

namespace kqegm {

BlurClassifier::BlurClassifier()
    : windowM(blurPixelsC), imageM(blurPixelsC), magnitudeM(blurPixelsC), complexInM(blurPixelsC), complexOutM(blurPixelsC),
      ringMapM(blurPixelsC), ringSumsM(ringCountC), ringCountsM(ringCountC) {
  checkBlurStatus(platform::ipp::Fft2D::Create(7, 7, platform::ipp::FftScaling::kForwardByN, &fftM), 112,
              "BlurClassifier::BlurClassifier()");
  const float pi = 3.14159265358979323846f;
  for (int i = 0; i < blurSideC; ++i)
    for (int j = 0; j < blurSideC; ++j) {
      const float di = float(i - blurHalfC), dj = float(j - blurHalfC);
      const int ring = static_cast<int>(std::sqrt(di * di + dj * dj) + 0.5f);
      ringMapM[i * blurSideC + j] = static_cast<unsigned char>(ring);
      ringCountsM[ring] += 1.0f;
      windowM[i * blurSideC + j] = std::cos(di * pi / blurSideC) * std::cos(dj * pi / blurSideC);
    }
}

BlurClassifier::~BlurClassifier() = default;

float BlurClassifier::calculateSharpness(const wtimg::Image* imageA, const wtimg::Image* maskA) {
  const float a = calculateSharpnessInternal(imageA);
  const float b = calculateSharpnessInternal(maskA);
  return static_cast<float>((a + b) * 0.5f);
}

float BlurClassifier::calculateSharpnessInternal(const wtimg::Image* imageA) {
  const char* function = "kqegm::BlurClassifier::calculateSharpnessInternal";
  const std::string header = "BlurClassifier::calculateSharpness(\timagePtrA, maskImagePtrA\t):\n";
  if (imageA == nullptr) refuseBlur(header + "imagePtrA is null.", 323, function);
  if (imageA->channelSequence() != wtimg::channelSequenceGray) refuseBlur(header + "only gray images supported.", 332, function);
  if (imageA->width() != unsigned(blurSideC) || imageA->height() != unsigned(blurSideC))
    refuseBlur(std::string(function) + ": only 128x128 images supported.", 341, function);

  const std::uint8_t* pixels = imageA->bytePixelPtr();
  double sum = 0.0;
  for (int k = 0; k < blurPixelsC; ++k) {
    imageM[k] = float(pixels[k]) * windowM[k];
    sum += imageM[k];
  }
  const float mean = static_cast<float>(sum / blurPixelsC);
  for (int k = 0; k < blurPixelsC; ++k) complexInM[k] = {imageM[k] - mean, 0.0f};
  const int step = blurSideC * int(sizeof(platform::ipp::Complex32f));
  checkBlurStatus(fftM->Forward(complexInM.data(), step, complexOutM.data(), step), 401, function);
  // Magnitudes with frequency 0 moved to row and column 64.
  double total = 0.0;
  for (int i = 0; i < blurSideC; ++i)
    for (int j = 0; j < blurSideC; ++j) {
      const platform::ipp::Complex32f c = complexOutM[i * blurSideC + j];
      const float magnitude = std::sqrt(c.re * c.re + c.im * c.im);
      magnitudeM[((i + blurHalfC) % blurSideC) * blurSideC + (j + blurHalfC) % blurSideC] = magnitude;
      total += magnitude;
    }
  const float totalF = static_cast<float>(total);
  // A flat image has no spectrum to rate: not sharp.
  if (totalF == 0.0f) return 0.0f;
  std::fill(ringSumsM.begin(), ringSumsM.end(), 0.0f);
  for (int k = 0; k < blurPixelsC; ++k) ringSumsM[ringMapM[k]] += magnitudeM[k];
  float s = 0.0f;
  for (int r = firstRingC; r <= lastRingC; ++r) {
    const float quotient = ringSumsM[r] / ringCountsM[r] / totalF;
    s = s + static_cast<float>(std::log10(quotient));
  }
  const float t = static_cast<float>(std::tanh((s + 225.0f) / 10.0f));
  return (t + 1.0f) * 0.5f;
}

}  // namespace kqegm
