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
  // Absolute from here on: a later change of the working folder does not
  // move the configuration.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(pathA, error).lexically_normal();
  const std::string given = std::string(pathA) + (folder.string() != pathA ? " (" + folder.string() + ")" : "");
  // A folder without a readable configuration would only fail later, at the
  // first read of the configuration, far from the cause.
  const std::filesystem::path file = folder / "config/6_0/Corvana.dat";
  if (!std::filesystem::is_regular_file(file, error)) {
    cvb::recordLibraryError(1, "cvbSetGlobalConfigurationPath: " + given + " holds no framework configuration: " +
                                   file.string() + " does not exist.");
    return false;
  }
  if (const std::string problem = kqutl::CorvanaInformation::configurationProblem(folder.string()); !problem.empty()) {
    cvb::recordLibraryError(11003, "cvbSetGlobalConfigurationPath: the framework configuration " + file.string() +
                                       " " + problem + "; the folder is not used.");
    return false;
  }
  // The configuration is read once per process: another folder would be set
  // in the environment but never read. Until a read succeeded the process
  // may still move to another folder.
  const std::string inUse = kqutl::CorvanaInformation::commonDirInUse();
  if (!inUse.empty() && !std::filesystem::equivalent(inUse, folder, error) &&
      !kqutl::CorvanaInformation::moveCommonDir(folder.string())) {
    cvb::recordLibraryError(1, "cvbSetGlobalConfigurationPath: " + given +
                                   " is not used: the framework configuration is read once per process, and this "
                                   "process reads it from " + inUse + "config/6_0/Corvana.dat.");
    return false;
  }
  ::setenv("WTRN_COMMON_DIR", folder.c_str(), 1);
  cvb::recordLibrarySuccess();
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
