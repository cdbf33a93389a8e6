#include "supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "layout.h"
#include "platform/svc/dispatcher.h"
#include "record.h"
#include "wire.h"

extern char** environ;

namespace platform::svc {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A service process that never reaches its dispatcher is ended after this long.
constexpr milliseconds kConnectTimeout{30000};
// A service process that reported stopped but lingers is ended after this long.
constexpr milliseconds kStopGrace{10000};
constexpr milliseconds kPollInterval{50};
constexpr int kChannelFdInService = 3;

std::int64_t WallClockMs() {
  return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The starter's environment, with the manager's state folder and, for the
// service itself, the channel to its dispatcher.
std::vector<std::string> ServiceEnvironment(const std::filesystem::path& root, bool withChannel) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view item(*entry);
    if (item.starts_with("SCM_ROOT=") || item.starts_with(std::string(kServiceChannelVariable) + "=")) continue;
    env.emplace_back(item);
  }
  env.push_back("SCM_ROOT=" + root.string());
  if (withChannel) env.push_back(std::string(kServiceChannelVariable) + "=" + std::to_string(kChannelFdInService));
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn with default signal handling and an empty signal mask.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  SysResult<pid_t> Spawn(std::vector<std::string> argv, std::vector<std::string> env, short flags) {
    posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> vars = Pointers(env);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), vars.data());
    if (error != 0) return SysError::FromErrno(error, "start " + argv[0]);
    return pid;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

class Supervisor {
 public:
  Supervisor(std::filesystem::path root, std::string name, UniqueFd lock)
      : root_(std::move(root)), name_(std::move(name)), paths_(PathsFor(root_, name_)), lock_(std::move(lock)) {}

  // Runs the service until it stops for good, then ends the supervisor's work.
  void Run(std::vector<std::string> args, UniqueFd ready);

 private:
  enum class Ending { kStopped, kFailed, kNoDispatcher };

  SysError Spawn(const std::vector<std::string>& args);
  Ending Serve();
  Ending Conclude();
  void Drain();
  void OnChannelMessage(const Message& message);
  // Answers one control client. A start request while `waitingToRestart` gives its
  // arguments and keeps the client in starter_ for the outcome.
  std::optional<std::vector<std::string>> OnClient(bool waitingToRestart);
  std::optional<std::vector<std::string>> WaitToRestart(milliseconds delay);
  void AnswerStarter(const SysError& error);
  Message AnswerControl(std::uint32_t control);
  void Publish() { WriteStatusFile(paths_, status_); }
  std::optional<RecoveryAction> NextRecoveryAction(const ServiceConfig& config);
  bool StillWanted();
  void Finish();
  void RunRecoveryCommand(const std::string& command);

  std::filesystem::path root_;
  std::string name_;
  ServicePaths paths_;
  UniqueFd lock_;
  UniqueFd listen_;
  UniqueFd channel_;
  UniqueFd starter_;  // a start request waiting for its answer
  pid_t child_ = 0;
  ServiceStatus status_;
  bool connected_ = false;
  bool stopReported_ = false;
  Clock::time_point spawned_;
  Clock::time_point stopped_;
};

void ReportReady(UniqueFd& ready, const SysError& error) {
  if (!ready.valid()) return;
  Message message = error ? Message{"error", std::to_string(error.Code()), error.Text()} : Message{"ok"};
  std::string packet;
  for (const std::string& field : message) packet += field + '\0';
  [[maybe_unused]] ssize_t n = ::write(ready.get(), packet.data(), packet.size());
  ready.Reset();
}

void Supervisor::Run(std::vector<std::string> args, UniqueFd ready) {
  status_.supervisorId = ::getpid();
  std::optional<std::string> recoveryCommand;
  for (;;) {
    SysError error;
    if (!listen_.valid()) {
      SysResult<UniqueFd> listening = ListenOnControlSocket(paths_);
      if (listening.ok()) listen_ = std::move(*listening);
      else error = listening.error();
    }
    if (!error) error = Spawn(args);
    if (error) {
      status_ = {kStopped, 0, 0, 0, error.Code(), 0, 0, ::getpid()};
      Publish();
    }
    ReportReady(ready, error);
    AnswerStarter(error);
    if (error) break;
    if (Serve() != Ending::kFailed) break;
    SysResult<ServiceConfig> config = ReadConfig(paths_);
    std::optional<RecoveryAction> action;
    if (config.ok()) action = NextRecoveryAction(*config);
    if (!action || (action->type != kActionRestart && action->type != kActionRunCommand)) break;
    std::optional<std::vector<std::string>> startedEarly = WaitToRestart(action->delay);
    if (!StillWanted()) break;
    if (startedEarly) {
      args = std::move(*startedEarly);
      continue;
    }
    if (action->type == kActionRunCommand) {
      recoveryCommand = config->recoveryCommand;
      break;
    }
    args = {};  // a restart by the manager passes no start arguments
  }
  Finish();
  if (recoveryCommand) RunRecoveryCommand(*recoveryCommand);
}

// The service reads as stopped during the delay, so a start must start it, as it
// does any stopped service: a start request ends the wait at once.
std::optional<std::vector<std::string>> Supervisor::WaitToRestart(milliseconds delay) {
  const Clock::time_point until = Clock::now() + delay;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{listen_.get(), POLLIN, 0};
    const int wait = static_cast<int>(std::min(left, kPollInterval).count());
    if (::poll(&fd, 1, std::max(wait, 1)) > 0 && (fd.revents & POLLIN)) {
      if (std::optional<std::vector<std::string>> args = OnClient(true)) return args;
    }
  }
}

void Supervisor::AnswerStarter(const SysError& error) {
  if (!starter_.valid()) return;
  SendMessage(starter_.get(), error ? Message{"error", std::to_string(error.Code()), error.Text()} : Message{"ok"});
  starter_.Reset();
}

SysError Supervisor::Spawn(const std::vector<std::string>& args) {
  SysResult<ServiceConfig> config = ReadConfig(paths_);
  if (!config.ok()) return config.error();
  std::vector<std::string> argv = SplitCommandLine(config->commandLine);
  if (argv.empty()) return SysError::Win(kErrorFileNotFound);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    return SysError::FromErrno(errno, "socketpair");
  }
  // Above the service's channel number, so that dup2 clears close-on-exec.
  UniqueFd ours(::fcntl(pair[0], F_DUPFD_CLOEXEC, 10));
  UniqueFd theirs(::fcntl(pair[1], F_DUPFD_CLOEXEC, 10));
  ::close(pair[0]);
  ::close(pair[1]);
  UniqueFd console(::open(paths_.console.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!ours.valid() || !theirs.valid() || !console.valid()) return SysError::FromErrno(errno, "prepare service");

  SpawnSettings settings;
  posix_spawn_file_actions_addopen(&settings.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&settings.actions, console.get(), 1);
  posix_spawn_file_actions_adddup2(&settings.actions, console.get(), 2);
  posix_spawn_file_actions_adddup2(&settings.actions, theirs.get(), kChannelFdInService);
  posix_spawn_file_actions_addchdir_np(&settings.actions, "/");
  SysResult<pid_t> pid = settings.Spawn(argv, ServiceEnvironment(root_, true), 0);
  if (!pid.ok()) return pid.error();

  child_ = *pid;
  channel_ = std::move(ours);
  connected_ = false;
  stopReported_ = false;
  spawned_ = Clock::now();
  status_ = {kStartPending, 0, 0, 0, 0, 0, child_, ::getpid()};
  Publish();
  Message start{"start", name_};
  start.insert(start.end(), args.begin(), args.end());
  SendMessage(channel_.get(), start);
  return {};
}

Supervisor::Ending Supervisor::Serve() {
  for (;;) {
    pollfd fds[2] = {{channel_.get(), POLLIN, 0}, {listen_.get(), POLLIN, 0}};
    int ready = ::poll(fds, 2, static_cast<int>(kPollInterval.count()));
    if (ready > 0 && channel_.valid() && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) Drain();
    if (ready > 0 && (fds[1].revents & POLLIN)) OnClient(false);

    int waitStatus = 0;
    if (::waitpid(child_, &waitStatus, WNOHANG) == child_) return Conclude();
    Clock::time_point now = Clock::now();
    if ((!connected_ && now - spawned_ > kConnectTimeout) || (stopReported_ && now - stopped_ > kStopGrace)) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &waitStatus, 0);
      return Conclude();
    }
  }
}

// Reads every message the service sent; closes the channel when it hung up.
void Supervisor::Drain() {
  while (channel_.valid()) {
    pollfd fd{channel_.get(), POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) return;
    SysResult<std::optional<Message>> message = ReceiveMessage(channel_.get());
    if (!message.ok() || !*message) {
      channel_.Reset();
      return;
    }
    OnChannelMessage(**message);
  }
}

Supervisor::Ending Supervisor::Conclude() {
  Drain();
  channel_.Reset();
  child_ = 0;
  // A service that reports stopped with an exit code has failed too, and keeps its code.
  const bool stoppedWithError = stopReported_ && status_.win32ExitCode != 0;
  Ending ending = stoppedWithError ? Ending::kFailed
                  : stopReported_  ? Ending::kStopped
                  : connected_     ? Ending::kFailed
                                   : Ending::kNoDispatcher;
  if (ending == Ending::kFailed && !stopReported_) {
    status_ = {kStopped, 0, 0, 0, kErrorProcessAborted, 0, 0, ::getpid()};
  } else if (ending == Ending::kNoDispatcher) {
    status_ = {kStopped, 0, 0, 0, kErrorServiceRequestTimeout, 0, 0, ::getpid()};
  }
  status_.state = kStopped;
  status_.accepts = 0;
  status_.processId = 0;
  Publish();
  return ending;
}

void Supervisor::OnChannelMessage(const Message& message) {
  if (message.empty()) return;
  if (message[0] == "connect") {
    connected_ = true;
  } else if (message[0] == "status") {
    ServiceStatus reported = StatusFrom(message, 1);
    reported.processId = child_;
    reported.supervisorId = ::getpid();
    status_ = reported;
    if (status_.state == kStopped && !stopReported_) {
      stopReported_ = true;
      stopped_ = Clock::now();
    }
    Publish();
  }
}

std::optional<std::vector<std::string>> Supervisor::OnClient(bool waitingToRestart) {
  UniqueFd client(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!client.valid()) return std::nullopt;
  SetReceiveTimeout(client.get(), milliseconds(1000));
  SysResult<std::optional<Message>> request = ReceiveMessage(client.get());
  if (!request.ok() || !*request || (*request)->empty()) return std::nullopt;
  const Message& message = **request;
  if (message[0] == "start" && waitingToRestart) {
    starter_ = std::move(client);  // answered once the service is started
    return std::vector<std::string>(message.begin() + 1, message.end());
  }
  Message answer = message[0] == "control" ? AnswerControl(NumberField(message, 1))
                   : message[0] == "start" ? Message{"error", std::to_string(kErrorServiceAlreadyRunning)}
                                           : Message{"error", std::to_string(kErrorInvalidServiceControl)};
  SendMessage(client.get(), answer);
  return std::nullopt;
}

std::uint32_t RequiredAccept(std::uint32_t control) {
  switch (control) {
    case kControlStop: return kAcceptStop;
    case kControlPause:
    case kControlContinue: return kAcceptPauseContinue;
    case kControlShutdown: return kAcceptShutdown;
    default: return 0;
  }
}

Message AnswerError(std::uint32_t code) { return {"error", std::to_string(code)}; }

Message Supervisor::AnswerControl(std::uint32_t control) {
  if (status_.state == kStopped || stopReported_ || !channel_.valid()) return AnswerError(kErrorServiceNotActive);
  if (!connected_ || status_.state == kStopPending) return AnswerError(kErrorServiceCannotAcceptCtrl);
  if (control < kControlStop || control > kControlShutdown) return AnswerError(kErrorInvalidServiceControl);
  std::uint32_t required = RequiredAccept(control);
  if (required && !(status_.accepts & required)) return AnswerError(kErrorInvalidServiceControl);
  Message forward{"control", std::to_string(control), "0", "0"};
  AppendStatus(forward, status_);
  if (SendMessage(channel_.get(), forward)) return AnswerError(kErrorServiceCannotAcceptCtrl);
  Message answer{"ok"};
  AppendStatus(answer, status_);
  return answer;
}

std::optional<RecoveryAction> Supervisor::NextRecoveryAction(const ServiceConfig& config) {
  FailureHistory history = ReadFailureHistory(paths_);
  std::int64_t now = WallClockMs();
  if (now - history.lastFailureMs >= config.resetPeriod.count()) history.count = 0;
  history.count += 1;
  history.lastFailureMs = now;
  WriteFailureHistory(paths_, history);
  if (config.recoveryActions.empty()) return std::nullopt;
  std::size_t index = std::min<std::size_t>(history.count, config.recoveryActions.size()) - 1;
  return config.recoveryActions[index];
}

// A service removed meanwhile is not brought back.
bool Supervisor::StillWanted() {
  SysResult<ServiceConfig> config = ReadConfig(paths_);
  return config.ok() && !config->deletePending;
}

// Deletes a service marked for deletion and gives up the instance lock, both
// under the manager's lock so that a concurrent DeleteService sees one or the other.
void Supervisor::Finish() {
  listen_.Reset();
  ::unlink(paths_.control.c_str());
  SysResult<ScopedLock> managerLock = ScopedLock::Acquire(ManagerLockPath(root_));
  SysResult<ServiceConfig> config = ReadConfig(paths_);
  if (config.ok() && config->deletePending) {
    std::error_code ignored;
    std::filesystem::remove_all(paths_.dir, ignored);
  }
  lock_.Reset();
}

void Supervisor::RunRecoveryCommand(const std::string& command) {
  std::vector<std::string> argv = SplitCommandLine(command);
  if (argv.empty()) return;
  SpawnSettings settings;
  settings.Spawn(argv, ServiceEnvironment(root_, false), POSIX_SPAWN_SETSID);
}

// Keeps descriptors 0-2 (pointed at /dev/null) and the two given ones, moved
// to numbers of their own; closes all others the caller had open.
std::pair<int, int> DetachDescriptors(int lock, int ready) {
  int newLock = ::fcntl(lock, F_DUPFD_CLOEXEC, 100);
  int newReady = ::fcntl(ready, F_DUPFD_CLOEXEC, 100);
  int low = std::min(newLock, newReady), high = std::max(newLock, newReady);
  ::close_range(3, static_cast<unsigned>(low - 1), 0);
  ::close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
  ::close_range(static_cast<unsigned>(high + 1), ~0U, 0);
  int devNull = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) ::dup2(devNull, fd);
  if (devNull > 2) ::close(devNull);
  return {newLock, newReady};
}

[[noreturn]] void BecomeSupervisor(const std::filesystem::path& root, const std::string& name,
                                   const std::vector<std::string>& args, int lock, int ready) {
  try {
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGCHLD, SIG_DFL);
    auto [lockFd, readyFd] = DetachDescriptors(lock, ready);
    if (::chdir("/") != 0) ::_exit(1);
    Supervisor(root, name, UniqueFd(lockFd)).Run(args, UniqueFd(readyFd));
  } catch (...) {
  }
  ::_exit(0);
}

SysError ReadReadyAnswer(int fd) {
  std::string answer;
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  if (answer.starts_with(std::string("ok") + '\0')) return {};
  if (!answer.starts_with(std::string("error") + '\0')) {
    return SysError(kErrorInternalError, "the service supervisor ended before it started the service");
  }
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = answer.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(answer.substr(start, end - start));
  }
  return SysError(NumberField(fields, 1), fields.size() > 2 ? fields[2] : std::string());
}

}  // namespace

SysError LaunchSupervisor(const std::filesystem::path& root, const std::string& name,
                          const std::vector<std::string>& args, UniqueFd instanceLock) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return SysError::FromErrno(errno, "pipe");
  UniqueFd readEnd(ready[0]), writeEnd(ready[1]);
  pid_t intermediate = ::fork();
  if (intermediate < 0) return SysError::FromErrno(errno, "fork");
  if (intermediate == 0) {
    // The intermediate process ends at once, so the supervisor belongs to no caller.
    pid_t supervisor = ::fork();
    if (supervisor == 0) BecomeSupervisor(root, name, args, instanceLock.get(), writeEnd.get());
    ::_exit(supervisor < 0 ? 1 : 0);
  }
  writeEnd.Reset();
  instanceLock.Reset();
  int status = 0;
  while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return SysError::FromErrno(EAGAIN, "fork");
  return ReadReadyAnswer(readEnd.get());
}

}  // namespace platform::svc
