#include "FaceCommands/CreateQCheck.h"

#include "Command/CommandData.h"
#include "EGM/VultanQcheck.h"

#include "core/Exception.h"
#include "core/FilePath.h"

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <memory>

namespace kqcmd {
namespace {

// The leading decimal integer of the text, 0 when there is none; no report.
int qcheckPlainInt(const char* textA) {
  const long value = std::strtol(textA, nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

std::string qcheckFolder(const char* textA) {
  std::string path = textA;
  kqutl::FilePath::trimPath(path, true);
  return path;
}

enum class QcheckRule { nonZero, atLeastOne, grey, fraction, positive, notNegative };

bool qcheckPasses(QcheckRule ruleA, float valueA) {
  switch (ruleA) {
    case QcheckRule::nonZero: return valueA != 0.0f;
    case QcheckRule::atLeastOne: return !(valueA < 1.0f);
    case QcheckRule::grey: return valueA > 0.0f && valueA <= 255.0f;
    case QcheckRule::fraction: return valueA > 0.0f && valueA <= 1.0f;
    case QcheckRule::positive: return valueA > 0.0f;
    case QcheckRule::notNegative: return !(valueA < 0.0f);
  }
  return false;
}

void checkThreshold(std::string& errorA, const char* labelA, QcheckRule ruleA, float valueA) {
  if (qcheckPasses(ruleA, valueA)) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", double(valueA));
  errorA += std::string("\t") + labelA + " value:" + text + " invalid\n";
}

void checkThreshold(std::string& errorA, const char* labelA, int valueA) {
  if (valueA != 0) return;
  errorA += std::string("\t") + labelA + " value:" + std::to_string(valueA) + " invalid\n";
}

}  // namespace

std::span<const Attribute<CreateQCheck>> CreateQCheck::attributes() {
  using C = CreateQCheck;
  static constexpr Attribute<C> rowsC[] = {
      {"qCheckId", &C::qCheckIdM, requiredAs("\tqCheckId unspecified")},
      {"maxCompressionFactor", &C::maxCompressionFactorM, optionalC, "0"},
      {"minStdDevGrayValues", &C::minStdDevGrayValuesM, optionalC, "0"},
      {"maxStdDevGrayValues", &C::maxStdDevGrayValuesM, optionalC, "0"},
      {"minMeanGrayValue", &C::minMeanGrayValueM, optionalC, "0"},
      {"maxMeanGrayValue", &C::maxMeanGrayValueM, optionalC, "0"},
      {"minFaceStdDevGrayValues", &C::minFaceStdDevGrayValuesM, optionalC, "0"},
      {"maxFaceStdDevGrayValues", &C::maxFaceStdDevGrayValuesM, optionalC, "0"},
      {"minFaceMeanGrayValue", &C::minFaceMeanGrayValueM, optionalC, "0"},
      {"maxFaceMeanGrayValue", &C::maxFaceMeanGrayValueM, optionalC, "0"},
      {"minFaceAreaInsideRatio", &C::minFaceAreaInsideRatioM, optionalC, "0"},
      {"minGraphSimilarity", &C::minGraphSimilarityM, optionalC, "0"},
      {"bestMeanGrayValue", &C::bestMeanGrayValueM, optionalC, "0"},
      {"bestGrayValueStdDev", &C::bestGrayValueStdDevM, optionalC, "0"},
      {"maxFaceClassifierResidual", &C::maxFaceClassifierResidualM, optionalC, "0"},
      {"bestFaceClassifierResidual", &C::bestFaceClassifierResidualM, optionalC, "0"},
      {"bestPoseClassifierScore", &C::bestPoseClassifierScoreM, optionalC, "0"},
      {"maxPoseClassifierScore", &C::maxPoseClassifierScoreM, optionalC, "0"},
      {"maxRollAngle", &C::maxRollAngleM, optionalC, "0"},
      {"maxRollAngleStdImg", &C::maxRollAngleStdImgM, optionalC, "0"},
      {"bestRollAngle", &C::bestRollAngleM, optionalC, "-1"},
      {"minSharpness", &C::minSharpnessM, optionalC, "-1"},
      {"maxBlurrinessStdImg", &C::maxBlurrinessStdImgM, optionalC, "-1"},
      {"bestSharpnessValue", &C::bestSharpnessValueM, optionalC, "-1"},
      {"maxFmfDeficiency", &C::maxFmfDeficiencyM, optionalC, "-1"},
      {"bestFmfDeficiency", &C::bestFmfDeficiencyM, optionalC, "-1"},
      {"minFmfEyeDistance", &C::minFmfEyeDistanceM, optionalC, "-1"},
      {"minFmfSharpness", &C::minFmfSharpnessM, optionalC, "-1"},
      {"minFmfQuality", &C::minFmfQualityM, optionalC, "-1"},
      {"minImageWidth", &C::minImageWidthM, optionalC, "0"},
      {"minImageHeight", &C::minImageHeightM, optionalC, "0"},
      {"minNumberOfPixelsInFaceArea", &C::minNumberOfPixelsInFaceAreaM, optionalC, "0"},
      {"bestWidth", &C::bestWidthM, optionalC, "0"},
      {"bestHeight", &C::bestHeightM, optionalC, "0"},
      {"bestFaceArea", &C::bestFaceAreaM, optionalC, "0"},
      {"nNodes", &C::nNodesM, optionalC, "0"},
      {"nFrequencies", &C::nFrequenciesM, optionalC, "0"},
      {"nOrientations", &C::nOrientationsM, optionalC, "0"},
      {"expansionLength", &C::expansionLengthM, optionalC, "0"},
      {"useFaceClassifier", &C::useFaceClassifierM, optionalC, "false"},
      {"debug", &C::debugM, optionalC, "false"},
      {"usePoseClassifier", &C::usePoseClassifierM, optionalC, "false"},
      {"fmfClassNetFilename", asPath(&C::fmfClassNetFilenameM), requiredC},
      {"poseClassifierIniFilename", asPath(&C::poseClassifierIniFilenameM)},
      {"poseTemplateListFilename", asPath(&C::poseTemplateListFilenameM)},
      {"poseTemplatePath", asPath(&C::poseTemplatePathM)},
      {"folderPromatsP", &C::readFolderPromatsP},
      {"folderPromatsT", &C::readFolderPromatsT},
      {"promatFilename", &C::readPromatFilename},
  };
  return rowsC;
}

// The sizes are plain decimal numbers (no registry reference, no report).
int CreateQCheck::toInt(const char* valueA) { return qcheckPlainInt(valueA); }

void CreateQCheck::readFolderPromatsP(const char* valueA) { folderPromatsPM = qcheckFolder(valueA); }
void CreateQCheck::readFolderPromatsT(const char* valueA) { folderPromatsTM = qcheckFolder(valueA); }

void CreateQCheck::readPromatFilename(const char* valueA) {
  promatFilenameM = toPath(valueA);
  dataM->addToRequiredFiles(promatFilenameM);
}

void CreateQCheck::checkValues(std::string& errorA) const {
  checkThreshold(errorA, "minWidth", minImageWidthM);
  checkThreshold(errorA, "minHeight", minImageHeightM);
  checkThreshold(errorA, "maxCompressionFactor", QcheckRule::atLeastOne, maxCompressionFactorM);
  checkThreshold(errorA, "minStdDevGrayValues", QcheckRule::grey, minStdDevGrayValuesM);
  checkThreshold(errorA, "maxStdDevGrayValues", QcheckRule::grey, maxStdDevGrayValuesM);
  checkThreshold(errorA, "minMeanGrayValue", QcheckRule::grey, minMeanGrayValueM);
  checkThreshold(errorA, "maxMeanGrayValue", QcheckRule::grey, maxMeanGrayValueM);
  checkThreshold(errorA, "minFaceStdDevGrayValues", QcheckRule::grey, minFaceStdDevGrayValuesM);
  checkThreshold(errorA, "maxFaceStdDevGrayValues", QcheckRule::grey, maxFaceStdDevGrayValuesM);
  checkThreshold(errorA, "minFaceMeanGrayValue", QcheckRule::grey, minFaceMeanGrayValueM);
  checkThreshold(errorA, "maxFaceMeanGrayValue", QcheckRule::grey, maxFaceMeanGrayValueM);
  checkThreshold(errorA, "minFaceAreaInsideRatio", QcheckRule::fraction, minFaceAreaInsideRatioM);
  checkThreshold(errorA, "minNumberOfPixelsInFaceArea", minNumberOfPixelsInFaceAreaM);
  checkThreshold(errorA, "minGraphSimilarity", QcheckRule::positive, minGraphSimilarityM);
  checkThreshold(errorA, "bestWidth", bestWidthM);
  checkThreshold(errorA, "bestHeight", bestHeightM);
  checkThreshold(errorA, "bestMeanGrayValue", QcheckRule::grey, bestMeanGrayValueM);
  checkThreshold(errorA, "bestGrayValueStdDev", QcheckRule::grey, bestGrayValueStdDevM);
  checkThreshold(errorA, "bestFaceArea", bestFaceAreaM);
  checkThreshold(errorA, "minSharpnessValue", QcheckRule::positive, minSharpnessM);
  checkThreshold(errorA, "maxBlurValueStdImg", QcheckRule::positive, maxBlurrinessStdImgM);
  checkThreshold(errorA, "bestSharpnessValue", QcheckRule::positive, bestSharpnessValueM);
  checkThreshold(errorA, "maxFmfDeficiency", QcheckRule::notNegative, maxFmfDeficiencyM);
  checkThreshold(errorA, "bestFmfDeficiency", QcheckRule::notNegative, bestFmfDeficiencyM);
  checkThreshold(errorA, "minFmfEyeDistance", QcheckRule::positive, minFmfEyeDistanceM);
  checkThreshold(errorA, "minFmfSharpness", QcheckRule::positive, minFmfSharpnessM);
  checkThreshold(errorA, "minFmfQuality", QcheckRule::positive, minFmfQualityM);
}

// The lines in the order the command's reports have always had.
void CreateQCheck::checkAttributes() {
  checkRequired("qCheckId");
  checkValues(errorM);
  checkRequired("fmfClassNetFilename");
  if (useFaceClassifierM) {
    checkThreshold(errorM, "maxFaceClassifierResidual", QcheckRule::notNegative, maxFaceClassifierResidualM);
    checkThreshold(errorM, "bestFaceClassifierResidual", QcheckRule::notNegative, bestFaceClassifierResidualM);
    if (promatFilenameM.empty()) errorM += "\tpromatFilename unspecified.\n";
  }
  if (usePoseClassifierM) {
    checkThreshold(errorM, "maxPoseClassifierScore", QcheckRule::notNegative, maxPoseClassifierScoreM);
    checkThreshold(errorM, "bestPoseClassifierScore", QcheckRule::notNegative, bestPoseClassifierScoreM);
    if (poseClassifierIniFilenameM.empty()) errorM += "\tposeClassifierIniFilename unspecified.\n";
    if (poseTemplateListFilenameM.empty()) errorM += "\tposeTemplateListFilename unspecified.\n";
    if (poseTemplatePathM.empty()) errorM += "\tposeTemplatePathM unspecified.\n";
    checkThreshold(errorM, "maxRollAngle", QcheckRule::notNegative, maxRollAngleM);
    checkThreshold(errorM, "maxRollAngleStdImg", QcheckRule::notNegative, maxRollAngleStdImgM);
    checkThreshold(errorM, "bestRollAngle", QcheckRule::notNegative, bestRollAngleM);
  }
}

float CreateQCheck::execute() {
  auto checker = std::make_unique<kqegm::VultanQcheck>(
      minImageWidthM, minImageHeightM, maxCompressionFactorM, minStdDevGrayValuesM, maxStdDevGrayValuesM,
      minMeanGrayValueM, maxMeanGrayValueM, minFaceStdDevGrayValuesM, maxFaceStdDevGrayValuesM,
      minFaceMeanGrayValueM, maxFaceMeanGrayValueM, minFaceAreaInsideRatioM, minNumberOfPixelsInFaceAreaM,
      minGraphSimilarityM, minSharpnessM, maxBlurrinessStdImgM, maxFmfDeficiencyM, minFmfEyeDistanceM,
      minFmfSharpnessM, minFmfQualityM, bestWidthM, bestHeightM, bestMeanGrayValueM, bestGrayValueStdDevM,
      bestFaceAreaM, bestSharpnessValueM, bestFmfDeficiencyM, fmfClassNetFilenameM, dataM->getSharedBuffer(), debugM);
  if (useFaceClassifierM) {
    if (!promatFilenameM.empty()) {
      checker->initFaceClassifier(promatFilenameM, maxFaceClassifierResidualM, bestFaceClassifierResidualM);
    } else {
      checker->initFaceClassifier(KQuint32(nNodesM), KQuint32(nFrequenciesM), KQuint32(nOrientationsM),
                                  KQuint32(expansionLengthM), folderPromatsPM, folderPromatsTM,
                                  maxFaceClassifierResidualM, bestFaceClassifierResidualM);
    }
  }
  if (usePoseClassifierM) {
    checker->initPoseClassifier(poseClassifierIniFilenameM, poseTemplateListFilenameM, poseTemplatePathM,
                                maxPoseClassifierScoreM, bestPoseClassifierScoreM, maxRollAngleM, maxRollAngleStdImgM,
                                bestRollAngleM);
  }
  kqegm::VultanQcheckResult* result = checker->result();
  dataM->addQcheck(qCheckIdM, Owned<kqegm::VultanQcheck>(std::move(checker)));
  dataM->setVultanQcheckResult(result);
  return 1.0f;
}

}  // namespace kqcmd
