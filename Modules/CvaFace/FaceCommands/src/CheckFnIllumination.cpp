#include "FaceCommands/PhotographicChecks.h"

#include "Command/CommandData.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"

#include <array>
#include <memory>

namespace kqcmd {
namespace {

// The region's part inside the image; false when nothing of it is inside.
bool clipToImage(wtimg::Roi& regionA, unsigned widthA, unsigned heightA) {
  std::int64_t x = regionA.left(), y = regionA.top();
  std::int64_t w = regionA.width(), h = regionA.height();
  if (x >= std::int64_t(widthA) || y >= std::int64_t(heightA)) return false;
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > std::int64_t(widthA)) w = std::int64_t(widthA) - x;
  if (y + h > std::int64_t(heightA)) h = std::int64_t(heightA) - y;
  if (w <= 0 || h <= 0) return false;
  regionA = wtimg::Roi(int(x), int(y), unsigned(w), unsigned(h));
  return true;
}

// Distinct grey values in the region (which lies inside the image).
unsigned distinctGreyValues(const wtimg::Image& imageA, const wtimg::Roi& regionA) {
  std::unique_ptr<wtimg::Image> grey;
  const wtimg::Image* source = &imageA;
  wtimg::Roi region = regionA;
  if (imageA.channelsPerPixel() != 1) {
    // The region lies inside the image: its crop needs no fill.
    std::unique_ptr<wtimg::Image> cropped(
        imageA.crop(regionA.left(), regionA.top(), regionA.width(), regionA.height()));
    grey.reset(cropped->convertToGray(0.212671f, 0.71516f, 0.072169f));
    source = grey.get();
    region = wtimg::Roi(0, 0, regionA.width(), regionA.height());
  }
  std::array<bool, 256> seen{};
  for (unsigned y = 0; y < region.height(); ++y) {
    const std::uint8_t* row = source->data(unsigned(region.left()), unsigned(region.top()) + y, 0);
    for (unsigned x = 0; x < region.width(); ++x) seen[row[x]] = true;
  }
  unsigned count = 0;
  for (bool present : seen) count += present ? 1u : 0u;
  return count;
}

}  // namespace

std::span<const Attribute<CheckFnIllumination>> CheckFnIllumination::attributes() {
  static constexpr Attribute<CheckFnIllumination> rowsC[] = {
      {"imageId", &CheckFnIllumination::imageIdM, requiredC},
      {"faceRoiId", &CheckFnIllumination::faceRoiIdM, requiredC},
      {"nBitsOfIntensityVariation", &CheckFnIllumination::nBitsM, optionalC, "0"},
      {"debug", &CheckFnIllumination::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CheckFnIllumination::checkAttributes() {
  TableCommand::checkAttributes();
  if (nBitsM == 0) errorM += "\tnBitsOfIntensityVariation invalid or unspecified.\n";
  requiredM = std::uint32_t(1) << (unsigned(nBitsM) % 32u);
}

float CheckFnIllumination::execute() {
  return guarded([this] {
    const wtimg::Image* image = dataM->getConstImageById(imageIdM);
    wtimg::Roi region = *dataM->getRoiById(faceRoiIdM);
    const LentRecords fullFrontal = LentRecords::fullFrontal(*dataM), token = LentRecords::token(*dataM);
    // A region clipped to nothing counts no grey value.
    const unsigned count = clipToImage(region, image->width(), image->height()) ? distinctGreyValues(*image, region) : 0;
    const bool passed = count >= requiredM;
    if (debugM) {
      DebugBlock block(classNameM);
      block.raw().str("");
      block.raw() << "\nCheckFnIllumination: nUniqueGrayValues: " << count << "\n";
      block.emit();
    }
    for (const LentRecords* records : {&fullFrontal, &token}) {
      records->logByte(kqegm::ffGreyValuesC, roundedLog(count / 2.55));
      records->logByte(kqegm::ffGreyValuesMinC, roundedLog(requiredM / 2.55));
      records->mark(kqegm::ffFnIlluminationC, !passed);
    }
    return passed ? 1.0f : 0.0f;
  });
}

}  // namespace kqcmd
