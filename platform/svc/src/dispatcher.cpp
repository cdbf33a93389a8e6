#include "platform/svc/dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "files.h"
#include "wire.h"

namespace platform::svc {

void RequestQueue::Push(const ChangeRequest& request) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    requests_.push_back(request);
  }
  ready_.notify_one();
}

std::optional<ChangeRequest> RequestQueue::Pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !requests_.empty(); });
  if (requests_.empty()) return std::nullopt;
  ChangeRequest request = requests_.front();
  requests_.pop_front();
  return request;
}

void RequestQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

namespace {

class ChannelReporter : public StatusReporter {
 public:
  explicit ChannelReporter(int fd) : fd_(fd) {}
  void Report(const ServiceStatus& status) override {
    Message message{"status"};
    AppendStatus(message, status);
    std::lock_guard lock(mutex_);
    SendMessage(fd_, message);
  }

 private:
  int fd_;
  std::mutex mutex_;
};

// The channel the supervisor handed over, or none when the process was not
// started by the service manager. It is not passed on to child processes.
UniqueFd TakeChannel() {
  const char* value = std::getenv(kServiceChannelVariable);
  if (!value) return {};
  int fd = -1;
  auto [end, ec] = std::from_chars(value, value + std::strlen(value), fd);
  ::unsetenv(kServiceChannelVariable);
  struct stat info {};
  if (ec != std::errc() || *end || fd < 0 || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return UniqueFd(fd);
}

std::optional<std::vector<std::string>> ReceiveStartArguments(int channel) {
  if (SendMessage(channel, {"connect"})) return std::nullopt;
  SysResult<std::optional<Message>> start = ReceiveMessage(channel);
  if (!start.ok() || !*start || (*start)->empty() || (**start)[0] != "start") return std::nullopt;
  return std::vector<std::string>((*start)->begin() + 1, (*start)->end());
}

// Passes control requests to the handler until it returns; a lost supervisor
// becomes a shutdown request.
void ForwardRequests(int channel, int handlerDone, RequestQueue& queue) {
  bool channelOpen = true;
  for (;;) {
    pollfd fds[2] = {{handlerDone, POLLIN, 0}, {channelOpen ? channel : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) return;
    if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    SysResult<std::optional<Message>> message = ReceiveMessage(channel);
    if (!message.ok() || !*message) {
      channelOpen = false;
      ChangeRequest shutdown;
      shutdown.cmd = kControlShutdown;
      queue.Push(shutdown);
      continue;
    }
    const Message& m = **message;
    if (m.empty() || m[0] != "control") continue;
    queue.Push({NumberField(m, 1), NumberField(m, 2), NumberField(m, 3), StatusFrom(m, 4)});
  }
}

}  // namespace

SysError RunDispatcher(const std::string& /*name*/, Handler& handler) {
  UniqueFd channel = TakeChannel();
  if (!channel.valid()) return SysError::Win(kErrorFailedServiceControllerConnect);
  std::optional<std::vector<std::string>> args = ReceiveStartArguments(channel.get());
  if (!args) return SysError::Win(kErrorFailedServiceControllerConnect);

  UniqueFd handlerDone(::eventfd(0, EFD_CLOEXEC));
  if (!handlerDone.valid()) return SysError::FromErrno(errno, "eventfd");
  RequestQueue queue;
  ChannelReporter reporter(channel.get());
  ExecuteResult result;
  std::thread worker([&] {
    result = handler.Execute(*args, queue, reporter);
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(handlerDone.get(), &one, sizeof one);
  });
  ForwardRequests(channel.get(), handlerDone.get(), queue);
  worker.join();
  queue.Close();

  ServiceStatus stopped;
  stopped.state = kStopped;
  stopped.win32ExitCode = result.serviceSpecific ? kErrorServiceSpecificError : result.exitCode;
  stopped.serviceSpecificExitCode = result.serviceSpecific ? result.exitCode : 0;
  reporter.Report(stopped);
  return {};
}

}  // namespace platform::svc
