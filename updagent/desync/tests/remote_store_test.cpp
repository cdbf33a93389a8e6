#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "test_support.h"
#include "updagent/desync/local_index_store.h"
#include "updagent/desync/remote_http.h"

namespace updagent::desync {
namespace {

using testing::ObjectServer;
using testing::TempDir;

std::unique_ptr<RemoteHTTP> chunkStore(const std::string& location, const TransportLimits& limits = {}) {
  Result<std::unique_ptr<RemoteHTTP>> s = NewRemoteHTTPStore(location, 2, "", "", std::nullopt, limits);
  EXPECT_TRUE(s.ok()) << s.error().Text();
  return std::move(*s);
}

// A loopback port with nothing listening on it.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

ChunkID someID(uint8_t fill) {
  ChunkID id;
  id.bytes.fill(fill);
  id.bytes[0] = 0x3f;
  id.bytes[1] = 0xa2;
  return id;
}

TEST(RemoteStoreTest, RefusesSchemesOtherThanHTTP) {
  for (const char* location : {"ftp://host/store", "/local/store", "file:///x"}) {
    Result<std::unique_ptr<RemoteHTTP>> s = NewRemoteHTTPStore(location, 1, "", "", std::nullopt);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().Text().starts_with("unsupported scheme ")) << s.error().Text();
  }
  EXPECT_EQ(NewRemoteHTTPIndexStore("FTP://h/x", 1, "", "", std::nullopt).error().Text(),
            "unsupported scheme ftp, expected http or https");
  EXPECT_TRUE(NewRemoteHTTPStore("HTTPS://h/x", 1, "", "", std::nullopt).ok());
}

TEST(RemoteStoreTest, AClientCertificateMustLoad) {
  TempDir dir;
  testing::WriteFile(dir.File("cert.pem"), {'x'});
  Result<std::unique_ptr<RemoteHTTP>> s =
      NewRemoteHTTPStore("https://h/s/", 1, dir.File("cert.pem"), dir.File("key.pem"), std::nullopt);
  EXPECT_EQ(s.error().Text(), "failed to load client certificate from " + dir.File("cert.pem"));
}

TEST(RemoteStoreTest, ResolvesObjectNamesAgainstTheLocation) {
  struct Case {
    std::string location, name, url;
  } cases[] = {
      {"http://h/base/store", "3fa2/x.cacnk", "http://h/base/3fa2/x.cacnk"},
      {"http://h/base/store/", "3fa2/x.cacnk", "http://h/base/store/3fa2/x.cacnk"},
      {"http://h/idx/r-1.zip.caibx?sig=1#f", "r-1.zip.caibx", "http://h/idx/r-1.zip.caibx"},
      {"https://h:8443", "a.caibx", "https://h:8443/a.caibx"},
      {"http://h/a/b/", "../c", "http://h/a/c"},
  };
  for (const Case& c : cases) {
    Result<std::shared_ptr<RemoteHTTPBase>> base = NewRemoteHTTPStoreBase(c.location, 1, "", "", std::nullopt);
    ASSERT_TRUE(base.ok());
    EXPECT_EQ((*base)->ObjectURL(c.name), c.url) << c.location;
    EXPECT_EQ((*base)->String(), c.location);
  }
}

TEST(RemoteStoreTest, AnObjectLargerThanTheCapFailsTheRequest) {
  ObjectServer server;
  ChunkID fits = someID(4), tooLarge = someID(5);
  server.Put("/store/" + ChunkObjectName(fits), std::vector<uint8_t>(1000, 'a'));
  server.Put("/store/" + ChunkObjectName(tooLarge), std::vector<uint8_t>(1001, 'a'));
  TransportLimits limits;
  limits.maxBodyBytes = 1000;
  std::unique_ptr<RemoteHTTP> store = chunkStore(server.URL("/store/"), limits);
  Result<std::vector<uint8_t>> got = store->GetChunk(fits);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->size(), 1000u);
  Result<std::vector<uint8_t>> refused = store->GetChunk(tooLarge);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Text(),
            server.URL("/store/" + ChunkObjectName(tooLarge)) + ": answer body larger than the cap of 1000 bytes");
}

TEST(RemoteStoreTest, ChunksComeBackAsStoredAndStatusesAreReported) {
  ObjectServer server;
  ChunkID id = someID(1), missing = someID(2), broken = someID(3);
  std::vector<uint8_t> notZstd = {'n', 'o', 't', ' ', 'z', 's', 't', 'd'};
  server.Put("/store/" + ChunkObjectName(id), notZstd);
  server.SetStatus("/store/" + ChunkObjectName(broken), 500);
  std::unique_ptr<RemoteHTTP> store = chunkStore(server.URL("/store/"));

  Result<std::vector<uint8_t>> got = store->GetChunk(id);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(*got, notZstd);
  EXPECT_TRUE(ChunkObjectName(id).starts_with("3fa2/3fa2"));

  Result<std::vector<uint8_t>> absent = store->GetChunk(missing);
  // Names the URL requested, which shows a store location without its closing "/".
  EXPECT_EQ(absent.error().Text(), "object " + ChunkObjectName(missing) + " missing from store (" +
                                       server.URL("/store/" + ChunkObjectName(missing)) + ")");
  EXPECT_EQ(absent.error().ShortName(), "NoSuchObject");

  store->Base().SetErrorRetry(3);  // statuses are never retried
  Result<std::vector<uint8_t>> failed = store->GetChunk(broken);
  EXPECT_EQ(failed.error().Text(), "unexpected status code 500 from " + ChunkObjectName(broken));
  EXPECT_EQ(server.Requests("/store/" + ChunkObjectName(broken)), 1);

  EXPECT_TRUE(store->HasChunk(id));
  EXPECT_FALSE(store->HasChunk(missing));
  EXPECT_FALSE(store->HasChunk(broken));
}

TEST(RemoteStoreTest, TransportFailuresAreWrappedWithTheURL) {
  std::string location = "http://127.0.0.1:" + std::to_string(closedPort()) + "/store/";
  std::unique_ptr<RemoteHTTP> store = chunkStore(location);
  store->Base().SetErrorRetry(2);
  ChunkID id = someID(4);
  Result<std::vector<uint8_t>> r = store->GetChunk(id);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().Text().starts_with(location + ChunkObjectName(id) + ": ")) << r.error().Text();
  EXPECT_FALSE(store->HasChunk(id));
}

// A server that accepts the request and then sends nothing must not hold the
// update for ever: the low-speed limit ends it as a transport error.
TEST(RemoteStoreTest, AStalledServerEndsAsATransportError) {
  ObjectServer server;
  TransportLimits limits;
  limits.lowSpeedTime = std::chrono::seconds(1);
  std::unique_ptr<RemoteHTTP> store = chunkStore(server.URL("/stall/"), limits);
  auto started = std::chrono::steady_clock::now();
  Result<std::vector<uint8_t>> r = store->GetChunk(someID(5));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Cause().ShortName(), "ErrTransport");
  EXPECT_TRUE(r.error().Text().starts_with(server.URL("/stall/"))) << r.error().Text();
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(RemoteStoreTest, OverallTimeoutWhenSet) {
  ObjectServer server;
  std::unique_ptr<RemoteHTTP> store = chunkStore(server.URL("/stall/"));
  store->Base().SetTimeout(std::chrono::milliseconds(300));
  Result<std::vector<uint8_t>> r = store->GetChunk(someID(6));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Cause().ShortName(), "ErrTransport");
}

Index smallIndex() {
  std::vector<uint8_t> data = testing::RandomBytes(5000, 8);
  return testing::MakeIndex(data, 500, 1500, 8);
}

TEST(RemoteIndexStoreTest, ReadsTheIndexAtItsOwnURLAndUploadsIndexFiles) {
  ObjectServer server;
  Index index = smallIndex();
  VectorWriter file;
  ASSERT_TRUE(WriteTo(index, file).ok());
  server.Put("/releases/client-ota-1.2.zip.caibx", file.Bytes());

  Result<std::unique_ptr<RemoteHTTPIndex>> store =
      NewRemoteHTTPIndexStore(server.URL("/releases/client-ota-1.2.zip.caibx"), 1, "", "", std::nullopt);
  ASSERT_TRUE(store.ok());
  Result<Index> got = (*store)->GetIndex("client-ota-1.2.zip.caibx");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Chunks, index.Chunks);
  EXPECT_EQ((*store)->GetIndex("other.caibx").error().ShortName(), "NoSuchObject");

  ASSERT_FALSE((*store)->StoreIndex("new.caibx", index));
  EXPECT_EQ(server.Uploaded("/releases/new.caibx"), file.Bytes());

  server.SetUploadAnswer(201, "created elsewhere");
  EXPECT_EQ((*store)->StoreIndex("new.caibx", index).Text(), "created elsewhere");
}

TEST(RemoteStoreTest, StoresChunksUnderTheirObjectNames) {
  ObjectServer server;
  std::unique_ptr<RemoteHTTP> store = chunkStore(server.URL("/s/"));
  std::vector<uint8_t> object = {1, 2, 3};
  ASSERT_FALSE(store->StoreChunk(someID(7), object));
  EXPECT_EQ(server.Uploaded("/s/" + ChunkObjectName(someID(7))), object);
}

TEST(LocalIndexStoreTest, ReadsAndWritesIndexFilesInAFolder) {
  TempDir dir;
  Index index = smallIndex();
  Result<std::unique_ptr<LocalIndexStore>> store = NewLocalIndexStore(dir.path());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ((*store)->Path, dir.path() + "/");
  ASSERT_FALSE((*store)->StoreIndex("a.caibx", index));
  EXPECT_EQ(testing::ReadFile(dir.File("a.caibx")).size(), 104 + 40 * index.Chunks.size());

  // Another store over the same folder written with a trailing "/".
  Result<std::unique_ptr<LocalIndexStore>> again = NewLocalIndexStore(dir.path() + "/");
  Result<Index> got = (*again)->GetIndex("a.caibx");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Chunks, index.Chunks);

  Result<Index> missing = (*store)->GetIndex("missing.caibx");
  EXPECT_EQ(missing.error().Text(), "open " + dir.File("missing.caibx") + ": no such file or directory");
  EXPECT_TRUE(missing->Chunks.empty());

  EXPECT_EQ(NewLocalIndexStore(dir.File("a.caibx")).error().Text(), dir.File("a.caibx") + " is not a directory");
  EXPECT_EQ(NewLocalIndexStore(dir.File("nope")).error().ShortName(), "ErrNotExist");
}

}  // namespace
}  // namespace updagent::desync
