// The service side of `zorviks` over the station's service manager.
//
// The service main (the dispatcher's handler thread) reports running and then
// serves the control requests; the actor system runs the Java service application
// on a thread of its own, so that once a Stop has been reported the service main
// can hand back to the dispatcher and the process ends, taking the Java virtual
// machine with it, whatever the application is doing.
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

class ZorviksHandler final : public platform::svc::Handler {
 public:
  platform::svc::ExecuteResult Execute(const std::vector<std::string>& args, platform::svc::RequestQueue& requests,
                                       platform::svc::StatusReporter& changes) override {
    startArguments_ = args;  // kept as the station keeps them; nothing reads them
    auto actors = std::make_shared<ActorSystem>(kActorSystemName);
    actors->start(zorviksActorStart);
    StopFlag flag = makeStopFlag();

    changes.Report(statusReport(platform::svc::kRunning, platform::svc::kAcceptStop));
    std::thread watcher([watcherShare = flag, actors, &changes] {
      watchForStop(watcherShare, [&] { changes.Report(statusReport(platform::svc::kStopped, 0)); }, *actors);
    });
    std::thread([actors] { actors->run(); }).detach();

    // The control handler: after a Stop its share of the flag is dropped and no
    // later request is served.
    while (std::optional<platform::svc::ChangeRequest> request = requests.Pop()) {
      handleControl(flag, request->cmd);
      if (request->cmd == kControlStop) break;
    }
    if (!flag->exchange(true)) flag->notify_all();  // the dispatcher closed without a Stop
    flag.reset();
    watcher.join();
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
