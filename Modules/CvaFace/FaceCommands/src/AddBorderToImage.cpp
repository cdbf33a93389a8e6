/*
 * Copies an image into the middle of a larger one, fills the margin by repeating the nearest edge
 * pixel, and can move a region and feature points along with the picture. execute() fetches the
 * registered objects, gets the pixels from addBorderToImage() and adds the same pixel count to the
 * coordinates, so they still meet the same picture content. Results go into objects already
 * registered under the destination ids. The image is assigned before the region and the points are
 * looked up, so a failure there comes after the destination image has changed.
 */
#include "FaceCommands/ImageCommands.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "core/Exception.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <memory>

namespace kqcmd {
namespace {

constexpr const char* borderSourceC = "Command/src/AddBorderToImage";
// The function name callers and logs know, also where a helper throws.
constexpr const char* borderFunctionC = "kqcmd::AddBorderToImage::addBorderToImage";
// Counted in bytes with all channels: 640x480 with 3 channels and a border of 10 becomes 660 * 500
// * 3 = 990000.
constexpr std::uint64_t borderedBytesLimitC = std::uint64_t(1) << 31;

}  // namespace

// The caller owns the returned image and must delete it; execute() puts it into a unique_ptr at
// once.
wtimg::ByteImage* AddBorderToImage::addBorderToImage(const wtimg::Image& sourceA, int borderA) {
  if (sourceA.dataOrder() != wtimg::dataOrderPixel && sourceA.dataOrder() != wtimg::dataOrderPlanar)
    throwError("AddBorderToImage::execute()\nDataOrder of input image not supported! ", nullptr,
               {.function = borderFunctionC, .source = borderSourceC, .line = 189});
  if (sourceA.channelsPerPixel() != 1 && sourceA.channelsPerPixel() != 3)
    throwError("AddBorderToImage::execute()\nChannelsPerPixel of input image not supported! ", nullptr,
               {.function = borderFunctionC, .source = borderSourceC, .line = 198});
  const unsigned width = sourceA.width(), height = sourceA.height(), channels = sourceA.channelsPerPixel();
  // Widened to 64 bits before doubling, since the limit is tested before the sizes are cast back
  // to unsigned. A negative border counts as 0 here and is refused by the condition that follows.
  const std::uint64_t newWidth = width + 2 * std::uint64_t(std::max(borderA, 0));
  const std::uint64_t newHeight = height + 2 * std::uint64_t(std::max(borderA, 0));
  if (borderA < 0 || newWidth * newHeight * channels > borderedBytesLimitC)
    throwError("AddBorderToImage::execute()\nborder " + std::to_string(borderA) + " around a " + std::to_string(width) +
                   "x" + std::to_string(height) + " image is negative or too large",
               nullptr, {.function = borderFunctionC, .source = borderSourceC, .line = 200});
  auto result = std::make_unique<wtimg::ByteImage>(unsigned(newWidth), unsigned(newHeight), channels,
                                                   int(sourceA.channelSequence()), sourceA.id(), nullptr,
                                                   wtimg::unitNone, 0, 0);
  // A planar source stays planar: the bordered planes follow each other.
  result->setDataOrder(sourceA.dataOrder());
  // An empty source has no edge pixel to repeat, and height - 1 or width - 1 would wrap around to
  // a huge index.
  if (width == 0 || height == 0) return result.release();
  const unsigned b = unsigned(borderA);
  for (unsigned c = 0; c < channels; ++c) {
    for (unsigned y = 0; y < unsigned(newHeight); ++y) {
      // With height 4 and b = 2 the rows 0 to 7 read source rows 0, 0, 0, 1, 2, 3, 3, 3. The test
      // y < b must precede the subtraction, which would wrap for unsigned values and pick the last
      // row for the upper margin.
      const unsigned sy = std::min(y < b ? 0u : y - b, height - 1);
      for (unsigned x = 0; x < unsigned(newWidth); ++x) {
        const unsigned sx = std::min(x < b ? 0u : x - b, width - 1);
        *result->data(x, y, c) = *sourceA.data(sx, sy, c);
      }
    }
  }
  return result.release();
}

std::span<const Attribute<AddBorderToImage>> AddBorderToImage::attributes() {
  static constexpr Attribute<AddBorderToImage> rowsC[] = {
      {"imageId", &AddBorderToImage::imageIdM, requiredC},
      {"destImageId", &AddBorderToImage::destImageIdM, requiredC},
      {"borderWidth", &AddBorderToImage::borderWidthM, optionalC, "0"},
      {"srcRoiId", &AddBorderToImage::srcRoiIdM},
      {"destRoiId", &AddBorderToImage::destRoiIdM},
      {"srcFacialFeaturePointsId", &AddBorderToImage::srcPointsIdM},
      {"destFacialFeaturePointsId", &AddBorderToImage::destPointsIdM},
      {"debug", &AddBorderToImage::debugM, optionalC, "false"},
  };
  return rowsC;
}

void AddBorderToImage::checkAttributes() {
  TableCommand::checkAttributes();
  // A missing borderWidth takes the default 0 and is reported here; the negated comparison also
  // catches NaN.
  if (!(borderWidthM.rawValue() > 0)) errorM += "\tborderWidth invalid or unspecified.\n";
  if (!srcPointsIdM.empty() && destPointsIdM.empty()) errorM += "\tdestFacialFeaturePointsId invalid or unspecified.\n";
  if (!srcRoiIdM.empty() && destRoiIdM.empty()) errorM += "\tdestRoiId invalid or unspecified.\n";
}

float AddBorderToImage::execute() {
  return guarded([this] {
    const wtimg::Image* source = dataM->getConstImageById(imageIdM);
    wtimg::Image* destination = dataM->getImageById(destImageIdM);
    const double border = borderWidthM.value(float(source->width()));
    // Clamping first keeps the rounding within int. A negative border stays negative, so that
    // addBorderToImage() refuses it.
    const int b = kqutl::pixelRound(std::clamp(border, -1.0, 1e9));
    std::unique_ptr<wtimg::ByteImage> bordered(addBorderToImage(*source, b));
    // The bordered copy is finished before the destination is overwritten, so both ids may name
    // the same image.
    destination->assign(*bordered);
    if (!srcRoiIdM.empty()) {
      wtimg::Roi moved = *dataM->getRoiById(srcRoiIdM);
      moved.setLeft(moved.left() + b);
      moved.setTop(moved.top() + b);
      *dataM->getRoiById(destRoiIdM) = moved;
    }
    if (!srcPointsIdM.empty()) {
      wtimg::FacialFeaturePoints moved = *dataM->getFacialFeaturePointsById(srcPointsIdM);
      for (int index = 0; index < 14; ++index) {
        // Points not marked valid are left as they are instead of being given shifted coordinates.
        if (!moved.isValid(index)) continue;
        const wtimg::Point2DT<int> point = moved.point(index);
        moved.setPoint(index, wtimg::Point2DT<int>(point.x + b, point.y + b));
      }
      *dataM->getFacialFeaturePointsById(destPointsIdM) = moved;
    }
    return 1.0f;
  });
}

}  // namespace kqcmd
