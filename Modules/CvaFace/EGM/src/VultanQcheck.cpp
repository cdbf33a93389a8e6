#include "EGM/VultanQcheck.h"

#include "EGM/BlurClassifier.h"
#include "EGM/FaceClassifier.h"
#include "EGM/FmfClassifier.h"
#include "EGM/Graph.h"
#include "EGM/MatchGraph2D.h"
#include "EGM/PoseClassifier.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "CvaImage/ByteImage.h"
#include "core/IniFile.h"
#include "core/Notification.h"
#include "core/StringUtils.h"
#include "ErrorFrame.h"
#include "statistics/Rbfn.h"
#include "statistics/RbfnParameterFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kqegm {

namespace {

const char* const sourceC = "EGM/src/VultanQcheck";
const char* const revisionC = "$Revision: 1.23 $";

std::string twoDecimals(double valueA) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", valueA);
  return text;
}

// "name = v (min=a,max=b)", as the failure texts give a measure and its range.
std::string rangeText(const char* nameA, double valueA, double minA, double maxA) {
  return std::string(nameA) + " = " + twoDecimals(valueA) + " (min=" + twoDecimals(minA) + ",max=" +
         twoDecimals(maxA) + ")";
}

// A measure as a log byte: rounded half away from zero, its low 8 bits.
KQuint8 logged(double valueA) { return KQuint8(kqutl::pixelRound(valueA) & 0xFF); }

// Source and line of a refusal as callers and logs know it.
kqxcp::ErrorOrigin knownAt(unsigned lineA) { return {.source = sourceC, .line = lineA}; }

// Population mean and standard deviation of the grey pixels in the given
// columns and rows (inclusive).
void grayStatistics(const wtimg::ByteImage& grayA, int x0A, int x1A, int y0A, int y1A, float& meanA, float& stdDevA) {
  double sum = 0, squares = 0;
  const std::uint8_t* pixels = grayA.bytePixelPtr();
  const std::size_t width = grayA.width();
  for (int y = y0A; y <= y1A; ++y)
    for (int x = x0A; x <= x1A; ++x) {
      const double value = pixels[std::size_t(y) * width + std::size_t(x)];
      sum += value;
      squares += value * value;
    }
  const double count = double(x1A - x0A + 1) * double(y1A - y0A + 1);
  const double mean = sum / count;
  meanA = float(mean);
  stdDevA = float(std::sqrt(std::max(0.0, squares / count - mean * mean)));
}

template <class T>
void debugLine(bool onA, const char* labelA, T valueA) {
  if (onA) kqntc::debug << labelA << valueA << "\n" << kqntc::notify;
}

}  // namespace

VultanQcheck::VultanQcheck(int minImageWidthA, int minImageHeightA, float maxCompressionFactorA,
                           float minStdDevGrayValuesA, float maxStdDevGrayValuesA, float minMeanGrayValueA,
                           float maxMeanGrayValueA, float minFaceStdDevGrayValuesA, float maxFaceStdDevGrayValuesA,
                           float minFaceMeanGrayValueA, float maxFaceMeanGrayValueA, float minFaceAreaInsideRatioA,
                           int minNumberOfPixelsInFaceAreaA, float minGraphSimilarityA, float minSharpnessA,
                           float maxBlurrinessStdImgA, float maxFmfDeficiencyA, float minFmfEyeDistanceA,
                           float minFmfSharpnessA, float minFmfQualityA, int, int, float, float, int, float, float,
                           const std::string& networkFileA, SharedBuffer* sharedBufferA, bool debugA)
    : sharedBufferM(sharedBufferA),
      resultM(std::make_unique<VultanQcheckResult>()),
      minImageWidthM(minImageWidthA),
      minImageHeightM(minImageHeightA),
      maxCompressionFactorM(maxCompressionFactorA),
      minStdDevGrayValuesM(minStdDevGrayValuesA),
      maxStdDevGrayValuesM(maxStdDevGrayValuesA),
      minMeanGrayValueM(minMeanGrayValueA),
      maxMeanGrayValueM(maxMeanGrayValueA),
      minFaceStdDevGrayValuesM(minFaceStdDevGrayValuesA),
      maxFaceStdDevGrayValuesM(maxFaceStdDevGrayValuesA),
      minFaceMeanGrayValueM(minFaceMeanGrayValueA),
      maxFaceMeanGrayValueM(maxFaceMeanGrayValueA),
      minFaceAreaInsideRatioM(minFaceAreaInsideRatioA),
      minNumberOfPixelsInFaceAreaM(minNumberOfPixelsInFaceAreaA),
      minGraphSimilarityM(minGraphSimilarityA),
      minSharpnessM(minSharpnessA),
      maxBlurrinessStdImgM(maxBlurrinessStdImgA),
      maxFmfDeficiencyM(maxFmfDeficiencyA),
      minFmfEyeDistanceM(minFmfEyeDistanceA),
      minFmfSharpnessM(minFmfSharpnessA),
      minFmfQualityM(minFmfQualityA),
      debugM(debugA),
      blurClassifierM(std::make_unique<BlurClassifier>()),
      fmfClassifierM(std::make_unique<FmfClassifier>()) {
  std::ifstream in(networkFileA);
  if (!in) kqegm::throwError("cannot open file: " + networkFileA, revisionC, knownAt(195));
  try {
    fmfClassNetM = readRbfnParameters(in, networkFileA);
  } catch (const std::runtime_error& errorA) {
    kqegm::throwError(errorA.what(), revisionC);
  }
  reset();
}

VultanQcheck::~VultanQcheck() = default;

void VultanQcheck::initFaceClassifier(const std::string& promatFileA, float maxFaceClassifierResidualA, float) {
  faceClassifierM = std::make_unique<FaceClassifier>(promatFileA);
  maxFaceClassifierResidualM = maxFaceClassifierResidualA;
}

void VultanQcheck::initFaceClassifier(KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                                      KQuint32 expansionLengthA, const std::string& folderPromatsPA,
                                      const std::string& folderPromatsTA, float maxFaceClassifierResidualA, float) {
  faceClassifierM = std::make_unique<FaceClassifier>(nNodesA, nFrequenciesA, nOrientationsA, expansionLengthA,
                                                     folderPromatsPA, folderPromatsTA);
  maxFaceClassifierResidualM = maxFaceClassifierResidualA;
}

void VultanQcheck::initPoseClassifier(const std::string& iniFileA, const std::string& templateListA,
                                      const std::string& templatePathA, float maxPoseClassifierScoreA, float,
                                      float maxRollAngleA, float maxRollAngleStdImgA, float) {
  poseClassifierM = std::make_unique<PoseClassifier>(iniFileA, templateListA, templatePathA);
  maxPoseClassifierScoreM = maxPoseClassifierScoreA;
  maxRollAngleM = maxRollAngleA;
  maxRollAngleStdImgM = maxRollAngleStdImgA;
}

void VultanQcheck::readParameters(const kqutl::IniFile& iniA) {
  const std::string section = "VultanQcheck";
  auto readInt = [&](const char* keyA, int& thresholdA) {
    KQint32 value = 0;
    if (iniA.getKQint32(section, keyA, value)) thresholdA = value;
  };
  auto readFloat = [&](const char* keyA, float& thresholdA) {
    double value = 0;
    if (iniA.getKQdouble(section, keyA, value)) thresholdA = float(value);
  };
  readInt("minWidth", minImageWidthM);
  readInt("minHeight", minImageHeightM);
  readFloat("maxCompressionFactor", maxCompressionFactorM);
  readFloat("minStdDevGrayValues", minStdDevGrayValuesM);
  readFloat("minMeanGrayValue", minMeanGrayValueM);
  readFloat("maxMeanGrayValue", maxMeanGrayValueM);
  readInt("minNumberOfPixelsInFaceArea", minNumberOfPixelsInFaceAreaM);
  readFloat("minGraphSimilarity", minGraphSimilarityM);
}

void VultanQcheck::reset() {
  grayImageM.reset();
  resultM->reset();
  fileSizeM = 0;
  uncompressedSizeM = 0;
  compressionFactorM = 0;
}

void VultanQcheck::setBit(unsigned bitA, bool failedA) {
  const unsigned code = resultM->errorCode();
  resultM->setErrorCode(failedA ? (code | bitA) : (code & ~bitA));
}

// A verdict on the sample: an EnrollException, which the core frame does not
// throw, named, placed and numbered as callers and logs know it.
void VultanQcheck::fail(const std::string& checkA, const std::string& textA, unsigned lineA) const {
  const std::string function = "kqegm::VultanQcheck::" + checkA;
  throw kqxcp::EnrollException(textA.c_str(), sourceC, lineA, function.c_str(), revisionC, kqxcp::Exception::noCodeC);
}

void VultanQcheck::checkImage(const wtimg::Image& imageA, unsigned fileSizeA, bool throwOnFailureA) {
  const auto* byteImage = dynamic_cast<const wtimg::ByteImage*>(&imageA);
  if (!byteImage) kqegm::throwError("VultanQcheck::checkImage(): only byte images are supported.", revisionC);
  const int width = int(imageA.width()), height = int(imageA.height());
  resultM->setImageWidth(width);
  resultM->setImageHeight(height);
  debugLine(debugM, "width: ", width);
  debugLine(debugM, "height: ", height);
  resultM->setMinImageWidth(minImageWidthM);
  resultM->setMinImageHeight(minImageHeightM);

  checkImageSize(width, height, throwOnFailureA);
  checkCompression(imageA, fileSizeA, throwOnFailureA);
  grayImageM.reset(static_cast<wtimg::ByteImage*>(imageA.convertToGray(0.212671f, 0.71516f, 0.072169f)));
  checkGrayValues(throwOnFailureA);
}

void VultanQcheck::checkImageSize(int widthA, int heightA, bool throwOnFailureA) {
  const bool small = widthA < minImageWidthM || heightA < minImageHeightM;
  setBit(ErrLowImageResolutionC, small);
  if (small && throwOnFailureA)
    fail("checkImage",
         "Qcheck failed !\nVultanQcheck::checkImage(): width = " + std::to_string(widthA) + "(min=" +
             std::to_string(minImageWidthM) + ")\nheight = " + std::to_string(heightA) + "(min=" +
             std::to_string(minImageHeightM) + ")\nErrLowImageResolutionC\nErrorCode: " +
             std::to_string(resultM->errorCode()),
         412);
}

void VultanQcheck::checkCompression(const wtimg::Image& imageA, unsigned fileSizeA, bool throwOnFailureA) {
  const unsigned width = imageA.width(), height = imageA.height();
  fileSizeM = fileSizeA;
  resultM->setMaxImageCompressionFactor(maxCompressionFactorM);
  if (fileSizeA != 0) {
    debugLine(debugM, "fileSize: ", fileSizeA);
    uncompressedSizeM = imageA.bitsPerChannel() / 8 * imageA.channelsPerPixel() * height * width;
    debugLine(debugM, "uncompressedSize: ", uncompressedSizeM);
    compressionFactorM = float(uncompressedSizeM) / float(fileSizeA);
    resultM->setImageCompressionFactor(compressionFactorM);
    debugLine(debugM, "compressionFactor: ", compressionFactorM);
    const bool compressed = maxCompressionFactorM < compressionFactorM;
    setBit(ErrHighImageCompressionC, compressed);
    if (compressed && throwOnFailureA)
      fail("checkImage",
           "Qcheck failed !\nVultanQcheck::checkImage(): compressionFactor = " + twoDecimals(compressionFactorM) +
               " (max=" + twoDecimals(maxCompressionFactorM) + ")\nErrHighImageCompressionC\nErrorCode: " +
               std::to_string(resultM->errorCode()),
           489);
  } else {
    compressionFactorM = 1;
    resultM->setImageCompressionFactor(1);
    if (debugM)
      kqntc::debug << "Check for high image compression skipped because filesize is 0\n" << kqntc::notify;
  }
}

void VultanQcheck::checkGrayValues(bool throwOnFailureA) {
  const int width = int(grayImageM->width()), height = int(grayImageM->height());
  float mean = 0, stdDev = 0;
  grayStatistics(*grayImageM, 0, width - 1, 0, height - 1, mean, stdDev);
  resultM->setMeanGrayValue(mean);
  resultM->setStdDevGrayValues(stdDev);
  resultM->setMinStdDevGrayValues(minStdDevGrayValuesM);
  resultM->setMaxStdDevGrayValues(maxStdDevGrayValuesM);
  resultM->setMinMeanGrayValue(minMeanGrayValueM);
  resultM->setMaxMeanGrayValue(maxMeanGrayValueM);
  debugLine(debugM, "grayValueStdDev: ", stdDev);
  debugLine(debugM, "meanGrayValue: ", mean);
  const bool valid = minStdDevGrayValuesM < stdDev && stdDev < maxStdDevGrayValuesM && minMeanGrayValueM < mean &&
                     mean < maxMeanGrayValueM;
  setBit(ErrGrayValuesInvalidC, !valid);
  if (!valid && throwOnFailureA)
    fail("checkImage",
         "Qcheck failed !\nVultanQcheck::checkImage(): " +
             rangeText("grayValueStdDev", stdDev, minStdDevGrayValuesM, maxStdDevGrayValuesM) + "\n" +
             rangeText("meanGrayValue", mean, minMeanGrayValueM, maxMeanGrayValueM) +
             "\nErrGrayValuesInvalidC\nErrorCode: " +
             std::to_string(resultM->errorCode()),
         601);
}

void VultanQcheck::checkFaceRoi(wtimg::Roi faceRoiA, bool throwOnFailureA) {
  if (!grayImageM)
    kqegm::throwError("VultanQcheck::checkFaceRoi(): checkImage has to be performed before checkFaceRoi.", revisionC);
  const std::int64_t faceWidth = faceRoiA.width(), faceHeight = faceRoiA.height();
  const std::int64_t area = faceWidth * faceHeight;
  resultM->setFaceWidth(int(faceWidth));
  resultM->setFaceHeight(int(faceHeight));
  resultM->setNumberOfPixelsInFaceArea(int(std::min<std::int64_t>(area, INT32_MAX)));
  resultM->setMinNumberOfPixelsInFaceArea(minNumberOfPixelsInFaceAreaM);
  debugLine(debugM, "faceWidth: ", faceWidth);
  debugLine(debugM, "faceHeight: ", faceHeight);
  debugLine(debugM, "faceArea: ", area);
  const bool small = area < minNumberOfPixelsInFaceAreaM;
  setBit(ErrNumberOfPixelsInFaceAreaTooSmallC, small);
  if (small && throwOnFailureA)
    fail("checkFaceRoi",
         "Qcheck failed !\nVultanQcheck::checkFaceRoi(): faceArea = " + std::to_string(area) + " (min=" +
             std::to_string(minNumberOfPixelsInFaceAreaM) + ")\nErrNumberOfPixelsInFaceAreaTooSmallC\nErrorCode: " +
             std::to_string(resultM->errorCode()),
         689);

  // Clip in signed 64-bit arithmetic; a region wholly outside leaves an
  // extent of zero or less, which counts as nothing inside.
  const std::int64_t imageWidth = resultM->imageWidth(), imageHeight = resultM->imageHeight();
  std::int64_t x = faceRoiA.left(), y = faceRoiA.top(), w = faceWidth, h = faceHeight;
  if (x + w > imageWidth) w = imageWidth - x;
  if (y + h > imageHeight) h = imageHeight - y;
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { h += y; y = 0; }
  const bool inside = w > 0 && h > 0;
  const float ratio = inside && area > 0 ? float(double(w * h) / double(area)) : 0.0f;
  resultM->setFaceAreaInsideRatio(ratio);
  resultM->setMinFaceAreaInsideRatio(minFaceAreaInsideRatioM);
  debugLine(debugM, "faceAreaInsideRatio: ", ratio);
  const bool outside = minFaceAreaInsideRatioM > ratio;
  setBit(ErrFaceAreaInsideRatioTooSmallC, outside);
  if (outside && throwOnFailureA)
    fail("checkFaceRoi",
         "Qcheck failed !\nVultanQcheck::checkFaceRoi(): faceAreaInsideRatio = " + twoDecimals(ratio) + " (min=" +
             twoDecimals(minFaceAreaInsideRatioM) + ")\nErrFaceAreaInsideRatioTooSmallC\nErrorCode: " +
             std::to_string(resultM->errorCode()),
         772);

  checkFaceGrayValues(inside, x, y, w, h, throwOnFailureA);
}

void VultanQcheck::checkFaceGrayValues(bool insideA, std::int64_t xA, std::int64_t yA, std::int64_t wA,
                                       std::int64_t hA, bool throwOnFailureA) {
  bool valid = false;
  float mean = VultanQcheckResult::notSetC, stdDev = VultanQcheckResult::notSetC;
  if (insideA) {
    grayStatistics(*grayImageM, int(xA), int(xA + wA - 1), int(yA), int(yA + hA - 1), mean, stdDev);
    valid = minFaceStdDevGrayValuesM < stdDev && stdDev < maxFaceStdDevGrayValuesM && minFaceMeanGrayValueM < mean &&
            mean < maxFaceMeanGrayValueM;
  }
  resultM->setFaceMeanGrayValue(mean);
  resultM->setFaceStdDevGrayValues(stdDev);
  resultM->setMinFaceStdDevGrayValues(minFaceStdDevGrayValuesM);
  resultM->setMaxFaceStdDevGrayValues(maxFaceStdDevGrayValuesM);
  resultM->setMinFaceMeanGrayValue(minFaceMeanGrayValueM);
  resultM->setMaxFaceMeanGrayValue(maxFaceMeanGrayValueM);
  debugLine(debugM, "faceGrayValueStdDev: ", stdDev);
  debugLine(debugM, "faceMeanGrayValue: ", mean);
  setBit(ErrFaceGrayValuesInvalidC, !valid);
  if (!valid && throwOnFailureA)
    fail("checkFaceRoi",
         "Qcheck failed !\nVultanQcheck::checkFaceRoi(): " +
             rangeText("faceGrayValueStdDev", stdDev, minFaceStdDevGrayValuesM, maxFaceStdDevGrayValuesM) + "\n" +
             rangeText("faceMeanGrayValue", mean, minFaceMeanGrayValueM, maxFaceMeanGrayValueM) +
             "\nErrFaceGrayValuesInvalidC\nErrorCode: " +
             std::to_string(resultM->errorCode()),
         863);
}

float VultanQcheck::checkGraph(const MinimalGraph& graphA, bool throwOnFailureA, bool logResultsA) {
  if (!faceClassifierM) return 2000;
  const float residual = faceClassifierM->classify(&graphA);
  debugLine(debugM, "face classifier residual: ", residual);
  if (logResultsA) {
    resultM->setFaceClassifierResidual(residual);
    resultM->setMaxFaceClassifierResidual(maxFaceClassifierResidualM);
  }
  const bool high = residual > maxFaceClassifierResidualM;
  if (!high)
    setBit(ErrFaceClassifierResidualTooHighC, false);
  else if (logResultsA || throwOnFailureA)
    setBit(ErrFaceClassifierResidualTooHighC, true);
  if (high && throwOnFailureA)
    fail("checkGraph",
         "Qcheck failed !\nVultanQcheck::checkGraph(): residual = " + twoDecimals(residual) + " (max=" +
             twoDecimals(maxFaceClassifierResidualM) + ")\nErrFaceClassifierResidualTooHighC\nErrorCode: " +
             std::to_string(resultM->errorCode()),
         1057);
  return residual;
}

void VultanQcheck::checkGraphSimilarity(const Graph& graphA, bool throwOnFailureA) {
  const auto* match = dynamic_cast<const MatchGraph2D*>(&graphA);
  const GraphType type = graphA.graphType();
  if (match == nullptr || (type != graphTypeMatch2D && type != graphTypeMatch3D))
    kqegm::throwError("VultanQcheck::checkGraphSimilarity(): Only matchgraphs are supported. ", revisionC,
                      knownAt(994));
  const float similarity = float(match->similarity());
  debugLine(debugM, "graph similarity: ", similarity);
  resultM->setMatchGraphSimilarity(similarity);
  resultM->setMinMatchGraphSimilarity(minGraphSimilarityM);
  const bool low = minGraphSimilarityM > similarity;
  setBit(ErrMatchGraphSimilarityTooSmallC, low);
  if (low && throwOnFailureA)
    fail("checkGraphSimilarity",
         "Qcheck failed !\nVultanQcheck::checkGraphSimilarity(): graphSim = " + twoDecimals(similarity) + " (min=" +
             twoDecimals(minGraphSimilarityM) + ")\n" + std::to_string(resultM->errorCode()),
         974);
}

float VultanQcheck::checkPose(const Graph& graphA, bool throwOnFailureA, bool logResultsA,
                              ImageQualityCheckBitString* ffAppliedA, ImageQualityCheckBitString* ffPassedA,
                              ImageQualityCheckBitString* tokenAppliedA, ImageQualityCheckBitString* tokenPassedA,
                              ImageQualityCheckLogData* ffLogA, ImageQualityCheckLogData* tokenLogA) {
  const PoseRecords records{ffAppliedA, ffPassedA, tokenAppliedA, tokenPassedA, ffLogA, tokenLogA};
  const float result = checkPoseScore(graphA, throwOnFailureA, logResultsA, records);
  checkRoll(graphA, throwOnFailureA, logResultsA, records);
  return result;
}

float VultanQcheck::checkPoseScore(const Graph& graphA, bool throwOnFailureA, bool logResultsA,
                                   const PoseRecords& recordsA) {
  if (!poseClassifierM) return 2048;
  const float score = poseClassifierM->classify(graphA);
  debugLine(debugM, "pose classifier Score: ", score);
  if (logResultsA) {
    resultM->setPoseClassifierScore(score);
    resultM->setMaxPoseClassifierScore(maxPoseClassifierScoreM);
  }
  if (recordsA.ffLog) {
    (*recordsA.ffLog)(ffPoseScoreC) = logged(std::fabs(score));
    (*recordsA.ffLog)(ffPoseScoreMaxC) = logged(maxPoseClassifierScoreM);
  }
  if (recordsA.tokenLog) {
    (*recordsA.tokenLog)(tPoseScoreC) = logged(std::fabs(score));
    (*recordsA.tokenLog)(tPoseScoreMaxC) = logged(maxPoseClassifierScoreM);
  }
  if (recordsA.ffApplied) recordsA.ffApplied->setBit(ffFnPoseYawC);
  if (recordsA.tokenApplied) recordsA.tokenApplied->setBit(tFnPoseYawC);
  const bool high = std::fabs(score) > maxPoseClassifierScoreM;
  if (high) {
    if (recordsA.ffPassed) recordsA.ffPassed->setBit(ffFnPoseYawC);
    if (recordsA.tokenPassed) recordsA.tokenPassed->setBit(tFnPoseYawC);
    if (logResultsA || throwOnFailureA) setBit(ErrPoseClassifierScoreTooHighC, true);
    if (throwOnFailureA)
      fail("checkPose",
           "Qcheck failed !\nVultanQcheck::checkPose(): poseClassifierScore = " + twoDecimals(score) + " (max=" +
               twoDecimals(maxPoseClassifierScoreM) + ")\nErrPoseClassifierScoreTooHighC\nErrorCode: " +
               std::to_string(resultM->errorCode()),
           1169);
  } else {
    setBit(ErrPoseClassifierScoreTooHighC, false);
  }
  return score;
}

void VultanQcheck::checkRoll(const Graph& graphA, bool throwOnFailureA, bool logResultsA, const PoseRecords& recordsA) {
  const float roll = float(graphA.rotationAngle());
  debugLine(debugM, "rollAngle: ", roll);
  if (logResultsA) {
    resultM->setRollAngle(roll);
    resultM->setMaxRollAngle(maxRollAngleM);
  }
  if (recordsA.ffLog) {
    (*recordsA.ffLog)(ffRollAngleC) = logged(std::fabs(roll));
    (*recordsA.ffLog)(ffRollAngleMaxC) = logged(maxRollAngleStdImgM);
  }
  if (recordsA.tokenLog) {
    (*recordsA.tokenLog)(tRollAngleC) = logged(std::fabs(roll));
    (*recordsA.tokenLog)(tRollAngleMaxC) = logged(maxRollAngleStdImgM);
  }
  if (recordsA.ffApplied) recordsA.ffApplied->setBit(ffFnPoseRollC);
  if (recordsA.tokenApplied) recordsA.tokenApplied->setBit(tFnPoseRollC);
  if (std::fabs(roll) > maxRollAngleStdImgM) {
    if (recordsA.ffPassed) recordsA.ffPassed->setBit(ffFnPoseRollC);
    if (recordsA.tokenPassed) recordsA.tokenPassed->setBit(tFnPoseRollC);
  }
  const bool tilted = std::fabs(roll) > maxRollAngleM;
  if (!tilted)
    setBit(ErrRollAngleTooHighC, false);
  else if (logResultsA || throwOnFailureA)
    setBit(ErrRollAngleTooHighC, true);
  if (tilted && throwOnFailureA)
    fail("checkPose",
         "Qcheck failed !\nVultanQcheck::checkPose(): rollAngle = " + twoDecimals(roll) + " (max=" +
             twoDecimals(maxRollAngleM) + ")\nErrRollAngleTooHighC\nErrorCode: " +
             std::to_string(resultM->errorCode()),
         1261);
}

float VultanQcheck::checkSharpness(const wtimg::Image& imageA, const wtimg::Image& maskA, bool throwOnFailureA,
                                   bool logResultsA, ImageQualityCheckBitString* ffAppliedA,
                                   ImageQualityCheckBitString* ffPassedA, ImageQualityCheckBitString* tokenAppliedA,
                                   ImageQualityCheckBitString* tokenPassedA, ImageQualityCheckLogData* ffLogA,
                                   ImageQualityCheckLogData* tokenLogA) {
  const float sharpness = blurClassifierM->calculateSharpness(&imageA, &maskA);
  const float blurValue = (1 - sharpness) * 255;
  debugLine(debugM, "sharpness value: ", sharpness);
  debugLine(debugM, "blurValue\t\t: ", blurValue);
  if (logResultsA) {
    resultM->setSharpnessValue(sharpness);
    resultM->setMinSharpnessValue(minSharpnessM);
  }
  const auto logged = [](double valueA) { return KQuint8(kqutl::pixelRound(valueA) & 0xFF); };
  if (ffLogA) {
    (*ffLogA)(ffBlurC) = logged(blurValue);
    (*ffLogA)(ffBlurMaxC) = logged(maxBlurrinessStdImgM);
  }
  if (tokenLogA) {
    (*tokenLogA)(tBlurC) = logged(blurValue);
    (*tokenLogA)(tBlurMaxC) = logged(maxBlurrinessStdImgM);
  }
  if (ffAppliedA) ffAppliedA->setBit(ffFnBlurC);
  if (tokenAppliedA) tokenAppliedA->setBit(tFnBlurC);
  if (maxBlurrinessStdImgM < blurValue) {
    if (ffPassedA) ffPassedA->setBit(ffFnBlurC);
    if (tokenPassedA) tokenPassedA->setBit(tFnBlurC);
  }
  const bool blurred = minSharpnessM > sharpness;
  if (!blurred)
    setBit(ErrSharpnessTooSmallC, false);
  else if (logResultsA || throwOnFailureA)
    setBit(ErrSharpnessTooSmallC, true);
  if (blurred && throwOnFailureA) {
    std::ostringstream text;
    text << "Qcheck failed !\nVultanQcheck::checkSharpness(): sharpness value = " << sharpness
         << " (min=" << minSharpnessM << ")\nErrSharpnessTooSmallC\nErrorCode: " << 2048;
    fail("checkSharpness", text.str(), 1366);
  }
  return sharpness;
}

float VultanQcheck::checkFmfQuality(const wtimg::Image& imageA, wtimg::Point2DT<int> eye1A,
                                    wtimg::Point2DT<int> eye2A, bool, bool logResultsA) {
  const float deficiency = fmfClassifierM->spectrum7(imageA, eye1A, eye2A);
  debugLine(debugM, "fmfDeficiency: ", deficiency);
  if (logResultsA) {
    resultM->setFmfDeficiency(deficiency);
    resultM->setMaxFmfDeficiency(maxFmfDeficiencyM);
  }
  const float dx = float(eye1A.x - eye2A.x), dy = float(eye1A.y - eye2A.y);
  const float eyeDistance = std::sqrt(dx * dx + dy * dy);
  debugLine(debugM, "eyeDistance: ", eyeDistance);
  debugLine(debugM, "minFmfEyeDistance: ", minFmfEyeDistanceM);
  if (logResultsA) {
    resultM->setEyeDistance(eyeDistance);
    resultM->setMinFmfEyeDistance(minFmfEyeDistanceM);
  }

  // A sharpness never measured holds the not-set marker: missing, like a
  // negative one.
  const float sharpness = resultM->sharpnessValue();
  if (!(sharpness >= 0) || sharpness == VultanQcheckResult::notSetC)
    kqegm::throwError("Sharpness value not present.Sharpness check has to be performed before checkFmfQuality.\n",
                      revisionC, knownAt(1454));
  debugLine(debugM, "sharpness: ", sharpness);
  debugLine(debugM, "minFmfSharpness: ", minFmfSharpnessM);
  if (logResultsA) resultM->setMinFmfSharpness(minFmfSharpnessM);

  Array<double> input(10), output(1);
  const double values[5] = {resultM->faceClassifierResidual(), resultM->poseClassifierScore(), sharpness,
                            resultM->fmfDeficiency(), resultM->eyeDistance()};
  for (unsigned i = 0; i < 10; ++i) input[i] = values[i % 5];
  fmfClassNetM->predict(input, output);
  const float fmfQuality = (float(output[0]) - 0.1f) * 125;
  resultM->setFmfQuality(fmfQuality);
  resultM->setMinFmfQuality(minFmfQualityM);

  if (minFmfQualityM <= fmfQuality && minFmfEyeDistanceM <= eyeDistance && maxFmfDeficiencyM > deficiency) {
    resultM->setFmfPossible(true);
    return 1;
  }
  return 0;
}

}  // namespace kqegm
