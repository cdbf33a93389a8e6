// The service side of `zorviks` over the station's service manager.
//
// The service main (the dispatcher's handler thread) reports running and then
// serves the control requests; the actor system runs the Java service application
// on a thread of its own, so that once a Stop has been reported the service main
// can hand back to the dispatcher and the process ends, taking the Java virtual
// machine with it, whatever the application is doing. When the application ends
// without a Stop (it did not start, an exception escaped its main, or it ended by
// itself), the actor closes the request queue, which ends the service main as a
// Stop would, and the service reports stopped with its own exit code.
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "launcher/log.h"
#include "launcher/zorviks_service.h"
#include "platform/svc/dispatcher.h"
#include "service_error.h"

namespace launcher::zorviks_service {

namespace {

platform::svc::ServiceStatus statusReport(std::uint32_t state, std::uint32_t accepts) {
  platform::svc::ServiceStatus status;
  status.state = state;
  status.accepts = accepts;
  return status;
}

platform::svc::ServiceStatus stoppedReport(std::optional<JavaAppEnd> javaEnd) {
  platform::svc::ServiceStatus status = statusReport(platform::svc::kStopped, 0);
  if (javaEnd) {
    status.win32ExitCode = platform::kErrorServiceSpecificError;
    status.serviceSpecificExitCode = exitCodeOf(*javaEnd);
  }
  return status;
}

std::string whyItStops(JavaAppEnd end) {
  switch (end) {
    case JavaAppEnd::notStarted: return "did not start";
    case JavaAppEnd::threw: return "ended by an exception";
    case JavaAppEnd::returned: break;
  }
  return "ended by itself";
}

// How the Java service application ended, when it did. Shared by the service main
// and the actor, which may outlive it: the actor closes the queue only while the
// service main still serves it.
struct JavaServiceEnd {
  std::mutex lock;
  platform::svc::RequestQueue* requests = nullptr;
  std::optional<JavaAppEnd> end;

  void report(JavaAppEnd how) {
    std::lock_guard guard(lock);
    end = how;
    if (requests != nullptr) requests->Close();
  }
  std::optional<JavaAppEnd> current() {
    std::lock_guard guard(lock);
    return end;
  }
  std::optional<JavaAppEnd> release() {
    std::lock_guard guard(lock);
    requests = nullptr;
    return end;
  }
};

class ZorviksHandler final : public platform::svc::Handler {
 public:
  platform::svc::ExecuteResult Execute(const std::vector<std::string>& args, platform::svc::RequestQueue& requests,
                                       platform::svc::StatusReporter& changes) override {
    startArguments_ = args;  // kept as the station keeps them; nothing reads them
    auto actors = std::make_shared<ActorSystem>(kActorSystemName);
    auto javaEnd = std::make_shared<JavaServiceEnd>();
    javaEnd->requests = &requests;
    actors->start([javaEnd] { javaEnd->report(zorviksActorStart().end); });
    StopFlag flag = makeStopFlag();

    changes.Report(statusReport(platform::svc::kRunning, platform::svc::kAcceptStop));
    std::thread watcher([watcherShare = flag, actors, javaEnd, &changes] {
      watchForStop(watcherShare, [&] { changes.Report(stoppedReport(javaEnd->current())); }, *actors);
    });
    std::thread([actors] { actors->run(); }).detach();

    // The control handler: after a Stop its share of the flag is dropped and no
    // later request is served.
    while (std::optional<platform::svc::ChangeRequest> request = requests.Pop()) {
      handleControl(flag, request->cmd);
      if (request->cmd == kControlStop) break;
    }
    if (!flag->exchange(true)) flag->notify_all();  // the queue closed without a Stop
    flag.reset();
    watcher.join();
    if (std::optional<JavaAppEnd> end = javaEnd->release()) {
      log::error(log::kTargetService, "the Java service application " + whyItStops(*end) +
                                          "; the service stops with exit code " + std::to_string(exitCodeOf(*end)));
      return {true, exitCodeOf(*end)};
    }
    return {};
  }

 private:
  std::vector<std::string> startArguments_;
};

}  // namespace

Status run() {
  log::info(log::kTargetService, std::string("Inside run method ") + kServiceName);
  ZorviksHandler handler;
  platform::SysError error = platform::svc::RunDispatcher(kServiceName, handler);
  if (error) return Status::error(serviceErrorDebug(error));
  return Status::success();
}

}  // namespace launcher::zorviks_service
