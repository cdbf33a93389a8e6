#include "FaceCommands/CreateTokenImage.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IppImage.h"

#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace kqcmd {
namespace {

constexpr double degreesPerRadianC = 57.29577866666166;
constexpr double piC = 3.1415927;
constexpr int borderC = 30;
constexpr int cubicC = 4;

// Largest distance from the origin of a cut position, in pixels.
constexpr double tokenMaxPositionC = 1.0e9;
// The function name callers and logs know, also where a helper throws.
constexpr const char* executeFunctionC = "kqcmd::CreateTokenImage::execute";

// Adds 0.5 and truncates toward zero.
int roundHalfUp(double valueA) { return int(valueA + 0.5); }

void refuseGeometry(const std::string& messageA) {
  // Named as callers and logs know it.
  throwError(messageA, nullptr, {.function = "kqcmd::CreateTokenImage::createTokenImage"});
}

// Refuses a side that does not round into 1..maxSideC.
void checkSide(double sideA, const char* whatA) {
  if (!(sideA >= 0.5 && sideA < CreateTokenImage::maxSideC + 0.5)) {
    refuseGeometry(std::string(whatA) + " " + std::to_string(sideA) + " not in 1.." +
                   std::to_string(CreateTokenImage::maxSideC));
  }
}

void checkPosition(double positionA, const char* whatA) {
  if (!(std::fabs(positionA) < tokenMaxPositionC)) {
    refuseGeometry(std::string(whatA) + " " + std::to_string(positionA) + " out of range");
  }
}

struct PointD {
  double x;
  double y;
};

// Turns points about the eye centre so that the eyes lie on one row.
class EyeLineRotation {
public:
  EyeLineRotation(PointD centreA, double degreesA)
      : centreM(centreA), cosM(std::cos(degreesA / 180.0 * piC)), sinM(std::sin(degreesA / 180.0 * piC)) {}
  PointD operator()(PointD pA) const {
    const double dx = pA.x - centreM.x;
    const double dy = pA.y - centreM.y;
    return {centreM.x + dx * cosM + dy * sinM, centreM.y + dy * cosM - dx * sinM};
  }

private:
  PointD centreM;
  double cosM;
  double sinM;
};

PointD toDouble(wtimg::Point2DT<int> pA) { return {double(pA.x), double(pA.y)}; }

// The image inside a border of borderC pixels of the fill value.
std::unique_ptr<wtimg::Image> withBorder(const wtimg::Image& imageA, std::uint8_t fillA) {
  const unsigned channels = imageA.channelsPerPixel();
  const unsigned width = imageA.width() + 2 * borderC;
  const unsigned height = imageA.height() + 2 * borderC;
  auto bordered = std::make_unique<wtimg::ByteImage>(width, height, channels, int(imageA.channelSequence()),
                                                     imageA.id(), nullptr, imageA.unitResolution(),
                                                     imageA.xResolution(), imageA.yResolution());
  std::memset(bordered->bytePixelPtr(), fillA, bordered->byteCount());
  const std::size_t rowBytes = std::size_t(imageA.width()) * channels;
  for (unsigned y = 0; y < imageA.height(); ++y) {
    std::memcpy(bordered->bytePixelPtr() + ((std::size_t(y) + borderC) * width + borderC) * channels,
                imageA.bytePixelPtr() + std::size_t(y) * rowBytes, rowBytes);
  }
  return bordered;
}

using MovedPoints = std::array<PointD, wtimg::FacialFeaturePoints::pointCountC>;

// The valid points turned level, moved by the cut and scaled; each checked.
MovedPoints movedPoints(const wtimg::FacialFeaturePoints& pointsA, const EyeLineRotation& rotateA, int cutLeftA,
                        int cutTopA, double scaleA) {
  MovedPoints moved = {};
  for (int i = 0; i < wtimg::FacialFeaturePoints::pointCountC; ++i) {
    if (!pointsA.isValid(i)) continue;
    const PointD turned = rotateA(toDouble(pointsA.point(i)));
    moved[i] = {(turned.x - cutLeftA) * scaleA, (turned.y - cutTopA) * scaleA};
    checkPosition(moved[i].x, "moved point x");
    checkPosition(moved[i].y, "moved point y");
  }
  return moved;
}

// The cut of the image turned by angleA about centreA, padded first when the
// cut leaves it, scaled to widthA x heightA; the caller owns it.
wtimg::Image* levelledCut(const wtimg::Image& imageA, wtimg::Roi cutA, bool paddedA, wtimg::Point2DT<int> centreA,
                          double angleA, unsigned widthA, unsigned heightA, std::uint8_t fillA) {
  std::unique_ptr<wtimg::Image> work;
  if (paddedA) {
    work = withBorder(imageA, fillA);
    cutA.setLeft(cutA.left() + borderC);
    cutA.setTop(cutA.top() + borderC);
    centreA = {centreA.x + borderC, centreA.y + borderC};
  } else {
    work.reset(imageA.deepCopy());
  }
  kqipp::IppImage view(*work);
  view.rotate(centreA, angleA, cubicC, fillA, cutA);  // only the cut is kept
  return view.createCroppedImage(cutA, widthA, heightA, nullptr, fillA);
}

}  // namespace

wtimg::Image* CreateTokenImage::createTokenImage(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& pointsA,
                                                 unsigned widthA, double& scaleA, bool& paddedA,
                                                 wtimg::FacialFeaturePoints* movePointsA, bool createA,
                                                 wtimg::Roi& regionA, std::uint8_t fillA) {
  if (widthA == 0) refuseGeometry("token width 0");
  const float wf = float(widthA);
  const float tokenHeight = wf / 0.75f;
  const float firstEyeX = 0.375f * wf - 1.0f;
  const float eyeRow = 0.6f * wf;
  const float secondEyeX = 0.625f * wf - 1.0f;
  const double targetDistance = double(secondEyeX) - double(firstEyeX);

  const PointD left = toDouble(pointsA.point(wtimg::FacialFeaturePoints::leftEyeCenterC));
  const PointD right = toDouble(pointsA.point(wtimg::FacialFeaturePoints::rightEyeCenterC));
  const double angle = std::atan2(right.y - left.y, right.x - left.x) * degreesPerRadianC;
  if (left.x == right.x && left.y == right.y) {
    refuseGeometry("eyes at the same position (" + std::to_string(int(left.x)) + ", " +
                   std::to_string(int(left.y)) + ")");
  }
  const PointD centre{0.5 * right.x + 0.5 * left.x, 0.5 * right.y + 0.5 * left.y};
  const wtimg::Point2DT<int> rotationCentre(roundHalfUp(centre.x), roundHalfUp(centre.y));
  const EyeLineRotation rotate(centre, angle);

  const PointD leftTurned = rotate(left);
  const PointD rightTurned = rotate(right);
  const double scale = targetDistance / std::hypot(rightTurned.x - leftTurned.x, rightTurned.y - leftTurned.y);
  checkSide(wf, "token width");
  checkSide(tokenHeight, "token height");
  checkSide(wf / scale, "cut width");
  checkSide(tokenHeight / scale, "cut height");
  checkPosition(leftTurned.x - firstEyeX / scale, "cut left");
  checkPosition(leftTurned.y - eyeRow / scale, "cut top");

  const int cutLeft = roundHalfUp(leftTurned.x - firstEyeX / scale);
  const int cutTop = roundHalfUp(leftTurned.y - eyeRow / scale);
  const int cutWidth = roundHalfUp(wf / scale);
  const int cutHeight = roundHalfUp(tokenHeight / scale);

  // Every moved point is checked before any is written.
  const MovedPoints moved =
      movePointsA != nullptr ? movedPoints(*movePointsA, rotate, cutLeft, cutTop, scale) : MovedPoints{};
  scaleA = scale;
  regionA = wtimg::Roi(cutLeft, cutTop, unsigned(cutWidth), unsigned(cutHeight));
  if (movePointsA != nullptr) {
    for (int i = 0; i < wtimg::FacialFeaturePoints::pointCountC; ++i) {
      if (movePointsA->isValid(i)) movePointsA->setPoint(i, {roundHalfUp(moved[i].x), roundHalfUp(moved[i].y)});
    }
  }

  const bool padded = cutLeft < 0 || cutTop < 0 || cutLeft + cutWidth - 1 > int(imageA.width()) - 1 ||
                      cutTop + cutHeight - 1 > int(imageA.height()) - 1;
  if (padded) paddedA = true;
  if (!createA) return nullptr;

  return levelledCut(imageA, regionA, padded, rotationCentre, angle, unsigned(wf), unsigned(tokenHeight), fillA);
}

void CreateTokenImage::init(const char** attributesA) {
  std::string error;
  const struct {
    const char* name;
    std::string CreateTokenImage::*member;
  } texts[] = {
      {"srcImageId", &CreateTokenImage::srcImageIdM},
      {"destImageId", &CreateTokenImage::destImageIdM},
      {"destCropRoiId", &CreateTokenImage::destCropRoiIdM},
      {"targetWidth", &CreateTokenImage::targetWidthM},
      {"srcFacialFeaturePointsId", &CreateTokenImage::srcFacialFeaturePointsIdM},
      {"destFacialFeaturePointsId", &CreateTokenImage::destFacialFeaturePointsIdM},
  };
  const struct {
    const char* name;
    bool CreateTokenImage::*member;
  } flags[] = {
      {"debug", &CreateTokenImage::debugM},
      {"logScaling", &CreateTokenImage::logScalingM},
      {"logPadding", &CreateTokenImage::logPaddingM},
  };
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    const char* value = a[1];
    if (value == nullptr) continue;
    bool known = false;
    for (const auto& t : texts) {
      if (name == t.name) known = true, this->*t.member = value;
    }
    for (const auto& f : flags) {
      if (name == f.name) known = true, this->*f.member = dataM->stringToBool(value, error);
    }
    if (known) continue;
    if (name == "backgroundColor") {
      backgroundColorM = std::uint8_t(dataM->stringToInt(value, error));
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (srcImageIdM.empty()) error += "\tsrcImageId unspecified.\n";
  if (destImageIdM.empty() && destCropRoiIdM.empty()) error += "\tdestImageId or destCropRoiId unspecified.\n";
  if (targetWidthM.empty()) {
    error += "\t The minimum width of an token image is 240 pixel (ISO/IEC 19794-5).\n";
    error += "\t Please specify an value greater than 240.\n";
  }
  if (!error.empty()) dataM->addErrorString("CreateTokenImage::init(...)\n\terror message    :\n" + error);
}

float CreateTokenImage::execute() {
  std::string error;
  const int width = dataM->stringToInt(targetWidthM.c_str(), error);
  if (!error.empty()) throwError(error, nullptr, {.function = executeFunctionC});
  if (debugM) kqntc::log << "CreateTokenImage::execute()" << kqntc::notify;

  try {
    const wtimg::FacialFeaturePoints* source = dataM->getFacialFeaturePointsById(srcFacialFeaturePointsIdM);
    wtimg::FacialFeaturePoints* destination = dataM->getFacialFeaturePointsById(destFacialFeaturePointsIdM);
    const wtimg::Image* image = srcImageIdM.empty() ? nullptr : dataM->getConstImageById(srcImageIdM);
    if (image == nullptr)
      throwError("\n CreateTokenImage::execute() : srcImagePtr is null.", nullptr, {.function = executeFunctionC});
    if (width < 0)
      throwError("targetWidth " + std::to_string(width) + " is negative", nullptr, {.function = executeFunctionC});

    // The token is made from the registered image before anything changes;
    // the entry (and with the same id the image) is replaced only afterwards.
    const ImageStruct* entry = dataM->getConstImageMapById(srcImageIdM);
    const std::string name = entry->imageName();
    const std::string set = entry->imageSet();
    const std::uint64_t personId = entry->personId();
    const std::uint32_t fileSize = entry->fileSize();
    wtimg::FacialFeaturePoints moved = *source;
    double scale = 0.0;
    bool padded = false;
    wtimg::Roi region;
    std::unique_ptr<wtimg::Image> token(createTokenImage(*image, *source, unsigned(width), scale, padded, &moved,
                                                         !destImageIdM.empty(), region, backgroundColorM));
    *destination = moved;
    if (!destImageIdM.empty()) {
      if (destImageIdM == srcImageIdM) dataM->destroyImage(srcImageIdM);
      dataM->addImage(destImageIdM, token.get(), name.c_str(), set.c_str(), personId, fileSize);
      token.release();
    }
    if (!destCropRoiIdM.empty()) dataM->addRoi(destCropRoiIdM, Owned<wtimg::Roi>(new wtimg::Roi(region)));
    recordQuality(scale, padded);
  } catch (const kqxcp::Exception& e) {
    const char* message = e.getMessage();
    throwError(std::string("\n CreateTokenImage::execute() : ") + (message == nullptr ? "" : message), nullptr,
               {.function = executeFunctionC});
  } catch (...) {
    throwError("\n CreateTokenImage::execute() : \n\nunknown exception caught!\n", nullptr,
               {.function = executeFunctionC});
  }
  return 1.0f;
}

void CreateTokenImage::recordQuality(double scaleA, bool paddedA) const {
  if (kqegm::ImageQualityCheckBitString* applied = dataM->getTokenImageQualityChecksAppliedBitString()) {
    if (logScalingM) applied->setBit(kqegm::tFnbpScalingC);
    if (logPaddingM) applied->setBit(kqegm::tFnbpPaddingC);
  }
  if (kqegm::ImageQualityCheckBitString* passed = dataM->getTokenImageQualityChecksPassedBitString()) {
    if (logScalingM && scaleA > 1.0) passed->setBit(kqegm::tFnbpScalingC);
    if (logPaddingM && paddedA) passed->setBit(kqegm::tFnbpPaddingC);
  }
  kqegm::ImageQualityCheckLogData* log = dataM->getTokenImageQualityCheckLogData();
  if (log != nullptr && logScalingM) {
    (*log)(kqegm::tScalingC) = std::uint8_t(std::min(kqutl::pixelRound(scaleA * 100.0), 255));
    (*log)(kqegm::tScalingBaseC) = 100;
  }
}

}  // namespace kqcmd
