#include "FaceCommands/CreateEyeFinder.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "core/Notification.h"
#include "core/StringUtils.h"

namespace kqcmd {

std::span<const Attribute<CreateEyeFinder>> CreateEyeFinder::attributes() {
  using C = CreateEyeFinder;
  static constexpr Attribute<C> rowsC[] = {
      {"eyeFinderId", &C::eyeFinderIdM, requiredC},
      {"type", &C::readType},
      {"cntlPath", asPath(&C::cntlPathM)},
      {"eyeCntlFile", asPath(&C::eyeCntlFileM)},
      {"eyeDataPath", asPath(&C::eyeDataPathM)},
      {"numEigenEyes", &C::numEigenEyesM, optionalC, "-1"},
      {"height", &C::heightM, optionalC, "-1"},
      {"width", &C::widthM, optionalC, "-1"},
      {"maxEyeDiscrepancyDistance", &C::maxEyeDiscrepancyDistanceM, optionalC, "0.22"},
      {"minEyeCorrelationScore", &C::minEyeCorrelationScoreM, optionalC, "0.43"},
      {"capFrame", &C::readCapFrame},
      {"debug", &C::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CreateEyeFinder::readType(const char* valueA) {
  const std::string type = valueA;
  if (type == "eigenEyeFinder") {
    typeM = 2;
  } else if (type == "fhg") {
    typeM = 1;
  } else {
    errorM += "\ttype: unknown type '" + type + "' .\n";
  }
}

void CreateEyeFinder::readCapFrame(const char* valueA) {
  const std::vector<std::string> pieces = kqutl::separateString(valueA, ",");
  bool read = pieces.size() == 4;
  for (std::size_t i = 0; read && i < 4; ++i) {
    if (pieces[i].empty()) read = false;  // an empty piece has no number
  }
  if (read) {
    for (std::size_t i = 0; i < 4; ++i) capFrameM[i] = toInt(pieces[i].c_str());
  } else {
    errorM += "\tcapFrame: format error.\n";
  }
}

// The further paths, sizes and the frame are needed by the eigen eye finder alone.
void CreateEyeFinder::checkAttributes() {
  TableCommand::checkAttributes();
  if (typeM == 0) errorM += "\ttype unspecified.\n";
  if (typeM != 2) return;
  if (cntlPathM.empty()) errorM += "\tcntlPath unspecified.\n";
  if (eyeCntlFileM.empty()) errorM += "\teyeCntlFile unspecified.\n";
  if (eyeDataPathM.empty()) errorM += "\teyeDataPath unspecified.\n";
  if (numEigenEyesM < 0) errorM += "\tnumEigenEyes unspecified.\n";
  if (heightM < 0) errorM += "\theight unspecified.\n";
  if (widthM < 0) errorM += "\twidth unspecified.\n";
  if (capFrameM[0] == 0 && capFrameM[1] == 0 && capFrameM[2] == 0 && capFrameM[3] == 0) {
    errorM += "\tcapFrame unspecified.\n";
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
