#include "DescriptorStreams.h"

#include "FrameworkError.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr int storedPointsC[] = {wtimg::FacialFeaturePoints::leftEyeCenterC, wtimg::FacialFeaturePoints::rightEyeCenterC,
                                 wtimg::FacialFeaturePoints::mouthCenterC};
}  // namespace

namespace wtcva::detail {

void writeThreePoints(wtidy::detail::LittleEndianWriter& outA, const wtimg::FacialFeaturePoints& pointsA) {
  for (int index : storedPointsC) {
    wtimg::Point2DT<int> point = pointsA.point(index);
    outA.i32(point.x);
    outA.i32(point.y);
  }
}

std::unique_ptr<wtimg::FacialFeaturePoints> readThreePoints(wtidy::detail::LittleEndianReader& inA) {
  auto points = std::make_unique<wtimg::FacialFeaturePoints>();
  for (int index : storedPointsC) {
    int x = inA.i32();
    int y = inA.i32();
    points->setPoint(index, {x, y});
  }
  return points;
}

void writeImage(std::ostream& outA, const wtimg::Image& imageA) {
  kqioi::IOImage(const_cast<wtimg::Image&>(imageA)).writePng(outA, nullptr);
}

std::unique_ptr<wtimg::Image> readImage(std::istream& inA) {
  try {
    return std::unique_ptr<wtimg::Image>(kqioi::IOImageFactory::createFromFile(inA));
  } catch (const kqioi::ImageIOException& e) {
    kqxcp::throwError(std::string("Invalid PNG image in the descriptor stream: ") + e.what(), revisionC);
  }
}

std::unique_ptr<wtimg::Image> copyOf(const wtimg::Image* imageA) {
  return std::unique_ptr<wtimg::Image>(imageA != nullptr ? imageA->copy() : nullptr);
}

}  // namespace wtcva::detail
