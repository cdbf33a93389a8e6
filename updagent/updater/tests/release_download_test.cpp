#include "updagent/updater/release_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../desync/tests/test_support.h"
#include "release_store.h"
#include "updagent/arvoclient/testing/test_server.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/desync/chunk_id.h"
#include "updagent/desync/index.h"
#include "updagent/desync/io.h"
#include "updagent/testsupport/log_capture.h"
#include "updagent/testsupport/temp_dir.h"

namespace fs = std::filesystem;
using namespace updagent;
using namespace updagent::updater;
using arvoclient::testing::ArvoTestServer;
using arvoclient::testing::Reply;
using updagent::updater::testing::Binary;
using updagent::updater::testing::IndexBytes;
using updagent::updater::testing::ChunkPath;
using updagent::testsupport::ReadAll;
using updagent::testsupport::TempDir;
using updagent::testsupport::WriteAll;
using updagent::testsupport::Logged;
using updagent::testsupport::LogSink;

namespace {

constexpr std::uint64_t kChunk = 16 * 1024;
const std::string kDownloadOldName = "client-ota-1.0-1-windows-64.zip";
const std::string kDownloadNewName = "client-ota-1.1-1-windows-64.zip";

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }




// Release A installed in the seed folder; release B (A with one chunk changed
// and one added) served by the test server as an index and a chunk store.
class ReleaseDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogSink()->Clear();
    oldData = desync::testing::RandomBytes(8 * kChunk, 1);
    newData = oldData;
    std::vector<uint8_t> changed = desync::testing::RandomBytes(kChunk, 2);
    std::copy(changed.begin(), changed.end(), newData.begin() + 3 * kChunk);
    std::vector<uint8_t> added = desync::testing::RandomBytes(kChunk, 3);
    newData.insert(newData.end(), added.begin(), added.end());
    oldIndex = desync::testing::IndexOfSizes(oldData, std::vector<std::uint64_t>(8, kChunk), kChunk);
    newIndex = desync::testing::IndexOfSizes(newData, std::vector<std::uint64_t>(9, kChunk), kChunk);

    fs::create_directories(seed);
    WriteAll(seed + "/" + kDownloadOldName, Text(oldData));
    WriteAll(seed + "/" + kDownloadOldName + ".caibx", IndexBytes(oldIndex));
    for (const desync::IndexChunk& c : newIndex.Chunks) {
      server.Answer(ChunkPath("/otaupdate/chunks", c.ID), Binary(Text(desync::testing::Compress(desync::testing::ChunkData(newData, c)))));
    }
    server.Answer(indexPath, Binary(IndexBytes(newIndex)));
    context.http = http;
    context.sleep = [this](std::chrono::seconds s) { slept.push_back(s); };
  }

  int ChunkRequests() const {
    int count = 0;
    for (const auto& request : server.Requests()) count += request.path.ends_with(".cacnk");
    return count;
  }

  Result<desync::ExtractStats> Assemble(const std::string& installedIndex, std::chrono::seconds wait = {}) {
    return AssembleFile(context, server.BaseUrl() + indexPath, installedIndex, seed,
                        server.BaseUrl() + "/otaupdate/chunks/", wait);
  }

  TempDir dir;
  std::string seed = dir / "seed";
  std::string installedIndex = seed + "/" + kDownloadOldName + ".caibx";
  std::string indexPath = "/otaupdate/r/" + kDownloadNewName + ".caibx";
  std::vector<uint8_t> oldData, newData;
  desync::Index oldIndex, newIndex;
  ArvoTestServer server;
  std::shared_ptr<customhttpclient::HttpClient> http =
      std::make_shared<customhttpclient::HttpClient>(customhttpclient::Options{});
  DownloadContext context;
  std::vector<std::chrono::seconds> slept;
};

TEST_F(ReleaseDownloadTest, OnlyTheChangedChunksTravelAndTheIndexFollowsTheVerifiedArchive) {
  Result<desync::ExtractStats> stats = Assemble(installedIndex, std::chrono::seconds(90));
  ASSERT_TRUE(stats.ok()) << stats.error().Text();
  EXPECT_EQ(ReadAll(seed + "/" + kDownloadNewName), Text(newData));
  EXPECT_EQ(ChunkRequests(), 2);
  EXPECT_EQ(stats->BytesCopied, static_cast<int64_t>(7 * kChunk));
  EXPECT_EQ(stats->BytesTotal, static_cast<int64_t>(9 * kChunk));
  EXPECT_EQ(slept, std::vector<std::chrono::seconds>{std::chrono::seconds(90)});
  EXPECT_TRUE(Logged("Delay for downloading Chunks : 1m30s"));
  EXPECT_TRUE(Logged("Downloaded from seeds : 0.109375 MB"));
  EXPECT_FALSE(fs::exists(seed + "/" + kDownloadNewName + ".caibx"));

  ASSERT_FALSE(DownloadLatestIndexFile(*http, server.BaseUrl() + indexPath, seed));
  EXPECT_EQ(ReadAll(seed + "/" + kDownloadNewName + ".caibx"), IndexBytes(newIndex));
}

TEST_F(ReleaseDownloadTest, WithoutAnInstalledIndexEveryChunkComesFromTheStore) {
  Result<desync::ExtractStats> stats = Assemble("");
  ASSERT_TRUE(stats.ok()) << stats.error().Text();
  EXPECT_EQ(ReadAll(seed + "/" + kDownloadNewName), Text(newData));
  EXPECT_EQ(ChunkRequests(), 9);
  EXPECT_TRUE(Logged("Downloaded from seeds : 0 MB"));
}

TEST_F(ReleaseDownloadTest, AlteredInstalledArchiveIsRemovedWithItsIndex) {
  std::string altered = Text(oldData);
  altered[5] ^= 1;
  WriteAll(seed + "/" + kDownloadOldName, altered);
  Result<desync::ExtractStats> stats = Assemble(installedIndex);
  ASSERT_FALSE(stats.ok());
  EXPECT_NE(stats.error().Text().find("doesn't match its data"), std::string::npos) << stats.error().Text();
  EXPECT_FALSE(fs::exists(installedIndex));
  EXPECT_FALSE(fs::exists(seed + "/" + kDownloadOldName));
  EXPECT_TRUE(Logged("Removing corrupted " + installedIndex + " and " + seed + "/" + kDownloadOldName));
}

TEST_F(ReleaseDownloadTest, DamagedChunkOrWrongIndexLeavesNoArchive) {
  // A chunk object whose content is not the chunk the index names.
  server.Answer(ChunkPath("/otaupdate/chunks", newIndex.Chunks[3].ID),
                Binary(Text(desync::testing::Compress(desync::testing::RandomBytes(kChunk, 9)))));
  EXPECT_FALSE(Assemble(installedIndex).ok());
  EXPECT_FALSE(fs::exists(seed + "/" + kDownloadNewName + ".caibx"));

  // An index that is not an index.
  server.Answer(indexPath, Binary("not an index"));
  Result<desync::ExtractStats> wrong = Assemble(installedIndex);
  ASSERT_FALSE(wrong.ok());
  EXPECT_TRUE(Logged("Error reading remote index file: "));
  EXPECT_FALSE(fs::exists(seed + "/" + kDownloadNewName)) << "the cleanup removed the archive that has no index";
  EXPECT_TRUE(fs::exists(installedIndex));
}

TEST_F(ReleaseDownloadTest, IndexDownloadStoresOnlySuccessAnswers) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {400, "{\"error\":\"bad\"}", "Index file download failed, Error with http call: 400 Bad Request"},
      {404, "", "Index file download failed, Error with http call: 404 Not Found"},
      {500, "x", "Index file download failed, Error with http call: 500 Internal Server Error"},
      {200, "", "Failed to write to index file after successful response: 0 bytes written"},
  };
  for (const Case& c : cases) {
    fs::remove(seed + "/" + kDownloadNewName + ".caibx");
    server.Answer(indexPath, Binary(c.body, c.status));
    Error error = DownloadLatestIndexFile(*http, server.BaseUrl() + indexPath, seed);
    EXPECT_EQ(error ? error.Text() : "", c.error) << c.status;
    EXPECT_EQ(fs::exists(seed + "/" + kDownloadNewName + ".caibx"), c.status == 200) << c.status;
  }
  EXPECT_EQ(DownloadLatestIndexFile(*http, server.BaseUrl() + "/", seed).Text(), "File name is not present in URL");
}

TEST(SeedCleanupTest, KeepsOnlyCompletePairs) {
  TempDir dir;
  for (const char* name : {"x.zip", "y.zip.caibx", "z.zip", "z.zip.caibx", "notes.txt", "a.zip.tmp-block1"}) {
    WriteAll(dir / name, "1");
  }
  ASSERT_FALSE(cleanup(dir.path().string()));
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"z.zip", "z.zip.caibx", "notes.txt"}));
  EXPECT_TRUE(cleanup((dir.path() / "missing").string()));
}

}  // namespace
