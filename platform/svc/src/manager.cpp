#include "platform/svc/manager.h"

#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include "files.h"
#include "layout.h"
#include "record.h"
#include "supervisor.h"
#include "wire.h"

namespace platform::svc {
namespace {

using std::chrono::milliseconds;

// How long StartService waits for the supervisor of a service that reported
// stopped to finish before it calls the service still running.
constexpr milliseconds kPreviousInstanceWait{15000};
// How long ControlService waits for the supervisor's answer.
constexpr milliseconds kControlAnswerTimeout{30000};

// True while a supervisor holds the service's instance lock.
bool IsRunning(const ServicePaths& paths) {
  SysResult<UniqueFd> fd = OpenLockFile(paths.lock);
  return fd.ok() && !TryLock(fd->get(), LOCK_SH);
}

// Asks a supervisor that waits to restart its stopped service to start it now.
// None when no supervisor took the request (it is finishing, or runs the service).
std::optional<SysError> StartWaitingService(const ServicePaths& paths, const std::vector<std::string>& args) {
  SysResult<UniqueFd> connection = ConnectToControlSocket(paths, kControlAnswerTimeout);
  if (!connection.ok()) return std::nullopt;
  Message request{"start"};
  request.insert(request.end(), args.begin(), args.end());
  if (SendMessage(connection->get(), request)) return std::nullopt;
  SysResult<std::optional<Message>> answer = ReceiveMessage(connection->get());
  if (!answer.ok() || !*answer || (*answer)->empty()) return std::nullopt;
  const Message& message = **answer;
  if (message[0] == "ok") return SysError();
  if (NumberField(message, 1) == kErrorServiceAlreadyRunning) return std::nullopt;
  const std::uint32_t code = NumberField(message, 1);
  return message.size() > 2 ? SysError(code, message[2]) : SysError::Win(code);
}

}  // namespace

SysResult<Manager> Manager::Connect(std::filesystem::path root) {
  if (SysError error = CreateFolders(root / "services")) return error;
  if (::access((root / "services").c_str(), W_OK) != 0) return SysError::Win(kErrorAccessDenied);
  return Manager(std::move(root));
}

SysError Manager::CreateService(const ServiceConfig& config) {
  if (SysError error = ValidateName(config.name)) return error;
  SysResult<ScopedLock> lock = ScopedLock::Acquire(ManagerLockPath(root_));
  if (!lock.ok()) return lock.error();
  ServicePaths paths = PathsFor(root_, config.name);
  SysResult<ServiceConfig> existing = ReadConfig(paths);
  if (existing.ok()) {
    return SysError::Win(existing->deletePending ? kErrorServiceMarkedForDelete : kErrorServiceExists);
  }
  if (existing.error().Code() != kErrorServiceDoesNotExist) return existing.error();
  if (SysError error = CreateFolders(paths.dir)) return error;
  ::unlink(paths.status.c_str());
  ::unlink(paths.failures.c_str());
  ServiceConfig fresh = config;
  fresh.deletePending = false;
  return WriteConfig(paths, fresh);
}

SysResult<ServiceConfig> Manager::OpenService(const std::string& name) const {
  if (SysError error = ValidateName(name)) return error;
  return ReadConfig(PathsFor(root_, name));
}

namespace {

// The record of an existing service not marked for deletion, read under the manager's lock.
struct LockedService {
  ScopedLock lock;
  ServicePaths paths;
  ServiceConfig config;
};

SysResult<LockedService> LockService(const std::filesystem::path& root, const std::string& name) {
  if (SysError error = ValidateName(name)) return error;
  SysResult<ScopedLock> lock = ScopedLock::Acquire(ManagerLockPath(root));
  if (!lock.ok()) return lock.error();
  ServicePaths paths = PathsFor(root, name);
  SysResult<ServiceConfig> config = ReadConfig(paths);
  if (!config.ok()) return config.error();
  if (config->deletePending) return SysError::Win(kErrorServiceMarkedForDelete);
  return LockedService{std::move(*lock), std::move(paths), std::move(*config)};
}

}  // namespace

SysError Manager::DeleteService(const std::string& name) {
  SysResult<LockedService> service = LockService(root_, name);
  if (!service.ok()) return service.error();
  if (IsRunning(service->paths)) {
    service->config.deletePending = true;
    return WriteConfig(service->paths, service->config);
  }
  std::error_code ec;
  std::filesystem::remove_all(service->paths.dir, ec);
  if (ec) return SysError::FromErrno(ec.value(), "delete " + service->paths.dir.string());
  return {};
}

template <class Change>
SysError Manager::ChangeConfig(const std::string& name, Change change) {
  SysResult<LockedService> service = LockService(root_, name);
  if (!service.ok()) return service.error();
  change(service->config);
  return WriteConfig(service->paths, service->config);
}

SysError Manager::SetRecoveryActions(const std::string& name, std::vector<RecoveryAction> actions,
                                     std::chrono::milliseconds resetPeriod) {
  return ChangeConfig(name, [&](ServiceConfig& config) {
    config.recoveryActions = std::move(actions);
    config.resetPeriod = resetPeriod;
  });
}

SysError Manager::SetRecoveryCommand(const std::string& name, std::string command) {
  return ChangeConfig(name, [&](ServiceConfig& config) { config.recoveryCommand = std::move(command); });
}

SysError Manager::StartService(const std::string& name, const std::vector<std::string>& args) {
  if (SysError error = ValidateName(name)) return error;
  ServicePaths paths = PathsFor(root_, name);
  auto deadline = std::chrono::steady_clock::now() + kPreviousInstanceWait;
  for (;;) {
    {
      SysResult<LockedService> service = LockService(root_, name);
      if (!service.ok()) return service.error();
      SysResult<UniqueFd> instance = OpenLockFile(paths.lock);
      if (!instance.ok()) return instance.error();
      if (TryLock(instance->get(), LOCK_EX)) return LaunchSupervisor(root_, name, args, std::move(*instance));
    }
    // A supervisor still holds the instance: it runs the service, waits to restart
    // it after a failure, or is finishing after the service stopped.
    if (ReadStatusFile(paths).state != kStopped) return SysError::Win(kErrorServiceAlreadyRunning);
    if (std::optional<SysError> started = StartWaitingService(paths, args)) return *started;
    if (std::chrono::steady_clock::now() > deadline) return SysError::Win(kErrorServiceAlreadyRunning);
    std::this_thread::sleep_for(milliseconds(20));
  }
}

SysResult<ServiceStatus> Manager::ControlService(const std::string& name, std::uint32_t control) {
  if (SysError error = ValidateName(name)) return error;
  ServicePaths paths = PathsFor(root_, name);
  SysResult<ServiceConfig> config = ReadConfig(paths);
  if (!config.ok()) return config.error();
  SysResult<UniqueFd> connection = ConnectToControlSocket(paths, kControlAnswerTimeout);
  if (!connection.ok()) {
    bool denied = connection.error().Code() == kErrorAccessDenied;
    return SysError::Win(denied ? kErrorAccessDenied : kErrorServiceNotActive);
  }
  if (SendMessage(connection->get(), {"control", std::to_string(control)})) {
    return SysError::Win(kErrorServiceNotActive);
  }
  SysResult<std::optional<Message>> answer = ReceiveMessage(connection->get());
  if (!answer.ok() || !*answer || (*answer)->empty()) {
    // A supervisor that ends after the service stopped drops the connections still waiting.
    bool stopped = QueryStatus(name).ok() && QueryStatus(name)->state == kStopped;
    return SysError::Win(stopped ? kErrorServiceNotActive : kErrorServiceRequestTimeout);
  }
  const Message& message = **answer;
  if (message[0] != "ok") return SysError::Win(NumberField(message, 1));
  ServiceStatus status = StatusFrom(message, 1);
  status.supervisorId = ReadStatusFile(paths).supervisorId;
  return status;
}

SysResult<ServiceStatus> Manager::QueryStatus(const std::string& name) const {
  if (SysError error = ValidateName(name)) return error;
  ServicePaths paths = PathsFor(root_, name);
  SysResult<ServiceConfig> config = ReadConfig(paths);
  if (!config.ok()) return config.error();
  ServiceStatus status = ReadStatusFile(paths);
  // A supervisor that was killed leaves its last status behind.
  if (status.state != kStopped && !IsRunning(paths)) status = ServiceStatus{};
  return status;
}

}  // namespace platform::svc
