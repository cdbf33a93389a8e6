// The station's eye-locator, face template and portrait scripts with the
// process's face detector, as the face tests of the C interface run them.
#pragma once

#include "CorvanaBridge.h"
#include "StationScripts.h"

#include "platform/testsupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace bridgetest {

// Written once for the process; later calls point the interface at it again.
inline void useStationConfiguration() {
  // Removed at the process's exit.
  static std::unique_ptr<platform::testsupport::TempDir> dirS;
  if (dirS == nullptr) {
    dirS = std::make_unique<platform::testsupport::TempDir>();
    const std::string scripts = enroltest::stationScriptsDir();
    const std::filesystem::path configDir = dirS->path() / "config" / "6_0";
    std::filesystem::create_directories(configDir);
    platform::testsupport::writeFile(
        configDir / "Corvana.dat",
        "#ini written by the face tests\n[LOGGING]\nlogPath=" + (dirS->path() / "logs").string() +
            "\ndebugLevel=0\nwriteInitialError=false\n" + enroltest::stationFaceBlocks() +
            "[ISO_IMAGE_GENERATION]\nXmlFile=" + scripts + "/portrait.xml\n");
  }
  cvbSetGlobalConfigurationPath(dirS->path().c_str());
}

}  // namespace bridgetest
