// The station's script folder, with the environment variable its face
// template scripts name their node layout file by, and the configuration
// blocks that run them with the process's face detector.
#pragma once

#include <cstdlib>
#include <string>

namespace enroltest {

inline std::string stationScriptsDir() {
  ::setenv("STATION_SCRIPTS", STATION_SCRIPTS_DIR, 1);
  return STATION_SCRIPTS_DIR;
}

// The configuration blocks of the station's face path: its eye-locator and
// face template scripts with the process's face detector. extraTemplateKeysA:
// further lines of the template-generation block.
inline std::string stationFaceBlocks(const std::string& defaultAlgorithmsA = "sta",
                                     const std::string& extraTemplateKeysA = "") {
  const std::string scripts = stationScriptsDir();
  return "[FACE_FINDING_FRONTAL]\nminImageSize=32\nXmlFile=" + scripts + "/eyeLocator.xml\nXmlFile_fast=" + scripts +
         "/eyeLocator.xml\nFaceDetector=tevlib\nuseObjectGrabber=false\nuseDetectionConfidence=false\n"
         "tryOgDetectionConfidenceThreshold=4\nminDetectionConfidenceThreshold=1\n"
         "[TEMPLATE_GENERATION]\n" + extraTemplateKeysA + "XmlFile=" + scripts + "/faceTemplate.xml\nXmlFile_fast=" +
         scripts + "/faceTemplate_fast.xml\nXmlFile_3dIlm=" + scripts +
         "/faceTemplate_3dIlm.xml\nlfaUsesIlmEyepos=false\ndefaultFaceAlgorithms=" + defaultAlgorithmsA +
         "\nLfaIlmStoredBasisFile=\n";
}

}  // namespace enroltest
