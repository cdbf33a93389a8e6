#include "FaceCommands/ImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "CommandImaging.h"

#include "CvaImage/ByteImage.h"
#include "core/Exception.h"
#include "platform/ipp/filters.h"
#include "platform/ipp/geometry.h"

#include <cmath>
#include <exception>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kqcmd {
namespace {

constexpr const char* fmfSourceC = "Command/src/PerformFmfFilter";
constexpr const char* fmfRevisionC = "$Revision: 1.1 $";
// The function name callers and logs know, also where a helper throws.
constexpr const char* fmfFunctionC = "kqcmd::PerformFmfFilter::execute";
constexpr int fmfFrameC = 8;  // the untouched frame around the filtered region
constexpr int fmfMaxKernelC = 2 * fmfFrameC + 1;

// Even sides become the next odd side; 0 stays 0 so that init reports it.
int madeOdd(int valueA) { return valueA % 2 == 0 && valueA != 0 ? valueA + 1 : valueA; }

// W x H floats, 0 outside the region that the steps write.
struct Plane {
  Plane(int widthA, int heightA) : width(widthA), height(heightA), values(std::size_t(widthA) * heightA, 0.0f) {}
  platform::ipp::Image<float> image() { return platform::ipp::Packed(values.data(), width, height); }
  float& at(int xA, int yA) { return values[std::size_t(yA) * width + xA]; }
  int width, height;
  std::vector<float> values;
};

// Box mean of side kA over the inner region of sourceA into targetA.
void boxMean(Plane& sourceA, Plane& targetA, int kA) {
  namespace ipp = platform::ipp;
  const ipp::IppiRect inner{fmfFrameC, fmfFrameC, sourceA.width - 2 * fmfFrameC, sourceA.height - 2 * fmfFrameC};
  detail::checkIpp(ipp::BoxMean(ipp::View<const float>{sourceA.image(), inner}, ipp::View<float>{targetA.image(), inner},
                                {kA, kA}, {kA / 2, kA / 2}),
                   {.function = fmfFunctionC, .source = fmfSourceC});
}

}  // namespace

namespace {

// Refuses an image, filter sizes, margins or an output size the filter cannot use.
void checkFilterInput(const wtimg::Image& imageA, std::initializer_list<int> kernelsA, int marginXA, int marginYA,
                      int outWidthA, int outHeightA) {
  if (imageA.type() != wtimg::byteImage || imageA.channelsPerPixel() != 1 || imageA.padded())
    throwError("PerformFmfFilter: the input must be an unpadded 8-bit grey image", fmfRevisionC,
               {.function = fmfFunctionC, .source = fmfSourceC});
  for (int k : kernelsA)
    if (k < 1 || k > fmfMaxKernelC)
      throwError("PerformFmfFilter: filter size " + std::to_string(k) + " outside 1..17", fmfRevisionC,
                 {.function = fmfFunctionC, .source = fmfSourceC});
  const std::int64_t width = imageA.width(), height = imageA.height();
  const std::int64_t blockWidth = width - 2 * std::int64_t(marginXA), blockHeight = height - 2 * std::int64_t(marginYA);
  if (width <= 2 * fmfFrameC || height <= 2 * fmfFrameC || width > (1 << 15) || height > (1 << 15))
    throwError("PerformFmfFilter: image " + std::to_string(width) + "x" + std::to_string(height) +
                   " has no inner region or is too large",
               fmfRevisionC, {.function = fmfFunctionC, .source = fmfSourceC});
  if (marginXA < 0 || marginYA < 0 || blockWidth <= 0 || blockHeight <= 0)
    throwError("PerformFmfFilter: margins " + std::to_string(marginXA) + ", " + std::to_string(marginYA) +
                   " leave no block of a " + std::to_string(width) + "x" + std::to_string(height) + " image",
               fmfRevisionC, {.function = fmfFunctionC, .source = fmfSourceC});
  if (outWidthA <= 0 || outHeightA <= 0 || outWidthA > blockWidth || outHeightA > blockHeight)
    throwError("PerformFmfFilter: output " + std::to_string(outWidthA) + "x" + std::to_string(outHeightA) +
                   " is empty or larger than the " + std::to_string(blockWidth) + "x" + std::to_string(blockHeight) +
                   " block",
               fmfRevisionC, {.function = fmfFunctionC, .source = fmfSourceC});
}

}  // namespace

wtimg::ByteImage* PerformFmfFilter::filter(const wtimg::Image& imageA, int k1A, int k2A, int k3A, int marginXA,
                                           int marginYA, int outWidthA, int outHeightA) {
  checkFilterInput(imageA, {k1A, k2A, k3A}, marginXA, marginYA, outWidthA, outHeightA);
  const std::int64_t width = imageA.width(), height = imageA.height();
  const std::int64_t blockWidth = width - 2 * std::int64_t(marginXA), blockHeight = height - 2 * std::int64_t(marginYA);
  const int w = int(width), h = int(height);
  Plane f(w, h), s1(w, h), s2(w, h), band(w, h), mean(w, h), energy(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.at(x, y) = (float(*imageA.data(unsigned(x), unsigned(y), 0)) - 128.0f) / 30.0f;
  boxMean(f, s1, k1A);
  boxMean(s1, s2, k2A);
  for (int y = fmfFrameC; y < h - fmfFrameC; ++y)
    for (int x = fmfFrameC; x < w - fmfFrameC; ++x) band.at(x, y) = s2.at(x, y) - s1.at(x, y);
  boxMean(band, mean, k3A);
  Plane& centred = s1;  // reused: c = b - m, then c * c
  Plane& squares = s2;
  for (int y = fmfFrameC; y < h - fmfFrameC; ++y) {
    for (int x = fmfFrameC; x < w - fmfFrameC; ++x) {
      centred.at(x, y) = band.at(x, y) - mean.at(x, y);
      squares.at(x, y) = centred.at(x, y) * centred.at(x, y);
    }
  }
  boxMean(squares, energy, k3A);
  Plane block{int(blockWidth), int(blockHeight)};
  for (int y = 0; y < block.height; ++y) {
    for (int x = 0; x < block.width; ++x) {
      const int sx = x + marginXA, sy = y + marginYA;
      if (sx < fmfFrameC || sy < fmfFrameC || sx >= w - fmfFrameC || sy >= h - fmfFrameC) continue;
      const float deviation = std::sqrt(energy.at(sx, sy));
      // No local energy: no contrast to normalise.
      block.at(x, y) = deviation > 0.0f ? centred.at(sx, sy) / deviation : 0.0f;
    }
  }
  Plane resized(outWidthA, outHeightA);
  namespace ipp = platform::ipp;
  detail::checkIpp(ipp::Resize(ipp::Whole(ipp::Image<const float>(block.image())), ipp::Whole(resized.image()),
                               double(outWidthA) / double(blockWidth), double(outHeightA) / double(blockHeight),
                               ipp::kSuper),
                   {.function = fmfFunctionC, .source = fmfSourceC});
  std::vector<std::uint8_t> bytes(resized.values.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = detail::saturatedByte(resized.values[i] * 30.0f + 128.0f);
  return new wtimg::ByteImage(unsigned(outWidthA), unsigned(outHeightA), 0, 0, bytes.data(), wtimg::unitNone, 0, 0);
}

std::span<const Attribute<PerformFmfFilter>> PerformFmfFilter::attributes() {
  static constexpr Attribute<PerformFmfFilter> rowsC[] = {
      {"inputImageId", &PerformFmfFilter::inputImageIdM},
      {"outputImageId", &PerformFmfFilter::outputImageIdM},
      {"smoothParam1", &PerformFmfFilter::readSmoothParam1},
      {"smoothParam2", &PerformFmfFilter::readSmoothParam2},
      {"smoothParam3", &PerformFmfFilter::readSmoothParam3},
      {"marginX", &PerformFmfFilter::marginXM, optionalC, "0"},
      {"marginY", &PerformFmfFilter::marginYM, optionalC, "0"},
      {"maxFilterSize", &PerformFmfFilter::readMaxFilterSize},
      {"outputImageWidth", &PerformFmfFilter::outWidthM, optionalC, "0"},
      {"outputImageHeight", &PerformFmfFilter::outHeightM, optionalC, "0"},
  };
  return rowsC;
}

void PerformFmfFilter::readSmoothParam1(const char* valueA) {
  k1M = madeOdd(toInt(valueA));
}

void PerformFmfFilter::readSmoothParam2(const char* valueA) {
  k2M = madeOdd(toInt(valueA));
}

void PerformFmfFilter::readSmoothParam3(const char* valueA) {
  k3M = madeOdd(toInt(valueA));
}

void PerformFmfFilter::readMaxFilterSize(const char* valueA) {
  maxFilterSizeM = madeOdd(toInt(valueA));
}

void PerformFmfFilter::checkAttributes() {
  if (maxFilterSizeM == 0) errorM += "\tmaxFilterSizeM = 0.\n";
  if (k1M == 0) errorM += "\t smoothParam1M = 0.\n";
  if (k2M == 0) errorM += "\t smoothParam2M = 0.\n";
  if (k3M == 0) errorM += "\t smoothParam3M = 0.\n";
  if (outputImageIdM.empty()) errorM += "\toutputImageId unspecified.\n";
  if (inputImageIdM.empty()) errorM += "\tinputImageIdM unspecified.\n";
  if (outWidthM == 0) errorM += "\toutputImageWidthM = 0.\n";
  if (outHeightM == 0) errorM += "\toutputImageHeightM = 0.\n";
}

float PerformFmfFilter::execute() {
  std::string text = std::string("PerformFmfFilter::execute() : ") + "\ninputImageIdM\t: " + inputImageIdM +
                     "\noutputImageIdM\t: " + outputImageIdM + "\nsmoothParam1M\t: " + std::to_string(k1M) +
                     "\nsmoothParam2M\t: " + std::to_string(k2M) + "\nsmoothParam3M\t: " + std::to_string(k3M);
  unsigned line = 0;
  try {
    dataM->destroyImage(outputImageIdM);
    const wtimg::Image* image = dataM->getConstImageById(inputImageIdM);
    wtimg::ByteImage* result = filter(*image, k1M, k2M, k3M, marginXM, marginYM, outWidthM, outHeightM);
    dataM->addImage(outputImageIdM, static_cast<wtimg::Image*>(result), nullptr, nullptr, 0, 0);
    return 1.0f;
  } catch (const kqxcp::Exception& e) {
    text += "\n\nkqxcp::Exception caught!\n\n" + detail::fullText(e);
    line = 497;
  } catch (const std::exception& e) {
    text += std::string("\n\nstd::Exception caught!\n\n") + e.what();
    line = 514;
  } catch (int value) {
    text += "\n\ninteger exception caught!\n\n" + std::to_string(value);
    line = 531;
  } catch (...) {
    text += "\n\nunknown exception caught!\n\n";
    line = 548;
  }
  throwError(text, fmfRevisionC, {.function = fmfFunctionC, .source = fmfSourceC, .line = line});
}

}  // namespace kqcmd
