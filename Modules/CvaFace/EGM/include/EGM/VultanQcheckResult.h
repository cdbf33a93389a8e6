// The face quality result of one portrait check run: measured values, error
// bits and the detection confidence, with the stored record (version 1004,
// 45 bytes; versions 1000 to 1004 are read) that the face descriptor keeps.
// The thresholds, the compression factor, the graph similarity and the FMF
// quality are not part of the record. A value; not safe for concurrent
// modification.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>

namespace kqegm {

class VultanQcheckResult {
public:
  static constexpr float notSetC = 3.4028235e38f;

  VultanQcheckResult() { reset(); }
  void reset();

  int imageWidth() const { return imageWidthM; }
  int imageHeight() const { return imageHeightM; }
  int faceWidth() const { return faceWidthM; }
  int faceHeight() const { return faceHeightM; }
  void setImageWidth(int valueA) { imageWidthM = static_cast<KQint16>(valueA); }
  void setImageHeight(int valueA) { imageHeightM = static_cast<KQint16>(valueA); }
  void setFaceWidth(int valueA) { faceWidthM = static_cast<KQint16>(valueA); }
  void setFaceHeight(int valueA) { faceHeightM = static_cast<KQint16>(valueA); }
  float stdDevGrayValues() const { return stdDevGrayValuesM; }
  float meanGrayValue() const { return meanGrayValueM; }
  float faceStdDevGrayValues() const { return faceStdDevGrayValuesM; }
  float faceMeanGrayValue() const { return faceMeanGrayValueM; }
  float faceAreaInsideRatio() const { return faceAreaInsideRatioM; }
  void setStdDevGrayValues(float valueA) { stdDevGrayValuesM = valueA; }
  void setMeanGrayValue(float valueA) { meanGrayValueM = valueA; }
  void setFaceStdDevGrayValues(float valueA) { faceStdDevGrayValuesM = valueA; }
  void setFaceMeanGrayValue(float valueA) { faceMeanGrayValueM = valueA; }
  void setFaceAreaInsideRatio(float valueA) { faceAreaInsideRatioM = valueA; }
  int numberOfPixelsInFaceArea() const { return numberOfPixelsInFaceAreaM; }
  void setNumberOfPixelsInFaceArea(int valueA) { numberOfPixelsInFaceAreaM = valueA; }
  float faceClassifierResidual() const { return faceClassifierResidualM; }
  float poseClassifierScore() const { return poseClassifierScoreM; }
  float rollAngle() const { return rollAngleM; }
  void setFaceClassifierResidual(float valueA) { faceClassifierResidualM = valueA; }
  void setPoseClassifierScore(float valueA) { poseClassifierScoreM = valueA; }
  void setRollAngle(float valueA) { rollAngleM = valueA; }
  unsigned errorCode() const { return errorCodeM; }
  void setErrorCode(unsigned valueA) { errorCodeM = valueA; }
  float sharpnessValue() const { return sharpnessValueM; }
  float fmfDeficiency() const { return fmfDeficiencyM; }
  float eyeDistance() const { return eyeDistanceM; }
  bool fmfPossible() const { return fmfPossibleM; }
  void setSharpnessValue(float valueA) { sharpnessValueM = valueA; }
  void setFmfDeficiency(float valueA) { fmfDeficiencyM = valueA; }
  void setEyeDistance(float valueA) { eyeDistanceM = valueA; }
  void setFmfPossible(bool valueA) { fmfPossibleM = valueA; }
  float detectionConfidence() const { return detectionConfidenceM; }
  float minDetectionConfidence() const { return minDetectionConfidenceM; }
  void setDetectionConfidence(float valueA) { detectionConfidenceM = valueA; }
  void setMinDetectionConfidence(float valueA) { minDetectionConfidenceM = valueA; }

  // Not in the record: thresholds (0 after reset), the compression factor
  // and graph similarity (0) and the FMF quality (not set).
  int minImageWidth() const { return minImageWidthM; }
  void setMinImageWidth(int valueA) { minImageWidthM = valueA; }
  int minImageHeight() const { return minImageHeightM; }
  void setMinImageHeight(int valueA) { minImageHeightM = valueA; }
  int minNumberOfPixelsInFaceArea() const { return minNumberOfPixelsInFaceAreaM; }
  void setMinNumberOfPixelsInFaceArea(int valueA) { minNumberOfPixelsInFaceAreaM = valueA; }
  float fmfQuality() const { return fmfQualityM; }
  void setFmfQuality(float valueA) { fmfQualityM = valueA; }
  float imageCompressionFactor() const { return imageCompressionFactorM; }
  void setImageCompressionFactor(float valueA) { imageCompressionFactorM = valueA; }
  float maxImageCompressionFactor() const { return maxImageCompressionFactorM; }
  void setMaxImageCompressionFactor(float valueA) { maxImageCompressionFactorM = valueA; }
  float minMeanGrayValue() const { return minMeanGrayValueM; }
  void setMinMeanGrayValue(float valueA) { minMeanGrayValueM = valueA; }
  float maxMeanGrayValue() const { return maxMeanGrayValueM; }
  void setMaxMeanGrayValue(float valueA) { maxMeanGrayValueM = valueA; }
  float minStdDevGrayValues() const { return minStdDevGrayValuesM; }
  void setMinStdDevGrayValues(float valueA) { minStdDevGrayValuesM = valueA; }
  float maxStdDevGrayValues() const { return maxStdDevGrayValuesM; }
  void setMaxStdDevGrayValues(float valueA) { maxStdDevGrayValuesM = valueA; }
  float minFaceAreaInsideRatio() const { return minFaceAreaInsideRatioM; }
  void setMinFaceAreaInsideRatio(float valueA) { minFaceAreaInsideRatioM = valueA; }
  float minFaceMeanGrayValue() const { return minFaceMeanGrayValueM; }
  void setMinFaceMeanGrayValue(float valueA) { minFaceMeanGrayValueM = valueA; }
  float maxFaceMeanGrayValue() const { return maxFaceMeanGrayValueM; }
  void setMaxFaceMeanGrayValue(float valueA) { maxFaceMeanGrayValueM = valueA; }
  float minFaceStdDevGrayValues() const { return minFaceStdDevGrayValuesM; }
  void setMinFaceStdDevGrayValues(float valueA) { minFaceStdDevGrayValuesM = valueA; }
  float maxFaceStdDevGrayValues() const { return maxFaceStdDevGrayValuesM; }
  void setMaxFaceStdDevGrayValues(float valueA) { maxFaceStdDevGrayValuesM = valueA; }
  float matchGraphSimilarity() const { return matchGraphSimilarityM; }
  void setMatchGraphSimilarity(float valueA) { matchGraphSimilarityM = valueA; }
  float minMatchGraphSimilarity() const { return minMatchGraphSimilarityM; }
  void setMinMatchGraphSimilarity(float valueA) { minMatchGraphSimilarityM = valueA; }
  float maxFaceClassifierResidual() const { return maxFaceClassifierResidualM; }
  void setMaxFaceClassifierResidual(float valueA) { maxFaceClassifierResidualM = valueA; }
  float maxPoseClassifierScore() const { return maxPoseClassifierScoreM; }
  void setMaxPoseClassifierScore(float valueA) { maxPoseClassifierScoreM = valueA; }
  float maxRollAngle() const { return maxRollAngleM; }
  void setMaxRollAngle(float valueA) { maxRollAngleM = valueA; }
  float minSharpnessValue() const { return minSharpnessValueM; }
  void setMinSharpnessValue(float valueA) { minSharpnessValueM = valueA; }
  float maxFmfDeficiency() const { return maxFmfDeficiencyM; }
  void setMaxFmfDeficiency(float valueA) { maxFmfDeficiencyM = valueA; }
  float minFmfEyeDistance() const { return minFmfEyeDistanceM; }
  void setMinFmfEyeDistance(float valueA) { minFmfEyeDistanceM = valueA; }
  float minFmfSharpness() const { return minFmfSharpnessM; }
  void setMinFmfSharpness(float valueA) { minFmfSharpnessM = valueA; }
  float minFmfQuality() const { return minFmfQualityM; }
  void setMinFmfQuality(float valueA) { minFmfQualityM = valueA; }

  // 0 with error bits; else 100 / (1 + e^(0.7 (residual - 7))).
  float quality() const;
  unsigned size() const { return 45; }
  std::ostream& write(std::ostream& outA) const;
  // Throws kqxcp::IOException for a version outside 1000 to 1004 and
  // changes nothing then.
  std::istream& read(std::istream& inA);

private:
  KQint16 imageWidthM, imageHeightM, faceWidthM, faceHeightM;
  float stdDevGrayValuesM, meanGrayValueM, faceStdDevGrayValuesM, faceMeanGrayValueM, faceAreaInsideRatioM;
  KQint32 numberOfPixelsInFaceAreaM;
  float faceClassifierResidualM, poseClassifierScoreM, rollAngleM;
  KQuint32 errorCodeM;
  float sharpnessValueM, fmfDeficiencyM, eyeDistanceM;
  float detectionConfidenceM, minDetectionConfidenceM;
  bool fmfPossibleM;
  KQint32 minImageWidthM, minImageHeightM, minNumberOfPixelsInFaceAreaM;
  float fmfQualityM, imageCompressionFactorM, maxImageCompressionFactorM, minMeanGrayValueM, maxMeanGrayValueM,
      minStdDevGrayValuesM, maxStdDevGrayValuesM, minFaceAreaInsideRatioM, minFaceMeanGrayValueM, maxFaceMeanGrayValueM,
      minFaceStdDevGrayValuesM, maxFaceStdDevGrayValuesM, matchGraphSimilarityM, minMatchGraphSimilarityM,
      maxFaceClassifierResidualM, maxPoseClassifierScoreM, maxRollAngleM, minSharpnessValueM, maxFmfDeficiencyM,
      minFmfEyeDistanceM, minFmfSharpnessM, minFmfQualityM;
};

}  // namespace kqegm
