#include "updagent/updater/release_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.h"
#include "updagent/encrypter/base64.h"
#include "updagent/testsupport/log_capture.h"
#include "updagent/testsupport/temp_dir.h"
#include "updagent/updater/file_ops.h"

namespace fs = std::filesystem;
using namespace updagent;
using namespace updagent::updater;
using updagent::testsupport::ReadAll;
using updagent::testsupport::TempDir;
using updagent::testsupport::WriteAll;
using updagent::testsupport::CountLogged;
using updagent::updater::testing::FakeRegistration;
using updagent::updater::testing::FakeServer;
using updagent::testsupport::Logged;
using updagent::testsupport::LogSink;

namespace {

class ReleaseMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override { LogSink()->Clear(); }
  TempDir dir;
  std::string client = dir.path().string();
  std::string seed = dir / "seed";
};

TEST_F(ReleaseMetadataTest, SeedSearchTakesTheFirstIndexByNameAndRecordsIt) {
  WriteAll(seed + "/b.zip.caibx", "b");
  WriteAll(seed + "/a.zip.caibx", "a");
  WriteAll(seed + "/0.zip", "archive, no index");
  Result<std::string> found = GetSeedIndexFilePath(client);
  ASSERT_TRUE(found.ok()) << found.error().Text();
  EXPECT_EQ(*found, seed + "/a.zip.caibx");
  EXPECT_EQ(ReadAll(dir / "ota.seed"), seed + "/a.zip");
  EXPECT_TRUE(Logged("Trying to read seed index file: "));

  LogSink()->Clear();
  EXPECT_EQ(*GetSeedIndexFilePath(client), seed + "/a.zip.caibx") << "the pointer is followed now";
  EXPECT_EQ(LogSink()->Text(), "");
}

TEST_F(ReleaseMetadataTest, PointerToAMissingIndexIsLoggedThenSearched) {
  WriteAll(dir / "ota.seed", seed + "/gone.zip");
  WriteAll(seed + "/c.zip.caibx", "c");
  EXPECT_EQ(*GetSeedIndexFilePath(client), seed + "/c.zip.caibx");
  EXPECT_EQ(CountLogged("Error reading index file " + seed + "/gone.zip.caibx in ota.seed - "), 1);
  EXPECT_EQ(ReadAll(dir / "ota.seed"), seed + "/c.zip");
}

TEST_F(ReleaseMetadataTest, NoIndexGivesEmptyAndNoSeedFolderAnError) {
  Result<std::string> missing = GetSeedIndexFilePath(client);
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(Logged("Error reading the seed directory: "));
  fs::create_directories(seed);
  Result<std::string> none = GetSeedIndexFilePath(client);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, "");
  EXPECT_TRUE(Logged("Could not find the index file from the seed dir: " + seed));
  EXPECT_FALSE(fs::exists(dir / "ota.seed"));
}

TEST(ReleaseNamesTest, FullVersionFromFileName) {
  struct Case {
    std::string name, version, error;
  } cases[] = {
      {"client-ota-1.4.2-7-windows-32.zip.caibx", "1.4.2-7-windows-32", ""},
      {"client-ota-1.4.3-8-windows-64.zip", "1.4.3-8-windows-64", ""},
      {"client-ota-1.4.2.zip", "", "invalid client full version format 1.4.2 in indexURL, expected "
                                   "<version>-<dist>-<os>-<bitsize>"},
      {"client-ota-1.4.3-windows-32.zip.caibx", "",
       "invalid client full version format 1.4.3-windows-32 in indexURL, expected <version>-<dist>-<os>-<bitsize>"},
      {"release.zip", "", "invalid filename release, expected client-ota-<version>-<dist>-<os>-<bitsize>.zip[.caibx]"},
  };
  for (const Case& c : cases) {
    Result<std::string> version = getArvoFullVersionFromFileName(c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(version.ok()) << c.name << ": " << version.error().Text();
      EXPECT_EQ(*version, c.version);
    } else {
      EXPECT_EQ(version.error().Text(), c.error) << c.name;
    }
  }
}

TEST(ReleaseNamesTest, UpdateAvailableWhenTheAnnouncedIndexNameDiffers) {
  const std::string url = "https://s/otaupdate/r/client-ota-1.4.3-8-windows-32.zip.caibx";
  EXPECT_TRUE(IsUpdateAvailable("", url));
  EXPECT_TRUE(IsUpdateAvailable("/c/seed/client-ota-1.4.2-7-windows-32.zip.caibx", url));
  EXPECT_FALSE(IsUpdateAvailable("/c/seed/client-ota-1.4.3-8-windows-32.zip.caibx", url));
}

MetadataSources Sources() {
  MetadataSources sources;
  sources.systemInfo.Os = "windows";
  sources.systemInfo.Arch = "64";
  sources.fullVersion = [] { return Result<std::string>(std::string("1.4.2-7-windows-64")); };
  sources.updateServiceBaseUrl = [] { return neturl::Parse("https://server.example/base/otaupdate"); };
  return sources;
}

apious::UpdateResponse Announced(std::string index, std::string chunks) {
  apious::UpdateResponse response;
  response.Metadata.IndexServerURL = std::move(index);
  response.Metadata.ChunkServerURL = std::move(chunks);
  return response;
}

TEST_F(ReleaseMetadataTest, MetadataAnswerGetsAbsoluteUrls) {
  FakeServer server;
  server.metadata = Announced("r/client-ota-1.4.3-8-windows-64.zip.caibx", "chunks");
  Result<apious::UpdateResponse> answer = GetUpdatedMetadataResponse("1.4.2-7-windows-64", server, Sources());
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->Metadata.IndexServerURL,
            "https://server.example/base/otaupdate/r/client-ota-1.4.3-8-windows-64.zip.caibx");
  EXPECT_EQ(answer->Metadata.ChunkServerURL, "https://server.example/base/otaupdate/chunks");
  EXPECT_EQ(server.metadataCalls, std::vector<std::string>{"1.4.2-7-windows-64|windows|64|1.4.2-7-windows-64"});
}

TEST_F(ReleaseMetadataTest, MetadataFailures) {
  FakeServer server;
  server.metadata = Announced("r/i.caibx", " \t ");
  EXPECT_EQ(GetUpdatedMetadataResponse("", server, Sources()).error().Text(),
            "Response from server is not valid, IndexServerURL: r/i.caibx, ChunkServerURL:  \t ");

  server.metadata = Error("refused");
  EXPECT_EQ(GetUpdatedMetadataResponse("", server, Sources()).error().Text(), "refused");
  EXPECT_TRUE(Logged("Unable to get metadata response, refused"));

  MetadataSources noVersion = Sources();
  noVersion.fullVersion = [] { return Result<std::string>(Error("no version file")); };
  server.metadataCalls.clear();
  EXPECT_EQ(GetUpdatedMetadataResponse("", server, noVersion).error().Text(), "no version file");
  EXPECT_TRUE(server.metadataCalls.empty());
}

std::shared_ptr<const model::StationKey> Key() {
  auto key = std::make_shared<model::StationKey>();
  key->KeyVersion = "2";
  key->Key.value = std::string("\x00\x01\x02", 3);
  key->PreviousKeyVersion = "1";
  key->PreviousKey.value = std::string("\x00\x01\x03", 3);
  return key;
}

TEST_F(ReleaseMetadataTest, ReSealedKeyIsRequestedAndStoredWithTheSignature) {
  FakeServer server;
  FakeRegistration registration;
  registration.key = Key();
  apisession::UpdateStationKeyResponse answer{"1.4.3-8-windows-64", "3", "k3", "2", "k2", "sig"};
  server.keyAnswer = answer;
  ASSERT_FALSE(ReEncryptStationKey(server, registration, "https://s/r/client-ota-1.4.3-8-windows-64.zip.caibx"));
  ASSERT_EQ(server.keyRequests.size(), 1u);
  const apisession::UpdateStationKey& sent = server.keyRequests[0];
  EXPECT_EQ(sent.VersionToBe, "1.4.3-8-windows-64");
  EXPECT_EQ(sent.KeyVersion, "2");
  EXPECT_EQ(sent.Key, "AAEC");
  EXPECT_EQ(sent.PreviousKeyVersion, "1");
  EXPECT_EQ(sent.PreviousKey, "AAED");
  ASSERT_TRUE(registration.stored);
  EXPECT_EQ(registration.stored->ClientVersion, "1.4.3-8-windows-64");
  EXPECT_EQ(registration.stored->Key, "k3");
  EXPECT_EQ(registration.stored->PreviousKey, "k2");
  EXPECT_EQ(registration.storedSignature, "sig");
  EXPECT_TRUE(Logged("successfully downloaded updated station key to station/key-updated.json"));
}

TEST_F(ReleaseMetadataTest, ReSealingFailuresAndTheStationWithoutAKey) {
  const std::string good = "https://s/r/client-ota-1.4.3-8-windows-64.zip.caibx";
  struct Case {
    const char* name;
    std::function<void(FakeServer&, FakeRegistration&)> setUp;
    std::string url;
    std::string error;  // empty: success
    std::size_t requests;
  } cases[] = {
      {"offline", [](FakeServer& s, FakeRegistration&) { s.online = false; }, good,
       "client is not online to update station key with server", 0},
      {"no key", [](FakeServer&, FakeRegistration&) {}, good, "", 0},
      {"key unreadable", [](FakeServer&, FakeRegistration& r) { r.key = Error("bad seal"); }, good,
       "error reading current station key station/key.json for re-encryption: bad seal", 0},
      {"bad version", [](FakeServer&, FakeRegistration& r) { r.key = Key(); },
       "https://s/r/client-ota-1.4.3-windows-32.zip.caibx",
       "error reading version to be from https://s/r/client-ota-1.4.3-windows-32.zip.caibx: invalid client full "
       "version format 1.4.3-windows-32 in indexURL, expected <version>-<dist>-<os>-<bitsize>",
       0},
      {"server refuses", [](FakeServer& s, FakeRegistration& r) { r.key = Key(); s.keyAnswer = Error("403"); }, good,
       "error getting response for station key update/re-encrypt: 403", 1},
      {"store fails",
       [](FakeServer& s, FakeRegistration& r) {
         r.key = Key();
         s.keyAnswer = apisession::UpdateStationKeyResponse{};
         r.storeError = Error("disk full");
       },
       good,
       "error creating udpated station key station/key-updated.json after receiving successful re-encrypt response: "
       "disk full",
       1},
  };
  for (const Case& c : cases) {
    FakeServer server;
    FakeRegistration registration;
    c.setUp(server, registration);
    Error error = ReEncryptStationKey(server, registration, c.url);
    EXPECT_EQ(error ? error.Text() : "", c.error) << c.name;
    EXPECT_EQ(server.keyRequests.size(), c.requests) << c.name;
  }
}

}  // namespace
