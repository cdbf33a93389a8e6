#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/svc/eventlog.h"
#include "platform/svc/manager.h"
#include "updagent/win_svc/fatal.h"
#include "updagent/win_svc/win_svc.h"

namespace updagent::win_svc {
namespace {

using namespace std::chrono_literals;
namespace svc = platform::svc;

// Failure actions of the installed service: restart after the first failure,
// run the recovery command after later ones; the count resets after 10 s.
constexpr std::chrono::milliseconds kRecoveryDelay = 10s;
constexpr std::chrono::milliseconds kFailureResetPeriod = 10s;
constexpr std::uint32_t kEventTypes = svc::kEventError | svc::kEventWarning | svc::kEventInformation;

Error SystemError(const platform::SysError& error) { return Error(error.Text()); }

Result<std::string> ProgramFullPath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error(ec.message());
  return path.string();
}

Result<svc::Manager> Connect() {
  platform::SysResult<svc::Manager> manager = svc::Manager::Connect();
  if (!manager.ok()) return SystemError(manager.error());
  return std::move(*manager);
}

svc::ServiceConfig ServiceRecord(const std::string& name, const std::string& displayName, const std::string& desc,
                                 const std::string& program) {
  svc::ServiceConfig config;
  config.name = name;
  config.displayName = displayName;
  config.description = desc;
  config.commandLine = svc::QuoteArgument(program) + " daemon";
  config.startType = svc::kAutoStart;
  return config;
}

}  // namespace

Error InstallService(const std::string& name, const std::string& displayName, const std::string& desc) {
  Result<std::string> program = ProgramFullPath();
  if (!program.ok()) return program.error();
  Result<svc::Manager> manager = Connect();
  if (!manager.ok()) return manager.error();
  if (manager->OpenService(name).ok()) return Error("service " + name + " already exists");
  if (platform::SysError error = manager->CreateService(ServiceRecord(name, displayName, desc, *program))) {
    return SystemError(error);
  }
  manager->SetRecoveryActions(
      name, {{svc::kActionRestart, kRecoveryDelay}, {svc::kActionRunCommand, kRecoveryDelay}}, kFailureResetPeriod);
  manager->SetRecoveryCommand(name, svc::QuoteArgument(*program, true) + " start");

  // A source left behind by an earlier installation is registered afresh.
  if (svc::EventSourceExists(manager->root(), name)) {
    if (platform::SysError error = svc::RemoveEventSource(manager->root(), name)) Fatal(error.Text());
  }
  if (platform::SysError error = svc::InstallEventSource(manager->root(), name, kEventTypes)) {
    manager->DeleteService(name);
    return Error("SetupEventLogSource() failed: " + error.Text());
  }
  return {};
}

Error RemoveService(const std::string& name) {
  Result<svc::Manager> manager = Connect();
  if (!manager.ok()) return manager.error();
  if (!manager->OpenService(name).ok()) return Error("service " + name + " is not installed");
  if (platform::SysError error = manager->DeleteService(name)) return SystemError(error);
  if (platform::SysError error = svc::RemoveEventSource(manager->root(), name)) {
    return Error("RemoveEventLogSource() failed: " + error.Text());
  }
  return {};
}

Error StartService(const std::string& name) {
  Result<svc::Manager> manager = Connect();
  if (!manager.ok()) return manager.error();
  if (auto service = manager->OpenService(name); !service.ok()) {
    return Error("could not access service: " + service.error().Text());
  }
  if (platform::SysError error = manager->StartService(name, {"is", "manual-started"})) {
    return Error("could not start service: " + error.Text());
  }
  return {};
}

Error ControlService(const std::string& name, std::uint32_t c, std::uint32_t to, const ControlTiming& timing) {
  Result<svc::Manager> manager = Connect();
  if (!manager.ok()) return manager.error();
  if (auto service = manager->OpenService(name); !service.ok()) {
    return Error("could not access service: " + service.error().Text());
  }
  platform::SysResult<svc::ServiceStatus> status = manager->ControlService(name, c);
  if (!status.ok()) return Error("could not send control=" + std::to_string(c) + ": " + status.error().Text());
  auto deadline = std::chrono::steady_clock::now() + timing.timeout;
  while (status->state != to) {
    if (deadline < std::chrono::steady_clock::now()) {
      return Error("timeout waiting for service to go to state=" + std::to_string(to));
    }
    std::this_thread::sleep_for(timing.pollInterval);
    status = manager->QueryStatus(name);
    if (!status.ok()) return Error("could not retrieve service status: " + status.error().Text());
  }
  return {};
}

Result<bool> CheckIfServiceStopped(const std::string& name) {
  Result<svc::Manager> manager = Connect();
  if (!manager.ok()) return manager.error();
  if (auto service = manager->OpenService(name); !service.ok()) {
    return Error("could not access service: " + service.error().Text());
  }
  platform::SysResult<svc::ServiceStatus> status = manager->QueryStatus(name);
  if (!status.ok()) return Error("could not retrieve service status: " + status.error().Text());
  return status->state == svc::kStopped;
}

}  // namespace updagent::win_svc
