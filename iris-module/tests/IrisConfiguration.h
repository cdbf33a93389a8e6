// A framework configuration with an IRIS block and the quality file it
// names, under a fresh WTRN_COMMON_DIR, for one test.
#pragma once

#include "ConfigFixture.h"

#include <string>

namespace iristest {

class IrisConfiguration {
public:
  // irisKeysA: the IRIS block's lines; "QualityIniFile=" is added, naming a
  // file with the given text.
  IrisConfiguration(const std::string& irisKeysA, const std::string& qualityTextA) : configurationM("") {
    const std::string quality = configurationM.file("quality.ini", qualityTextA);
    platform::testsupport::writeFile(configurationM.dir.path("common/config/6_0/Corvana.dat"),
                                     "#ini\n[LOGGING]\nlogPath=" + configurationM.dir.path("logs") +
                                         "\ndebugLevel=0\nwriteInitialError=false\n[IRIS]\n" + irisKeysA +
                                         "QualityIniFile=" + quality + "\n");
    kqutl::CorvanaInformationInspector::reset();
  }

private:
  gallerytest::ScopedConfiguration configurationM;
};

inline const char* const standardIrisKeysC =
    "searchboxWidth=30\nsearchboxHeight=18\nirisBestShotAnalysisSimCheckThreshold=0.35\n";

}  // namespace iristest
