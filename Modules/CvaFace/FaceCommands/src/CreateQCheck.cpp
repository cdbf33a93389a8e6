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

void CreateQCheck::readAttribute(const std::string& nameA, const char* valueA, std::string& errorA) {
  if (readThreshold(nameA, valueA, errorA) || readSetting(nameA, valueA, errorA)) return;
  errorA += "\tunknown parameter: " + nameA + "\n";
}

bool CreateQCheck::readThreshold(const std::string& nameA, const char* valueA, std::string& errorA) {
  const struct {
    const char* name;
    float CreateQCheck::*member;
  } floats[] = {
      {"maxCompressionFactor", &CreateQCheck::maxCompressionFactorM},
      {"minStdDevGrayValues", &CreateQCheck::minStdDevGrayValuesM},
      {"maxStdDevGrayValues", &CreateQCheck::maxStdDevGrayValuesM},
      {"minMeanGrayValue", &CreateQCheck::minMeanGrayValueM},
      {"maxMeanGrayValue", &CreateQCheck::maxMeanGrayValueM},
      {"minFaceStdDevGrayValues", &CreateQCheck::minFaceStdDevGrayValuesM},
      {"maxFaceStdDevGrayValues", &CreateQCheck::maxFaceStdDevGrayValuesM},
      {"minFaceMeanGrayValue", &CreateQCheck::minFaceMeanGrayValueM},
      {"maxFaceMeanGrayValue", &CreateQCheck::maxFaceMeanGrayValueM},
      {"minFaceAreaInsideRatio", &CreateQCheck::minFaceAreaInsideRatioM},
      {"minGraphSimilarity", &CreateQCheck::minGraphSimilarityM},
      {"bestMeanGrayValue", &CreateQCheck::bestMeanGrayValueM},
      {"bestGrayValueStdDev", &CreateQCheck::bestGrayValueStdDevM},
      {"maxFaceClassifierResidual", &CreateQCheck::maxFaceClassifierResidualM},
      {"bestFaceClassifierResidual", &CreateQCheck::bestFaceClassifierResidualM},
      {"bestPoseClassifierScore", &CreateQCheck::bestPoseClassifierScoreM},
      {"maxPoseClassifierScore", &CreateQCheck::maxPoseClassifierScoreM},
      {"maxRollAngle", &CreateQCheck::maxRollAngleM},
      {"maxRollAngleStdImg", &CreateQCheck::maxRollAngleStdImgM},
      {"bestRollAngle", &CreateQCheck::bestRollAngleM},
      {"minSharpness", &CreateQCheck::minSharpnessM},
      {"maxBlurrinessStdImg", &CreateQCheck::maxBlurrinessStdImgM},
      {"bestSharpnessValue", &CreateQCheck::bestSharpnessValueM},
      {"maxFmfDeficiency", &CreateQCheck::maxFmfDeficiencyM},
      {"bestFmfDeficiency", &CreateQCheck::bestFmfDeficiencyM},
      {"minFmfEyeDistance", &CreateQCheck::minFmfEyeDistanceM},
      {"minFmfSharpness", &CreateQCheck::minFmfSharpnessM},
      {"minFmfQuality", &CreateQCheck::minFmfQualityM},
  };
  const struct {
    const char* name;
    int CreateQCheck::*member;
  } ints[] = {
      {"minImageWidth", &CreateQCheck::minImageWidthM},
      {"minImageHeight", &CreateQCheck::minImageHeightM},
      {"minNumberOfPixelsInFaceArea", &CreateQCheck::minNumberOfPixelsInFaceAreaM},
      {"bestWidth", &CreateQCheck::bestWidthM},
      {"bestHeight", &CreateQCheck::bestHeightM},
      {"bestFaceArea", &CreateQCheck::bestFaceAreaM},
      {"nNodes", &CreateQCheck::nNodesM},
      {"nFrequencies", &CreateQCheck::nFrequenciesM},
      {"nOrientations", &CreateQCheck::nOrientationsM},
      {"expansionLength", &CreateQCheck::expansionLengthM},
  };
  for (const auto& f : floats) {
    if (nameA == f.name) return (this->*f.member = dataM->stringToFloat(valueA, errorA), true);
  }
  for (const auto& i : ints) {
    if (nameA == i.name) return (this->*i.member = qcheckPlainInt(valueA), true);
  }
  return false;
}

bool CreateQCheck::readSetting(const std::string& nameA, const char* valueA, std::string& errorA) {
  const struct {
    const char* name;
    bool CreateQCheck::*member;
  } flags[] = {
      {"useFaceClassifier", &CreateQCheck::useFaceClassifierM},
      {"debug", &CreateQCheck::debugM},
      {"usePoseClassifier", &CreateQCheck::usePoseClassifierM},
  };
  const struct {
    const char* name;
    std::string CreateQCheck::*member;
  } paths[] = {
      {"fmfClassNetFilename", &CreateQCheck::fmfClassNetFilenameM},
      {"poseClassifierIniFilename", &CreateQCheck::poseClassifierIniFilenameM},
      {"poseTemplateListFilename", &CreateQCheck::poseTemplateListFilenameM},
      {"poseTemplatePath", &CreateQCheck::poseTemplatePathM},
  };
  for (const auto& b : flags) {
    if (nameA == b.name) return (this->*b.member = dataM->stringToBool(valueA, errorA), true);
  }
  for (const auto& p : paths) {
    if (nameA == p.name) return (this->*p.member = dataM->stringToPath(valueA, errorA), true);
  }
  if (nameA == "qCheckId") {
    qCheckIdM = valueA;
  } else if (nameA == "folderPromatsP") {
    folderPromatsPM = qcheckFolder(valueA);
  } else if (nameA == "folderPromatsT") {
    folderPromatsTM = qcheckFolder(valueA);
  } else if (nameA == "promatFilename") {
    promatFilenameM = dataM->stringToPath(valueA, errorA);
    dataM->addToRequiredFiles(promatFilenameM);
  } else {
    return false;
  }
  return true;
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

void CreateQCheck::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] != nullptr) readAttribute(a[0], a[1], error);
  }
  if (qCheckIdM.empty()) error += "\tqCheckId unspecified";
  checkValues(error);
  if (fmfClassNetFilenameM.empty()) error += "\tfmfClassNetFilename unspecified.\n";
  if (useFaceClassifierM) {
    checkThreshold(error, "maxFaceClassifierResidual", QcheckRule::notNegative, maxFaceClassifierResidualM);
    checkThreshold(error, "bestFaceClassifierResidual", QcheckRule::notNegative, bestFaceClassifierResidualM);
    if (promatFilenameM.empty()) error += "\tpromatFilename unspecified.\n";
  }
  if (usePoseClassifierM) {
    checkThreshold(error, "maxPoseClassifierScore", QcheckRule::notNegative, maxPoseClassifierScoreM);
    checkThreshold(error, "bestPoseClassifierScore", QcheckRule::notNegative, bestPoseClassifierScoreM);
    if (poseClassifierIniFilenameM.empty()) error += "\tposeClassifierIniFilename unspecified.\n";
    if (poseTemplateListFilenameM.empty()) error += "\tposeTemplateListFilename unspecified.\n";
    if (poseTemplatePathM.empty()) error += "\tposeTemplatePathM unspecified.\n";
    checkThreshold(error, "maxRollAngle", QcheckRule::notNegative, maxRollAngleM);
    checkThreshold(error, "maxRollAngleStdImg", QcheckRule::notNegative, maxRollAngleStdImgM);
    checkThreshold(error, "bestRollAngle", QcheckRule::notNegative, bestRollAngleM);
  }
  if (!error.empty()) dataM->addErrorString("CreateQCheck::init(...)\n\terror message    :\n" + error);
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
