#include "updagent/win_svc/ota_update_client_service.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/svc/testing.h"

namespace updagent::win_svc {
namespace {

namespace svc = platform::svc;

// Records the reports; the scripted requests reach the queue once the service
// is first reported running, as the manager's controls do.
class RecordingReporter : public svc::StatusReporter {
 public:
  explicit RecordingReporter(svc::RequestQueue& queue) : queue_(queue) {}
  void Report(const svc::ServiceStatus& status) override {
    reports.push_back(status);
    if (status.state != svc::kRunning || sent_) return;
    sent_ = true;
    for (const auto& request : script) queue_.Push(request);
  }
  std::vector<svc::ServiceStatus> reports;
  std::vector<svc::ChangeRequest> script;

 private:
  svc::RequestQueue& queue_;
  bool sent_ = false;
};

Error ReadyAtOnce(const Bytes&, const std::vector<std::string>&, std::stop_token, const std::function<void()>& ready) {
  ready();
  return {};
}

class HandlerTest : public ::testing::Test {
 protected:
  svc::ChangeRequest Request(std::uint32_t cmd) {
    svc::ChangeRequest request;
    request.cmd = cmd;
    request.currentStatus.state = svc::kRunning;
    request.currentStatus.accepts = 7;
    return request;
  }
  std::vector<svc::Event> Events() { return svc::ReadEvents(dir.path(), "tesvc").value(); }

  svc::testing::TempDir dir;
  svc::EventLog logger = std::move(*svc::EventLog::Open("tesvc", dir.path()));
  svc::RequestQueue queue;
  RecordingReporter reporter{queue};
};

// The body runs until it is told to stop, and it has returned when Execute does.
TEST_F(HandlerTest, StartsTheBodyReportsRunningAndStopsOnStop) {
  std::promise<std::pair<Bytes, std::vector<std::string>>> bodyCall;
  std::atomic<bool> bodyReturned{false};
  otaUpdateClientService handler(
      [&](const Bytes& key, const std::vector<std::string>& args, std::stop_token stop,
          const std::function<void()>& ready) {
        bodyCall.set_value({key, args});
        ready();
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bodyReturned = true;
        return Error();
      },
      logger, Bytes(32, 0xAB));
  reporter.script.push_back(Request(svc::kControlStop));
  svc::ExecuteResult result = handler.Execute({"tesvc", "is", "manual-started"}, queue, reporter);
  EXPECT_TRUE(bodyReturned);
  EXPECT_FALSE(result.serviceSpecific);
  EXPECT_EQ(result.exitCode, 0u);

  auto [key, args] = bodyCall.get_future().get();
  EXPECT_EQ(key, Bytes(32, 0xAB));
  EXPECT_EQ(args, (std::vector<std::string>{"tesvc", "is", "manual-started"}));
  ASSERT_EQ(reporter.reports.size(), 3u);
  EXPECT_EQ(reporter.reports[0].state, svc::kStartPending);
  EXPECT_EQ(reporter.reports[1].state, svc::kRunning);
  EXPECT_EQ(reporter.reports[1].accepts, 7u);
  EXPECT_EQ(reporter.reports[2].state, svc::kStopPending);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].type, svc::kEventInformation);
  EXPECT_EQ(Events()[0].message, "Shutting down");
  EXPECT_EQ(Events()[0].eventId, 1u);
}

TEST_F(HandlerTest, PauseAndContinueWriteOneErrorEventEachAndChangeNothing) {
  otaUpdateClientService handler(ReadyAtOnce, logger, {});
  reporter.script.push_back(Request(svc::kControlPause));
  reporter.script.push_back(Request(svc::kControlContinue));
  reporter.script.push_back(Request(svc::kControlShutdown));
  handler.Execute({"tesvc"}, queue, reporter);
  ASSERT_EQ(reporter.reports.size(), 3u);  // start pending, running, stop pending
  std::vector<svc::Event> events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, svc::kEventError);
  EXPECT_EQ(events[0].message, "unexpected control request #{2 0 0 {4 7 0 0}}");
  EXPECT_EQ(events[1].message, "unexpected control request #{3 0 0 {4 7 0 0}}");
  EXPECT_EQ(events[2].message, "Shutting down");
}

TEST_F(HandlerTest, InterrogateReportsTheCurrentStatusTwice) {
  otaUpdateClientService handler(ReadyAtOnce, logger, {});
  reporter.script.push_back(Request(svc::kControlInterrogate));
  reporter.script.push_back(Request(svc::kControlStop));
  handler.Execute({"tesvc"}, queue, reporter);
  ASSERT_EQ(reporter.reports.size(), 5u);
  EXPECT_EQ(reporter.reports[2].state, svc::kRunning);
  EXPECT_EQ(reporter.reports[3].accepts, 7u);
  EXPECT_EQ(reporter.reports[4].state, svc::kStopPending);
  EXPECT_EQ(Events().size(), 1u);
}

// A body that cannot start: the service is never reported running and stops
// with its own exit code, the cause written as an error event.
TEST_F(HandlerTest, ABodyThatCannotStartStopsTheServiceWithItsExitCodeAndTheCause) {
  const std::vector<std::pair<Error, std::uint32_t>> failures = {
      {Error("configuration file config.json cannot be read: invalid JSON"), kExitConfiguration},
      {Error("the local API cannot listen: bind: Address already in use", kListenFailure), kExitListen},
  };
  for (const auto& [cause, code] : failures) {
    svc::RequestQueue requests;
    RecordingReporter reports(requests);
    otaUpdateClientService handler(
        [&cause](const Bytes&, const std::vector<std::string>&, std::stop_token, const std::function<void()>&) {
          return cause;
        },
        logger, {});
    svc::ExecuteResult result = handler.Execute({"tesvc"}, requests, reports);
    EXPECT_TRUE(result.serviceSpecific);
    EXPECT_EQ(result.exitCode, code);
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0].state, svc::kStartPending);
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back().type, svc::kEventError);
    EXPECT_EQ(Events().back().message,
              "the service cannot start: " + cause.Text() + " (exit code " + std::to_string(code) + ")");
  }
}

}  // namespace
}  // namespace updagent::win_svc
