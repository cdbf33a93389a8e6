// The hand-over of the station key to a release with another distribution key.
#include "service_fixture.h"
#include "station_key_loader.h"
#include "updagent/encrypter/aes_gcm.h"
#include "updagent/encrypter/base64.h"
#include "updagent/model/station_key.h"

namespace updagent::arvoservice::testing {
namespace {

namespace fs = std::filesystem;

const std::string kNewDistKey(32, 'N');

class KeyHandOverTest : public ServiceTest {
 protected:
  // Registers under the running release and stores the key re-sealed for `forVersion`
  // under `sealKey`, signed as the server does with `signKey`.
  void prepareUpdate(const std::string& forVersion, const std::string& sealKey, const std::string& signKey,
                     const std::string& keyVersionOverride = {}) {
    ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
    ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);  // a key with a predecessor
    stationKey_ = *read<model::StationKey>("station/key.json");
    auto updated = std::make_shared<model::UpdatedStationKey>();
    updated->ClientVersion = forVersion;
    updated->KeyVersion = keyVersionOverride.empty() ? stationKey_.KeyVersion : keyVersionOverride;
    updated->Key = encrypter::Base64Encode(*encrypter::AESEncrypt(sealKey, stationKey_.Key.value, encrypter::KeyName(1)));
    updated->PreviousKeyVersion = stationKey_.PreviousKeyVersion;
    updated->PreviousKey =
        encrypter::Base64Encode(*encrypter::AESEncrypt(sealKey, stationKey_.PreviousKey.value, encrypter::KeyName(1)));
    encrypter::Encrypter server;
    server.SetDistributionKey(signKey);
    const std::string line = server.Sign(*updated->ToJson(), encrypter::DistributionKey);
    ASSERT_FALSE(reg().CreateUpdatedStationKey(updated, line.substr(0, line.size() - 2)));
    updatedBytes_ = readFile(data("station/key-updated.json"));
    keyBytes_ = readFile(data("station/key.json"));
  }
  void setOtaReady() { writeFile(client_ / "ota.ready", "release"); }

  model::StationKey stationKey_;
  std::string updatedBytes_;
  std::string keyBytes_;
};

std::string notFound(const fs::path& file) {
  return "neither of current, bkp or old files found for " + file.string();
}

TEST_F(KeyHandOverTest, NewReleaseTakesOverTheResealedKeyWhenNoInstallationIsPending) {
  prepareUpdate("1-0-0-2", kNewDistKey, kNewDistKey);
  reopen(kNewDistKey, "1-0-0-2");
  EXPECT_FALSE(reg().StartupKeyError()) << reg().StartupKeyError().Text();
  EXPECT_TRUE(logged("found updated station key, performing rename"));
  EXPECT_TRUE(logged("error reading station/key.json on startup: " + notFound(data("station/key.json"))));
  EXPECT_FALSE(station_->Store().FileExists("station/key-updated.json"));
  EXPECT_EQ(readFile(data("station/key.json")), updatedBytes_);
  EXPECT_EQ(readFile(data("station/key.json.bkp")), updatedBytes_);
  EXPECT_EQ(readFile(data("station/key.json.old")), keyBytes_);
  const auto loaded = read<model::StationKey>("station/key.json");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Key.value, stationKey_.Key.value);
  EXPECT_EQ(loaded->PreviousKey.value, stationKey_.PreviousKey.value);
  EXPECT_EQ(reg().GetStationId(), "ST1");  // registration and data readable under the same station key

  reopen(kNewDistKey, "1-0-0-2");  // the next start reads the key file normally
  EXPECT_FALSE(reg().StartupKeyError());
  EXPECT_EQ(reg().GetStationId(), "ST1");
}

TEST_F(KeyHandOverTest, StartOutcomesFollowTheKeyFilesAndTheMarker) {
  struct Case {
    const char* name;
    bool update;          // a re-sealed key file is stored
    std::string forVersion;
    std::string keyVersion;  // of the re-sealed file; empty: the station key's
    bool otaReady;
    std::string runningVersion;
    std::string distKey;  // of the new start
    std::string error;    // expected start-up key error, after the common prefix; empty: none
    bool moved;
  };
  const std::string prefix = "error loading station key while initializing registration service: ";
  const std::string readFailure = notFound(data("station/key.json"));
  const Case cases[] = {
      {"key verifies, re-sealed file untouched", true, "1-0-0-2", "", false, "1-0-0-1", kDistKey, "", false},
      {"key fails, no re-sealed file", false, "", "", false, "1-0-0-2", kNewDistKey, readFailure, false},
      {"key names the running version", true, "1-0-0-2", "", false, "1-0-0-1", kNewDistKey,
       "error reading current station key station/key.json but the client versions match: 1-0-0-1", false},
      {"re-sealed for another version", true, "1-0-0-3", "", false, "1-0-0-2", kNewDistKey,
       "error reading current station key station/key.json and the current client version(1-0-0-2) in "
       "updated station key(1-0-0-3) do not match",
       false},
      {"key versions differ", true, "1-0-0-2", "XXXXXX", false, "1-0-0-2", kNewDistKey, "mismatch", false},
      {"installation pending", true, "1-0-0-2", "", true, "1-0-0-2", kNewDistKey, readFailure, false},
      {"versions consistent, no marker", true, "1-0-0-2", "", false, "1-0-0-2", kNewDistKey, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(client_ / "data");
    fs::remove(client_ / "ota.ready");
    reopen();
    if (c.update) {
      prepareUpdate(c.forVersion, kNewDistKey, kNewDistKey, c.keyVersion);
    } else {
      ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
      keyBytes_ = readFile(data("station/key.json"));
    }
    if (c.otaReady) setOtaReady();
    reopen(c.distKey, c.runningVersion);
    const Error error = reg().StartupKeyError();
    if (c.error.empty()) {
      EXPECT_FALSE(error) << error.Text();
      EXPECT_EQ(reg().GetStationId(), "ST1");
    } else {
      EXPECT_EQ(error.Text().substr(0, prefix.size() + c.error.size()), prefix + c.error);
      EXPECT_FALSE(reg().IsRegistered());
    }
    EXPECT_EQ(readFile(data("station/key.json")), c.moved ? updatedBytes_ : keyBytes_);
    EXPECT_EQ(station_->Store().FileExists("station/key-updated.json"), c.update && !c.moved);
  }
}

TEST_F(KeyHandOverTest, ResealedKeyThatDoesNotVerifyIsNotMoved) {
  prepareUpdate("1-0-0-2", kNewDistKey, std::string(32, 'X'));
  reopen(kNewDistKey, "1-0-0-2");
  const std::string error = reg().StartupKeyError().Text();
  EXPECT_EQ(error, "error loading station key while initializing registration service: error updating station "
                   "key: " + notFound(data("station/key-updated.json")));
  EXPECT_EQ(readFile(data("station/key.json")), keyBytes_);
  EXPECT_EQ(readFile(data("station/key-updated.json")), updatedBytes_);
}

TEST_F(KeyHandOverTest, VersionsComeFromTheFirstCopyThatDecodes) {
  prepareUpdate("1-0-0-2", kNewDistKey, kNewDistKey);
  writeFile(data("station/key.json"), "no line end");
  auto versions = readPlainStationKeyVersions("station/key.json", station_->Store());
  ASSERT_TRUE(versions.ok()) << versions.error().Text();
  EXPECT_EQ(versions->clientVersion, "1-0-0-1");
  EXPECT_EQ(versions->keyVersion, stationKey_.KeyVersion);
  EXPECT_EQ(versions->previousKeyVersion, stationKey_.PreviousKeyVersion);
  reopen(kNewDistKey, "1-0-0-2");
  EXPECT_FALSE(reg().StartupKeyError()) << reg().StartupKeyError().Text();

  for (const char* name : {"station/key.json", "station/key.json.bkp", "station/key.json.old"}) fs::remove(data(name));
  auto none = readPlainStationKeyVersions("station/key.json", station_->Store());
  ASSERT_FALSE(none.ok());
  const std::string current = data("station/key.json").string();
  EXPECT_EQ(none.error().Text(), "error reading " + current + ": open " + current +
                                     ": no such file or directory, reading " + current + ".bkp: open " + current +
                                     ".bkp: no such file or directory and reading " + current + ".old: open " +
                                     current + ".old: no such file or directory");
}

TEST_F(KeyHandOverTest, MissingClientVersionStopsTheHandOver) {
  prepareUpdate("1-0-0-2", kNewDistKey, kNewDistKey);
  reopen(kNewDistKey, "");
  EXPECT_EQ(reg().StartupKeyError().Text(),
            "error loading station key while initializing registration service: error reading client version to "
            "compare with station key client version: version file missing");
}

}  // namespace
}  // namespace updagent::arvoservice::testing
