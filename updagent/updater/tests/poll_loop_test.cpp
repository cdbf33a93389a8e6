#include "updagent/updater/poll_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../../deployer/tests/release_tree.h"
#include "../../desync/tests/test_support.h"
#include "fakes.h"
#include "release_store.h"
#include "updagent/arvoclient/testing/test_server.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/desync/index.h"
#include "updagent/desync/io.h"
#include "updagent/testsupport/log_capture.h"

namespace fs = std::filesystem;
using namespace updagent;
using namespace updagent::updater;
using namespace updagent::deployer::testing;
using namespace std::chrono_literals;
using arvoclient::testing::ArvoTestServer;
using arvoclient::testing::Reply;
using updagent::updater::testing::Binary;
using updagent::updater::testing::IndexBytes;
using updagent::updater::testing::ChunkPath;
using updagent::testsupport::CountLogged;
using updagent::testsupport::Logged;
using updagent::testsupport::LogSink;
using updagent::updater::testing::FakeRegistration;
using updagent::updater::testing::FakeServer;

namespace {

const std::string kOldName = "client-ota-1.0-1-windows-64.zip";
const std::string kNewName = "client-ota-1.1-1-windows-64.zip";

struct NoServices : IServiceControl {
  std::vector<std::string> calls;
  Result<bool> IsStopped(const std::string& name) override { return calls.push_back("query " + name), false; }
  Error Stop(const std::string& name) override { return calls.push_back("stop " + name), Error(); }
  Error Start(const std::string& name) override { return calls.push_back("start " + name), Error(); }
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }



// Many small files so that the two archives share most of their bytes.
Tree Release(const std::string& changedContent) {
  Tree tree = {{"bin/", ""}, {"bin/launcher-updated", "launcher"}, {"lib/", ""}};
  for (int i = 0; i < 40; ++i) tree["lib/f" + std::to_string(10 + i) + ".txt"] = std::string(2000, char('a' + i % 26));
  tree["lib/zz-changed.txt"] = changedContent;
  return tree;
}

class PollLoopTest : public ::testing::Test {
 public:
  void SetUp() override {
    LogSink()->Clear();
    Tree a = Release("version A");
    MakeTree(client, a);
    std::string oldArchive = ZipTree(dir, a, "old.zip");
    std::string newArchive = ZipTree(dir, Release("version B, changed"), "new.zip");
    std::vector<uint8_t> oldData = Bytes(ReadAll(oldArchive)), newData = Bytes(ReadAll(newArchive));
    desync::Index oldIndex = desync::testing::IndexOfSizes(oldData, Sizes(oldData.size()), 4096);
    newIndex = desync::testing::IndexOfSizes(newData, Sizes(newData.size()), 4096);
    WriteAll(seed + "/" + kOldName, ReadAll(oldArchive));
    WriteAll(seed + "/" + kOldName + ".caibx", IndexBytes(oldIndex));
    WriteAll((client / "ota.seed").string(), seed + "/" + kOldName);
    std::set<std::string> oldChunks;
    for (const auto& c : oldIndex.Chunks) oldChunks.insert(c.ID.String());
    for (const auto& c : newIndex.Chunks) {
      changedChunks += oldChunks.count(c.ID.String()) == 0;
      std::vector<uint8_t> object = desync::testing::Compress(desync::testing::ChunkData(newData, c));
      server.Answer(ChunkPath("/otaupdate/chunks", c.ID), Binary(std::string(object.begin(), object.end())));
    }
    server.Answer("/otaupdate/r/" + kNewName + ".caibx", Binary(IndexBytes(newIndex)));
    expected = Release("version B, changed");

    apious::UpdateResponse announced;
    announced.Metadata.IndexServerURL = "r/" + kNewName + ".caibx";
    // Chunk objects resolve against the location: they sit beside its last element.
    announced.Metadata.ChunkServerURL = "chunks/store";
    announced.Metadata.ChunkDownloadWaitTime = "90";
    fakeServer->metadata = announced;
    fakeServer->keyAnswer = apisession::UpdateStationKeyResponse{"1.1-1-windows-64", "3", "k", "2", "p", "sig"};
    auto key = std::make_shared<model::StationKey>();
    key->KeyVersion = "2";
    registration.key = std::shared_ptr<const model::StationKey>(key);
  }

  static std::vector<std::uint64_t> Sizes(std::size_t total) {
    std::vector<std::uint64_t> sizes(total / 1024, 1024);
    if (total % 1024) sizes.push_back(total % 1024);
    return sizes;
  }

  int ChunkRequests() const {
    int count = 0;
    for (const auto& request : server.Requests()) count += request.path.ends_with(".cacnk");
    return count;
  }

  PollLoopOptions Options() {
    PollLoopOptions options;
    config::AppConfig cfg;
    cfg.VarnelEnrollmentClientDir = client.string();
    cfg.SeedDirPath = seed;
    cfg.PollingTimeMilliseconds = 300000;
    cfg.MaxChunkDownloadStartDelayMinutes = 120;
    options.readConfig = [cfg] { return Result<config::AppConfig>(cfg); };
    options.server = fakeServer;
    options.isRegistered = [this] { return registered; };
    options.metadata.systemInfo.Os = "windows";
    options.metadata.systemInfo.Arch = "64";
    options.metadata.fullVersion = [] { return Result<std::string>(std::string("1.0-1-windows-64")); };
    std::string base = server.BaseUrl() + "/otaupdate";
    options.metadata.updateServiceBaseUrl = [base] { return neturl::Parse(base); };
    InstallerOptions installerOptions;
    installerOptions.services = services;
    installerOptions.registration = &registration;
    options.installer = std::make_shared<Installer>(std::move(installerOptions));
    options.download.http = std::make_shared<customhttpclient::HttpClient>(customhttpclient::Options{});
    options.now = [this] { return now; };
    options.sleepFor = [this](std::chrono::steady_clock::duration span, std::stop_token stop) {
      sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(span));
      now += span;
      if (++sleepCount >= stopAfterSleeps) stopSource.request_stop();
      return !stop.stop_requested();
    };
    options.seed = 7;
    return options;
  }

  TempDir dir;
  fs::path client = dir.path() / "client";
  std::string seed = (client / "seed").string();
  ArvoTestServer server;
  desync::Index newIndex;
  int changedChunks = 0;
  Tree expected;
  std::shared_ptr<FakeServer> fakeServer = std::make_shared<FakeServer>();
  FakeRegistration registration;
  std::shared_ptr<NoServices> services = std::make_shared<NoServices>();
  bool registered = true;
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::seconds> sleeps;
  int sleepCount = 0;
  int stopAfterSleeps = 1000;
  std::stop_source stopSource;
};

TEST_F(PollLoopTest, StationOnAIsMovedToBFetchingOnlyTheChangedChunks) {
  PollLoop loop(Options());
  loop.updateClient();
  ASSERT_GT(changedChunks, 0);
  ASSERT_LT(changedChunks, static_cast<int>(newIndex.Chunks.size()));
  EXPECT_EQ(ChunkRequests(), changedChunks);
  Tree after = ReadTree(client);
  for (const auto& [path, content] : expected) EXPECT_EQ(after[path], content) << path;
  EXPECT_EQ(after["ota.seed"], seed + "/" + kNewName);
  EXPECT_EQ(after.count("seed/" + kOldName), 0u);
  ASSERT_TRUE(registration.stored) << LogSink()->Text();
  EXPECT_EQ(registration.stored->ClientVersion, "1.1-1-windows-64");
  EXPECT_EQ(services->calls, (std::vector<std::string>{"query zorviks", "stop zorviks", "start zorviks"}));
  EXPECT_EQ(sleeps, std::vector<std::chrono::seconds>{90s}) << "the server's chunk wait";
  EXPECT_EQ(fakeServer->metadataCalls[0], "1.0-1-windows-64|windows|64|1.0-1-windows-64");

  // The next cycle finds the announced release installed.
  server.ClearRequests();
  loop.updateClient();
  EXPECT_EQ(fakeServer->metadataCalls.size(), 2u);
  EXPECT_EQ(fakeServer->metadataCalls[1], "1.1-1-windows-64|windows|64|1.0-1-windows-64");
  EXPECT_EQ(fakeServer->keyRequests.size(), 1u);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PollLoopTest, FailedDownloadsChangeNothingAndAreLoggedOnChange) {
  struct Case {
    const char* name;
    std::function<void(PollLoopTest&)> breakIt;
    std::string logLine;
  } cases[] = {
      {"index answers 404", [](PollLoopTest& t) { t.server.Answer("/otaupdate/r/" + kNewName + ".caibx", Binary("", 404)); },
       "Index URL: " },
      {"wrong index", [](PollLoopTest& t) { t.server.Answer("/otaupdate/r/" + kNewName + ".caibx", Binary("garbage")); },
       "error assembling chunks: "},
      {"damaged chunk",
       [](PollLoopTest& t) {
         t.server.Answer(ChunkPath("/otaupdate/chunks", t.newIndex.Chunks.back().ID), Binary("not a chunk"));
       },
       "error assembling chunks: "},
      {"key does not match", [](PollLoopTest& t) { t.registration.keyCheckError = Error("stored key is for 1.2"); },
       "unable to install update completely: error verifying updated station key during install process: "},
      {"re-sealing refused", [](PollLoopTest& t) { t.fakeServer->keyAnswer = Error("403 Forbidden"); },
       "error making call for station key update/re-encrypt with new version "},
  };
  struct Fresh : PollLoopTest {
    void TestBody() override {}
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh t;
    t.SetUp();
    Tree before = ReadTree(t.client);
    c.breakIt(t);
    PollLoop loop(t.Options());
    loop.updateClient();
    loop.updateClient();
    EXPECT_EQ(CountLogged(c.logLine), c.logLine.starts_with("unable") || c.logLine.starts_with("error making") ? 2 : 1)
        << LogSink()->Text();
    Tree after = ReadTree(t.client);
    for (const auto& [path, content] : before) {
      if (!path.starts_with("seed/") && path != "ota.ready") {
        EXPECT_EQ(after[path], content) << path;
      }
    }
    EXPECT_EQ(after["ota.seed"], t.seed + "/" + kOldName);
  }
}

TEST_F(PollLoopTest, ServerStatusIsLoggedOnlyWhenItChanges) {
  PollLoop loop(Options());
  fakeServer->metadata = Error("connection refused");
  loop.updateClient();
  loop.updateClient();
  EXPECT_EQ(CountLogged("Problem while communicating to update service: connection refused"), 1);
  apious::UpdateResponse same;
  same.Metadata.IndexServerURL = "r/" + kOldName + ".caibx";
  same.Metadata.ChunkServerURL = "chunks/";
  same.Error = std::vector<std::string>{"x"};
  fakeServer->metadata = same;
  loop.updateClient();
  loop.updateClient();
  EXPECT_EQ(CountLogged("Update service is reachable, with error: [x]"), 1);
  same.Error.reset();
  fakeServer->metadata = same;
  loop.updateClient();
  loop.updateClient();
  EXPECT_EQ(CountLogged("Update service is reachable\""), 1);
  EXPECT_TRUE(fakeServer->keyRequests.empty()) << "the installed release was announced";

  registered = false;
  fakeServer->metadataCalls.clear();
  loop.updateClient();
  EXPECT_TRUE(fakeServer->metadataCalls.empty());
}

TEST_F(PollLoopTest, WaitsArePollTimePlusRandomSecondsFromTheStartOfTheFirstCycle) {
  PollLoop loop(Options());
  for (int i = 0; i < 200; ++i) {
    auto wait = loop.DrawWait(300000);
    EXPECT_GE(wait, 5min);
    EXPECT_LE(wait, 14min + 59s);
  }
  for (std::int64_t small : {0, 1, 999}) EXPECT_EQ(loop.DrawWait(small), std::chrono::milliseconds(small));
  EXPECT_EQ(loop.getChunkDelay("90", {}), 90s);
  EXPECT_EQ(loop.getChunkDelay("-5", {}), 0s);
  config::AppConfig cfg;
  cfg.MaxChunkDownloadStartDelayMinutes = 2;
  auto drawn = loop.getChunkDelay("", cfg);
  EXPECT_LT(drawn, 120s);
  EXPECT_TRUE(Logged("Could not get chunk delay from update response, applying default delays. Error: "
                     "strconv.Atoi: parsing \\\"\\\": invalid syntax"))
      << LogSink()->Text();

  // Offline station: the cycles cost nothing, and the loop's sleeps are the waits.
  fakeServer->online = false;
  stopAfterSleeps = 3;
  PollLoop driven(Options());
  config::AppConfig start;
  start.PollingTimeMilliseconds = 300000;
  driven.Run(start, stopSource.get_token());
  ASSERT_EQ(sleeps.size(), 3u);
  for (auto s : sleeps) {
    EXPECT_GE(s, 5min);
    EXPECT_LE(s, 14min + 59s);
  }
  EXPECT_EQ(CountLogged("OTA update service next poll after: "), 3);
}

TEST_F(PollLoopTest, APollingTimeBelowTheLeastIsLoggedAndTheBuiltInOneIsUsed) {
  fakeServer->online = false;
  struct Case {
    std::int64_t configured;
    std::chrono::milliseconds least, most;  // of each wait
    bool refused;
  };
  const std::vector<Case> cases = {
      {0, 5min, 14min + 59s, true},
      {-300000, 5min, 14min + 59s, true},
      {kMinPollingMilliseconds - 1, 5min, 14min + 59s, true},
      {kMinPollingMilliseconds, 1min, 2min + 59s, false},
  };
  for (const auto& c : cases) {
    LogSink()->Clear();
    sleeps.clear();
    sleepCount = 0;
    stopAfterSleeps = 3;
    stopSource = std::stop_source();
    PollLoop driven(Options());
    config::AppConfig start;
    start.PollingTimeMilliseconds = c.configured;
    driven.Run(start, stopSource.get_token());
    ASSERT_EQ(sleeps.size(), 3u) << c.configured;
    for (auto s : sleeps) {
      EXPECT_GE(s, c.least) << c.configured;
      EXPECT_LE(s, c.most) << c.configured;
    }
    const std::string logged = "setting pollingTimeMilliseconds: value out of range: " + std::to_string(c.configured) +
                               " (the least is 60000); the default 300000 is used";
    EXPECT_EQ(CountLogged(logged), c.refused ? 1 : 0) << LogSink()->Text();
  }
}

}  // namespace
