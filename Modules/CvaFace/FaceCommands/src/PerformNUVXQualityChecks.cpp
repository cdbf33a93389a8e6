#include "FaceCommands/QualityCommands.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"
#include "EGM/FaceNuvxQA.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/IsoImageDataType.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <iostream>
#include <memory>

namespace kqcmd {
namespace {

constexpr const char* metricNamesC[PerformNUVXQualityChecks::metricCountC] = {
    "fCompressionartifacts", "dResolution",        "dGreyscaledensity",      "dInterlaced",
    "dAliasingartifacts",    "dSensornoise",       "pExposure",              "pOutoffocus",
    "pUnnaturalcolor",       "pMotionblur",        "sPoseroll",              "sPosepitch",
    "sPoseyaw",              "sPoserotation",      "sLightinguniform",       "sLightingfacialshadows",
    "sLightingshadowseyesockets", "sLightinghotspots", "sBackgrounduniformity", "sBackgroundshadows",
    "sEyesopen",             "sGlasses",           "sGlassesnoglare",        "sGlassessunglasses",
    "oTexture",              "oFacelikeness"};

constexpr unsigned noPositionC = 0xFFFFu;

std::uint8_t logValue(float valueA) {
  const float scaled = valueA * 25.0f;
  if (scaled != scaled) return 0;
  return static_cast<std::uint8_t>(kqutl::pixelRound(scaled > 1e9f ? 1e9f : (scaled < -1e9f ? -1e9f : scaled)) & 0xFF);
}

}  // namespace

PerformNUVXQualityChecks::PerformNUVXQualityChecks(CommandData* dataA)
    : ProcessingCommand(dataA, "PerformNUVXQualityChecks") {}

PerformNUVXQualityChecks::~PerformNUVXQualityChecks() = default;

std::string PerformNUVXQualityChecks::initHeader() const {
  return "PerformNUVXQualityChecks::init(...)\n\terror message    :\n";
}

bool PerformNUVXQualityChecks::readAttribute(const std::string& nameA, const char* valueA) {
  if (thresholdsM.empty())
    for (int metric = 0; metric < metricCountC; ++metric) thresholdsM[metric] = -1.0f;
  for (int metric = 0; metric < metricCountC; ++metric) {
    if (nameA == metricNamesC[metric]) {
      thresholdsM[metric] = toFloat(valueA);
      return true;
    }
  }
  if (nameA == "imageId") {
    imageIdM = valueA;
  } else if (nameA == "facialFeaturePointsId") {
    pointsIdM = valueA;
  } else if (nameA == "isoImageType") {
    const std::string type = valueA;
    if (type == "token") imageTypeM = 1;
    if (type == "fullFrontal") imageTypeM = 0;
  } else {
    return false;
  }
  return true;
}

void PerformNUVXQualityChecks::checkAttributes() {
  if (thresholdsM.empty())
    for (int metric = 0; metric < metricCountC; ++metric) thresholdsM[metric] = -1.0f;
  if (imageTypeM == 2) errorM += "\t isoImageType unspecified use (token/fullFrontal).\n";
  if (imageIdM.empty()) errorM += "\t imageId unspecified.\n";
  if (pointsIdM.empty()) errorM += "\t facialFeaturePointsId unspecified.\n";
}

void PerformNUVXQualityChecks::initialised() {
  adapterM = std::make_unique<kqegm::FaceNuvxQA>();
  adapterM->setAllQualityMetrics(false);
  for (const auto& [metric, threshold] : thresholdsM)
    adapterM->setQualityMetrics(kqegm::NuvxCheck(metric), threshold > -0.0001f);
}

float PerformNUVXQualityChecks::execute() {
  const wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(pointsIdM);
  const wtimg::Image* image = dataM->getConstImageById(imageIdM);
  if (image == nullptr)
    // Source and line are the ones callers and logs know.
    throwError("source image is missing", nullptr, {.source = "Command/src/PerformNUVXQualityChecks", .line = 73});
  if (!adapterM) return 0.0f;  // init reported errors: the script does not run
  const wtimg::Point2DT<int> eye1 = points->point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  const wtimg::Point2DT<int> eye2 = points->point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  std::unique_ptr<wtimg::Image> converted;
  const wtimg::Image* source = image;
  int channels = 1;
  switch (image->channelSequence()) {
    case wtimg::channelSequenceGray:
      break;
    case wtimg::channelSequenceRgb:
      channels = 3;
      break;
    case wtimg::channelSequenceBgr:
      converted.reset(image->deepCopy());
      converted->convertColor(wtimg::channelSequenceRgb);
      source = converted.get();
      channels = 3;
      break;
    default: {
      const char* text = "PerformNUVXQualityChecks cannot perform quality checks, just gray or RGB images are supported";
      kqntc::error << text << kqntc::notify;
      std::cerr << text << std::endl;
      return 0.0f;
    }
  }
  // The library reads interleaved pixels.
  if (source->dataOrder() != wtimg::dataOrderPixel) {
    converted.reset(source->deepCopy());
    converted->convertDataOrder(wtimg::dataOrderPixel);
    source = converted.get();
  }
  adapterM->setImage(const_cast<unsigned char*>(source->bytePixelPtr()), channels, int(source->width()),
                     int(source->height()), eye1.x, eye1.y, eye2.x, eye2.y);
  adapterM->apply();
  for (const auto& [metric, threshold] : thresholdsM) {
    if (!(threshold > 0.001f)) continue;
    const kqegm::NuvxCheck check = kqegm::NuvxCheck(metric);
    const float score = adapterM->getQualityScore(check);
    const bool failed = threshold > score;
    if (imageTypeM == 0) {
      kqegm::FfIqcBitPos bit = kqegm::FfIqcBitPos(noPositionC);
      kqegm::FaceNuvxQA::mapEnum(check, bit);
      if (unsigned(bit) == noPositionC) continue;
      if (auto* applied = dataM->getFullFrontalImageQualityChecksAppliedBitString()) applied->setBit(bit);
      if (auto* passed = dataM->getFullFrontalImageQualityChecksPassedBitString(); passed != nullptr && failed)
        passed->setBit(bit);
      kqegm::FfIqcLogDataPos scorePos = kqegm::FfIqcLogDataPos(noPositionC), limitPos = scorePos;
      kqegm::FaceNuvxQA::mapEnum(check, scorePos, limitPos);
      if (auto* log = dataM->getFullFrontalImageQualityCheckLogData(); log != nullptr && unsigned(scorePos) != noPositionC) {
        (*log)(scorePos) = logValue(score);
        (*log)(limitPos) = logValue(threshold);
      }
    } else {
      kqegm::TokenIqcBitPos bit = kqegm::TokenIqcBitPos(noPositionC);
      kqegm::FaceNuvxQA::mapEnum(check, bit);
      if (unsigned(bit) == noPositionC) continue;
      if (auto* applied = dataM->getTokenImageQualityChecksAppliedBitString()) applied->setBit(bit);
      if (auto* passed = dataM->getTokenImageQualityChecksPassedBitString(); passed != nullptr && failed)
        passed->setBit(bit);
      kqegm::TokenIqcLogDataPos scorePos = kqegm::TokenIqcLogDataPos(noPositionC), limitPos = scorePos;
      kqegm::FaceNuvxQA::mapEnum(check, scorePos, limitPos);
      if (auto* log = dataM->getTokenImageQualityCheckLogData(); log != nullptr && unsigned(scorePos) != noPositionC) {
        (*log)(scorePos) = logValue(score);
        (*log)(limitPos) = logValue(threshold);
      }
    }
  }
  return 1.0f;
}

}  // namespace kqcmd
