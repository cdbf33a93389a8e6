// The station's script folder, with the environment variable its face
// template scripts name their node layout file by.
#pragma once

#include <cstdlib>
#include <string>

namespace enroltest {

inline std::string stationScriptsDir() {
  ::setenv("STATION_SCRIPTS", STATION_SCRIPTS_DIR, 1);
  return STATION_SCRIPTS_DIR;
}

// The configuration blocks of the station's face path: its eye-locator and
// face template scripts with the process's face detector.
inline std::string stationFaceBlocks() {
  const std::string scripts = stationScriptsDir();
  return "[FACE_FINDING_FRONTAL]\nminImageSize=32\nXmlFile=" + scripts + "/eyeLocator.xml\nXmlFile_fast=" + scripts +
         "/eyeLocator.xml\nFaceDetector=tevlib\nuseObjectGrabber=false\nuseDetectionConfidence=false\n"
         "tryOgDetectionConfidenceThreshold=4\nminDetectionConfidenceThreshold=1\n"
         "[TEMPLATE_GENERATION]\nXmlFile=" + scripts + "/faceTemplate.xml\nXmlFile_fast=" + scripts +
         "/faceTemplate_fast.xml\nXmlFile_3dIlm=" + scripts +
         "/faceTemplate_3dIlm.xml\nlfaUsesIlmEyepos=false\ndefaultFaceAlgorithms=sta\nLfaIlmStoredBasisFile=\n";
}

}  // namespace enroltest
