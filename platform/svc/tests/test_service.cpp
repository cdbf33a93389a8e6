// A service for the service manager's tests.
//   test_service                 runs as a service (see TEST_SERVICE_* settings)
//   test_service start <name>    starts the service <name> (a recovery command)
//   test_service console         runs the dispatcher and prints its error number
// Settings: TEST_SERVICE_LOG, a file that gets one line per event;
// TEST_SERVICE_FAIL_TRIGGER, a file whose appearance makes the running service
// delete it and exit with code 1.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/svc/dispatcher.h"
#include "platform/svc/manager.h"

namespace {

using namespace platform::svc;
using platform::SysError;
using platform::SysResult;

void Log(const std::string& line) {
  if (const char* path = std::getenv("TEST_SERVICE_LOG")) {
    std::ofstream(path, std::ios::app) << line << '\n';
  }
}

void WatchFailTrigger() {
  const char* trigger = std::getenv("TEST_SERVICE_FAIL_TRIGGER");
  if (!trigger) return;
  std::thread([path = std::string(trigger)] {
    for (;;) {
      if (std::filesystem::remove(path)) {
        Log("failing");
        std::_Exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }).detach();
}

ServiceStatus InState(std::uint32_t state, std::uint32_t accepts = 0) {
  ServiceStatus status;
  status.state = state;
  status.accepts = accepts;
  return status;
}

class TestHandler : public Handler {
 public:
  ExecuteResult Execute(const std::vector<std::string>& args, RequestQueue& requests,
                        StatusReporter& changes) override {
    std::string line = "start pid=" + std::to_string(::getpid()) + " args=";
    for (const std::string& arg : args) line += "[" + arg + "]";
    Log(line);
    changes.Report(InState(kStartPending));
    WatchFailTrigger();
    changes.Report(InState(kRunning, kAcceptStop | kAcceptPauseContinue | kAcceptShutdown));
    while (std::optional<ChangeRequest> request = requests.Pop()) {
      Log("control " + std::to_string(request->cmd) + " state=" + std::to_string(request->currentStatus.state));
      if (request->cmd == kControlStop || request->cmd == kControlShutdown) {
        changes.Report(InState(kStopPending));
        return {false, 0};
      }
      if (request->cmd == kControlInterrogate) changes.Report(request->currentStatus);
    }
    return {true, 42};
  }
};

}  // namespace

using platform::SysError;
using platform::SysResult;
using platform::svc::Manager;
using platform::svc::RunDispatcher;

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "start" && argc > 2) {
    SysResult<Manager> manager = Manager::Connect();
    SysError error = manager.ok() ? manager->StartService(argv[2], {"recovered"}) : manager.error();
    Log("recovery command: " + std::to_string(error.Code()));
    return error ? 1 : 0;
  }
  TestHandler handler;
  SysError error = RunDispatcher("testsvc", handler);
  if (mode == "console") std::printf("%u %s\n", error.Code(), error.Text().c_str());
  return error ? 2 : 0;
}
