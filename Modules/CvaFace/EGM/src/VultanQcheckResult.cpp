/*
 * Stores one quality-check record as a little-endian byte stream, reads it back, and turns its
 * classifier residual into a percentage. write puts the version first and then fixed-width fields;
 * read consumes them in the same order, so the two lists must change together. Most measurements
 * travel as 16-bit integers scaled by 100 or 10000, while the detection confidences keep their
 * exact float bits. An older record is a shorter prefix of the current one, so read gates the
 * later fields by version and gives the absent ones their defaults.
 */
#include "EGM/VultanQcheckResult.h"

#include "ErrorFrame.h"

#include <bit>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// write stamps this number and read accepts 1000 up to it, so a new field goes at the end, with a
// higher number here and its own gate in read.
constexpr KQuint16 versionC = 1004;

void putU16(std::ostream& outA, KQuint16 valueA) {
  char b[2] = {static_cast<char>(valueA), static_cast<char>(valueA >> 8)};
  outA.write(b, 2);
}

void putQcheckU32(std::ostream& outA, KQuint32 valueA) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(valueA >> (8 * i));
  outA.write(b, 4);
}

// The value times the scale, truncated; 0 outside the 32-bit range; the low
// 16 bits are stored.
void putScaled(std::ostream& outA, float valueA, double scaleA) {
  double scaled = std::trunc(double(valueA) * scaleA);
  // The range is tested before the cast because converting an out-of-range double to an integer is
  // undefined. NaN fails both comparisons and also becomes 0.
  KQint32 whole = (scaled >= -2147483648.0 && scaled <= 2147483647.0) ? static_cast<KQint32>(scaled) : 0;
  putU16(outA, static_cast<KQuint16>(whole));
}

KQuint16 getU16(std::istream& inA) {
  // The bytes start at 0, so at the end of the stream a missing byte counts as 0 and only the
  // stream's fail state tells.
  unsigned char b[2] = {0, 0};
  inA.read(reinterpret_cast<char*>(b), 2);
  return static_cast<KQuint16>(b[0] | (b[1] << 8));
}

KQuint32 getQcheckU32(std::istream& inA) {
  unsigned char b[4] = {0, 0, 0, 0};
  inA.read(reinterpret_cast<char*>(b), 4);
  return KQuint32(b[0]) | KQuint32(b[1]) << 8 | KQuint32(b[2]) << 16 | KQuint32(b[3]) << 24;
}

float getScaled(std::istream& inA, double scaleA) {
  // The cast to a signed type restores the sign before dividing: stored 0xFEA2 is 65186, becomes
  // -350, and gives -3.5 at scale 100.
  return static_cast<float>(static_cast<KQint16>(getU16(inA)) / scaleA);
}
}  // namespace

namespace kqegm {

void VultanQcheckResult::reset() {
  imageWidthM = imageHeightM = faceWidthM = faceHeightM = 32767;
  stdDevGrayValuesM = meanGrayValueM = faceStdDevGrayValuesM = faceMeanGrayValueM = faceAreaInsideRatioM = notSetC;
  // This count is not part of the stored record; read derives it again from the face size.
  numberOfPixelsInFaceAreaM = 2147483647;
  faceClassifierResidualM = poseClassifierScoreM = rollAngleM = notSetC;
  errorCodeM = 0;
  sharpnessValueM = fmfDeficiencyM = eyeDistanceM = notSetC;
  detectionConfidenceM = notSetC;
  minDetectionConfidenceM = 0.0f;
  fmfPossibleM = false;
  minImageWidthM = minImageHeightM = minNumberOfPixelsInFaceAreaM = 0;
  fmfQualityM = notSetC;
  for (float* value : {&imageCompressionFactorM, &maxImageCompressionFactorM, &minMeanGrayValueM, &maxMeanGrayValueM,
                         &minStdDevGrayValuesM, &maxStdDevGrayValuesM, &minFaceAreaInsideRatioM, &minFaceMeanGrayValueM,
                         &maxFaceMeanGrayValueM, &minFaceStdDevGrayValuesM, &maxFaceStdDevGrayValuesM,
                         &matchGraphSimilarityM, &minMatchGraphSimilarityM, &maxFaceClassifierResidualM,
                         &maxPoseClassifierScoreM, &maxRollAngleM, &minSharpnessValueM, &maxFmfDeficiencyM,
                         &minFmfEyeDistanceM, &minFmfSharpnessM, &minFmfQualityM})
    *value = 0.0f;
}

// A falling logistic curve centred on residual 7: 7 gives exp(0) = 1 and so 50, while 0 gives
// exp(-4.9), about 0.0074, and so about 99.26. Any error code overrides the residual with 0.
float VultanQcheckResult::quality() const {
  if (errorCodeM != 0) return 0.0f;
  float product = static_cast<float>(0.7 * double(faceClassifierResidualM - 7.0f));
  float power = static_cast<float>(std::exp(double(product)));
  return static_cast<float>(100.0 / (1.0 + double(power)));
}

std::ostream& VultanQcheckResult::write(std::ostream& outA) const {
  putU16(outA, versionC);
  for (KQint16 size : {imageWidthM, imageHeightM, faceWidthM, faceHeightM}) putU16(outA, static_cast<KQuint16>(size));
  for (float value : {stdDevGrayValuesM, meanGrayValueM, faceStdDevGrayValuesM, faceMeanGrayValueM})
    putScaled(outA, value, 100.0);
  putScaled(outA, faceAreaInsideRatioM, 10000.0);
  for (float value : {faceClassifierResidualM, poseClassifierScoreM, rollAngleM}) putScaled(outA, value, 100.0);
  putQcheckU32(outA, errorCodeM);
  for (float value : {sharpnessValueM, fmfDeficiencyM, eyeDistanceM}) putScaled(outA, value, 100.0);
  outA.put(fmfPossibleM ? 1 : 0);
  // Stored as raw bits, so an unset confidence survives the round trip, whereas putScaled would
  // reduce notSetC to 0.
  putQcheckU32(outA, std::bit_cast<KQuint32>(detectionConfidenceM));
  putQcheckU32(outA, std::bit_cast<KQuint32>(minDetectionConfidenceM));
  return outA;
}

std::istream& VultanQcheckResult::read(std::istream& inA) {
  // An empty stream yields version 0, which is below 1000 and is refused like any unknown version.
  KQuint16 version = getU16(inA);
  if (version < 1000 || version > versionC) {
    // Placed as callers and logs know it.
    kqegm::throwIOError("VultanQcheckResult::read( istream ): unknown version: " + std::to_string(version), revisionC,
                        {.source = "EGM/src/VultanQcheckResult", .line = 267});
  }
  imageWidthM = static_cast<KQint16>(getU16(inA));
  imageHeightM = static_cast<KQint16>(getU16(inA));
  faceWidthM = static_cast<KQint16>(getU16(inA));
  faceHeightM = static_cast<KQint16>(getU16(inA));
  // Multiplying as unsigned keeps negative sizes from a damaged record from overflowing a signed
  // product; 200 by 260 gives 52000.
  numberOfPixelsInFaceAreaM = static_cast<KQint32>(static_cast<KQuint32>(faceWidthM) * static_cast<KQuint32>(faceHeightM));
  stdDevGrayValuesM = getScaled(inA, 100.0);
  meanGrayValueM = getScaled(inA, 100.0);
  faceStdDevGrayValuesM = getScaled(inA, 100.0);
  faceMeanGrayValueM = getScaled(inA, 100.0);
  faceAreaInsideRatioM = getScaled(inA, 10000.0);
  faceClassifierResidualM = getScaled(inA, 100.0);
  poseClassifierScoreM = getScaled(inA, 100.0);
  rollAngleM = getScaled(inA, 100.0);
  errorCodeM = getQcheckU32(inA);
  sharpnessValueM = version >= 1001 ? getScaled(inA, 100.0) : notSetC;
  fmfDeficiencyM = version >= 1002 ? getScaled(inA, 100.0) : notSetC;
  eyeDistanceM = version >= 1003 ? getScaled(inA, 100.0) : notSetC;
  // get() returns a negative value at the end of the stream, so comparing with > 0 turns a missing
  // byte into false.
  fmfPossibleM = version >= 1003 ? inA.get() > 0 : false;
  detectionConfidenceM = version >= 1004 ? std::bit_cast<float>(getQcheckU32(inA)) : notSetC;
  minDetectionConfidenceM = version >= 1004 ? std::bit_cast<float>(getQcheckU32(inA)) : 0.0f;
  return inA;
}

}  // namespace kqegm
