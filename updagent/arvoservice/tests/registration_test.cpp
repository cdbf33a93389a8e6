#include <thread>

#include "key_gen.h"
#include "service_fixture.h"
#include "updagent/encrypter/aes_gcm.h"
#include "updagent/model/catalogue.h"
#include "updagent/model/operator_details.h"
#include "updagent/model/station_key.h"

namespace updagent::arvoservice::testing {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<model::GpsInfo> gps(float latitude) {
  auto record = std::make_shared<model::GpsInfo>();
  record->Latitude = latitude;
  record->Speed = 4;
  return record;
}

std::shared_ptr<model::OperatorDetails> operatorNamed(std::string id, std::string name) {
  auto details = std::make_shared<model::OperatorDetails>();
  details->ID = std::move(id);
  details->Name.value = std::move(name);
  details->Mobile.value = "9876543210";
  return details;
}

TEST_F(ServiceTest, NewStationHasNoKeysAndIsNotRegistered) {
  EXPECT_FALSE(reg().StartupKeyError());
  EXPECT_FALSE(station_->Encrypter().IsStationKeyAvailable());
  EXPECT_FALSE(reg().IsRegistered());
  EXPECT_EQ(reg().GetStationId(), "");
  auto active = reg().GetActiveStationKey();
  ASSERT_TRUE(active.ok());
  EXPECT_EQ(*active, nullptr);
  EXPECT_FALSE(logged("unexpected station keysize: 0")) << "a station without a key is no error";
  EXPECT_TRUE(logged("successfully initialized registration service"));
}

TEST_F(ServiceTest, ProcessStoreIsMadeOnceByInitialize) {
  EXPECT_EQ(GetRegistrationService(), nullptr);
  const fs::path other = client_ / "process";
  fs::create_directories(other);
  FixedVersion version("1-0-0-1");
  Initialize(other.string(), kDistKey, version);
  StationStore* first = GetStationStore();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetRegistrationService().get(), &first->Registration());
  EXPECT_EQ(first->Store().GetBasePath(), (other / "data").string());
  Initialize(client_.string(), kDistKey, version);
  EXPECT_EQ(GetStationStore(), first);
  EXPECT_FALSE(GetRegistrationService()->IsRegistered());
}

TEST_F(ServiceTest, FirstRegistrationMakesStationAndDataKeys) {
  auto outcome = reg().Create(sampleRegistration("ST1"), nullptr);
  ASSERT_FALSE(outcome.error) << outcome.error.Text();
  EXPECT_TRUE(reg().IsRegistered());
  EXPECT_EQ(reg().GetRegistrarId(), "REG1");
  EXPECT_EQ(reg().GetAgencyId(), "AG1");
  EXPECT_EQ(reg().GetStationId(), "ST1");
  EXPECT_EQ(reg().GetMachineCode(), "MC-42");
  auto key = read<model::StationKey>("station/key.json");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ClientVersion, "1-0-0-1");
  EXPECT_EQ(key->KeyVersion, KeyVersionOf(key->Key.value));
  EXPECT_EQ(key->Key.value.size(), 32u);
  EXPECT_EQ(key->PreviousKeyVersion, "");
  EXPECT_TRUE(key->PreviousKey.empty());
  auto dataKey = read<model::DataKey>("station/datakey.json");
  ASSERT_TRUE(dataKey);
  EXPECT_EQ(dataKey->StationKeyVersion, key->KeyVersion);
  EXPECT_TRUE(station_->Encrypter().IsDataKeyAvailable());

  reopen();  // the next start loads both keys
  EXPECT_FALSE(reg().StartupKeyError());
  EXPECT_EQ(reg().GetStationId(), "ST1");
  EXPECT_EQ(read<model::Registration>("station/registration.json")->MachineCode.PrimarySuffix.value, "suffix");
  ASSERT_FALSE(station_->OperatorDetails().Create(operatorNamed("op1", "Asha")));
  reopen();
  EXPECT_EQ((*station_->OperatorDetails().Get("op1"))->Name.value, "Asha");
}

TEST_F(ServiceTest, ReRegistrationChainsKeysAndKeepsDataReadable) {
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
  ASSERT_FALSE(station_->Station().SaveStationData(gps(12.5f)));
  ASSERT_FALSE(station_->OperatorDetails().Create(operatorNamed("op1", "Asha")));
  const auto firstKey = read<model::StationKey>("station/key.json");
  const auto firstDataKey = read<model::DataKey>("station/datakey.json");

  auto status = std::make_shared<model::RegistrationStatus>();
  ASSERT_FALSE(reg().Create(sampleRegistration("ST2"), status).error);
  const auto secondKey = read<model::StationKey>("station/key.json");
  EXPECT_NE(secondKey->KeyVersion, firstKey->KeyVersion);
  EXPECT_EQ(secondKey->PreviousKeyVersion, firstKey->KeyVersion);
  EXPECT_EQ(secondKey->PreviousKey.value, firstKey->Key.value);

  reopen();
  EXPECT_FALSE(reg().StartupKeyError());
  EXPECT_EQ(reg().GetStationId(), "ST2");
  const auto dataKey = read<model::DataKey>("station/datakey.json");
  EXPECT_EQ(dataKey->Key.value, firstDataKey->Key.value);
  EXPECT_EQ(dataKey->KeyVersion, firstDataKey->KeyVersion);
  auto stored = station_->Station().GetStationData(model::GpsInfoFilePath());
  ASSERT_TRUE(stored.ok() && *stored);
  EXPECT_EQ(std::dynamic_pointer_cast<const model::GpsInfo>(*stored)->Latitude, 12.5f);
  EXPECT_EQ((*station_->OperatorDetails().Get("op1"))->Mobile.value, "9876543210");
}

TEST_F(ServiceTest, DeRegistrationRunsInTwoStepsAndKeepsKeys) {
  EXPECT_EQ(reg().StartDeRegistration().shortName, "ErrStationRegistrationNotFound");
  EXPECT_EQ(reg().CompleteDeRegistration().error.Text(), "registration not found to start deregistration");
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
  const std::string keyBytes = readFile(data("station/key.json"));

  ASSERT_FALSE(reg().StartDeRegistration().error);
  now_ = now_.Add(std::chrono::hours(1));
  ASSERT_FALSE(reg().StartDeRegistration().error);
  auto status = reg().Get().status;
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->DeRegistrationInProgress);
  EXPECT_EQ(status->DeRegistrationStartTime, "2026-12-16T21:00:05+05:30");

  auto refused = reg().Create(sampleRegistration("ST9"), nullptr);
  EXPECT_EQ(refused.shortName, "ErrDeRegistrationInProgress");
  EXPECT_EQ(refused.error.Text(),
            "error deregistration is in progress(start time: 2026-12-16T21:00:05+05:30) and cannot "
            "register until process finishes");
  EXPECT_EQ(readFile(data("station/key.json")), keyBytes);

  ASSERT_FALSE(reg().CompleteDeRegistration().error);
  EXPECT_FALSE(reg().IsRegistered());
  EXPECT_FALSE(station_->Store().FileExists("station/registrationstatus.json"));
  EXPECT_EQ(readFile(data("station/key.json")), keyBytes);
  EXPECT_TRUE(station_->Store().FileExists("station/datakey.json"));
}

TEST_F(ServiceTest, CompletingWithoutStatusRemovesTheRegistrationButNotOneNotStarted) {
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), std::make_shared<model::RegistrationStatus>()).error);
  EXPECT_EQ(reg().CompleteDeRegistration().error.Text(), "deregistration not in progress to complete it");
  ASSERT_FALSE(station_->Store().Delete("station/registrationstatus.json"));
  ASSERT_FALSE(reg().CompleteDeRegistration().error);
  EXPECT_FALSE(reg().IsRegistered());
}

TEST_F(ServiceTest, ActiveStationKeyIsSealedAfreshUnderTheDistributionKey) {
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
  const auto stored = read<model::StationKey>("station/key.json");
  auto first = reg().GetActiveStationKey();
  auto second = reg().GetActiveStationKey();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE((*first)->Key.value, (*second)->Key.value);
  for (const auto& active : {*first, *second}) {
    EXPECT_EQ(*encrypter::AESDecrypt(kDistKey, active->Key.value, encrypter::KeyName(1)), stored->Key.value);
    EXPECT_EQ(*encrypter::AESDecrypt(kDistKey, active->PreviousKey.value, encrypter::KeyName(1)),
              stored->PreviousKey.value);
  }
  EXPECT_EQ(read<model::StationKey>("station/key.json")->Key.value.size(), 32u);  // the cached record is untouched
}

TEST_F(ServiceTest, UpdatedStationKeyIsCheckedFieldByField) {
  auto none = reg().IsUpdatedStationKeyExists("2", "k", "p");
  EXPECT_TRUE(none.ok());
  EXPECT_FALSE(none.value());
  auto updated = std::make_shared<model::UpdatedStationKey>();
  updated->ClientVersion = "1-0-0-2";
  updated->KeyVersion = "AAAAAA";
  updated->PreviousKeyVersion = "BBBBBB";
  ASSERT_FALSE(reg().CreateUpdatedStationKey(updated, "c2lnbmF0dXJl"));
  EXPECT_EQ(readFile(data("station/key-updated.json")).substr(0, 14), "c2lnbmF0dXJl\r\n");
  struct Case {
    const char* version;
    const char* key;
    const char* previous;
    const char* error;
  } cases[] = {
      {"1-0-0-2", "AAAAAA", "BBBBBB", ""},
      {"1-0-0-3", "AAAAAA", "BBBBBB",
       "mismatch in to be client version(1-0-0-3) and updated station key client version (1-0-0-2)"},
      {"1-0-0-2", "AAAAAX", "BBBBBB",
       "mismatch in current station key version(AAAAAX) and updated station key version (AAAAAA)"},
      {"1-0-0-2", "AAAAAA", "",
       "mismatch in current station prev key version() and updated station prev key version (BBBBBB)"},
  };
  for (const auto& c : cases) {
    auto exists = reg().IsUpdatedStationKeyExists(c.version, c.key, c.previous);
    EXPECT_EQ(exists.value(), std::string(c.error).empty());
    EXPECT_EQ(exists.error() ? exists.error().Text() : "", c.error);
  }
}

TEST_F(ServiceTest, FailedRegistrationAtAnyStepLeavesEveryRecordAsBefore) {
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
  ASSERT_FALSE(station_->Station().SaveStationData(gps(1.5f)));
  auto checksum = std::make_shared<model::ChecksumInfo>();
  checksum->LvsChecksum = "abc";
  ASSERT_FALSE(station_->Station().SaveStationData(checksum));
  ASSERT_FALSE(station_->OperatorDetails().Create(operatorNamed("op1", "Asha")));
  const auto keyBefore = read<model::StationKey>("station/key.json")->Key.value;
  const auto dataKeyBefore = read<model::DataKey>("station/datakey.json")->Key.value;

  int failAt = 1;
  for (;; ++failAt) {
    reopen();
    faulty_->FailAt(failAt, false);
    const Outcome outcome = reg().Create(sampleRegistration("ST2"), std::make_shared<model::RegistrationStatus>());
    const bool ranThrough = faulty_->calls() < failAt;
    faulty_->FailAt(0, false);
    if (ranThrough) break;
    SCOPED_TRACE("failing call " + std::to_string(failAt));
    ASSERT_TRUE(outcome.error);
    // The running service goes on as before ...
    EXPECT_EQ(reg().GetStationId(), "ST1");
    EXPECT_EQ((*station_->OperatorDetails().Get("op1"))->Name.value, "Asha");
    // ... and so does the next start.
    reopen();
    EXPECT_FALSE(reg().StartupKeyError()) << reg().StartupKeyError().Text();
    EXPECT_EQ(reg().GetStationId(), "ST1");
    EXPECT_FALSE(station_->Store().FileExists("station/registrationstatus.json"));
    EXPECT_EQ(read<model::StationKey>("station/key.json")->Key.value, keyBefore);
    EXPECT_EQ(read<model::DataKey>("station/datakey.json")->Key.value, dataKeyBefore);
    EXPECT_EQ(read<model::GpsInfo>("station/gps.json")->Latitude, 1.5f);
    EXPECT_EQ(read<model::ChecksumInfo>("station/checksum.json")->LvsChecksum, "abc");
    EXPECT_EQ((*station_->OperatorDetails().Get("op1"))->Name.value, "Asha");
  }
  EXPECT_GT(failAt, 20);
  reopen();
  EXPECT_EQ(reg().GetStationId(), "ST2");
  EXPECT_EQ(read<model::GpsInfo>("station/gps.json")->Latitude, 1.5f);
}

TEST_F(ServiceTest, KeyLoadFailureAtStartIsReportedUntilARegistrationSucceeds) {
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
  for (const char* name : {"station/key.json", "station/key.json.bkp"}) writeFile(data(name), "garbage");
  reopen();
  const std::string expected = "error loading station key while initializing registration service: neither of "
                               "current, bkp or old files found for " + data("station/key.json").string();
  EXPECT_EQ(reg().StartupKeyError().Text(), expected);
  EXPECT_TRUE(logged(expected));
  EXPECT_EQ(reg().Get().error.Text(), expected);
  EXPECT_FALSE(reg().IsRegistered());
  // Station data under the lost key cannot be re-signed: registering again refuses to
  // go on rather than dropping it.
  const std::string dataKeyBytes = readFile(data("station/datakey.json"));
  EXPECT_EQ(reg().Create(sampleRegistration("ST3"), nullptr).error.Text(),
            "neither of current, bkp or old files found for " + data("station/datakey.json").string());
  EXPECT_EQ(readFile(data("station/datakey.json")), dataKeyBytes);
  ASSERT_FALSE(station_->Store().Delete("station/datakey.json"));
  ASSERT_FALSE(reg().Create(sampleRegistration("ST3"), nullptr).error);
  EXPECT_FALSE(reg().StartupKeyError());
  EXPECT_EQ(reg().GetStationId(), "ST3");
}

TEST_F(ServiceTest, SixteenThreadsUseTheServicesWhileTheStationRegisters) {
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
  std::atomic<int> failures = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 8; ++round) {
          if (t == 0 && round % 4 == 0) {
            if (reg().Create(sampleRegistration("ST" + std::to_string(round)), nullptr).error) ++failures;
            continue;
          }
          const std::string id = "op" + std::to_string(t % 4);
          if (station_->OperatorDetails().Create(operatorNamed(id, id + "-" + std::to_string(round)))) ++failures;
          auto details = station_->OperatorDetails().Get(id);
          if (!details.ok() || !*details || (*details)->Name.value.rfind(id + "-", 0) != 0) ++failures;
          if (station_->Station().SaveStationData(gps(float(t)))) ++failures;
          if (reg().GetRegistrarId() != "REG1") ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures, 0);
  reopen();
  EXPECT_FALSE(reg().StartupKeyError());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(*station_->OperatorDetails().Get("op" + std::to_string(i)));
  EXPECT_TRUE(read<model::GpsInfo>("station/gps.json"));
}

}  // namespace
}  // namespace updagent::arvoservice::testing
