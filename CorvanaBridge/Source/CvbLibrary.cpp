#include "CorvanaBridge.h"
#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "core/CorvanaInformation.h"
#include "core/Notification.h"

#include <cstdlib>
#include <filesystem>

namespace {
constexpr const char* versionTextC = "CorvanaBridge 8.7.2.19045";
}

extern "C" {

void cvbGetCorvanaVersion(int* majorA, int* minorA, int* revisionA, int* buildA, const char** textA) {
  if (majorA != nullptr) *majorA = 8;
  if (minorA != nullptr) *minorA = 7;
  if (revisionA != nullptr) *revisionA = 2;
  if (buildA != nullptr) *buildA = 19045;
  if (textA != nullptr) *textA = versionTextC;
}

const char* cvbGetCorvanaVersionStr(void) { return versionTextC; }

bool cvbSetGlobalConfigurationPath(const char* pathA) {
  if (pathA == nullptr) {
    cvb::recordLibraryError(1, "cvbSetGlobalConfigurationPath: no folder given (null path).");
    return false;
  }
  // A folder without the configuration would only fail later, at the first
  // read of the configuration, far from the cause.
  const std::filesystem::path file = std::filesystem::path(pathA) / "config/6_0/Corvana.dat";
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    cvb::recordLibraryError(1, "cvbSetGlobalConfigurationPath: " + std::string(pathA) +
                                   " holds no framework configuration: " + file.string() + " does not exist.");
    return false;
  }
  // The configuration is read once per process: another folder would be set
  // in the environment but never read.
  const std::string inUse = kqutl::CorvanaInformation::commonDirInUse();
  if (!inUse.empty() && !std::filesystem::equivalent(inUse, pathA, error)) {
    cvb::recordLibraryError(1, "cvbSetGlobalConfigurationPath: " + std::string(pathA) +
                                   " is not used: the framework configuration is read once per process, and this "
                                   "process reads it from " + inUse + "config/6_0/Corvana.dat.");
    return false;
  }
  ::setenv("WTRN_COMMON_DIR", pathA, 1);
  cvb::clearLibraryError();
  return true;
}

bool cvbLogMessage(int channelA, const char* textA) {
  kqntc::Notification* channels[] = {&kqntc::log, &kqntc::debug, &kqntc::warning, &kqntc::error};
  if (channelA < 0 || channelA > 3) return false;
  kqntc::Notification& channel = *channels[channelA];
  channel << "====== External Message ====================" << "\n" << (textA != nullptr ? textA : "")
          << kqntc::notify;
  return true;
}

const char* cvbGetObjectInformation(int levelA) { return cvb::objectInformation(levelA); }

void* cvbCreateMemoryInfo(void) { return nullptr; }
bool cvbMemoryInfoSetCheckpoint(void*) { return true; }
bool cvbMemoryInfoShowDiff(void*) { return true; }

}  // extern "C"
