#include "launcher/zorviks_service.h"

#include <cstdlib>
#include <filesystem>

#include "launcher/descriptions.h"
#include "launcher/install_dir.h"
#include "launcher/java_start.h"
#include "launcher/linux_form.h"
#include "launcher/log.h"

namespace launcher::zorviks_service {

namespace {

using log::kTargetService;

}  // namespace

StopFlag makeStopFlag() { return std::make_shared<std::atomic<bool>>(false); }

std::uint32_t handleControl(const StopFlag& flag, std::uint32_t control) {
  switch (control) {
    case kControlStop:
      log::info(kTargetService, "stop event received");
      flag->store(true);
      flag->notify_all();
      return kNoError;
    case kControlInterrogate:
      return kNoError;
    default:
      return kCallNotImplemented;
  }
}

void watchForStop(const StopFlag& flag, const std::function<void()>& reportStopped, ActorSystem& actors) {
  flag->wait(false);
  log::info(kTargetService, "setting status to stopped and stopping actor system....");
  reportStopped();
  actors.stop(0);
}

const std::vector<EnvironmentSetting>& serviceEnvironment() {
  static const std::vector<EnvironmentSetting> kSettings = {
      {"RP_HOME", ".\\zorvik\\rp", "RP_HOME set to "},
      {"PATH", ".\\zorvik\\rp\\bin;.\\jre\\bin", "ZORVIKS path set to "},
      {"LD_LIBRARY_PATH", ".\\zorvik\\rp\\bin", "LD_LIBRARY_PATH set to "},
  };
  return kSettings;
}

std::string linuxValue(const EnvironmentSetting& setting) { return linuxPathList(setting.stationValue); }

void setServiceEnvironment() {
  for (const EnvironmentSetting& setting : serviceEnvironment()) {
    ::setenv(setting.name, linuxValue(setting).c_str(), 1);
    if (log::enabled(log::Level::Info)) {
      const char* readBack = std::getenv(setting.name);
      log::info(kTargetService, std::string(setting.logText) + (readBack ? readBack : ""));
    }
  }
}

JavaAppRun zorviksActorStart() {
  log::info(kTargetService, "starting the zorviks actor.....");
  std::error_code ignored;  // the relative settings then resolve against the current directory
  std::filesystem::current_path(get_varnel_directory(), ignored);
  setServiceEnvironment();
  JavaAppRun run = run_java_app("zorviks", builtinZorviksDescription());
  if (!run.status.ok()) log::error(kTargetService, "Application error: " + run.status.text());
  return run;
}

std::uint32_t exitCodeOf(JavaAppEnd end) {
  switch (end) {
    case JavaAppEnd::notStarted: return kJavaStartFailedExitCode;
    case JavaAppEnd::threw: return kJavaExceptionExitCode;
    case JavaAppEnd::returned: break;
  }
  return kJavaEndedExitCode;
}

}  // namespace launcher::zorviks_service
