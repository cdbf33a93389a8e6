#include "cmd/CreateQCheck.h"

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
int plainInt(const char* textA) {
  const long value = std::strtol(textA, nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

std::string folder(const char* textA) {
  std::string path = textA;
  kqutl::FilePath::trimPath(path, true);
  return path;
}

enum class Rule { nonZero, atLeastOne, grey, fraction, positive, notNegative };

bool passes(Rule ruleA, float valueA) {
  switch (ruleA) {
    case Rule::nonZero: return valueA != 0.0f;
    case Rule::atLeastOne: return !(valueA < 1.0f);
    case Rule::grey: return valueA > 0.0f && valueA <= 255.0f;
    case Rule::fraction: return valueA > 0.0f && valueA <= 1.0f;
    case Rule::positive: return valueA > 0.0f;
    case Rule::notNegative: return !(valueA < 0.0f);
  }
  return false;
}

void check(std::string& errorA, const char* labelA, Rule ruleA, float valueA) {
  if (passes(ruleA, valueA)) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", double(valueA));
  errorA += std::string("\t") + labelA + " value:" + text + " invalid\n";
}

void check(std::string& errorA, const char* labelA, int valueA) {
  if (valueA != 0) return;
  errorA += std::string("\t") + labelA + " value:" + std::to_string(valueA) + " invalid\n";
}

}  // namespace

void CreateQCheck::readAttribute(const std::string& nameA, const char* valueA, std::string& errorA) {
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
  for (const auto& f : floats) {
    if (nameA == f.name) return void(this->*f.member = dataM->stringToFloat(valueA, errorA));
  }
  for (const auto& i : ints) {
    if (nameA == i.name) return void(this->*i.member = plainInt(valueA));
  }
  for (const auto& b : flags) {
    if (nameA == b.name) return void(this->*b.member = dataM->stringToBool(valueA, errorA));
  }
  for (const auto& p : paths) {
    if (nameA == p.name) return void(this->*p.member = dataM->stringToPath(valueA, errorA));
  }
  if (nameA == "qCheckId") {
    qCheckIdM = valueA;
  } else if (nameA == "folderPromatsP") {
    folderPromatsPM = folder(valueA);
  } else if (nameA == "folderPromatsT") {
    folderPromatsTM = folder(valueA);
  } else if (nameA == "promatFilename") {
    promatFilenameM = dataM->stringToPath(valueA, errorA);
    dataM->addToRequiredFiles(promatFilenameM);
  } else {
    errorA += "\tunknown parameter: " + nameA + "\n";
  }
}

void CreateQCheck::checkValues(std::string& errorA) const {
  check(errorA, "minWidth", minImageWidthM);
  check(errorA, "minHeight", minImageHeightM);
  check(errorA, "maxCompressionFactor", Rule::atLeastOne, maxCompressionFactorM);
  check(errorA, "minStdDevGrayValues", Rule::grey, minStdDevGrayValuesM);
  check(errorA, "maxStdDevGrayValues", Rule::grey, maxStdDevGrayValuesM);
  check(errorA, "minMeanGrayValue", Rule::grey, minMeanGrayValueM);
  check(errorA, "maxMeanGrayValue", Rule::grey, maxMeanGrayValueM);
  check(errorA, "minFaceStdDevGrayValues", Rule::grey, minFaceStdDevGrayValuesM);
  check(errorA, "maxFaceStdDevGrayValues", Rule::grey, maxFaceStdDevGrayValuesM);
  check(errorA, "minFaceMeanGrayValue", Rule::grey, minFaceMeanGrayValueM);
  check(errorA, "maxFaceMeanGrayValue", Rule::grey, maxFaceMeanGrayValueM);
  check(errorA, "minFaceAreaInsideRatio", Rule::fraction, minFaceAreaInsideRatioM);
  check(errorA, "minNumberOfPixelsInFaceArea", minNumberOfPixelsInFaceAreaM);
  check(errorA, "minGraphSimilarity", Rule::positive, minGraphSimilarityM);
  check(errorA, "bestWidth", bestWidthM);
  check(errorA, "bestHeight", bestHeightM);
  check(errorA, "bestMeanGrayValue", Rule::grey, bestMeanGrayValueM);
  check(errorA, "bestGrayValueStdDev", Rule::grey, bestGrayValueStdDevM);
  check(errorA, "bestFaceArea", bestFaceAreaM);
  check(errorA, "minSharpnessValue", Rule::positive, minSharpnessM);
  check(errorA, "maxBlurValueStdImg", Rule::positive, maxBlurrinessStdImgM);
  check(errorA, "bestSharpnessValue", Rule::positive, bestSharpnessValueM);
  check(errorA, "maxFmfDeficiency", Rule::notNegative, maxFmfDeficiencyM);
  check(errorA, "bestFmfDeficiency", Rule::notNegative, bestFmfDeficiencyM);
  check(errorA, "minFmfEyeDistance", Rule::positive, minFmfEyeDistanceM);
  check(errorA, "minFmfSharpness", Rule::positive, minFmfSharpnessM);
  check(errorA, "minFmfQuality", Rule::positive, minFmfQualityM);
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
    check(error, "maxFaceClassifierResidual", Rule::notNegative, maxFaceClassifierResidualM);
    check(error, "bestFaceClassifierResidual", Rule::notNegative, bestFaceClassifierResidualM);
    if (promatFilenameM.empty()) error += "\tpromatFilename unspecified.\n";
  }
  if (usePoseClassifierM) {
    check(error, "maxPoseClassifierScore", Rule::notNegative, maxPoseClassifierScoreM);
    check(error, "bestPoseClassifierScore", Rule::notNegative, bestPoseClassifierScoreM);
    if (poseClassifierIniFilenameM.empty()) error += "\tposeClassifierIniFilename unspecified.\n";
    if (poseTemplateListFilenameM.empty()) error += "\tposeTemplateListFilename unspecified.\n";
    if (poseTemplatePathM.empty()) error += "\tposeTemplatePathM unspecified.\n";
    check(error, "maxRollAngle", Rule::notNegative, maxRollAngleM);
    check(error, "maxRollAngleStdImg", Rule::notNegative, maxRollAngleStdImgM);
    check(error, "bestRollAngle", Rule::notNegative, bestRollAngleM);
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
    // No pose classifier is built into this module.
    throw kqxcp::Exception("CreateQCheck::execute() : the pose classifier is not available", __FILE__, __LINE__,
                           "kqcmd::CreateQCheck::execute", nullptr, kqxcp::Exception::noCodeC);
  }
  kqegm::VultanQcheckResult* result = checker->result();
  dataM->addQcheck(qCheckIdM, Owned<kqegm::VultanQcheck>(checker.get()));
  checker.release();
  dataM->setVultanQcheckResult(result);
  return 1.0f;
}

}  // namespace kqcmd
