#include "launcher/zorviks_commands.h"

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include "launcher/descriptions.h"
#include "launcher/dispatch.h"
#include "launcher/install_dir.h"
#include "launcher/java_start.h"
#include "launcher/log.h"
#include "launcher/text.h"
#include "launcher/usage.h"
#include "launcher/zorviks_service.h"
#include "platform/svc/manager.h"
#include "service_error.h"

namespace launcher {

namespace {

using zorviks_service::kServiceName;
constexpr const char* kDisplayName = "Varnel ZORVIK Service";
constexpr std::uint32_t kHighestServiceState = 7;
constexpr std::chrono::milliseconds kPauseAfterStopRequest{1000};

bool isOneOf(std::string_view command, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (command == word) return true;
  }
  return false;
}

Status failed(const platform::SysError& error) { return Status::error(serviceErrorDebug(error)); }

Status unexpectedState(std::uint32_t state) {
  return Status::error("UnexpectedServiceState(" + std::to_string(state) + ")");
}

bool knownState(std::uint32_t state) { return state >= 1 && state <= kHighestServiceState; }

// The command line that makes the dispatcher run the service: "start" alone
// where the program's path selects the service commands, "-zorviks start"
// otherwise. Nothing when the path selects the update service.
std::optional<std::string> serviceCommandLine(const std::filesystem::path& program) {
  const std::string quoted = platform::svc::QuoteArgument(program.string());
  switch (pathRuleOf(program.string())) {
    case PathRule::zorviks: return quoted + " start";
    case PathRule::updagent: return std::nullopt;
    case PathRule::none: break;
  }
  return quoted + " -zorviks start";
}

Status install() {
  log::info(log::kTargetMain, "going to call install for zorvik service");
  std::puts("before service manager");
  auto manager = platform::svc::Manager::Connect();
  if (!manager.ok()) return failed(manager.error());
  std::filesystem::path program = executablePath();
  if (program.empty()) {
    std::puts("Err(\"the launcher's own path could not be read\")");
    std::fflush(stdout);
    return failed(platform::SysError::Win(platform::kErrorFileNotFound));
  }
  std::printf("Ok(%s)\n", debugForm(program.string()).c_str());
  std::fflush(stdout);

  platform::svc::ServiceConfig config;
  config.name = kServiceName;
  config.displayName = kDisplayName;
  std::optional<std::string> commandLine = serviceCommandLine(program);
  if (!commandLine) {
    return Status::error("the program " + program.string() +
                         " runs the update service whatever its arguments and cannot serve as " + kServiceName);
  }
  config.commandLine = *commandLine;
  config.startType = platform::svc::kAutoStart;
  if (platform::SysError error = manager->CreateService(config)) return failed(error);
  return Status::success();
}

Status remove() {
  log::info(log::kTargetMain, "going to call uninstall for zorvik service");
  auto manager = platform::svc::Manager::Connect();
  if (!manager.ok()) return failed(manager.error());
  auto installed = manager->OpenService(kServiceName);
  if (!installed.ok()) return failed(installed.error());
  auto status = manager->QueryStatus(kServiceName);
  if (!status.ok()) return failed(status.error());
  if (!knownState(status->state)) return unexpectedState(status->state);
  if (status->state != platform::svc::kStopped) {
    auto answer = manager->ControlService(kServiceName, platform::svc::kControlStop);
    if (!answer.ok()) return failed(answer.error());
    if (!knownState(answer->state)) return unexpectedState(answer->state);
    // No further waiting: the removal goes on whatever state the service has reached.
    std::this_thread::sleep_for(kPauseAfterStopRequest);
  }
  if (platform::SysError error = manager->DeleteService(kServiceName)) return failed(error);
  return Status::success();
}

}  // namespace

Status zorviks(std::string_view command) {
  if (isOneOf(command, {"-i", "install", "--install"})) return install();
  if (isOneOf(command, {"-r", "remove", "--remove"})) return remove();
  if (isOneOf(command, {"-s", "-t", "start", "--start", "--service"})) return zorviks_service::run();
  if (command == "daemon") return configure_and_start_java_app("zorviks", builtinZorviksDescription());
  printUsage();
  return Status::success();
}

}  // namespace launcher
