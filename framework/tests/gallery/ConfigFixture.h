// A framework configuration for one test: writes "Corvana.dat" with a
// LOGGING block and the given blocks under a fresh WTRN_COMMON_DIR, and
// forgets the process's configuration before and after. Also generates the
// logFar score-mapping files the configuration names. Not for concurrent use.
#pragma once

#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "platform/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kqutl {

class CorvanaInformationInspector {
public:
  static void reset() {
    delete CorvanaInformationSingleton::instancePtrS.exchange(nullptr);
    CorvanaInformation::fiImpPtrS = nullptr;
    CorvanaInformation::debugLevelS = 0;
    for (kqntc::Notification* channel : {&kqntc::error, &kqntc::warning, &kqntc::info, &kqntc::debug, &kqntc::log}) {
      channel->stopProtocol();
      channel->setDevice(nullptr);
    }
  }
};

}  // namespace kqutl

namespace gallerytest {

class ScopedConfiguration {
public:
  explicit ScopedConfiguration(const std::string& blocksA) {
    kqutl::CorvanaInformationInspector::reset();
    ::setenv("WTRN_COMMON_DIR", dir.path("common").c_str(), 1);
    ::unsetenv("WTRN_CORVANA_DEBUG_LEVEL");
    std::filesystem::create_directories(dir.path("common/config/6_0"));
    platform::testsupport::writeFile(dir.path("common/config/6_0/Corvana.dat"),
                                     "#ini written by the test\n[LOGGING]\nlogPath=" + dir.path("logs") +
                                         "\ndebugLevel=0\nwriteInitialError=false\n" + blocksA);
    kqutl::CorvanaInformation::iniFile();
  }
  ~ScopedConfiguration() {
    kqutl::CorvanaInformationInspector::reset();
    ::unsetenv("WTRN_COMMON_DIR");
  }
  ScopedConfiguration(const ScopedConfiguration&) = delete;
  ScopedConfiguration& operator=(const ScopedConfiguration&) = delete;

  // Writes a file beside the configuration and returns its path.
  std::string file(const std::string& nameA, const std::string& contentA) const {
    platform::testsupport::writeFile(dir.path(nameA), contentA);
    return dir.path(nameA);
  }

  platform::testsupport::TempDir dir;
};

// A mapping that leaves scores from 0 to 100 as they are (and continues
// with slope 1 beyond).
inline std::string identityMappingText() { return "0 0 1\n100 100 1\n"; }

}  // namespace gallerytest
