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

#include <array>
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


// Records one metric's outcome for a portrait type: the applied and (when
// failed) passed bit, and the score and threshold log bytes where the
// metric has them. A metric without a bit of this type records nothing.
template <class BitPos, class LogPos>
void recordCheck(kqegm::NuvxCheck checkA, float scoreA, float thresholdA, kqegm::ImageQualityCheckBitString* appliedA,
                 kqegm::ImageQualityCheckBitString* passedA, kqegm::ImageQualityCheckLogData* logA) {
  BitPos bit = BitPos(noPositionC);
  kqegm::FaceNuvxQA::mapEnum(checkA, bit);
  if (unsigned(bit) == noPositionC) return;
  if (appliedA != nullptr) appliedA->setBit(bit);
  if (passedA != nullptr && thresholdA > scoreA) passedA->setBit(bit);
  LogPos scorePos = LogPos(noPositionC), limitPos = scorePos;
  kqegm::FaceNuvxQA::mapEnum(checkA, scorePos, limitPos);
  if (logA != nullptr && unsigned(scorePos) != noPositionC) {
    (*logA)(scorePos) = logValue(scoreA);
    (*logA)(limitPos) = logValue(thresholdA);
  }
}

// The image as the library reads it (grey or RGB, interleaved pixels), a
// converted copy in convertedA where needed; null for other channel orders.
const wtimg::Image* libraryImage(const wtimg::Image& imageA, std::unique_ptr<wtimg::Image>& convertedA,
                                 int& channelsA) {
  const wtimg::Image* source = &imageA;
  channelsA = 1;
  switch (imageA.channelSequence()) {
    case wtimg::channelSequenceGray:
      break;
    case wtimg::channelSequenceRgb:
      channelsA = 3;
      break;
    case wtimg::channelSequenceBgr:
      convertedA.reset(imageA.deepCopy());
      convertedA->convertColor(wtimg::channelSequenceRgb);
      source = convertedA.get();
      channelsA = 3;
      break;
    default:
      return nullptr;
  }
  // The library reads interleaved pixels.
  if (source->dataOrder() != wtimg::dataOrderPixel) {
    convertedA.reset(source->deepCopy());
    convertedA->convertDataOrder(wtimg::dataOrderPixel);
    source = convertedA.get();
  }
  return source;
}

}  // namespace

PerformNUVXQualityChecks::PerformNUVXQualityChecks(CommandData* dataA)
    : TableCommand(dataA, "PerformNUVXQualityChecks") {}

PerformNUVXQualityChecks::~PerformNUVXQualityChecks() = default;

std::string PerformNUVXQualityChecks::initHeader() const {
  return "PerformNUVXQualityChecks::init(...)\n\terror message    :\n";
}

template <int metricA>
void PerformNUVXQualityChecks::readThreshold(const char* valueA) {
  if (thresholdsM.empty())
    for (int metric = 0; metric < metricCountC; ++metric) thresholdsM[metric] = -1.0f;
  thresholdsM[metricA] = toFloat(valueA);
}

void PerformNUVXQualityChecks::readIsoImageType(const char* valueA) {
  const std::string type = valueA;
  if (type == "token") imageTypeM = 1;
  if (type == "fullFrontal") imageTypeM = 0;
}

// The metric thresholds, in the order of their names, then the ids and the type.
template <int... metricA>
constexpr auto PerformNUVXQualityChecks::rowsOf(std::integer_sequence<int, metricA...>) {
  using S = PerformNUVXQualityChecks;
  return std::array<Attribute<S>, sizeof...(metricA) + 3>{{
      {metricNamesC[metricA], &S::readThreshold<metricA>}...,
      {"imageId", &S::imageIdM},
      {"facialFeaturePointsId", &S::pointsIdM},
      {"isoImageType", &S::readIsoImageType},
  }};
}

std::span<const Attribute<PerformNUVXQualityChecks>> PerformNUVXQualityChecks::attributes() {
  static constexpr auto rowsC = rowsOf(std::make_integer_sequence<int, metricCountC>());
  return rowsC;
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
  int channels = 1;
  const wtimg::Image* source = libraryImage(*image, converted, channels);
  if (source == nullptr) {
    const char* text = "PerformNUVXQualityChecks cannot perform quality checks, just gray or RGB images are supported";
    kqntc::error << text << kqntc::notify;
    std::cerr << text << std::endl;
    return 0.0f;
  }
  adapterM->setImage(const_cast<unsigned char*>(source->bytePixelPtr()), channels, int(source->width()),
                     int(source->height()), eye1.x, eye1.y, eye2.x, eye2.y);
  adapterM->apply();
  for (const auto& [metric, threshold] : thresholdsM) {
    if (!(threshold > 0.001f)) continue;
    const kqegm::NuvxCheck check = kqegm::NuvxCheck(metric);
    const float score = adapterM->getQualityScore(check);
    if (imageTypeM == 0)
      recordCheck<kqegm::FfIqcBitPos, kqegm::FfIqcLogDataPos>(
          check, score, threshold, dataM->getFullFrontalImageQualityChecksAppliedBitString(),
          dataM->getFullFrontalImageQualityChecksPassedBitString(), dataM->getFullFrontalImageQualityCheckLogData());
    else
      recordCheck<kqegm::TokenIqcBitPos, kqegm::TokenIqcLogDataPos>(
          check, score, threshold, dataM->getTokenImageQualityChecksAppliedBitString(),
          dataM->getTokenImageQualityChecksPassedBitString(), dataM->getTokenImageQualityCheckLogData());
  }
  return 1.0f;
}

}  // namespace kqcmd
