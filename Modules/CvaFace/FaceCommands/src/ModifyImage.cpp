/*
 * Applies one image function, chosen by name, to a registered image: logarithm, copy, median, grey
 * conversion, recursive smoothing or one of three illumination corrections. checkAttributes turns
 * the name into functionM and checks the parameters that function needs; run, called through
 * guarded, looks up the inputs and dispatches. The illumination corrections turn a packed grey
 * image into floats, compute there and write the bytes back as their last step, so an exception
 * before that leaves the image unchanged. illuCorrENT keeps its arrays in workM between runs, so
 * one object must not run twice at the same time.
 */
#include "FaceCommands/ModifyImage.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "CommandImaging.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"
#include "platform/ipp/arithmetic.h"
#include "platform/ipp/convert.h"
#include "platform/ipp/filters.h"
#include "platform/ipp/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <source_location>
#include <sstream>

namespace kqcmd {

const char* const ModifyImage::versionS = "$Revision: 1.5 $";

namespace {

namespace ipp = platform::ipp;

// The function name callers and logs know, also where a helper throws.
constexpr const char* modifyExecuteC = "kqcmd::ModifyImage::execute";

// Where the bytes of one channel lie: first byte, step between pixels and between rows.
struct ChannelLayout {
  std::uint8_t* first;
  std::size_t pixelStep;
  std::size_t rowStep;
};

// Planar images store whole planes one after another, each with its padding rows; interleaved ones
// start channel c at byte c. A planar 4 x 3 image with row padding 2 and column padding 1 has a
// rowStep of 6, and its channel 2 starts at byte 2 * (3 + 1) * 6 = 48. The same size interleaved
// with three channels and row padding 2 has a pixelStep of 3 and a rowStep of 4 * 3 + 2 = 14.
ChannelLayout channelLayout(wtimg::Image& imageA, unsigned channelA) {
  const std::size_t w = imageA.width(), h = imageA.height(), channels = imageA.channelsPerPixel();
  if (imageA.dataOrder() == wtimg::dataOrderPlanar) {
    const std::size_t rowStep = w + imageA.rowPadding();
    return {imageA.bytePixelPtr() + channelA * (h + imageA.colPadding()) * rowStep, 1, rowStep};
  }
  return {imageA.bytePixelPtr() + channelA, channels, w * channels + imageA.rowPadding()};
}

// The image's interleaved pixels as a view (row padding included in the step).
template <class Byte>
ipp::Image<Byte> pixelView(Byte* dataA, const wtimg::Image& imageA) {
  // Counts all channels into the row step, which does not fit planar colour data; functionMedian
  // hands such a view to a filter only for grey or interleaved images.
  const int channels = int(imageA.channelsPerPixel());
  return {dataA, int(imageA.width()) * channels + int(imageA.rowPadding()),
          {int(imageA.width()), int(imageA.height())}, channels};
}

// Stream formatting keeps small values readable: 0.0000001 gives 1e-07, where std::to_string gives
// 0.000000.
std::string text(double valueA) {
  std::ostringstream out;
  out << valueA;
  return out.str();
}

// Region (x, y, W, H) clipped to a w x h image; a region left empty is refused.
ipp::IppiRect clippedRoi(const wtimg::Roi& roiA, unsigned wA, unsigned hA, const char* functionA = nullptr,
                         std::source_location whereA = std::source_location::current()) {
  // Held in 64 bits so that left plus width does not overflow an int. For an image 100 wide, left
  // -5 and width 20 become 0 and 15, left 90 and width 20 become 90 and 10, and left 120 with
  // width 20 ends at -20 and is refused.
  std::int64_t x = roiA.left(), y = roiA.top(), width = roiA.width(), height = roiA.height();
  const std::int64_t w = wA, h = hA;
  if (!(x >= 0 && y >= 0 && width != 0 && height != 0 && x + width <= w && y + height <= h)) {
    if (x < 0) {
      width += x;
      x = 0;
    }
    if (y < 0) {
      height += y;
      y = 0;
    }
    if (x + width > w) width = w - x;
    if (y + height > h) height = h - y;
    if (width <= 0 || height <= 0)
      throwError(std::string("face roi size invalid: ") + "left: " + std::to_string(x) + ", top: " + std::to_string(y) +
                     ", width: " + std::to_string(width) + ", height: " + std::to_string(height) + ".\n",
                 nullptr, {.function = functionA}, whereA);
  }
  return {int(x), int(y), int(width), int(height)};
}

// Grey and without row padding, as the illumination corrections need.
void requirePackedGray(const wtimg::Image& imageA, const char* prefixA,
                       std::source_location whereA = std::source_location::current()) {
  // The callers address the pixels as width times height consecutive bytes, so other channel
  // sequences and padded rows are turned away. The message goes to the error channel as well as
  // into the exception.
  std::string message;
  if (imageA.channelSequence() != wtimg::channelSequenceGray)
    message = std::string(prefixA) + "unsupported channelsequence: " + std::to_string(int(imageA.channelSequence())) +
              ".\n";
  else if (imageA.rowPadding() != 0)
    message = std::string(prefixA) + "unsupported rowpadding: " + std::to_string(imageA.rowPadding()) + ".\n";
  if (message.empty()) return;
  kqntc::error << message << kqntc::notify;
  throwError(message, ModifyImage::versionS, whereA);
}

// The bytes of a packed grey image as floats, and back (nearest, ties to even, clamped, NaN 0).
void toFloats(const wtimg::Image& imageA, float* outA) {
  const int w = int(imageA.width()), h = int(imageA.height());
  ipp::Convert(ipp::Whole(ipp::Packed<const std::uint8_t>(imageA.bytePixelPtr(), w, h)),
               ipp::Whole(ipp::Packed(outA, w, h)));
}
void toBytes(const float* valuesA, wtimg::Image& imageA) {
  const int w = int(imageA.width()), h = int(imageA.height());
  ipp::Convert(ipp::Whole(ipp::Packed<const float>(valuesA, w, h)),
               ipp::Whole(ipp::Packed(imageA.bytePixelPtr(), w, h)), ipp::Rounding::kNearestEven);
}

// The per-pixel weights of illuCorrENT for each grey value v, with b = v / 255:
// (b^0.24 + (1 - b) * 0.5 + b * b) / 2, in the float steps of the array form.
std::array<float, 256> illuminationWeights() {
  std::array<float, 256> weights{};
  // The ends of the table: v = 0 gives (0 + 0.5 + 0) / 2 = 0.25, and v = 255 gives (1 + 0 + 1) / 2
  // = 1.
  for (std::size_t v = 0; v < weights.size(); ++v) {
    const float b = float(v) / 255.0f;
    float g = std::pow(b, 0.24f);
    g = g + (1.0f - b) * 0.5f;
    g = g + b * b;
    weights[v] = g / 2.0f;
  }
  return weights;
}

}  // namespace

float* ModifyImage::WorkArray::reserve(std::size_t countA) {
  // Only grows: after a request for 1000 floats, one for 600 returns the same array. New memory is
  // uninitialised and growth discards the old content, so callers fill the array before they read
  // it.
  if (capacityM < countA) {
    dataM.reset();
    dataM.reset(new float[countA]);
    capacityM = countA;
  }
  return dataM.get();
}

ModifyImage::ModifyImage() : TableCommand(nullptr, "ModifyImage") {}
ModifyImage::ModifyImage(CommandData* dataA) : TableCommand(dataA, "ModifyImage") {}
ModifyImage::~ModifyImage() = default;

std::string ModifyImage::initHeader() const { return "ModifyImage::init(...)\n"; }

std::span<const Attribute<ModifyImage>> ModifyImage::attributes() {
  // Defaults are given as text. The 0 for scale, sigma, mu and the mask factors is what
  // checkAttributes reports as unspecified when the chosen function needs them, so an explicit 0
  // is treated the same. The defaults for red, green and blue add up to 1.
  static constexpr Attribute<ModifyImage> rowsC[] = {
      {"imageId", &ModifyImage::imageIdM},
      {"destImageId", &ModifyImage::destImageIdM},
      {"function", &ModifyImage::functionNameM},
      {"facialFeaturePointsId", &ModifyImage::facialFeaturePointsIdM},
      {"faceRoiId", &ModifyImage::faceRoiIdM},
      {"scale", &ModifyImage::scaleM, optionalC, "0"},
      {"sigma", &ModifyImage::sigmaM, optionalC, "0"},
      {"mu", &ModifyImage::muM, optionalC, "0"},
      {"a", &ModifyImage::aM, optionalC, "0.00001"},
      {"maskSizeFactorFst", &ModifyImage::maskSizeFactorFstM, optionalC, "0"},
      {"maskSizeFactorSnd", &ModifyImage::maskSizeFactorSndM, optionalC, "0"},
      {"debug", &ModifyImage::debugM, optionalC, "false"},
      {"smoothingRange", &ModifyImage::readSmoothingRange},
      {"red", &ModifyImage::redM, optionalC, "0.212671"},
      {"green", &ModifyImage::greenM, optionalC, "0.715160"},
      {"blue", &ModifyImage::blueM, optionalC, "0.072169"},
  };
  return rowsC;
}

void ModifyImage::readSmoothingRange(const char* valueA) {
  // A repeated attribute replaces the earlier list; the text 0.1,0.3 gives two coefficients.
  smoothingRangeM.clear();
  for (const std::string& piece : kqutl::separateString(valueA, ","))
    smoothingRangeM.push_back(toFloat(piece.c_str()));
}

void ModifyImage::checkAttributes() {
  // Cleared first, so a missing or unknown function name leaves noneC and run throws.
  functionM = noneC;
  if (imageIdM.empty()) errorM += "\timageId unspecified.\n";
  if (functionNameM.empty()) {
    errorM += "\tfunction unspecified.\n";
    return;
  }
  // Smoothing coefficients outside (0, 1] would let the running value leave the grey range.
  const auto checkCoefficient = [this](const char* nameA, float valueA) {
    // The negated comparison is also true for NaN, which a plain test for <= 0 would let through.
    if (valueA > 1.0f || !(valueA > 0.0f))
      errorM += std::string("\t") + nameA + " " + text(valueA) + " outside (0, 1].\n";
  };
  if (functionNameM == "log") {
    functionM = logC;
  } else if (functionNameM == "copy") {
    functionM = copyC;
    if (destImageIdM.empty()) errorM += "\tdestImage unspecified.\n";
  } else if (functionNameM == "illuCorr") {
    functionM = illuCorrC;
    if (maskSizeFactorFstM <= 0.0f) errorM += "\tmaskSize1Factor unspecified.\n";
    if (maskSizeFactorSndM <= 0.0f) errorM += "\tmaskSize2Factor unspecified.\n";
    if (facialFeaturePointsIdM.empty()) errorM += "\tfacialFeaturePointsId unspecified.\n";
  } else if (functionNameM == "illuCorrXp") {
    functionM = illuCorrXpC;
    if (scaleM <= 0.0f)
      errorM += "\tscale unspecified.\n";
    else
      checkCoefficient("scale", scaleM);
    if (sigmaM <= 0.0f) errorM += "\tsigma unspecified.\n";
    if (muM <= 0.0f) errorM += "\tmu unspecified.\n";
    if (faceRoiIdM.empty()) errorM += "\tfaceRoiId unspecified.\n";
  } else if (functionNameM == "median") {
    functionM = medianC;
  } else if (functionNameM == "illuCorrENT") {
    functionM = illuCorrENTC;
    if (sigmaM <= 0.0f) errorM += "\tsigma unspecified.\n";
    if (muM <= 0.0f) errorM += "\tmu unspecified.\n";
    if (smoothingRangeM.empty()) errorM += "\tsmoothingRange unspecified.\n";
    for (float coefficient : smoothingRangeM) checkCoefficient("smoothingRange value", coefficient);
  } else if (functionNameM == "convertToGray") {
    functionM = convertToGrayC;
  } else if (functionNameM == "recursiveFilter") {
    functionM = recursiveFilterC;
    if (scaleM <= 0.0f)
      errorM += "\tscale unspecified.\n";
    else
      checkCoefficient("scale", scaleM);
  } else {
    errorM += "\tfunction name '" + functionNameM + "' unknown.\n";
  }
}

float ModifyImage::execute() {
  return guarded([this] { return run(); });
}

float ModifyImage::run() {
  if (dataM == nullptr) throwError("ModifyImage::execute(): no registry.", versionS, {.function = modifyExecuteC});
  switch (functionM) {
    case logC:
      functionLog(*dataM->getImageById(imageIdM));
      break;
    case copyC: {
      // The full copy is made before the assignment, so the source may be the destination as well;
      // the unique_ptr frees it afterwards.
      std::unique_ptr<wtimg::Image> copy(dataM->getConstImageById(imageIdM)->deepCopy());
      dataM->getImageById(destImageIdM)->assign(*copy);
      break;
    }
    case illuCorrC: {
      wtimg::Image* image = dataM->getImageById(imageIdM);
      const wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(facialFeaturePointsIdM);
      if (!points->isValid(wtimg::FacialFeaturePoints::leftEyeCenterC))
        throwError(std::string("ModifyImage::execute():\n") + "facialFeaturePointsId: " + facialFeaturePointsIdM +
                       "\nPoint leftEyeCenterC undefined.\n",
                   versionS, {.function = modifyExecuteC});
      if (!points->isValid(wtimg::FacialFeaturePoints::rightEyeCenterC))
        throwError(std::string("ModifyImage::execute():\n") + "facialFeaturePointsId: " + facialFeaturePointsIdM +
                       "\nPoint rightEyeCenterC undefined.\n",
                   versionS, {.function = modifyExecuteC});
      functionIlluCorr(image, calculateEyeDistance(*points));
      break;
    }
    case medianC:
      functionMedian(*dataM->getImageById(imageIdM));
      break;
    case illuCorrXpC:
      functionIlluCorrXp(dataM->getImageById(imageIdM), dataM->getRoiById(faceRoiIdM));
      break;
    case illuCorrENTC:
      // The face region is optional here: null makes illuCorrENT take its statistics from the
      // whole image. For illuCorrXp, checkAttributes reports a missing one.
      functionIlluCorrENT(dataM->getImageById(imageIdM),
                          faceRoiIdM.empty() ? nullptr : dataM->getRoiById(faceRoiIdM));
      break;
    case convertToGrayC:
      if (destImageIdM.empty())
        functionConvertToGray(dataM->getImageById(imageIdM));
      else
        functionConvertToGray(dataM->getConstImageById(imageIdM), dataM->getImageById(destImageIdM));
      break;
    case recursiveFilterC:
      recursiveFilter(*dataM->getImageById(imageIdM), double(scaleM));
      break;
    case noneC:
      throwError("ModifyImage::execute(...): no function selected.", versionS, {.function = modifyExecuteC});
  }
  return 1.0f;
}

void ModifyImage::functionLog(wtimg::Image& imageA) {
  // Works in place, either on each plane of a planar image as a one-channel image or on the
  // interleaved samples in one go.
  const unsigned channels = imageA.channelsPerPixel();
  const bool planar = imageA.dataOrder() == wtimg::dataOrderPlanar;
  if (!planar && channels != 1 && channels != 3) return;
  // ln(v) * 32 spans 0..177 for one channel; all three interleaved channels at once use 64.
  const int exponent = (planar || channels == 1) ? 5 : 6;
  const unsigned planes = planar ? channels : 1;
  const unsigned samples = planar ? 1 : channels;
  for (unsigned plane = 0; plane < planes; ++plane) {
    const ChannelLayout layout = channelLayout(imageA, plane);
    const std::size_t rowBytes = std::size_t(imageA.width()) * samples;
    for (unsigned y = 0; y < imageA.height(); ++y) {
      std::uint8_t* row = layout.first + y * layout.rowStep;
      // Lifts 0 to 1 because ln(0) has no finite value. The limit of 254 keeps 255 from wrapping
      // to 0: 0 becomes 1, 254 becomes 255 and 255 stays. Padding bytes are not touched.
      for (std::size_t i = 0; i < rowBytes; ++i) row[i] = std::uint8_t(std::min<int>(row[i], 254) + 1);
    }
    const ipp::Image<std::uint8_t> bytes{layout.first, int(layout.rowStep),
                                         {int(imageA.width()), int(imageA.height())}, int(samples)};
    detail::checkIpp(ipp::ScaledLn(ipp::Whole(ipp::Image<const std::uint8_t>(bytes)), ipp::Whole(bytes), exponent),
                     {.function = modifyExecuteC});
  }
}

void ModifyImage::functionMedian(wtimg::Image& imageA) {
  // The filters read imageA and write into the copy, so each window sees unfiltered neighbours.
  // The copy starts with the original pixels, so the border where no whole window fits keeps its
  // values.
  std::unique_ptr<wtimg::Image> copy(imageA.deepCopy());
  const int w = int(imageA.width()), h = int(imageA.height());
  const ipp::Image<const std::uint8_t> source = pixelView<const std::uint8_t>(imageA.bytePixelPtr(), imageA);
  const ipp::Image<std::uint8_t> target = pixelView(copy->bytePixelPtr(), *copy);
  if (imageA.channelSequence() == wtimg::channelSequenceGray) {
    if (w < 3 || h < 3) return;  // no pixel has a whole window
    // A 3 x 3 window needs one pixel on each side: a 10 x 8 image is filtered in the 8 x 6 area
    // starting at (1, 1).
    const ipp::IppiRect inner{1, 1, w - 2, h - 2};
    detail::checkIpp(ipp::Median({source, inner}, {target, inner}, {3, 3}, {1, 1}), {.function = modifyExecuteC});
  } else if (imageA.dataOrder() == wtimg::dataOrderPixel) {
    if (w < 5 || h < 5) return;
    const ipp::IppiRect inner{2, 2, w - 4, h - 4};
    detail::checkIpp(ipp::VectorMedian5x5({source, inner}, {target, inner}), {.function = modifyExecuteC});
  } else {
    kqntc::log << "median filtering: color, dataOrderplaneC ..." << kqntc::notify;
    const std::string message = std::string("ModifyImage::execute(...): ") + "functionId: median" +
                                "median filtering: color, dataOrderplaneC -> not implemented.\n";
    kqntc::error << message << kqntc::notify;
    throwError(message, versionS, {.function = modifyExecuteC});
  }
  imageA.assign(*copy);
}

void ModifyImage::functionConvertToGray(wtimg::Image* imageA) {
  if (imageA->channelSequence() == wtimg::channelSequenceGray) {
    kqntc::debug << "ModifyImage::execute(...): " << "functionId: convertToGray" << "\n"
                 << "convertToGray: image is a grayscale image. Therefore, no " << " conversion to gray necessary"
                 << kqntc::notify;
    return;
  }
  kqntc::debug << "conversion to gray" << kqntc::notify;
  functionConvertToGray(imageA, imageA);
}

void ModifyImage::functionConvertToGray(const wtimg::Image* sourceA, wtimg::Image* destinationA) {
  const auto* source = dynamic_cast<const wtimg::ByteImage*>(sourceA);
  auto* destination = dynamic_cast<wtimg::ByteImage*>(destinationA);
  if (source == nullptr || destination == nullptr)
    throwError("ModifyImage::execute(...): convertToGray needs 8-bit images.", versionS, {.function = modifyExecuteC});
  source->convertToGray(*destination, redM, greenM, blueM);
}

// Smooths in place with y = s * y + (1 - s) * x, forward and backward along the rows, then along
// the columns. A larger coefficient keeps more of the running value, and 1 spreads the starting
// value over the line. With s = 0.5 the bytes 100, 200 become 100, 150 going forward and 125, 150
// coming back. Coefficients in (0, 1] make y a weighted mean, so it stays within the grey range.
void ModifyImage::recursiveFilter(wtimg::Image& imageA, double coefficientA) {
  const double s = coefficientA, r = 1.0 - coefficientA;
  const std::size_t w = imageA.width(), h = imageA.height();
  if (w == 0 || h == 0) return;
  const auto store = [](std::uint8_t& byteA, double valueA) {
    byteA = std::uint8_t(std::clamp(valueA, 0.0, 255.0));  // truncated toward zero
  };
  // One pass along n bytes stepAp apart, then back.
  const auto passes = [&](std::uint8_t* firstA, std::size_t nA, std::size_t stepA) {
    double y = firstA[0];
    for (std::size_t i = 0; i < nA; ++i) {
      // y keeps its fraction from step to step; only the stored byte is truncated.
      y = s * y + r * firstA[i * stepA];
      store(firstA[i * stepA], y);
    }
    // The way back starts from the byte the forward pass stored last.
    y = firstA[(nA - 1) * stepA];
    for (std::size_t i = nA; i-- > 0;) {
      y = s * y + r * firstA[i * stepA];
      store(firstA[i * stepA], y);
    }
  };
  const unsigned channels = imageA.channelsPerPixel();
  for (unsigned c = 0; c < channels; ++c) {
    const ChannelLayout layout = channelLayout(imageA, c);
    // The column passes read the bytes the row passes have stored, so swapping the two loops can
    // change the result through truncation.
    for (std::size_t y = 0; y < h; ++y) passes(layout.first + y * layout.rowStep, w, layout.pixelStep);
    for (std::size_t x = 0; x < w; ++x) passes(layout.first + x * layout.pixelStep, h, layout.rowStep);
  }
}

namespace {

// The float passes; Rounded keeps the running value in single precision.
template <bool Rounded>
void recursiveFilterPasses(float* dataA, std::size_t w, std::size_t h, double s) {
  const double r = 1.0 - s;
  const auto step = [s, r](double& yA, float& elementA) {
    yA = s * yA + r * double(elementA);
    // Drops the running value to float precision at each step. Without it y stays double, and only
    // the stored element is rounded.
    if constexpr (Rounded) yA = double(float(yA));
    elementA = float(yA);
  };
  // Rows in groups of eight, one running value each, so that their chains overlap.
  constexpr std::size_t groupC = 8;
  double running8[groupC];
  for (std::size_t y0 = 0; y0 < h; y0 += groupC) {
    const std::size_t rows = std::min(groupC, h - y0);
    float* first = dataA + y0 * w;
    for (std::size_t k = 0; k < rows; ++k) running8[k] = first[k * w];
    // x is the outer loop, so each row's chain advances in order while the rows of the group stay
    // independent; the result equals that of one row at a time.
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t k = 0; k < rows; ++k) step(running8[k], first[k * w + x]);
    for (std::size_t k = 0; k < rows; ++k) running8[k] = first[k * w + w - 1];
    for (std::size_t x = w; x-- > 0;)
      for (std::size_t k = 0; k < rows; ++k) step(running8[k], first[k * w + x]);
  }
  // The columns side by side, one running value each: the same sums, read row by row.
  std::vector<double> running(dataA, dataA + w);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) step(running[x], dataA[y * w + x]);
  running.assign(dataA + (h - 1) * w, dataA + h * w);
  for (std::size_t y = h; y-- > 0;)
    for (std::size_t x = 0; x < w; ++x) step(running[x], dataA[y * w + x]);
}

}  // namespace

void ModifyImage::recursiveFilter(float* dataA, unsigned widthA, unsigned heightA, double coefficientA,
                                  bool roundedA) {
  // With a size of 0, the w - 1 and h - 1 in the passes would wrap around.
  if (widthA == 0 || heightA == 0) return;
  if (roundedA)
    recursiveFilterPasses<true>(dataA, widthA, heightA, coefficientA);
  else
    recursiveFilterPasses<false>(dataA, widthA, heightA, coefficientA);
}

// Subtracts one local mean and adds another, both over square windows scaled by the eye distance:
// a grey value of 100 with means of 120 and 110 becomes 90.
void ModifyImage::functionIlluCorr(wtimg::Image* imageA, float eyeDistanceA) {
  requirePackedGray(*imageA, "ModifyImage::functionIlluCorr(...): ");
  const int w = int(imageA->width()), h = int(imageA->height());
  const std::size_t n = std::size_t(w) * std::size_t(h);
  std::vector<float> input(n), first, second;
  toFloats(*imageA, input.data());
  // Starting as copies gives a defined value where a window does not fit. Near the border, or with
  // a window larger than the image, the mean is then the pixel itself; where that holds for both
  // means the pixel does not change.
  first = input;
  second = input;
  const ipp::View<const float> whole = ipp::Whole(ipp::Packed<const float>(input.data(), w, h));
  const auto boxMean = [&](float factorA, std::vector<float>& outA) {
    int d = kqutl::pixelRound(double(factorA * eyeDistanceA));
    // An odd side gives the window a centre pixel. An eye distance of 36 with factor 0.5 gives 18,
    // so d = 19; in an image 100 wide the means cover the 82 columns from 9 to 90.
    if (d % 2 == 0) ++d;
    if (d < 1 || d > w || d > h) return;  // no window fits: nothing computed
    const ipp::IppiRect inner{d / 2, d / 2, w - d + 1, h - d + 1};
    detail::checkIpp(ipp::BoxMean({whole.image, inner}, {ipp::Packed(outA.data(), w, h), inner}, {d, d},
                                  {d / 2, d / 2}),
                     // Named as callers and logs know it.
                     {.function = "kqcmd::ModifyImage::functionIlluCorr"});
  };
  boxMean(maskSizeFactorFstM, first);
  boxMean(maskSizeFactorSndM, second);
  for (std::size_t i = 0; i < n; ++i) input[i] = input[i] - first[i] + second[i];
  toBytes(input.data(), *imageA);
}

// Takes the quotient of the image and a smoothed copy of itself, then shifts and scales it so that
// the face region has mean mu and deviation sigma before the values are rounded to bytes.
void ModifyImage::functionIlluCorrXp(wtimg::Image* imageA, const wtimg::Roi* faceRoiA) {
  requirePackedGray(*imageA, "ModifyImage::functionIlluCorrXp(...): ");
  const int w = int(imageA->width()), h = int(imageA->height());
  const std::size_t n = std::size_t(w) * std::size_t(h);
  // The region is clipped to the image as in illuCorrENT; one left empty is refused.
  const ipp::IppiRect region =
      clippedRoi(*faceRoiA, imageA->width(), imageA->height());
  std::vector<float> input(n), smooth;
  toFloats(*imageA, input.data());
  smooth = input;
  recursiveFilter(smooth.data(), unsigned(w), unsigned(h), double(scaleM), true);
  const ipp::View<float> s = ipp::Whole(ipp::Packed(smooth.data(), w, h));
  const ipp::View<float> q = ipp::Whole(ipp::Packed(input.data(), w, h));
  // Statuses unchecked: a division by 0 writes infinity or NaN, which ends as 0 in the bytes.
  ipp::AddConst(s, aM, s);
  // aM has raised the smoothed values by a small amount, so with its default a black area does not
  // give 0 / 0.
  ipp::Divide(q, s, q);
  double mean = 0.0, deviation = 0.0;
  // Measured in the region but applied to the whole image. With mean 1, deviation 0.25, sigma 40
  // and mu 128, a quotient of 1.5 becomes 0.5 / 0.25 * 40 + 128 = 208; one of 2 becomes 288, which
  // toBytes clamps to 255.
  ipp::MeanStdDev(ipp::View<const float>{q.image, region}, &mean, &deviation);
  if (debugM) kqntc::debug << "Mean: " << text(mean) << "\nStddev: " << text(deviation) << kqntc::notify;
  ipp::SubtractConst(q, float(mean), q);
  ipp::DivideConst(q, float(deviation), q);  // a deviation of 0 leaves the array
  ipp::MultiplyConst(q, sigmaM, q);
  ipp::AddConst(q, muM, q);
  toBytes(input.data(), *imageA);
}

// illuCorrENT updates step through a reference, so the message can name the last step reached.
// Failures of the three kinds caught here all leave through the one throwError below.
void ModifyImage::functionIlluCorrENT(wtimg::Image* imageA, const wtimg::Roi* faceRoiA) {
  std::string step = "1";
  std::string message;
  try {
    illuCorrENT(imageA, faceRoiA, step);
    return;
  } catch (const kqxcp::Exception& e) {
    message = std::string("kqxcp caught: ") + "currentCmd: " + step + ", " + detail::fullText(e);
  } catch (const std::exception& e) {
    message = std::string("std exc caught: ") + "currentCmd: " + step + ", " + e.what();
  } catch (...) {
    message = std::string("unknown exc caught: ") + "currentCmd: " + step;
  }
  throwError(message, nullptr);
}

void ModifyImage::checkIlluCorrInput(const wtimg::Image* imageA, const char* functionA) const {
  if (imageA == nullptr)
    throwError("ModifyImage::functionIlluCorrENT(...): no image.\n", nullptr, {.function = functionA});
  if (imageA->channelSequence() != wtimg::channelSequenceGray) {
    kqntc::log << "illuCorrENT: color ..." << kqntc::notify;
    const std::string message = std::string("ModifyImage::execute(...): ") + "functionId: illuCorrENT" +
                                "illuCorrENT: color -> not implemented.\n" + "Use convertToGray first.\n";
    kqntc::error << message << kqntc::notify;
    throwError(message, nullptr, {.function = functionA});
  }
  if (imageA->rowPadding() != 0) {
    const std::string message = std::string("ModifyImage::functionIlluCorrENT(...): ") +
                                "unsupported rowpadding: " + std::to_string(imageA->rowPadding()) + ".\n";
    kqntc::error << message << kqntc::notify;
    throwError(message, nullptr, {.function = functionA});
  }
  if (smoothingRangeM.empty())
    throwError("ModifyImage::functionIlluCorrENT(...): smoothingRange unspecified.\n", nullptr, {.function = functionA});
}

void ModifyImage::illuCorrENT(wtimg::Image* imageA, const wtimg::Roi* faceRoiA, std::string& stepA) {
  // Named as callers and logs know it.
  const char* function = "kqcmd::ModifyImage::functionIlluCorrENT";
  const auto check = [function](ipp::IppStatus statusA, std::source_location whereA = std::source_location::current()) {
    // Negative statuses are errors; warnings, which are positive, pass.
    if (statusA < 0) detail::checkIpp(statusA, {.function = function}, whereA);
  };
  stepA = "1";
  checkIlluCorrInput(imageA, function);
  const unsigned w = imageA->width(), h = imageA->height();
  const std::size_t n = std::size_t(w) * h;
  float* a = workM[0].reserve(n);
  float* b = workM[1].reserve(n);
  float* g = workM[2].reserve(n);
  float* f = workM[5].reserve(n);
  const auto all = [w, h](float* dataA) { return ipp::Whole(ipp::Packed(dataA, int(w), int(h))); };
  const ipp::View<float> B = all(b);

  stepA = "2";
  toFloats(*imageA, a);
  stepA = "3";
  // The weights depend on the grey value alone: one table entry per byte.
  static const std::array<float, 256> weightsS = illuminationWeights();
  for (std::size_t i = 0; i < n; ++i) g[i] = weightsS[std::size_t(a[i])];
  stepA = "6";
  // b collects a sum over the coefficients and has to start at 0; the array may hold values from
  // the previous run.
  check(ipp::Set(0.0f, B));
  stepA = "7";
  for (float coefficient : smoothingRangeM) {
    // recursiveFilter works in place, so each coefficient starts from a fresh copy of the grey
    // values.
    std::copy(a, a + n, f);
    recursiveFilter(f, w, h, double(coefficient));
    stepA = "9";
    // One pass of the array steps: smoothed (at least 0) over grey (at least 1)
    // as the exponent of the weight, summed over the coefficients.
    for (std::size_t i = 0; i < n; ++i) {
      // The two limits rule out a negative exponent and a division by 0. A black pixel has weight
      // 0.25 and its grey counts as 1; with a smoothed value of 0.5 it adds 0.25^0.5 = 0.5. Where
      // smoothed and grey are equal, the weight itself is added. For a weight below 1, a pixel
      // brighter than its surroundings gets a smaller exponent and so a larger result.
      const float smoothed = f[i] < 0.0f ? 0.0f : f[i];
      const float grey = a[i] < 1.0f ? 1.0f : a[i];
      b[i] = b[i] + std::pow(g[i], smoothed / grey);
    }
  }
  // Averages over the coefficients and scales to 255: with three of them the factor is 85.
  ipp::MultiplyConst(B, 255.0f / float(smoothingRangeM.size()), B);
  stepA = "11";
  const ipp::IppiRect region =
      faceRoiA == nullptr ? ipp::IppiRect{0, 0, int(w), int(h)} : clippedRoi(*faceRoiA, w, h, function);
  double mean = 0.0, deviation = 0.0;
  ipp::MeanStdDev(ipp::View<const float>{B.image, region}, &mean, &deviation);
  stepA = "13";
  // From here the same normalisation as in functionIlluCorrXp: subtract the mean, divide by the
  // deviation, multiply by sigma, add mu. The order matters, since mu has to be added after the
  // scaling to end up as the mean.
  ipp::SubtractConst(B, float(mean), B);
  ipp::DivideConst(B, float(deviation), B);  // a deviation of 0 leaves the array
  stepA = "15";
  ipp::MultiplyConst(B, sigmaM, B);
  ipp::AddConst(B, muM, B);
  stepA = "16";
  toBytes(b, *imageA);
}

}  // namespace kqcmd
