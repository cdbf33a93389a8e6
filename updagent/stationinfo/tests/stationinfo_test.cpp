#include "updagent/stationinfo/stationinfo.h"

#include <gtest/gtest.h>

#include "updagent/testsupport/log_capture.h"
#include "updagent/testsupport/temp_dir.h"

using namespace updagent;
using namespace updagent::stationinfo;
using namespace std::chrono_literals;
using updagent::testsupport::LogSink;
using updagent::testsupport::Logged;
using updagent::testsupport::TempDir;
using updagent::testsupport::WriteAll;

namespace {


struct Registration : IRegistrationDetails {
  bool registered = true;
  std::string GetAgencyId() const override { return "A1"; }
  std::string GetMachineCode() const override { return "M1"; }
  std::string GetRegistrarId() const override { return "R1"; }
  std::string GetStationId() const override { return "S1"; }
  bool IsRegistered() const override { return registered; }
};

// A driven clock: sleeping moves time on at once.
struct DrivenClock {
  std::chrono::steady_clock::time_point now{};
  ReportClock clock() {
    return {[this] { return now; },
            [this](std::chrono::steady_clock::duration span, std::stop_token stop) {
              if (stop.stop_requested()) return false;
              now += span;
              return true;
            }};
  }
  std::chrono::minutes Minutes() const {
    return std::chrono::duration_cast<std::chrono::minutes>(now.time_since_epoch());
  }
};

// Answers each send with the next scripted outcome (success once they run
// out) and stops the task after `sendsBeforeStop` sends.
struct Server : IStationInfoServer {
  bool online = true;
  std::vector<bool> outcomes;  // true: accepted
  DrivenClock* time = nullptr;
  std::stop_source* stop = nullptr;
  std::size_t sendsBeforeStop = 1000;
  mutable std::vector<std::chrono::minutes> sentAt;
  mutable std::vector<apious::StationInfoRequest> sent;
  bool IsOnline() const override { return online; }
  Error SendStationInfo(const apious::StationInfoRequest& request) const override {
    std::size_t i = sent.size();
    sent.push_back(request);
    sentAt.push_back(time ? time->Minutes() : 0min);
    if (stop && sent.size() >= sendsBeforeStop) stop->request_stop();
    return i < outcomes.size() && !outcomes[i] ? Error("Error with http call: 500 Internal Server Error") : Error();
  }
};

class StationInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogSink()->Clear();
    put("proc/meminfo", "MemTotal:       8388608 kB\nMemAvailable:   1 kB\n");
    put("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 2.00GHz\n\n");
    put("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n");
    put("proc/sys/kernel/ostype", "Linux\n");
    put("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    put("proc/sys/kernel/arch", "x86_64\n");
  }
  void put(const std::string& path, const std::string& text) { WriteAll(root / path, text); }
  ReportSources Sources() {
    return {registration, [] { return Result<std::string>(std::string("1.4-7")); },
            platform::sysinfo::SystemFacts(root.path())};
  }

  TempDir root;
  std::shared_ptr<Registration> registration = std::make_shared<Registration>();
};

TEST_F(StationInfoTest, RecordCarriesTheStationAndLinuxFacts) {
  Server server;
  ASSERT_FALSE(SendStationInfo(server, Sources()));
  ASSERT_EQ(server.sent.size(), 1u);
  const apious::StationInfoRequest& r = server.sent[0];
  EXPECT_EQ(r.RegistrarId, "R1");
  EXPECT_EQ(r.EnrollmentAgencyId, "A1");
  EXPECT_EQ(r.StationId, "S1");
  EXPECT_EQ(r.MachineCode, "M1");
  EXPECT_EQ(r.ClientVersion, "1.4-7");
  EXPECT_EQ(r.Os, "linux");
  EXPECT_EQ(r.Platform, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(r.PlatformVersion, "6.1.0-18-amd64");
  EXPECT_EQ(r.Architecture, "x86_64");
  EXPECT_EQ(r.Ram, "8.000 GB");
  EXPECT_EQ(r.CpuModel, "Test CPU @ 2.00GHz");
  EXPECT_FALSE(r.Tpm.Present);
  EXPECT_EQ(r.Tpm.Version, "");

  put("sys/class/tpm/tpm0/tpm_version_major", "2\n");
  ASSERT_FALSE(SendStationInfo(server, Sources()));
  EXPECT_TRUE(server.sent[1].Tpm.Present);
  EXPECT_EQ(server.sent[1].Tpm.Version, "2");
}

TEST_F(StationInfoTest, MissingFactsAreLeftEmptyAndTheReportStillGoes) {
  TempDir empty;
  Server server;
  ReportSources sources{registration, [] { return Result<std::string>(std::string("1.4-7")); },
                        platform::sysinfo::SystemFacts(empty.path() / "none")};
  ASSERT_FALSE(SendStationInfo(server, sources));
  EXPECT_EQ(server.sent[0].Ram, "");
  EXPECT_EQ(server.sent[0].CpuModel, "");
  EXPECT_EQ(server.sent[0].Os, "");
  EXPECT_NE(LogSink()->Text().find("error getting ram info. "), std::string::npos);
  EXPECT_NE(LogSink()->Text().find("error getting cpu info. "), std::string::npos);

  sources.clientVersion = [] { return Result<std::string>(Error("no version file")); };
  EXPECT_EQ(SendStationInfo(server, sources).Text(), "no version file");
  EXPECT_EQ(server.sent.size(), 1u);
}

TEST_F(StationInfoTest, FailedReportIsRetriedEveryHalfHourThenDaily) {
  DrivenClock time;
  std::stop_source stop;
  Server server;
  server.time = &time;
  server.stop = &stop;
  server.outcomes = {false, false, false, true, true};
  server.sendsBeforeStop = 6;
  RunStationInfoService(server, Sources(), time.clock(), stop.get_token());
  EXPECT_EQ(server.sentAt, (std::vector<std::chrono::minutes>{0min, 30min, 60min, 90min, 24h, 48h}));
  int errors = 0;
  for (const std::string& line : LogSink()->Lines()) {
    errors += line.find("Error saving station info. Err : Error with http call: 500 Internal Server Error "
                        ".Trying again in 30 minute") != std::string::npos;
  }
  EXPECT_EQ(errors, 3);
}

TEST_F(StationInfoTest, TickDuringLongRetriesIsHeldOnceAndTakenAtOnce) {
  DrivenClock time;
  std::stop_source stop;
  Server server;
  server.time = &time;
  server.stop = &stop;
  server.outcomes = std::vector<bool>(51, false);  // 51 failures: 25.5 hours of retries
  server.sendsBeforeStop = 54;
  RunStationInfoService(server, Sources(), time.clock(), stop.get_token());
  ASSERT_EQ(server.sentAt.size(), 54u);
  EXPECT_EQ(server.sentAt[51], 51 * 30min);
  EXPECT_EQ(server.sentAt[52], 51 * 30min) << "the held tick is taken at once";
  EXPECT_EQ(server.sentAt[53], 48h);
}

TEST_F(StationInfoTest, OfflineOrUnregisteredStationSendsNothingUntilTheNextTick) {
  DrivenClock time;
  std::stop_source stop;
  Server server;
  server.time = &time;
  server.stop = &stop;
  server.online = false;
  server.sendsBeforeStop = 1;
  ReportClock clock = time.clock();
  ReportClock onlineAtFirstTick = clock;
  onlineAtFirstTick.sleepFor = [&](std::chrono::steady_clock::duration span, std::stop_token token) {
    server.online = true;
    return clock.sleepFor(span, token);
  };
  RunStationInfoService(server, Sources(), onlineAtFirstTick, stop.get_token());
  EXPECT_EQ(server.sentAt, std::vector<std::chrono::minutes>{24h});
  EXPECT_EQ(LogSink()->Lines().size(), 1u) << "only the success line: " << LogSink()->Text();

  registration->registered = false;
  callStationInfo(server, Sources(), clock, stop.get_token());
  EXPECT_EQ(server.sent.size(), 1u);
}

}  // namespace
