#include "FaceCommands/RotationCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "CommandImaging.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "EGM/Graph.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"
#include "platform/ipp/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kqcmd {
namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* rotationFunctionC = "kqcmd::PerformRotation::execute";
constexpr const char* rotationRevisionC = "$Revision: 1.4 $";

}  // namespace

std::span<const Attribute<PerformRotation>> PerformRotation::attributes() {
  static constexpr Attribute<PerformRotation> rowsC[] = {
      {"inputImageId", &PerformRotation::inputImageIdM},
      {"outputImageId", &PerformRotation::outputImageIdM},
      {"graphId", &PerformRotation::graphIdM},
      {"roiId", &PerformRotation::roiIdM},
      {"roiResizeFactor", &PerformRotation::roiResizeFactorM, optionalC, "1"},
      {"backgroundColor", &PerformRotation::readBackgroundColor},
      {"rotateAroundImageCenter", &PerformRotation::rotateAroundImageCenterM, optionalC, "false"},
  };
  return rowsC;
}

void PerformRotation::readBackgroundColor(const char* valueA) {
  backgroundColorM = std::uint8_t(toInt(valueA));
}

wtimg::Roi PerformRotation::resizedRegion(const wtimg::Roi& regionA, float factorA, unsigned widthA,
                                          unsigned heightA) {
  const double f = factorA, w = regionA.width(), h = regionA.height();
  if (!std::isfinite(f) || f < 0 || f * std::max(w, h) > 1e9)
    throwError("roiResizeFactor " + std::to_string(factorA) + " does not fit the region.", rotationRevisionC,
               {.function = rotationFunctionC});
  const int left = std::max(kqutl::pixelRound(regionA.left() - (f * w - w) / 2), 0);
  const int top = std::max(kqutl::pixelRound(regionA.top() - (f * h - h) / 2), 0);
  std::int64_t width = kqutl::pixelRound(f * w), height = kqutl::pixelRound(f * h);
  if (left + width > std::int64_t(widthA)) width = std::max<std::int64_t>(std::int64_t(widthA) - left, 0);
  if (top + height > std::int64_t(heightA)) height = std::max<std::int64_t>(std::int64_t(heightA) - top, 0);
  return wtimg::Roi(left, top, unsigned(width), unsigned(height));
}

float PerformRotation::run() {
  const wtimg::Image* input = dataM->getConstImageById(inputImageIdM);
  wtimg::Image* output = dataM->getImageById(outputImageIdM);
  const kqegm::Graph* graph = dataM->getGraphById(graphIdM);
  if (input->rowPadding() != 0 || input->colPadding() != 0)
    throwError("rowPadding: " + std::to_string(input->rowPadding()) +
                   ", colPadding: " + std::to_string(input->colPadding()) + " not supported for input image.\n",
               rotationRevisionC, {.function = rotationFunctionC});
  if (input == output)
    throwError("inputImageId and outputImageId name the same image " + inputImageIdM + ".\n", rotationRevisionC,
               {.function = rotationFunctionC});
  const unsigned width = input->width(), height = input->height(), channels = input->channelsPerPixel();
  const wtimg::Point2DT<int> centre = rotateAroundImageCenterM
                                          ? wtimg::Point2DT<int>(int(width / 2), int(height / 2))
                                          : graph->displayGraph().rotationCenter();
  const double angle = graph->displayGraph().rotationAngle();

  output->reallocate(width, height, channels, input->channelSequence(), input->dataOrder());
  output->setId(input->id());
  output->setName(input->name());
  std::memset(output->pixelPtr(), backgroundColorM, std::size_t(channels) * width * height);

  const wtimg::Roi region = roiIdM.empty() ? wtimg::Roi(0, 0, width, height)
                                           : resizedRegion(*dataM->getRoiById(roiIdM), roiResizeFactorM, width, height);
  namespace ipp = platform::ipp;
  const ipp::IppiRect rect{region.left(), region.top(), int(region.width()), int(region.height())};
  auto rotatePlane = [&](std::size_t offsetA, int channelsA) {
    const ipp::View<const std::uint8_t> from{
        ipp::Packed<const std::uint8_t>(input->pixelPtr() + offsetA, int(width), int(height), channelsA), rect};
    const ipp::View<std::uint8_t> to{ipp::Packed(output->pixelPtr() + offsetA, int(width), int(height), channelsA),
                                     rect};
    detail::checkIpp(ipp::Rotate(from, to, angle, centre.x, centre.y, ipp::kCubic), {.function = rotationFunctionC});
  };
  if (channels == 1) {
    rotatePlane(0, 1);
  } else if (channels == 3) {
    if (input->dataOrder() == wtimg::dataOrderPixel) {
      rotatePlane(0, 3);
    } else if (input->dataOrder() == wtimg::dataOrderPlanar) {
      const std::size_t plane = std::size_t(width) * height;
      for (std::size_t k = 0; k < 3; ++k) rotatePlane(k * plane, 1);
    } else {
      throwError("dataOrder: " + std::to_string(int(input->dataOrder())) + " not supported for input image.\n",
                 rotationRevisionC, {.function = rotationFunctionC});
    }
  } else {
    throwError("channelsPerPixel: " + std::to_string(channels) + " not supported for input image.\n", rotationRevisionC,
               {.function = rotationFunctionC});
  }
  return 1.0f;
}

float PerformRotation::execute() {
  try {
    return run();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "\nkqxcp caught!\n" << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << "\nunknown exc caught!\n" << kqntc::notify;
  }
  return 1.0f;
}

}  // namespace kqcmd
