// Shared helpers of the bridge tests: a framework configuration for the
// image writers and short forms of the error state.
#pragma once

#include "CorvanaBridge.h"

#include "platform/testsupport.h"

#include <filesystem>
#include <string>
#include <utility>

namespace bridgetest {

// Points WTRN_COMMON_DIR at a configuration whose IMAGEIO block names
// useUicForImageEncoding and whose fingerprint block names a quality file
// (once per process; the configuration is read once).
inline void useImageConfiguration(const char* useUicA = "false") {
  static platform::testsupport::TempDir* dirS = nullptr;
  if (dirS != nullptr) return;
  dirS = new platform::testsupport::TempDir;
  const auto configDir = dirS->path() / "config" / "6_0";
  std::filesystem::create_directories(configDir);
  platform::testsupport::writeFile(configDir / "Corvana.dat",
                                   "#ini written by the bridge tests\n[LOGGING]\nlogPath=" + (dirS->path() / "logs").string() +
                                       "\ndebugLevel=0\nwriteInitialError=false\n[IMAGEIO]\nuseUicForImageEncoding=" +
                                       useUicA + "\nuicJpeg=true\nuicJ2k=true\nuicPng=true\nuicBmp=true\n" +
                                       "[FINGERPRINT_TEMPLATE_GENERATION]\nQualityIniFile=" +
                                       (dirS->path() / "quality.ini").string() + "\n");
  platform::testsupport::writeFile(dirS->path() / "quality.ini", "[Thresholds]\nminContactArea=5\n");
  cvbSetGlobalConfigurationPath(dirS->path().c_str());
}

inline std::pair<int, std::string> lastError(const void* handleA) {
  int code = -1;
  const char* text = nullptr;
  cvbGetLastError(handleA, &code, &text);
  return {code, text != nullptr ? text : "<null>"};
}

inline std::string blobBytes(CvbBlobHandle blobA) {
  const unsigned char* data = nullptr;
  int size = 0;
  if (!cvbBlobGetDataPointer(blobA, &data, &size)) return "<no bytes>";
  return std::string(reinterpret_cast<const char*>(data), std::size_t(size));
}

}  // namespace bridgetest
