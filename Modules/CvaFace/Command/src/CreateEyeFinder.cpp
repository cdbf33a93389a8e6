#include "Command/CreateEyeFinder.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "core/Notification.h"
#include "core/StringUtils.h"

namespace kqcmd {

void CreateEyeFinder::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] != nullptr) readAttribute(a[0], a[1], error);
  }
  addMissingAttributes(error);
  if (!error.empty()) dataM->addErrorString("CreateEyeFinder::init(...)\n\terror message    :\n" + error);
}

void CreateEyeFinder::readAttribute(const std::string& nameA, const char* valueA, std::string& errorA) {
  if (nameA == "eyeFinderId") {
    eyeFinderIdM = valueA;
  } else if (nameA == "type") {
    const std::string type = valueA;
    if (type == "eigenEyeFinder") {
      typeM = 2;
    } else if (type == "fhg") {
      typeM = 1;
    } else {
      errorA += "\ttype: unknown type '" + type + "' .\n";
    }
  } else if (nameA == "cntlPath") {
    cntlPathM = dataM->stringToPath(valueA, errorA);
  } else if (nameA == "eyeCntlFile") {
    eyeCntlFileM = dataM->stringToPath(valueA, errorA);
  } else if (nameA == "eyeDataPath") {
    eyeDataPathM = dataM->stringToPath(valueA, errorA);
  } else if (nameA == "numEigenEyes") {
    numEigenEyesM = dataM->stringToInt(valueA, errorA);
  } else if (nameA == "height") {
    heightM = dataM->stringToInt(valueA, errorA);
  } else if (nameA == "width") {
    widthM = dataM->stringToInt(valueA, errorA);
  } else if (nameA == "maxEyeDiscrepancyDistance") {
    maxEyeDiscrepancyDistanceM = dataM->stringToFloat(valueA, errorA);
  } else if (nameA == "minEyeCorrelationScore") {
    minEyeCorrelationScoreM = dataM->stringToFloat(valueA, errorA);
  } else if (nameA == "capFrame") {
    readCapFrame(valueA, errorA);
  } else if (nameA == "debug") {
    debugM = dataM->stringToBool(valueA, errorA);
  } else {
    errorA += "\tunknown parameter: " + nameA + "\n";
  }
}

void CreateEyeFinder::readCapFrame(const char* valueA, std::string& errorA) {
  const std::vector<std::string> pieces = kqutl::separateString(valueA, ",");
  bool read = pieces.size() == 4;
  for (std::size_t i = 0; read && i < 4; ++i) {
    if (pieces[i].empty()) read = false;  // an empty piece has no number
  }
  if (read) {
    for (std::size_t i = 0; i < 4; ++i) capFrameM[i] = dataM->stringToInt(pieces[i].c_str(), errorA);
  } else {
    errorA += "\tcapFrame: format error.\n";
  }
}

void CreateEyeFinder::addMissingAttributes(std::string& errorA) const {
  if (eyeFinderIdM.empty()) errorA += "\teyeFinderId unspecified.\n";
  if (typeM == 0) errorA += "\ttype unspecified.\n";
  if (typeM != 2) return;
  if (cntlPathM.empty()) errorA += "\tcntlPath unspecified.\n";
  if (eyeCntlFileM.empty()) errorA += "\teyeCntlFile unspecified.\n";
  if (eyeDataPathM.empty()) errorA += "\teyeDataPath unspecified.\n";
  if (numEigenEyesM < 0) errorA += "\tnumEigenEyes unspecified.\n";
  if (heightM < 0) errorA += "\theight unspecified.\n";
  if (widthM < 0) errorA += "\twidth unspecified.\n";
  if (capFrameM[0] == 0 && capFrameM[1] == 0 && capFrameM[2] == 0 && capFrameM[3] == 0) {
    errorA += "\tcapFrame unspecified.\n";
  }
}

float CreateEyeFinder::execute() {
  try {
    if (typeM != 1) {
      throwError("CreateEyeFinder::execute():\nunknown eye finder type: " + std::to_string(typeM) + ".\n",
                 "$Revision: 1.2 $");
    }
    dataM->addEyeFinder(eyeFinderIdM, nullptr);
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "CreateEyeFinder::execute() : \nkqxcp::Exception caught!\n\n" << detail::fullText(e)
                 << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << "CreateEyeFinder::execute() : \nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
  return 1.0f;
}

}  // namespace kqcmd
