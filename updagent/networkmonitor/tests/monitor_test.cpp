#include "updagent/networkmonitor/monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "updagent/applogger/logger.h"
#include "updagent/applogger/memory_sink.h"

namespace updagent::networkmonitor {
namespace {

using namespace std::chrono_literals;

// A clock that only moves when the task sleeps.
struct FakeTime {
  format::Time now = format::Time::FromUnix(1700000000, 0);
  Clock clock() {
    return [this] { return now; };
  }
};

applogger::EncoderConfig LogEncoder() {
  applogger::EncoderConfig e;
  e.MessageKey = "message";
  e.LevelKey = "level";
  e.LevelEncoder = "lowercase";
  e.TimeKey = "timeStamp";
  e.TimeEncoder = "iso8601";
  return e;
}

RequestMetrics Outcome(bool ok) { return {{}, {}, ok ? Error() : Error("refused")}; }

TEST(MonitorTest, ThreeFailuresInARowGoOfflineAndOneSuccessComesBack) {
  struct Case {
    const char* name;
    std::vector<bool> outcomes;  // true: an answer arrived
    std::vector<bool> online;    // the flag after each outcome
  } cases[] = {
      {"two failures keep it online", {false, false}, {true, true}},
      {"the third failure in a row takes it offline", {false, false, false}, {true, true, false}},
      {"a success between failures resets the count", {false, true, false, false}, {true, true, true, true}},
      {"one success after going offline", {false, false, false, true}, {true, true, false, true}},
      {"offline stays offline on more failures", {false, false, false, false, false}, {true, true, false, false, false}},
  };
  for (const auto& c : cases) {
    Monitor monitor(nullptr);
    ASSERT_TRUE(monitor.Online()) << c.name;
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      monitor.AddNewMetric(Outcome(c.outcomes[i]));
      EXPECT_EQ(monitor.Online(), c.online[i]) << c.name << ", outcome " << i;
    }
  }
}

TEST(MonitorTest, LastUpdatedTimeIsWhenTheOutcomeWasRecorded) {
  FakeTime time;
  Monitor monitor(nullptr, time.clock());
  EXPECT_EQ(monitor.LastUpdatedTime(), time.now);
  time.now = time.now.Add(90s);
  RequestMetrics old{format::Time::FromUnix(1, 0), format::Time::FromUnix(2, 0), Error()};
  monitor.AddNewMetric(old);
  EXPECT_EQ(monitor.LastUpdatedTime(), time.now);
}

TEST(MonitorTest, PingReturnsThePingersOutcomeWithItsTimes) {
  FakeTime time;
  Monitor monitor([&] {
    time.now = time.now.Add(2s);
    return Error("error making ping call");
  }, time.clock());
  format::Time start = time.now;
  Status status = monitor.Ping();
  EXPECT_EQ(status.reqStatus.reqTime, start);
  EXPECT_EQ(status.reqStatus.respTime, start.Add(2s));
  EXPECT_EQ(status.reqStatus.err.Text(), "error making ping call");
  EXPECT_TRUE(monitor.Online()) << "a ping's outcome is recorded by its request, not by Ping";
}

// Drives the monitoring task: each sleep moves the fake clock; the task ends
// after `maxSleeps` sleeps.
struct TaskHarness {
  FakeTime time;
  std::shared_ptr<Monitor> monitor;
  std::vector<std::chrono::seconds> sleeps;
  std::vector<format::Time> pings;
  int answerFromPing = -1;  // the ping (0-based) whose request gets through
  std::shared_ptr<applogger::MemorySink> sink = std::make_shared<applogger::MemorySink>();
  std::shared_ptr<applogger::Logger> logger = std::make_shared<applogger::Logger>(
      LogEncoder(), "json", applogger::Level::kDebug, sink, sink, time.clock());

  TaskHarness() {
    monitor = std::make_shared<Monitor>(
        [this] {
          bool through = static_cast<int>(pings.size()) == answerFromPing;
          pings.push_back(time.now);
          // The pinger's request records its own outcome, as the web client does.
          monitor->AddNewMetric(Outcome(through));
          return through ? Error() : Error("refused");
        },
        time.clock());
  }
  void GoOffline() {
    for (int i = 0; i < 3; ++i) monitor->AddNewMetric(Outcome(false));
    ASSERT_FALSE(monitor->Online());
  }
  void Run(std::size_t maxSleeps) {
    MonitoringTask task(monitor, logger, time.clock(), [&](std::chrono::seconds wait) {
      if (sleeps.size() == maxSleeps) return false;
      sleeps.push_back(wait);
      time.now = time.now.Add(wait);
      return true;
    });
    task.Run();
  }
};

TEST(MonitoringTaskTest, OnlineStationIsNeverPinged) {
  TaskHarness h;
  h.Run(10);
  EXPECT_TRUE(h.pings.empty());
  EXPECT_EQ(h.sleeps, std::vector<std::chrono::seconds>(10, 30s));
}

TEST(MonitoringTaskTest, OfflineStationIsPingedEveryMinuteOnceQuietForAMinute) {
  TaskHarness h;
  h.GoOffline();
  h.time.now = h.time.now.Add(15s);  // the last outcome was 15 s before the first tick
  h.answerFromPing = 2;
  h.Run(8);
  // Tick at 45 s after the last outcome: too early. Tick at 75 s: pings start.
  ASSERT_EQ(h.pings.size(), 3u);
  EXPECT_EQ(h.sleeps[0], 30s);
  EXPECT_EQ(h.sleeps[1], 30s);
  EXPECT_EQ(h.sleeps[2], 60s);
  EXPECT_EQ(h.sleeps[3], 60s);
  EXPECT_EQ(h.sleeps[4], 60s);
  EXPECT_EQ(h.pings[1].UnixSeconds() - h.pings[0].UnixSeconds(), 60);
  EXPECT_TRUE(h.monitor->Online()) << "the third ping got through";
  for (std::size_t i = 5; i < h.sleeps.size(); ++i) EXPECT_EQ(h.sleeps[i], 30s) << "back to ticking";
  auto lines = h.sink->Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(R"("level":"warn")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(R"("message":"client is offline")"), std::string::npos) << lines[0];
}

TEST(MonitoringTaskTest, PingThatSendsNothingLeavesTheStationOfflineAndPinging) {
  TaskHarness h;
  h.GoOffline();
  h.monitor = std::make_shared<Monitor>([] { return Error("client not registered"); }, h.time.clock());
  for (int i = 0; i < 3; ++i) h.monitor->AddNewMetric(Outcome(false));
  h.Run(6);
  EXPECT_FALSE(h.monitor->Online());
  EXPECT_EQ(h.sleeps, (std::vector<std::chrono::seconds>{30s, 30s, 30s, 60s, 60s, 60s}));
}

TEST(MonitorTest, ConcurrentOutcomesAndReadersSeeAConsistentState) {
  Monitor monitor(nullptr);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) monitor.AddNewMetric(Outcome((i + t) % 4 == 0));
    });
  }
  std::thread reader([&] {
    while (!stop) {
      auto state = monitor.State();
      (void)state;
      (void)monitor.Online();
    }
  });
  for (auto& w : writers) w.join();
  stop = true;
  reader.join();
  monitor.AddNewMetric(Outcome(true));
  EXPECT_TRUE(monitor.Online());
}

TEST(NwMonitorTest, InitializeCreatesTheProcessMonitorOnce) {
  int pings = 0;
  Initialize([&] {
    ++pings;
    return Error();
  }, nullptr);
  auto first = NwMonitor();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Online());
  Initialize(nullptr, nullptr);
  EXPECT_EQ(NwMonitor(), first);
  EXPECT_TRUE(first->Ping().reqStatus.err.IsNil());
  EXPECT_EQ(pings, 1);
}

TEST(StoppableSleepTest, StopRequestEndsTheWaitAtOnce) {
  std::stop_source stop;
  auto sleep = StoppableSleep(stop.get_token());
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleep(std::chrono::seconds(600)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  stopper.join();
}

}  // namespace
}  // namespace updagent::networkmonitor
