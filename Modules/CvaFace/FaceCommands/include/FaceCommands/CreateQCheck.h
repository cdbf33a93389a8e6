// "createQCheck": a face quality checker configured with the thresholds and
// model files of one quality profile, registered under an id; its result
// becomes the registry's current quality result.
#pragma once

#include "FaceCommands/AttributeTable.h"

#include <string>

namespace kqcmd {

// Gathers one profile's limits, best values and model file names from script attributes, then
// builds the checker from them in execute(). The static attribute table ties the script's names to
// the fields and read functions, so a new setting needs both a field here and an entry there. The
// fields carry the values from parsing to the run.
class CreateQCheck : public TableCommand<CreateQCheck> {
public:
  static std::span<const Attribute<CreateQCheck>> attributes();
  explicit CreateQCheck(CommandData* dataA) : TableCommand(dataA, "CreateQCheck") {}
  float execute() override;

protected:
  // Virtual in the base, so integer conversions the base makes through it use this command's
  // version.
  int toInt(const char* valueA) override;
  void checkAttributes() override;

private:
  void readFolderPromatsP(const char* valueA);
  void readFolderPromatsT(const char* valueA);
  // Also names the file as one the run needs.
  void readPromatFilename(const char* valueA);
  // Being const and returning nothing, it can change no setting and hands its findings back only
  // through errorA.
  void checkValues(std::string& errorA) const;

  int minImageWidthM = 0;
  std::string qCheckIdM;
  int minImageHeightM = 0;
  float maxCompressionFactorM = 0.0f;
  // Both ends start at 0, so until they are set the span is 0 to 0 and a spread of 40 lies outside
  // it.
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
  // From here the numeric settings start at -1, which keeps an explicit 0 distinct from a value
  // never given; the fields above that start at 0 cannot show that difference.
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
