#include "FaceCommands/QualityCommands.h"

#include "Command/CommandData.h"
#include "EGM/VultanQcheck.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <exception>

namespace kqcmd {

std::span<const Attribute<Qcheck>> Qcheck::attributes() {
  static constexpr Attribute<Qcheck> rowsC[] = {
      {"qCheckId", &Qcheck::qCheckIdM},
      {"imageId", &Qcheck::imageIdM},
      {"roiId", &Qcheck::roiIdM},
      {"checkGraphSim", &Qcheck::graphSimIdM},
      {"checkGraph", &Qcheck::graphIdM},
      {"checkPoseGraphId", &Qcheck::poseGraphIdM},
      {"checkSharpnessImageId", &Qcheck::sharpnessImageIdM},
      {"maskImageId", &Qcheck::maskImageIdM},
      {"residualFloatId", &Qcheck::residualFloatIdM},
      {"poseScoreFloatId", &Qcheck::poseScoreFloatIdM},
      {"fmfClassifierImageId", &Qcheck::fmfImageIdM},
      {"fmfQualityFloatId", &Qcheck::fmfFloatIdM},
      {"fmfClassifierFfpId", &Qcheck::fmfPointsIdM},
      {"throwException", &Qcheck::throwExceptionM, optionalC, "true"},
      {"logResults", &Qcheck::logResultsM, optionalC, "true"},
  };
  return rowsC;
}

void Qcheck::checkAttributes() {
  if (qCheckIdM.empty()) errorM += "\tqCheckId unspecified";
  if (!sharpnessImageIdM.empty() && maskImageIdM.empty()) errorM += "\tmaskImageId unspecified";
  if (!fmfImageIdM.empty() && fmfPointsIdM.empty()) errorM += "\tfmfClassifierFfpId unspecified";
}

float Qcheck::runSteps(std::string& stepA) {
  stepA = "get qCheck objects";
  kqegm::VultanQcheck* checker = dataM->getQcheckById(qCheckIdM);
  dataM->setVultanQcheckResult(checker->result());
  if (!imageIdM.empty()) {
    stepA = "checkimage";
    checker->reset();
    checker->checkImage(*dataM->getConstImageById(imageIdM), 0, throwExceptionM);
  }
  if (!roiIdM.empty()) {
    stepA = "checkFaceRoi";
    checker->checkFaceRoi(*dataM->getRoiById(roiIdM), throwExceptionM);
  }
  if (!graphSimIdM.empty()) {
    stepA = "checkGraphSim";
    checker->checkGraphSimilarity(*dataM->getGraphById(graphSimIdM), throwExceptionM);
  }
  if (!graphIdM.empty()) {
    stepA = "faceClassifierCheck";
    const float residual = checker->checkGraph(*dataM->getMinimalGraphById(graphIdM), throwExceptionM, logResultsM);
    if (!residualFloatIdM.empty()) dataM->addFloat(residualFloatIdM, residual);
    return residual;
  }
  if (!poseGraphIdM.empty()) {
    stepA = "checkPose";
    const float score = checker->checkPose(*dataM->getGraphById(poseGraphIdM), throwExceptionM, logResultsM,
                                           dataM->getFullFrontalImageQualityChecksAppliedBitString(),
                                           dataM->getFullFrontalImageQualityChecksPassedBitString(),
                                           dataM->getTokenImageQualityChecksAppliedBitString(),
                                           dataM->getTokenImageQualityChecksPassedBitString(),
                                           dataM->getFullFrontalImageQualityCheckLogData(),
                                           dataM->getTokenImageQualityCheckLogData());
    if (!poseScoreFloatIdM.empty()) dataM->addFloat(poseScoreFloatIdM, score);
    return score;
  }
  if (!sharpnessImageIdM.empty()) {
    stepA = "checkSharpness";
    const wtimg::Image* mask = dataM->getConstImageById(maskImageIdM);
    const wtimg::Image* image = dataM->getConstImageById(sharpnessImageIdM);
    return checker->checkSharpness(*image, *mask, throwExceptionM, logResultsM,
                                   dataM->getFullFrontalImageQualityChecksAppliedBitString(),
                                   dataM->getFullFrontalImageQualityChecksPassedBitString(),
                                   dataM->getTokenImageQualityChecksAppliedBitString(),
                                   dataM->getTokenImageQualityChecksPassedBitString(),
                                   dataM->getFullFrontalImageQualityCheckLogData(),
                                   dataM->getTokenImageQualityCheckLogData());
  }
  if (!fmfImageIdM.empty()) {
    stepA = "fmfClassifierCheck";
    const wtimg::FacialFeaturePoints points = *dataM->getFacialFeaturePointsById(fmfPointsIdM);
    const wtimg::Image* image = dataM->getConstImageById(fmfImageIdM);
    const float quality =
        checker->checkFmfQuality(*image, points.point(wtimg::FacialFeaturePoints::leftEyeCenterC),
                                 points.point(wtimg::FacialFeaturePoints::rightEyeCenterC), throwExceptionM, logResultsM);
    if (!fmfFloatIdM.empty()) dataM->addFloat(fmfFloatIdM, quality);
    return quality;
  }
  return 1.0f;
}

float Qcheck::execute() {
  std::string step;
  std::string text;
  unsigned line = 0;
  try {
    return runSteps(step);
  } catch (const kqxcp::Exception& e) {
    text = "step: " + step + ": kqxcp caught: " + (e.getMessage() != nullptr ? e.getMessage() : "");
    line = 197;
  } catch (const std::exception& e) {
    text = "step: " + step + ": std exc caught: " + e.what();
    line = 209;
  } catch (int value) {
    text = "step: " + step + ": int exc caught: " + std::to_string(value);
    line = 221;
  } catch (...) {
    text = "step: " + step + ": unknown exc caught: ";
    line = 232;
  }
  kqntc::error << "kqcmd::Qcheck::execute" << ": " << text << kqntc::notify;
  // Source and lines are the ones callers and logs know for each kind of fault.
  throwError(text, nullptr, {.function = "kqcmd::Qcheck::execute", .source = "Command/src/Qcheck", .line = line});
}

}  // namespace kqcmd
