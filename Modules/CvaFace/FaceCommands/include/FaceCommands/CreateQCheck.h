// "createQCheck": a face quality checker configured with the thresholds and
// model files of one quality profile, registered under an id; its result
// becomes the registry's current quality result.
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateQCheck : public CreateObject {
public:
  explicit CreateQCheck(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  void readAttribute(const std::string& nameA, const char* valueA, std::string& errorA);
  // Whether nameA is a threshold or size (numbers) or a setting (flags,
  // files, folders, the check's id); a known name is read.
  [[nodiscard]] bool readThreshold(const std::string& nameA, const char* valueA, std::string& errorA);
  [[nodiscard]] bool readSetting(const std::string& nameA, const char* valueA, std::string& errorA);
  void checkValues(std::string& errorA) const;

  int minImageWidthM = 0;
  std::string qCheckIdM;
  int minImageHeightM = 0;
  float maxCompressionFactorM = 0.0f;
  float minStdDevGrayValuesM = 0.0f;
  float maxStdDevGrayValuesM = 0.0f;
  float minMeanGrayValueM = 0.0f;
  float maxMeanGrayValueM = 0.0f;
  float minFaceStdDevGrayValuesM = 0.0f;
  float maxFaceStdDevGrayValuesM = 0.0f;
  float minFaceMeanGrayValueM = 0.0f;
  float maxFaceMeanGrayValueM = 0.0f;
  float minFaceAreaInsideRatioM = 0.0f;
  int minNumberOfPixelsInFaceAreaM = 0;
  float minGraphSimilarityM = 0.0f;
  int bestWidthM = 0;
  int bestHeightM = 0;
  int bestFaceAreaM = 0;
  float bestMeanGrayValueM = 0.0f;
  float bestGrayValueStdDevM = 0.0f;
  bool useFaceClassifierM = false;
  bool debugM = false;
  float maxFaceClassifierResidualM = 0.0f;
  float bestFaceClassifierResidualM = 0.0f;
  int nNodesM = 0;
  int nFrequenciesM = 0;
  int nOrientationsM = 0;
  int expansionLengthM = 0;
  std::string folderPromatsPM;
  std::string folderPromatsTM;
  std::string promatFilenameM;
  bool usePoseClassifierM = false;
  float bestPoseClassifierScoreM = 0.0f;
  float maxPoseClassifierScoreM = 0.0f;
  float maxRollAngleM = 0.0f;
  float maxRollAngleStdImgM = 0.0f;
  float bestRollAngleM = -1.0f;
  float minSharpnessM = -1.0f;
  float maxBlurrinessStdImgM = -1.0f;
  float bestSharpnessValueM = -1.0f;
  float maxFmfDeficiencyM = -1.0f;
  float bestFmfDeficiencyM = -1.0f;
  float minFmfEyeDistanceM = -1.0f;
  float minFmfSharpnessM = -1.0f;
  float minFmfQualityM = -1.0f;
  std::string fmfClassNetFilenameM;
  std::string poseClassifierIniFilenameM;
  std::string poseTemplateListFilenameM;
  std::string poseTemplatePathM;
};

}  // namespace kqcmd
