#include "FaceCommands/FlowCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "core/Exception.h"
#include "core/Notification.h"

#include <cstdio>

namespace kqcmd {

std::span<const Attribute<FindEyes>> FindEyes::attributes() {
  static constexpr Attribute<FindEyes> rowsC[] = {
      {"imageId", &FindEyes::imageIdM, requiredC},
      {"eyeFinderId", &FindEyes::eyeFinderIdM, requiredC},
      {"faceRoiId", &FindEyes::faceRoiIdM},
      {"facialFeaturePointsId", &FindEyes::pointsIdM},
      {"debug", &FindEyes::debugM, optionalC, "false"},
      {"fHeight", &FindEyes::fHeightM, optionalC, "0"},
      {"fLeft", &FindEyes::fLeftM, optionalC, "0"},
      {"fTop", &FindEyes::fTopM, optionalC, "0"},
      {"faceFinderMinEyeDistFactor", &FindEyes::minEyeDistFactorM, optionalC, "0"},
      {"faceFinderMaxEyeDistFactor", &FindEyes::maxEyeDistFactorM, optionalC, "1"},
      {"faceFinderMaxEyeYFactor", &FindEyes::maxEyeYFactorM, optionalC, "0"},
  };
  return rowsC;
}

void FindEyes::checkAttributes() {
  TableCommand::checkAttributes();
  if (faceRoiIdM.empty() && pointsIdM.empty())
    errorM += "\tneither 'faceRoiId' nor 'facialFeaturePointsId' found.\n\tOne of these output parameters has to be specified.\n";
  const std::pair<const char*, float> factors[] = {{"fTop", fTopM},
                                                   {"fLeft", fLeftM},
                                                   {"fHeight", fHeightM},
                                                   {"faceFinderMinEyeDistFactor", minEyeDistFactorM},
                                                   {"faceFinderMaxEyeDistFactor", maxEyeDistFactorM},
                                                   {"faceFinderMaxEyeYFactor", maxEyeYFactorM}};
  for (const auto& [name, value] : factors) {
    if (value > 0) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(value));
    errorM += std::string("\t") + name + " value:" + text + " invalid\n";
  }
}

float FindEyes::execute() {
  const char* revision = "$Revision: 1.2 $";
  const kqegm::EyeFinder* finder = nullptr;
  try {
    finder = dataM->getEyeFinderById(eyeFinderIdM);
    dataM->getConstImageById(imageIdM);
    if (!pointsIdM.empty()) dataM->getFacialFeaturePointsById(pointsIdM);
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "FindEyes::execute() : " << "\nkqxcp::Exception caught!\n\n" << detail::fullText(e) << kqntc::notify;
    return 1.0f;
  } catch (...) {
    kqntc::error << "FindEyes::execute() : " << "\nunknown exception caught!\n" << kqntc::notify;
    return 1.0f;
  }
  try {
    // The engine's eye finder creation registers empty entries only: no kind is built in.
    if (finder == nullptr)
      throwError("FindEyes::execute():\neye finder entry " + eyeFinderIdM + " holds no eye finder.\n", revision);
    throwError("FindEyes::execute():\nunknown eye finder type: (not built in).\n", revision);
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "FindEyes::execute() : " << "\nkqxcp::Exception caught!\n\n" << detail::fullText(e) << kqntc::notify;
  }
  return 0.0f;
}

}  // namespace kqcmd
