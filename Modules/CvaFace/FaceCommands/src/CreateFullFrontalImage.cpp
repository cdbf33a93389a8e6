#include "FaceCommands/CreateFullFrontalImage.h"

#include "Command/CommandError.h"
#include "FaceCommands/ImageCommands.h"
#include "CvaImage/ByteImage.h"

#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"

#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>

namespace kqcmd {
namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* fixFunctionC = "kqcmd::CreateFullFrontalImage::execute_fixWidthToHeightRatio";
// The function name callers and logs know, also where a helper throws.
constexpr const char* minFunctionC = "kqcmd::CreateFullFrontalImage::execute_minCrop";
constexpr const char* minRevisionC = "$Revision: 1.5 $";
constexpr const char* standardIsoC = "StandardISO_19794_5_FDIS";
constexpr const char* standardAnsiC = "StandardANSI_385_2004";
constexpr int portraitBorderC = 30;
constexpr int portraitCubicC = 4;
// Largest distance from the origin of a crop position, in pixels.
constexpr double maxPositionC = 1.0e9;

std::string portraitMessage(const kqxcp::Exception& exceptionA) {
  return exceptionA.getMessage() == nullptr ? std::string() : std::string(exceptionA.getMessage());
}

// Refuses a value outside the range the geometry can hold.
void checkRange(bool insideA, const char* whatA, double valueA, const std::string& rangeA) {
  if (!insideA) {
    // Named as callers and logs know it.
    throwError(std::string(whatA) + " " + std::to_string(valueA) + " " + rangeA, nullptr,
               {.function = "kqcmd::CreateFullFrontalImage::execute"});
  }
}

// pixelRound of a crop position; positions beyond maxPositionC are refused.
int toPixel(double valueA, const char* whatA) {
  checkRange(std::fabs(valueA) < maxPositionC, whatA, valueA, "out of range");
  return kqutl::pixelRound(valueA);
}

// Conversion toward zero of a point coordinate within maxPositionC.
int truncatedCoordinate(double valueA, const char* whatA) {
  checkRange(std::fabs(valueA) < maxPositionC, whatA, valueA, "out of range");
  return int(valueA);
}

// pixelRound of a side; sides outside 1..maxSideC are refused before any image is made.
int toSide(double valueA, const char* whatA) {
  checkRange(valueA >= 0.5 && valueA < CreateFullFrontalImage::maxSideC + 0.5, whatA, valueA,
             "not in 1.." + std::to_string(CreateFullFrontalImage::maxSideC));
  return kqutl::pixelRound(valueA);
}

bool finitePositiveLimit(float valueA) { return std::isfinite(valueA) && valueA > 0.0f; }

wtimg::Roi portraitRoi(int xA, int yA, int widthA, int heightA) {
  return wtimg::Roi(xA, yA, unsigned(widthA), unsigned(heightA));
}

// The registered source entry's name, set, person id and file size go with the portrait.
void registerPortrait(CommandData& dataA, const std::string& srcIdA, const std::string& destIdA,
                      std::unique_ptr<wtimg::Image> imageA) {
  const ImageStruct* source = dataA.getConstImageMapById(srcIdA);
  const std::string name = source->imageName();
  const std::string set = source->imageSet();
  dataA.addImage(destIdA, imageA.get(), name.c_str(), set.c_str(), source->personId(), source->fileSize());
  imageA.release();
}

std::unique_ptr<wtimg::Image> cutPortrait(const wtimg::Image& workingA, const wtimg::Roi& regionA, int widthA,
                                          int heightA, std::uint8_t fillA) {
  std::unique_ptr<wtimg::Image> working(workingA.deepCopy());
  return std::unique_ptr<wtimg::Image>(
      kqipp::IppImage(*working).createCroppedImage(regionA, unsigned(widthA), unsigned(heightA), nullptr, fillA));
}

// The vertical eye positions tried, as fractions of the free band.
constexpr float positionTableC[] = {0.05f, 0.10f, 0.15f, 0.20f, 0.25f, 0.30f, 0.35f, 0.40f, 0.45f, 0.50f,
                                    0.55f, 0.60f, 0.65f, 0.70f, 0.75f, 0.80f, 0.85f, 0.90f, 0.95f};

// The eye centre and distance a portrait is framed on.
struct EyeFrame {
  float distance;
  float cx;
  float cy;
};

struct CropWindow {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool cropped = false;
  bool padded = false;  // the window reaches beyond the image, which is padded first
};

// The eye distance and centre of the points' eye centres.
EyeFrame eyeFrame(const wtimg::FacialFeaturePoints& pointsA) {
  const wtimg::Point2DT<int> left = pointsA.point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  const wtimg::Point2DT<int> right = pointsA.point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  const float dx = float(std::abs(double(right.x) - double(left.x)));
  const float dy = float(std::abs(double(right.y) - double(left.y)));
  return {std::sqrt(dx * dx + dy * dy), (float(right.x) + float(left.x)) * 0.5f,
          (float(right.y) + float(left.y)) * 0.5f};
}

// Each divides in a fixed-ratio run: none may be zero, negative or unbounded.
void checkFrame(const EyeFrame& eyesA, wtimg::Point2DT<int> leftA, float ratioA, float maxWidthToEyesA,
                float headWidthA) {
  if (!(eyesA.distance > 0.0f)) {
    throwError("the eyes coincide at (" + std::to_string(leftA.x) + ", " + std::to_string(leftA.y) + ")", nullptr,
               {.function = fixFunctionC});
  }
  if (!finitePositiveLimit(ratioA) || !finitePositiveLimit(maxWidthToEyesA) || !finitePositiveLimit(headWidthA)) {
    throwError("destWidthToHeightRatio " + std::to_string(ratioA) + ", maxDestWidthToEyeDistRatio " +
                   std::to_string(maxWidthToEyesA) + " and maxRelativeHeadWidth " + std::to_string(headWidthA) +
                   " must be finite and > 0",
               nullptr, {.function = fixFunctionC});
  }
}

// What a portrait of a fixed width-to-height ratio must meet.
struct FixedRatioLimits {
  float ratio;           // width to height
  float maxWidthToEyes;  // width in eye distances, at most
  float headWidth;       // twice the eye distance over the width, below
  float minV;            // the eyes' height above the bottom, as a fraction
  float maxV;            // of the height, from minV to maxV
  float maxHeadHeight;   // 3.4 eye distances over the height, below
};

// Whether the image already is such a portrait: its ratio, the eyes centred
// across it, the head's size and the eyes' height.
bool conforms(float widthA, float heightA, const EyeFrame& eyesA, const FixedRatioLimits& limitsA) {
  const float W = widthA, H = heightA, cx = eyesA.cx, cy = eyesA.cy, eyeDistance = eyesA.distance;
  return std::fabs(W / H - limitsA.ratio) < 0.01 && std::fabs(W * 0.5f - cx) / W <= 0.05 &&
         2.0f * eyeDistance / W < limitsA.headWidth && H * (1.0f - limitsA.maxV) <= cy &&
         cy <= H * (1.0f - limitsA.minV) && 3.4f * eyeDistance / H < limitsA.maxHeadHeight &&
         W / eyeDistance < limitsA.maxWidthToEyes;
}

// The valid points scaled by scaleA.
void scalePoints(wtimg::FacialFeaturePoints& pointsA, float scaleA) {
  for (int i = 0; i < wtimg::FacialFeaturePoints::pointCountC; ++i) {
    if (!pointsA.isValid(i)) continue;
    const wtimg::Point2DT<int> p = pointsA.point(i);
    pointsA.setPoint(i, {toPixel(float(p.x) * scaleA, "point x"), toPixel(float(p.y) * scaleA, "point y")});
  }
}

// The valid points moved by (-xA, -yA).
void shiftPoints(wtimg::FacialFeaturePoints& pointsA, int xA, int yA) {
  for (int i = 0; i < wtimg::FacialFeaturePoints::pointCountC; ++i) {
    if (!pointsA.isValid(i)) continue;
    const wtimg::Point2DT<int> p = pointsA.point(i);
    pointsA.setPoint(i, {toPixel(double(p.x) - xA, "point x"), toPixel(double(p.y) - yA, "point y")});
  }
}

// The widest window of the ratio inside the image, from maxWidthToEyesA eye
// distances down in steps of 0.1, with the eyes at the first fitting height
// of the position table; the minimal window when none fits.
CropWindow searchCropWindow(const EyeFrame& eyesA, float widthA, float heightA, float ratioA, float maxWidthToEyesA,
                            float minFA, float minVA, float bandA) {
  CropWindow window;
  bool found = false;
  for (float f = maxWidthToEyesA; f >= minFA && !found;) {
    const float cw = f * eyesA.distance;
    const float l = eyesA.cx - 0.5f * cw;
    const float r = eyesA.cx + 0.5f * cw;
    if (l >= 0.0f && r < widthA) {
      const float ch = cw / ratioA;
      for (const float p : positionTableC) {
        const float v = minVA + p * bandA;
        const float top = eyesA.cy - (1.0f - v) * ch;
        const float bottom = eyesA.cy + v * ch;
        if (top >= 0.0f && bottom < heightA) {
          window.x = toPixel(l, "crop left");
          window.y = toPixel(top, "crop top");
          window.width = toSide(cw, "crop width");
          window.height = toSide(ch, "crop height");
          found = true;
          break;
        }
      }
    }
    const float next = f - 0.1f;
    if (!(next < f)) break;  // a step below the float's resolution ends the search
    f = next;
  }
  if (!found) {
    window.padded = true;
    const float cw = minFA * eyesA.distance;
    const float l = eyesA.cx - 0.5f * cw;
    const float ch = cw / ratioA;
    const float v = minVA + 0.05f * bandA;
    const float top = eyesA.cy - (1.0f - v) * ch;
    window.width = toSide(cw, "crop width");
    window.height = toSide(ch, "crop height");
    window.x = toPixel(l, "crop left");
    window.y = toPixel(top, "crop top");
  }
  return window;
}

// Window windowA of the image, padded first when the window leaves it,
// scaled to widthA x heightA.
std::unique_ptr<wtimg::Image> windowPortrait(const wtimg::Image& sourceA, const CropWindow& windowA, int widthA,
                                             int heightA, std::uint8_t backgroundA) {
  int rx = windowA.x, ry = windowA.y;
  std::unique_ptr<wtimg::Image> working;
  if (windowA.padded) {
    working.reset(AddBorderToImage::addBorderToImage(sourceA, portraitBorderC));
    rx += portraitBorderC;
    ry += portraitBorderC;
  } else {
    working.reset(sourceA.deepCopy());
  }
  return std::unique_ptr<wtimg::Image>(kqipp::IppImage(*working).createCroppedImage(
      portraitRoi(rx, ry, windowA.width, windowA.height), unsigned(widthA), unsigned(heightA), nullptr, backgroundA));
}

// The portrait of an image that conforms: the image itself, or scaled to
// targetA pixels wide with the points (scaleA the factor) unless targetA is 0.
std::unique_ptr<wtimg::Image> wholePortrait(const wtimg::Image& sourceA, unsigned targetA, float ratioA,
                                            std::uint8_t backgroundA, wtimg::FacialFeaturePoints& pointsA,
                                            float& scaleA) {
  if (targetA == 0) return std::unique_ptr<wtimg::Image>(sourceA.deepCopy());
  const wtimg::Roi whole(0, 0, sourceA.width(), sourceA.height());
  const int width = toSide(double(targetA), "targetWidth");
  const int height = toSide(float(targetA) / ratioA, "portrait height");
  scaleA = float(targetA) / float(sourceA.width());
  std::unique_ptr<wtimg::Image> portrait = cutPortrait(sourceA, whole, width, height, backgroundA);
  scalePoints(pointsA, scaleA);
  return portrait;
}

// The portrait of windowA, of the window's size or scaled to targetA pixels
// wide with the points (scaleA the factor) unless targetA is 0.
std::unique_ptr<wtimg::Image> croppedPortrait(const wtimg::Image& sourceA, const CropWindow& windowA, unsigned targetA,
                                              float ratioA, std::uint8_t backgroundA,
                                              wtimg::FacialFeaturePoints& pointsA, float& scaleA) {
  const int width = targetA != 0 ? toSide(double(targetA), "targetWidth") : windowA.width;
  const int height = targetA != 0 ? toSide(float(targetA) / ratioA, "portrait height") : windowA.height;
  std::unique_ptr<wtimg::Image> portrait = windowPortrait(sourceA, windowA, width, height, backgroundA);
  if (targetA != 0) {
    scaleA = float(targetA) / float(windowA.width);
    scalePoints(pointsA, scaleA);
  }
  return portrait;
}

// The minimal-crop window of a widthA x heightA image for eyes centred at
// (cxA, cyA), turnedDistanceA apart once level: the width from the eye
// distance unless the eyes are centred and the face narrow enough, the height
// from the head height unless the eyes sit in the vertical band, then the
// side that breaks the width-to-height ratio is adjusted.
CropWindow minCropWindow(double cxA, double cyA, double turnedDistanceA, int widthA, int heightA, bool childA) {
  CropWindow window{.x = 0, .y = 0, .width = widthA, .height = heightA};
  const float off = float(std::fabs(widthA * 0.5 - cxA) / widthA);
  const float cw0 = float(turnedDistanceA * 2.4);
  if (off <= 0.05) {
    if (cw0 / float(widthA) >= 0.7142857f) {
      window.padded = window.cropped = true;
      const float cw = cw0 * 1.4583333f;
      window.x = toPixel((float(widthA) - cw) * 0.5f, "crop left");
      window.width = toSide(cw, "crop width");
    }
  } else {
    const float cw = cw0 * 1.4583333f;
    const float l = float(cxA - 0.5 * cw);
    const float r = float(cxA + 0.5 * cw);
    window.x = toPixel(l, "crop left");
    window.width = toSide(cw, "crop width");
    window.cropped = true;
    if (l <= 0.0f || r >= float(widthA)) window.padded = true;
  }

  const float a = float(heightA) * 0.3f;
  const float b = float(heightA) * (childA ? 0.6f : 0.5f);
  const float headHeight = float(turnedDistanceA * double(3.4f));
  const float ch = headHeight / 0.77f;
  const float up = ch * (childA ? 0.45f : 0.4f);
  if (a <= cyA && cyA <= b) {
    if (!(headHeight / float(heightA) < 0.8)) {
      window.padded = window.cropped = true;
      window.y = toPixel(cyA - up, "crop top");
      window.height = toSide(ch, "crop height");
    }
  } else {
    const int top = toPixel(cyA - up, "crop top");
    window.y = top;
    window.height = toSide(ch, "crop height");
    window.cropped = true;
    if (top < 0 || top + window.height - 1 >= heightA) window.padded = true;
  }

  const float ratio = float(window.width) / float(window.height);
  if (ratio < 0.746) {
    const float nh = float(window.width * 1.34);
    const float top = float(cyA - 0.45f * nh);
    const float bottom = top + nh - 1.0f;
    window.y = toPixel(top, "crop top");
    window.height = toSide(nh, "crop height");
    window.cropped = true;
    if (top < 0.0f || bottom > float(heightA)) window.padded = true;
  } else if (ratio > 0.8) {
    const float nw = float(window.height) * 0.75f;
    const float l = float(window.x) + (float(window.width) - nw) * 0.5f;
    const float r = l + nw - 1.0f;
    window.x = toPixel(l, "crop left");
    window.width = toSide(nw, "crop width");
    window.cropped = true;
    if (l < 0.0f || r > float(widthA)) window.padded = true;
  }
  return window;
}

// The turn that levels the eyes, about their centre.
struct LevelTurn {
  double cx;
  double cy;
  double cosA;
  double sinA;
  double degrees;
  bool rotate;
};

// The portrait of windowA: the points turned level and moved into the
// window, the image padded when the window leaves it, turned and cut.
// The turn by the eyes' angle (none unless rotateA) about (cxA, cyA), for eyes
// dxA, dyA apart.
LevelTurn levelTurn(double cxA, double cyA, double dxA, double dyA, bool rotateA) {
  double degrees = 0.0, radians = 0.0;
  if (rotateA) {
    degrees = std::atan2(dyA, dxA) * 57.29577866666166;
    radians = degrees / 180.0 * 3.1415927;
  }
  return {cxA, cyA, std::cos(radians), std::sin(radians), degrees, rotateA};
}

// The eye distance once the turn has levelled the eyes.
double turnedDistance(const LevelTurn& turnA, wtimg::Point2DT<int> leftA, wtimg::Point2DT<int> rightA) {
  const double cx = turnA.cx, cy = turnA.cy, cosA = turnA.cosA, sinA = turnA.sinA;
  const auto turnedX = [&](double xA, double yA) { return cx + (xA - cx) * cosA + (yA - cy) * sinA; };
  const auto turnedY = [&](double xA, double yA) { return cy - (xA - cx) * sinA + (yA - cy) * cosA; };
  const double tdx = turnedX(rightA.x, rightA.y) - turnedX(leftA.x, leftA.y);
  const double tdy = turnedY(rightA.x, rightA.y) - turnedY(leftA.x, leftA.y);
  return std::sqrt(tdx * tdx + tdy * tdy);
}

std::unique_ptr<wtimg::Image> levelledCut(const wtimg::Image& sourceA, wtimg::FacialFeaturePoints& pointsA,
                                          const LevelTurn& turnA, const CropWindow& windowA, std::uint8_t backgroundA) {
  int rx = windowA.x, ry = windowA.y;
  const int rw = windowA.width, rh = windowA.height;
  const double cx = turnA.cx, cy = turnA.cy, cosA = turnA.cosA, sinA = turnA.sinA;
  for (int i = 0; i < wtimg::FacialFeaturePoints::pointCountC; ++i) {
    if (!pointsA.isValid(i)) continue;
    const wtimg::Point2DT<int> p = pointsA.point(i);
    const double X = (p.x - cx) * cosA + cx + (p.y - cy) * sinA - rx;
    const double Y = cy + (p.y - cy) * cosA - (p.x - cx) * sinA - ry;
    pointsA.setPoint(i, {truncatedCoordinate(X + 0.5, "point x"), truncatedCoordinate(Y + 0.5, "point y")});
  }
  wtimg::Point2DT<int> centre(int(cx + 0.5), int(cy + 0.5));
  std::unique_ptr<wtimg::Image> working;
  if (windowA.padded) {
    working.reset(AddBorderToImage::addBorderToImage(sourceA, portraitBorderC));
    rx += portraitBorderC;
    ry += portraitBorderC;
    centre = wtimg::Point2DT<int>(centre.x + portraitBorderC, centre.y + portraitBorderC);
  } else {
    working.reset(sourceA.deepCopy());
  }
  kqipp::IppImage ipp(*working);
  if (turnA.rotate) ipp.rotate(centre, turnA.degrees, portraitCubicC, backgroundA);
  return std::unique_ptr<wtimg::Image>(
      ipp.createCroppedImage(portraitRoi(rx, ry, rw, rh), unsigned(rw), unsigned(rh), nullptr, backgroundA));
}

}  // namespace

// The limits have no default: each must be given (null default text).
std::span<const Attribute<CreateFullFrontalImage>> CreateFullFrontalImage::attributes() {
  using C = CreateFullFrontalImage;
  static constexpr Attribute<C> rowsC[] = {
      {"srcImageId", &C::srcImageIdM, requiredAs("\t srcImageId unspecified.\n")},
      {"destImageId", &C::destImageIdM},
      {"isChild", &C::isChildM, requiredAs("\t isChild unspecified.\n")},
      {"srcFacialFeaturePointsId", &C::srcFacialFeaturePointsIdM,
       requiredAs("\t srcFacialFeaturePointsId unspecified.\n")},
      {"destFacialFeaturePointsId", &C::destFacialFeaturePointsIdM,
       requiredAs("\t destFacialFeaturePointsId unspecified.\n")},
      {"destCropRoiId", &C::destCropRoiIdM},
      {"destWidthToHeightRatio", &C::destWidthToHeightRatioM,
       requiredAs("\t destWidthToHeightRatioId unspecified.\n")},
      {"maxDestWidthToEyeDistRatio", &C::maxDestWidthToEyeDistRatioM,
       requiredAs("\t maxDestWidthToEyeDistRatioId unspecified.\n")},
      {"targetWidth", &C::targetWidthM},
      {"standard", &C::standardM, requiredAs("\t standard unspecified.\n")},
      {"windowId", &C::windowIdM},
      {"enableRotation", &C::enableRotationM, optionalC, "false"},
      {"logCropping", &C::logCroppingM, optionalC, "false"},
      {"logPadding", &C::logPaddingM, optionalC, "false"},
      {"logScaling", &C::logScalingM, optionalC, "false"},
      {"debug", &C::debugM, optionalC, "false"},
      {"minVerticalEyePosition", &C::minVerticalEyePositionM, optionalC, nullptr},
      {"minVerticalEyePositionChild", &C::minVerticalEyePositionChildM, optionalC, nullptr},
      {"maxVerticalEyePosition", &C::maxVerticalEyePositionM, optionalC, nullptr},
      {"maxRelativeHeadWidthIso", &C::maxRelativeHeadWidthIsoM, optionalC, nullptr},
      {"maxRelativeHeadWidthAnsi", &C::maxRelativeHeadWidthAnsiM, optionalC, nullptr},
      {"maxRelativeHeadHeight", &C::maxRelativeHeadHeightM, optionalC, nullptr},
      {"backgroundColor", &C::backgroundColorM, optionalC, "128"},
      {"creationMode", &C::readCreationMode},
  };
  return rowsC;
}

void CreateFullFrontalImage::readCreationMode(const char* valueA) {
  const std::string mode = dataM->checkEnvironment(valueA);
  creationModeM = mode == "fixWidthToHeightRatioC" ? 0 : mode == "minCroppingC" ? 1 : -1;
}

// The lines in the order the command's reports have always had.
void CreateFullFrontalImage::checkAttributes() {
  checkRequired("srcImageId");
  if (destImageIdM.empty() && destCropRoiIdM.empty()) errorM += "\t destImageId or destCropRoiId unspecified.\n";
  for (const char* name : {"srcFacialFeaturePointsId", "destFacialFeaturePointsId", "destWidthToHeightRatio",
                           "maxDestWidthToEyeDistRatio"})
    checkRequired(name);
  if (creationModeM != 0 && creationModeM != 1) errorM += "\t creationMode invalid or unspecified.\n";
  checkRequired("standard");
  for (const Attribute<CreateFullFrontalImage>& row : attributes()) {
    const auto* limit = std::get_if<float CreateFullFrontalImage::*>(&row.member);
    if (limit != nullptr && this->*(*limit) == unsetC)
      errorM += std::string("\t") + row.name + " invalid or unspecified.\n";
  }
  checkRequired("isChild");
}

float CreateFullFrontalImage::execute() {
  if (creationModeM == 0) return executeFixWidthToHeightRatio();
  if (creationModeM == 1) return executeMinCrop();
  // Named as callers and logs know it.
  throwError("unknown creationMode", nullptr, {.function = "kqcmd::CreateFullFrontalImage::execute"});
}

void CreateFullFrontalImage::recordQuality(bool croppedA, bool paddedA, bool scaledA, float scaleA,
                                           bool scalingRecordsA) const {
  if (kqegm::ImageQualityCheckBitString* applied = dataM->getFullFrontalImageQualityChecksAppliedBitString()) {
    if (logCroppingM) applied->setBit(kqegm::ffbpCroppingC);
    if (logPaddingM) applied->setBit(kqegm::ffFnbpPaddingC);
    if (logScalingM && scalingRecordsA) applied->setBit(kqegm::ffFnbpScalingC);
  }
  if (kqegm::ImageQualityCheckBitString* passed = dataM->getFullFrontalImageQualityChecksPassedBitString()) {
    if (croppedA && logCroppingM) passed->setBit(kqegm::ffbpCroppingC);
    if (paddedA && logPaddingM) passed->setBit(kqegm::ffFnbpPaddingC);
    if (scaledA && logScalingM && scaleA > 1.0f) passed->setBit(kqegm::ffFnbpScalingC);
  }
  kqegm::ImageQualityCheckLogData* log = dataM->getFullFrontalImageQualityCheckLogData();
  if (log != nullptr && logScalingM && scalingRecordsA) {
    (*log)(kqegm::ffScalingC) = std::uint8_t(std::min(kqutl::pixelRound(scaleA * 100.0f), 255));
    (*log)(kqegm::ffScalingBaseC) = 100;
  }
}

float CreateFullFrontalImage::executeFixWidthToHeightRatio() {
  std::string error;
  const float ratio = dataM->stringToFloat(destWidthToHeightRatioM.c_str(), error);
  const float maxWidthToEyes = dataM->stringToFloat(maxDestWidthToEyeDistRatioM.c_str(), error);
  const bool child = dataM->stringToBool(isChildM.c_str(), error);
  const unsigned target = targetWidthM.empty() ? 0u : unsigned(dataM->stringToInt(targetWidthM.c_str(), error));
  const std::string standard = dataM->checkEnvironment(standardM);
  if (!error.empty()) throwError(error, nullptr, {.function = fixFunctionC});
  if (standard != standardAnsiC && standard != standardIsoC)
    throwError("unknown standard: " + standard, nullptr, {.function = fixFunctionC});
  const bool ansi = standard == standardAnsiC;
  const float headWidth = ansi ? maxRelativeHeadWidthAnsiM : maxRelativeHeadWidthIsoM;

  try {
    wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(destFacialFeaturePointsIdM);
    *points = *dataM->getFacialFeaturePointsById(srcFacialFeaturePointsIdM);
    const wtimg::Image* source = srcImageIdM.empty() ? nullptr : dataM->getConstImageById(srcImageIdM);
    const bool output = !destImageIdM.empty();
    wtimg::Roi* cropRoi = destCropRoiIdM.empty() ? nullptr : dataM->getRoiById(destCropRoiIdM);
    float scale = 1.0f;
    if (source == nullptr) throwError("srcImage pointer is null.", nullptr, {.function = fixFunctionC});

    const float W = float(source->width());
    const float H = float(source->height());
    const EyeFrame eyes = eyeFrame(*points);
    bool cropped = true;
    bool padded = false;
    const float minV = child && !ansi ? minVerticalEyePositionChildM : minVerticalEyePositionM;
    const float maxV = maxVerticalEyePositionM;
    checkFrame(eyes, points->point(wtimg::FacialFeaturePoints::leftEyeCenterC), ratio, maxWidthToEyes, headWidth);
    if (conforms(W, H, eyes, {ratio, maxWidthToEyes, headWidth, minV, maxV, maxRelativeHeadHeightM})) {
      cropped = false;
      const wtimg::Roi whole(0, 0, source->width(), source->height());
      if (cropRoi != nullptr) *cropRoi = whole;
      if (output) {
        registerPortrait(*dataM, srcImageIdM, destImageIdM,
                         wholePortrait(*source, target, ratio, backgroundColorM, *points, scale));
      }
    } else {
      const float band = maxV - minV;
      const float minF = (1.0f / headWidth) * 2.0f * 1.2f;
      const CropWindow window = searchCropWindow(eyes, W, H, ratio, maxWidthToEyes, minF, minV, band);
      padded = window.padded;
      shiftPoints(*points, window.x, window.y);
      if (cropRoi != nullptr) *cropRoi = portraitRoi(window.x, window.y, window.width, window.height);
      if (output) {
        registerPortrait(*dataM, srcImageIdM, destImageIdM,
                         croppedPortrait(*source, window, target, ratio, backgroundColorM, *points, scale));
      }
    }
    recordQuality(cropped, padded, target != 0, scale, true);
  } catch (const kqxcp::Exception& e) {
    throwError("kqxcp caught: " + portraitMessage(e), nullptr, {.function = fixFunctionC});
  } catch (...) {
    throwError("unknown exc caught.", nullptr, {.function = fixFunctionC});
  }
  return 1.0f;
}

float CreateFullFrontalImage::executeMinCrop() {
  std::string error;
  // Only checked: the minimal cropping uses neither value.
  std::ignore = dataM->stringToFloat(destWidthToHeightRatioM.c_str(), error);
  std::ignore = dataM->stringToFloat(maxDestWidthToEyeDistRatioM.c_str(), error);
  const bool child = dataM->stringToBool(isChildM.c_str(), error);
  if (!error.empty()) throwError(error, nullptr, {.function = minFunctionC});
  if (debugM) kqntc::log << "CreateFullFrontalImage::execute()" << kqntc::notify;  // as logs know it

  try {
    wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(destFacialFeaturePointsIdM);
    *points = *dataM->getFacialFeaturePointsById(srcFacialFeaturePointsIdM);
    const wtimg::Image* source =
        !srcImageIdM.empty() && !destImageIdM.empty() ? dataM->getConstImageById(srcImageIdM) : nullptr;
    const wtimg::Point2DT<int> left = points->point(wtimg::FacialFeaturePoints::leftEyeCenterC);
    const wtimg::Point2DT<int> right = points->point(wtimg::FacialFeaturePoints::rightEyeCenterC);
    if (debugM) {
      kqntc::debug << "leftEye  : " << left.x << ", " << left.y << kqntc::notify;
      kqntc::debug << "rightEye : " << right.x << ", " << right.y << kqntc::notify;
    }
    bool cropped = false;
    bool padded = false;
    if (source != nullptr) {
      const int W = int(source->width());
      const int H = int(source->height());
      const double dx = double(right.x) - double(left.x);
      const double dy = double(right.y) - double(left.y);
      const double eyeDistance = std::sqrt(dx * dx + dy * dy);
      const double cx = 0.5 * right.x + 0.5 * left.x;
      const double cy = 0.5 * right.y + 0.5 * left.y;
      if (debugM) {
        kqntc::debug << "eye dist         : " << eyeDistance << kqntc::notify;
        kqntc::debug << "FFImageWidth     : " << float(4 * eyeDistance) << kqntc::notify;
      }
      if (!(eyeDistance > 0.0)) {
        throwError("the eyes coincide at (" + std::to_string(left.x) + ", " + std::to_string(left.y) + ")", nullptr,
                   {.function = minFunctionC});
      }
      const LevelTurn turn = levelTurn(cx, cy, dx, dy, enableRotationM);
      const CropWindow window = minCropWindow(cx, cy, turnedDistance(turn, left, right), W, H, child);
      cropped = window.cropped;
      padded = window.padded;
      if (!cropped) {
        registerPortrait(*dataM, srcImageIdM, destImageIdM, std::unique_ptr<wtimg::Image>(source->deepCopy()));
      } else {
        std::unique_ptr<wtimg::Image> portrait = levelledCut(*source, *points, turn, window, backgroundColorM);
        registerPortrait(*dataM, srcImageIdM, destImageIdM, std::move(portrait));
      }
    }
    recordQuality(cropped, padded, false, 1.0f, false);
  } catch (const kqxcp::Exception& e) {
    throwError("\n CreateFullFrontalImage::execute() : " + portraitMessage(e), minRevisionC,
               {.function = minFunctionC});
  } catch (...) {
    throwError("\n CreateFullFrontalImage::execute() : \n\nunknown exception caught!\n", minRevisionC,
               {.function = minFunctionC});
  }
  return 1.0f;
}

}  // namespace kqcmd
