// A registration ended by a real process death before each of its file calls, and
// the start after it ended again during its recovery: the next start finds the
// station registered under the old key or the new one, every record readable, and
// a new registration succeeds.
#include <random>

#include "crashing_file_system.h"
#include "service_fixture.h"
#include "updagent/model/operator_details.h"
#include "updagent/model/station_key.h"

namespace updagent::arvoservice::testing {
namespace {

namespace fs = std::filesystem;
using arvostore::testing::CrashingFileSystem;
using arvostore::testing::kCrashExitCode;
using arvostore::testing::RunInChild;

constexpr int kMaxCalls = 400;

class RegistrationCrashTest : public ServiceTest {
 protected:
  struct Before {
    std::string key;
    std::string dataKey;
  };

  // A station registered as ST1 with station data and an operator, or a new one.
  Before prepare(bool registered) {
    station_.reset();
    fs::remove_all(client_ / "data");
    reopen();
    if (!registered) return {};
    EXPECT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
    auto gps = std::make_shared<model::GpsInfo>();
    gps->Latitude = 1.5f;
    EXPECT_FALSE(station_->Station().SaveStationData(gps));
    auto checksum = std::make_shared<model::ChecksumInfo>();
    checksum->LvsChecksum = "abc";
    EXPECT_FALSE(station_->Station().SaveStationData(checksum));
    auto details = std::make_shared<model::OperatorDetails>();
    details->ID = "op1";
    details->Name.value = "Asha";
    EXPECT_FALSE(station_->OperatorDetails().Create(details));
    Before before{read<model::StationKey>("station/key.json")->Key.value,
                  read<model::DataKey>("station/datakey.json")->Key.value};
    station_.reset();
    return before;
  }

  // A registration of ST2 in a child that ends before the registration's
  // `crashAt`-th file call. True when the child crashed.
  bool crashedRegistration(int crashAt) {
    return crashed(0, [crashAt](StationStore& station, CrashingFileSystem& files) {
      files.CrashBefore(crashAt);
      if (station.Registration().Create(sampleRegistration("ST2"), std::make_shared<model::RegistrationStatus>()).error) {
        ::_exit(1);
      }
    });
  }
  // A start of the service in a child that ends before the start's `crashAt`-th file
  // call (0: never), then runs `work`. True when the child crashed.
  bool crashed(int crashAt, const std::function<void(StationStore&, CrashingFileSystem&)>& work = nullptr) {
    station_.reset();
    const int code = RunInChild([&] {
      auto files = std::make_shared<CrashingFileSystem>(arvostore::NewPosixFileSystem(false));
      files->CrashBefore(crashAt);
      FixedVersion version("1-0-0-1");
      StationStore station(client_.string(), kDistKey, version, {files, [this] { return now_; }});
      if (work) work(station, *files);
    });
    EXPECT_TRUE(code == 0 || code == kCrashExitCode) << "child ended with " << code;
    return code == kCrashExitCode;
  }

  // What the next start must find after any crash of the registration of ST2.
  void checkRegisteredUnderOneKey(const Before& before, const std::string& trace) {
    SCOPED_TRACE(trace);
    reopen();
    ASSERT_FALSE(reg().StartupKeyError()) << reg().StartupKeyError().Text();
    EXPECT_FALSE(station_->Store().FileExists(std::string(model::kPendingStationKeyPath)));
    const auto key = read<model::StationKey>("station/key.json");
    if (before.key.empty()) {
      // A first registration: none, or the new one.
      if (reg().IsRegistered()) {
        EXPECT_EQ(reg().GetStationId(), "ST2");
      }
    } else {
      ASSERT_TRUE(key);
      ASSERT_TRUE(reg().IsRegistered());
      const std::string id = reg().GetStationId();
      EXPECT_TRUE(id == "ST1" || id == "ST2") << id;
      if (key->Key.value == before.key) EXPECT_EQ(id, "ST1");
      else EXPECT_EQ(key->PreviousKey.value, before.key);
      EXPECT_EQ(read<model::DataKey>("station/datakey.json")->Key.value, before.dataKey);
      ASSERT_TRUE(read<model::GpsInfo>("station/gps.json"));
      EXPECT_EQ(read<model::GpsInfo>("station/gps.json")->Latitude, 1.5f);
      ASSERT_TRUE(read<model::ChecksumInfo>("station/checksum.json"));
      EXPECT_EQ(read<model::ChecksumInfo>("station/checksum.json")->LvsChecksum, "abc");
      auto details = station_->OperatorDetails().Get("op1");
      ASSERT_TRUE(details.ok() && *details) << (details.ok() ? "none" : details.error().Text());
      EXPECT_EQ((*details)->Name.value, "Asha");
    }
    // And the station can register again.
    const Outcome again = reg().Create(sampleRegistration("ST3"), nullptr);
    ASSERT_FALSE(again.error) << again.error.Text();
    reopen();
    EXPECT_EQ(reg().GetStationId(), "ST3");
    if (!before.key.empty()) {
      EXPECT_EQ(read<model::GpsInfo>("station/gps.json")->Latitude, 1.5f);
      EXPECT_EQ((*station_->OperatorDetails().Get("op1"))->Name.value, "Asha");
    }
  }
};

TEST_F(RegistrationCrashTest, CrashBeforeEachFileCallOfARegistration) {
  for (const bool registered : {true, false}) {
    int crashAt = 1;
    for (; crashAt < kMaxCalls; ++crashAt) {
      const Before before = prepare(registered);
      const bool crashed = crashedRegistration(crashAt);
      checkRegisteredUnderOneKey(before, std::string(registered ? "re-registration" : "first registration") +
                                             ", crash before call " + std::to_string(crashAt));
      if (!crashed || HasFatalFailure()) break;
    }
    EXPECT_GT(crashAt, 30) << "file calls of a registration";
  }
}

// The start after the crash finishes the change; it is crashed as well, at a sample
// of its file calls, before a last start.
TEST_F(RegistrationCrashTest, CrashDuringTheRecoveryOfACrashedRegistration) {
  std::mt19937 random(1313);
  std::uniform_int_distribution<int> point(1, 300);
  int recoveries = 0;
  for (int crashAt = 1; crashAt < kMaxCalls && !HasFatalFailure(); ++crashAt) {
    const Before before = prepare(true);
    if (!crashedRegistration(crashAt)) break;
    const bool pending = fs::exists(data("station/key-pending.json")) ||
                         fs::exists(data("station/key-pending.json.bkp"));
    if (!pending) continue;
    // Each sampled start crash begins again from the state the registration crash left.
    const fs::path left = client_.string() + "-left";
    fs::remove_all(left);
    fs::copy(client_ / "data", left, fs::copy_options::recursive);
    for (int sample = 0; sample < 2; ++sample) {
      fs::remove_all(client_ / "data");
      fs::copy(left, client_ / "data", fs::copy_options::recursive);
      const int startCrash = point(random);
      if (crashed(startCrash)) ++recoveries;
      checkRegisteredUnderOneKey(before, "registration crash before call " + std::to_string(crashAt) +
                                             ", start crash before call " + std::to_string(startCrash));
    }
    fs::remove_all(left);
  }
  EXPECT_GT(recoveries, 15) << "starts crashed during a recovery";
}

}  // namespace
}  // namespace updagent::arvoservice::testing
