#include "updagent/main/service_body.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "updagent/applogger/applogger.h"
#include "updagent/applogger/memory_sink.h"
#include "updagent/config/config.h"
#include "updagent/endpoint/endpoint.h"
#include "updagent/testsupport/fresh_process.h"
#include "updagent/testsupport/temp_dir.h"

namespace updagent {
namespace {

using namespace std::chrono_literals;
using testsupport::InFreshProcess;
using testsupport::TempDir;
using testsupport::WriteAll;

// The process's service log, kept in memory: one message per line.
applogger::MemorySink& Log() {
  static std::shared_ptr<applogger::MemorySink> sink = [] {
    auto memory = std::make_shared<applogger::MemorySink>();
    applogger::EncoderConfig messagesOnly;
    messagesOnly.MessageKey = "message";
    applogger::InitializeWith(std::make_shared<applogger::Logger>(messagesOnly, "console", applogger::Level::kInfo, memory,
                                                                   std::make_shared<applogger::MemorySink>()));
    return memory;
  }();
  return *sink;
}

// Records the waits instead of sleeping.
struct FakeSleep {
  std::mutex mutex;
  std::vector<std::chrono::seconds> waits;
  std::function<void(std::chrono::seconds)> Fn() {
    return [this](std::chrono::seconds d) {
      std::lock_guard lock(mutex);
      waits.push_back(d);
    };
  }
};

// The process keeps the configuration it read first, so each test runs in a
// child process of its own.
class ServiceBodyTest : public ::testing::Test {
 protected:
  void SetUp() override { Log().Clear(); }
  FakeSleep sleep_;
};

TEST_F(ServiceBodyTest, GuardRestartsAFaultingTaskCountingDownAndStopsAtTheLimit) {
  InFreshProcess([&] {
    int runs = 0;
    safeStart("arvo server", 3600, [&] {
      ++runs;
      throw std::runtime_error("boom");
    }, sleep_.Fn());
    EXPECT_EQ(runs, 3601);
    ASSERT_EQ(sleep_.waits.size(), 3600u);
    EXPECT_EQ(sleep_.waits.front(), 300s);
    auto lines = Log().Lines();
    ASSERT_EQ(lines.size(), 3600u * 3 + 2);
    EXPECT_EQ(lines[0], "error starting arvo server, err: panic from service start boom");
    EXPECT_EQ(lines[1], "waiting for 5 minutes before attempting arvo server restart");
    EXPECT_EQ(lines[2], "starting arvo server, number of attempts remaining 3599");
    EXPECT_EQ(lines[5], "starting arvo server, number of attempts remaining 3598");
    EXPECT_EQ(lines[3600 * 3 - 1], "starting arvo server, number of attempts remaining 0");
    EXPECT_EQ(lines[3600 * 3], "error starting arvo server, err: panic from service start boom");
    EXPECT_EQ(lines[3600 * 3 + 1], "reached max attempts starting arvo server, err: panic from service start boom");
  });
}

TEST_F(ServiceBodyTest, TaskThatReturnsIsNotRestartedAndLogsNothing) {
  InFreshProcess([&] {
    int runs = 0;
    safeStart("station info service", 3600, [&] { ++runs; }, sleep_.Fn());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sleep_.waits.empty());
    EXPECT_EQ(Log().Text(), "");

    runs = 0;
    safeStart("packet service", 2, [&] {
      if (++runs == 1) throw 42;  // a fault that is not an exception object
      if (runs == 2) throw Error("store closed");
    }, sleep_.Fn());
    EXPECT_EQ(runs, 3);
    auto lines = Log().Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "error starting packet service, err: panic from service start unknown fault");
    EXPECT_EQ(lines[2], "starting packet service, number of attempts remaining 1");
    EXPECT_EQ(lines[3], "error starting packet service, err: panic from service start store closed");
    EXPECT_EQ(lines[5], "starting packet service, number of attempts remaining 0");
  });
}

TEST_F(ServiceBodyTest, LocalApiStartsAgainAfterAMinuteUntilAStartEndsCleanly) {
  InFreshProcess([&] {
    int serves = 0;
    ServiceHooks hooks;
    hooks.serveArvoServer = [&](std::stop_token, const std::function<void(const Error&)>& bound) {
      Error result = ++serves < 3 ? Error("listen tcp 127.0.0.1:4421: bind: address already in use") : Error();
      bound(result);
      return result;
    };
    std::vector<std::string> binds;
    startArvoServer(hooks, sleep_.Fn(), [&](const Error& e) { binds.push_back(e ? e.Text() : "listening"); })(
        std::stop_token());
    EXPECT_EQ(serves, 3);
    EXPECT_EQ(sleep_.waits, (std::vector<std::chrono::seconds>{60s, 60s}));
    EXPECT_EQ(binds, (std::vector<std::string>{"listen tcp 127.0.0.1:4421: bind: address already in use",
                                               "listen tcp 127.0.0.1:4421: bind: address already in use",
                                               "listening"}));
  });
}

TEST_F(ServiceBodyTest, ServerClientIsRetriedEveryMinuteUntilItIsMade) {
  InFreshProcess([&] {
    int urlCalls = 0, createCalls = 0;
    endpoint::GetServiceBaseURLString = [&]() -> Result<std::string> {
      if (++urlCalls == 1) return Error("config unreadable");
      return std::string("https://wl.example");
    };
    ArvoClientInputs seen;
    ServiceHooks hooks;
    hooks.createArvoClient = [&](const ArvoClientInputs& inputs) -> Result<ArvoClientPtr> {
      seen = inputs;
      if (++createCalls == 1) return Error("no registration");
      return ArvoClientPtr();
    };
    InitializeArvoClient(hooks, sleep_.Fn());
    EXPECT_EQ(createCalls, 2);
    EXPECT_EQ(sleep_.waits, (std::vector<std::chrono::seconds>{60s, 60s}));
    std::vector<std::string> bodyLines;  // without the proxy reader's lines of each new HTTP client
    for (const auto& line : Log().Lines()) {
      if (!line.starts_with("Reading Prop")) bodyLines.push_back(line);
    }
    EXPECT_EQ(bodyLines, (std::vector<std::string>{"error parsing base url: config unreadable",
                                                   "error creating arvo client instance: no registration"}));
    EXPECT_EQ(seen.baseUrl, "https://wl.example");
    EXPECT_NE(seen.httpClient, nullptr);
    EXPECT_NE(seen.versionProvider, nullptr);
    EXPECT_NE(seen.logger, nullptr);
  });
}

// Nothing can be logged without the configuration: the cause goes back to the
// service, which writes it as an event and stops with it.
TEST_F(ServiceBodyTest, UnreadableConfigurationIsReturnedNamingTheFileAndTheCauseAndNothingRuns) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"{\"pollingTimeMilliseconds\":", "line 1, column 28"},
      {"{\n  \"pollingTimeMilliseconds\": 300000,\n  garbage\n}", "line 3, column 3"},
      {R"({"pollingTimeMilliseconds":"300000"})", "cannot unmarshal string"},
      {std::string(2u << 20, ' '), "file larger than 1048576 bytes"},
  };
  for (const auto& [text, cause] : files) {
    InFreshProcess([&] {
      TempDir dir;
      ASSERT_EQ(chdir(dir.path().c_str()), 0);
      WriteAll(dir / "config.json", text);
      bool anything = false;
      ServiceHooks hooks;
      hooks.initializeStore = [&](const std::string&, const std::vector<std::uint8_t>&) { anything = true; };
      hooks.serveArvoServer = [&](std::stop_token, const std::function<void(const Error&)>&) {
        anything = true;
        return Error();
      };
      Error failed = runServiceWith({1, 2, 3}, hooks, BodyWaits{sleep_.Fn(), [] { FAIL() << "the body went on"; }}, {},
                                    [] { FAIL() << "reported ready"; });
      ASSERT_TRUE(failed);
      EXPECT_TRUE(failed.Text().starts_with("configuration file config.json cannot be read: ")) << failed.Text();
      EXPECT_NE(failed.Text().find(cause), std::string::npos) << failed.Text();
      EXPECT_FALSE(anything);
      EXPECT_EQ(Log().Text(), "");
    });
  }
}

// The port is held by another program: the body stops its tasks again and
// returns the cause at once, before anything else started.
TEST_F(ServiceBodyTest, ALocalApiThatCannotListenAtTheStartStopsTheBodyWithTheCause) {
  InFreshProcess([&] {
    TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    WriteAll(dir / "config.json", R"({"varnelEnrollmentClientDir":")" + (dir / "client") + R"("})");
    std::atomic<int> serves{0};
    std::atomic<bool> laterTask{false};
    ServiceHooks hooks;
    hooks.serveArvoServer = [&](std::stop_token, const std::function<void(const Error&)>& bound) {
      ++serves;
      Error held("listen tcp localhost:4421: bind: Address already in use");
      bound(held);
      return held;
    };
    hooks.createArvoClient = [&](const ArvoClientInputs&) -> Result<ArvoClientPtr> {
      laterTask = true;
      return Error("not reached");
    };
    bool ready = false;
    const auto start = std::chrono::steady_clock::now();
    Error failed = runServiceWith({}, hooks, BodyWaits{}, {}, [&] { ready = true; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // the retry's minute was not waited
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed.ShortName(), "ErrListen");
    EXPECT_EQ(failed.Text(), "the local API cannot listen: listen tcp localhost:4421: bind: Address already in use");
    EXPECT_EQ(serves, 1);
    EXPECT_FALSE(ready);
    EXPECT_FALSE(laterTask);
  });
}

// Runs the body with fakes that record the order of events; the local API keeps
// serving while the server client cannot be made.
TEST_F(ServiceBodyTest, BodyStartsTheTasksInOrderAndTheLocalApiServesWhileTheServerIsUnreachable) {
  InFreshProcess([&] {
    TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    WriteAll(dir / "config.json",
             R"({"varnelEnrollmentClientDir":")" + (dir / "client") + R"(","serverBaseURLWL":"https://wl.example"})");
    std::mutex mutex;
    std::vector<std::string> events;
    auto record = [&](const std::string& e) {
      std::lock_guard lock(mutex);
      events.push_back(e);
    };
    auto count = [&](const std::string& e) {
      std::lock_guard lock(mutex);
      return std::count(events.begin(), events.end(), e);
    };
    std::atomic<bool> serverReachable{false}, done{false};
    // The client type is not built yet: a non-owning stand-in pointer is enough to follow it around.
    auto client = std::shared_ptr<arvoclient::ArvoClient>(reinterpret_cast<arvoclient::ArvoClient*>(&events), [](auto*) {});

    ServiceHooks hooks;
    hooks.initializeStore = [&](const std::string& clientDir, const std::vector<std::uint8_t>& key) {
      record("store " + clientDir + " key " + std::to_string(key.size()));
    };
    hooks.serveArvoServer = [&](std::stop_token, const std::function<void(const Error&)>& bound) {
      record("serve");
      bound(Error());
      return Error();
    };
    hooks.createArvoClient = [&](const ArvoClientInputs& inputs) -> Result<ArvoClientPtr> {
      record("client " + inputs.baseUrl);
      if (!serverReachable) return Error("dial tcp: connection refused");
      return client;
    };
    hooks.stationInfoService = [&](ArvoClientPtr c) -> std::function<void(std::stop_token)> {
      return [&, c](std::stop_token) { record(c == client ? "report" : "report without client"); };
    };
    hooks.otaUpdateClient = [&](const config::AppConfig& cfg, ArvoClientPtr c, RegistrationServicePtr, std::stop_token) {
      record("update " + std::to_string(cfg.PollingTimeMilliseconds) + (c == client ? "" : " without client"));
    };
    hooks.packetModule = [&](const std::string& rootDir, ArvoClientPtr c, RegistrationServicePtr,
                             std::shared_ptr<applogger::Logger> logger) {
      record("packets " + rootDir + (c == client && logger ? "" : " incomplete"));
    };
    BodyWaits waits;
    waits.sleep = [&](std::chrono::seconds) {
      // The server comes up once the local API has served.
      if (count("serve") > 0) serverReachable = true;
      std::this_thread::sleep_for(1ms);
    };
    waits.untilStopped = [&] {
      while (count("report") + count("update 0") + count("packets " + (dir / "client")) < 3) std::this_thread::sleep_for(1ms);
      done = true;
    };
    ASSERT_FALSE(runServiceWith(std::vector<std::uint8_t>(32, 7), hooks, waits));
    ASSERT_TRUE(done);  // every task has ended: the events are settled
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0], "store " + (dir / "client") + " key 32");
    auto first = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
    auto last = [&](const std::string& e) { return events.rend() - std::find(events.rbegin(), events.rend(), e) - 1; };
    // The local API served while the server client could not be made; the other tasks came after it.
    EXPECT_LT(first("serve"), last("client https://wl.example"));
    EXPECT_GE(count("client https://wl.example"), 2);
    for (const std::string& later : std::vector<std::string>{"report", "update 0", "packets " + (dir / "client")}) {
      EXPECT_GT(first(later), last("client https://wl.example")) << later;
    }
    EXPECT_EQ(Log().Lines().front(), "Service started");
    EXPECT_NE(Log().Text().find("error creating arvo client instance: dial tcp: connection refused"), std::string::npos);
  });
}

// A restart wait that the stop ends does not run the task again.
TEST_F(ServiceBodyTest, GuardDoesNotRestartOnceStopped) {
  InFreshProcess([&] {
    std::stop_source stop;
    int runs = 0;
    safeStart("packet service", 3600, [&] {
      ++runs;
      throw Error("store closed");
    }, [&](std::chrono::seconds) { stop.request_stop(); }, stop.get_token());
    EXPECT_EQ(runs, 1);
    runs = 0;
    safeStart("packet service", 3600, [&] {
      ++runs;
      throw Error("store closed");
    }, sleep_.Fn(), stop.get_token());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sleep_.waits.size(), 0u);
  });
}

// At the stop every task ends and is joined; then the packet module's tasks and
// the network monitor are stopped, and only then does the body return.
TEST_F(ServiceBodyTest, StopEndsEveryTaskBeforeTheBodyReturns) {
  InFreshProcess([&] {
    TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    WriteAll(dir / "config.json", R"({"varnelEnrollmentClientDir":")" + (dir / "client") + R"("})");
    endpoint::GetServiceBaseURLString = []() -> Result<std::string> { return std::string("https://wl.example"); };
    std::mutex mutex;
    std::vector<std::string> events;
    auto record = [&](const std::string& e) {
      std::lock_guard lock(mutex);
      events.push_back(e);
    };
    auto running = [&](const std::string& e) {
      std::lock_guard lock(mutex);
      return std::count(events.begin(), events.end(), e) > 0;
    };
    // Each task runs until the stop, as the real ones do.
    auto untilStop = [](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    };
    auto client = std::shared_ptr<arvoclient::ArvoClient>(reinterpret_cast<arvoclient::ArvoClient*>(&events), [](auto*) {});
    ServiceHooks hooks;
    hooks.serveArvoServer = [&](std::stop_token stop, const std::function<void(const Error&)>& bound) {
      record("serve");
      bound(Error());
      untilStop(stop);
      return Error();
    };
    hooks.createArvoClient = [&](const ArvoClientInputs&) -> Result<ArvoClientPtr> { return client; };
    hooks.stationInfoService = [&](ArvoClientPtr) -> std::function<void(std::stop_token)> {
      return [&](std::stop_token stop) {
        record("report");
        untilStop(stop);
      };
    };
    hooks.otaUpdateClient = [&](const config::AppConfig&, ArvoClientPtr, RegistrationServicePtr, std::stop_token stop) {
      record("update");
      untilStop(stop);
    };
    hooks.packetModule = [&](const std::string&, ArvoClientPtr, RegistrationServicePtr, std::shared_ptr<applogger::Logger>) {
      record("packets");
    };
    hooks.stopPacketModule = [&] { record("stop packets"); };
    hooks.stopNetworkMonitor = [&] { record("stop monitor"); };
    std::stop_source stop;
    BodyWaits waits;
    waits.sleep = [&](std::chrono::seconds) { std::this_thread::sleep_for(1ms); };
    std::jthread body([&] {
      EXPECT_FALSE(runServiceWith({}, hooks, waits, stop.get_token()));
      record("returned");
    });
    for (const char* task : {"serve", "report", "update", "packets"}) {
      while (!running(task)) std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(running("returned"));
    stop.request_stop();
    body.join();
    ASSERT_GE(events.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
              (std::vector<std::string>{"stop packets", "stop monitor", "returned"}));
  });
}

// A stop while the server client cannot be made cuts the real minute's wait
// short and ends the retries; no later task starts.
TEST_F(ServiceBodyTest, StopWhileTheServerIsUnreachableEndsTheRetries) {
  InFreshProcess([&] {
    TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    WriteAll(dir / "config.json", R"({"varnelEnrollmentClientDir":")" + (dir / "client") + R"("})");
    endpoint::GetServiceBaseURLString = []() -> Result<std::string> { return std::string("https://wl.example"); };
    std::stop_source stop;
    std::atomic<int> attempts{0};
    std::atomic<bool> laterTask{false};
    ServiceHooks hooks;
    hooks.createArvoClient = [&](const ArvoClientInputs&) -> Result<ArvoClientPtr> {
      ++attempts;
      return Error("dial tcp: connection refused");
    };
    std::jthread stopper([&] {
      while (attempts == 0) std::this_thread::sleep_for(1ms);
      stop.request_stop();
    });
    hooks.otaUpdateClient = [&](const config::AppConfig&, ArvoClientPtr, RegistrationServicePtr, std::stop_token) {
      laterTask = true;
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runServiceWith({}, hooks, BodyWaits{}, stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(laterTask);
  });
}

}  // namespace
}  // namespace updagent
