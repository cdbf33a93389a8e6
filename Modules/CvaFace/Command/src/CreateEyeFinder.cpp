#include "Command/CreateEyeFinder.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "core/Notification.h"
#include "core/StringUtils.h"

namespace kqcmd {

void CreateEyeFinder::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    const char* value = a[1];
    if (value == nullptr) continue;
    if (name == "eyeFinderId") {
      eyeFinderIdM = value;
    } else if (name == "type") {
      const std::string type = value;
      if (type == "eigenEyeFinder") {
        typeM = 2;
      } else if (type == "fhg") {
        typeM = 1;
      } else {
        error += "\ttype: unknown type '" + type + "' .\n";
      }
    } else if (name == "cntlPath") {
      cntlPathM = dataM->stringToPath(value, error);
    } else if (name == "eyeCntlFile") {
      eyeCntlFileM = dataM->stringToPath(value, error);
    } else if (name == "eyeDataPath") {
      eyeDataPathM = dataM->stringToPath(value, error);
    } else if (name == "numEigenEyes") {
      numEigenEyesM = dataM->stringToInt(value, error);
    } else if (name == "height") {
      heightM = dataM->stringToInt(value, error);
    } else if (name == "width") {
      widthM = dataM->stringToInt(value, error);
    } else if (name == "maxEyeDiscrepancyDistance") {
      maxEyeDiscrepancyDistanceM = dataM->stringToFloat(value, error);
    } else if (name == "minEyeCorrelationScore") {
      minEyeCorrelationScoreM = dataM->stringToFloat(value, error);
    } else if (name == "capFrame") {
      const std::vector<std::string> pieces = kqutl::separateString(value, ",");
      bool read = pieces.size() == 4;
      for (std::size_t i = 0; read && i < 4; ++i) {
        if (pieces[i].empty()) read = false;  // an empty piece has no number
      }
      if (read) {
        for (std::size_t i = 0; i < 4; ++i) capFrameM[i] = dataM->stringToInt(pieces[i].c_str(), error);
      } else {
        error += "\tcapFrame: format error.\n";
      }
    } else if (name == "debug") {
      debugM = dataM->stringToBool(value, error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (eyeFinderIdM.empty()) error += "\teyeFinderId unspecified.\n";
  if (typeM == 0) error += "\ttype unspecified.\n";
  if (typeM == 2) {
    if (cntlPathM.empty()) error += "\tcntlPath unspecified.\n";
    if (eyeCntlFileM.empty()) error += "\teyeCntlFile unspecified.\n";
    if (eyeDataPathM.empty()) error += "\teyeDataPath unspecified.\n";
    if (numEigenEyesM < 0) error += "\tnumEigenEyes unspecified.\n";
    if (heightM < 0) error += "\theight unspecified.\n";
    if (widthM < 0) error += "\twidth unspecified.\n";
    if (capFrameM[0] == 0 && capFrameM[1] == 0 && capFrameM[2] == 0 && capFrameM[3] == 0) {
      error += "\tcapFrame unspecified.\n";
    }
  }
  if (!error.empty()) dataM->addErrorString("CreateEyeFinder::init(...)\n\terror message    :\n" + error);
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
