/*
 * Runs AssembleFile and VerifyIndex on real files in temporary directories and checks the bytes,
 * the statistics and the error texts. AssembleTest uses one large pair of releases with planted
 * null, repeated and changed chunks, so that the share of each source can be worked out in
 * advance. Its chunks come over HTTP from an ObjectServer or from a seed file. The small tests use
 * a MemoryStore and random data for lengths, failures, cancellation and progress. Whether the self
 * seed serves the repeated chunk can depend on thread timing, so some expectations allow for both
 * outcomes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <random>

#include "test_support.h"
#include "updagent/desync/assemble.h"
#include "updagent/desync/remote_http.h"

namespace updagent::desync {
namespace {

using testing::ObjectServer;
using testing::TempDir;

// The largest chunk size, 131072 bytes, and the exact size of the planted null chunks.
constexpr uint64_t kMax = 128 << 10;

// A 50 MB release: random chunks of 16 to 128 KiB, three null chunks in a row
// (zeros of the maximum size) and one chunk that occurs twice. The installed
// release differs from it in every tenth chunk.
struct Release {
  // Both releases share one list of chunk sizes, so they differ in content but not in layout.
  std::vector<uint8_t> data, oldData;
  Index index, oldIndex;
  size_t changedChunks = 0;
  uint64_t changedBytes = 0;
  uint64_t nullBytes = 0;

  Release() {
    std::mt19937_64 rng(77);
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    // Ends less than one chunk past 50 MiB. With at most 128 KiB a chunk that takes at least 400
    // chunks, so 100 to 102 and 200 exist.
    while (total < (50u << 20)) {
      // The + 1 makes the maximum reachable: 16384 + (0 to 114688).
      uint64_t size = (16 << 10) + rng() % (kMax - (16 << 10) + 1);
      size_t k = sizes.size();
      if (k >= 100 && k <= 102) size = kMax;
      if (k == 200) size = sizes[50];
      sizes.push_back(size);
      total += size;
    }
    data = testing::RandomBytes(total, 1);
    oldData = data;
    uint64_t start = 0;
    // start is the offset of chunk k; the step adds the size of the chunk just done and then moves
    // k on.
    for (size_t k = 0; k < sizes.size(); start += sizes[k++]) {
      if (k >= 100 && k <= 102) {
        std::fill_n(data.begin() + start, sizes[k], 0);
        std::fill_n(oldData.begin() + start, sizes[k], 0);
        nullBytes += sizes[k];
      }
      // Chunk 200 becomes a copy of chunk 50 in both releases, with the same size, so the two
      // chunks share one id.
      if (k == 200) {
        uint64_t from = 0;
        for (size_t j = 0; j < 50; ++j) from += sizes[j];
        std::copy_n(data.begin() + from, sizes[k], data.begin() + start);
        std::copy_n(data.begin() + from, sizes[k], oldData.begin() + start);
      }
      // Changes chunks 5, 15, 25 and so on, which misses 50, 100 to 102 and 200, so the planted
      // chunks stay alike in both releases. One altered byte is enough for a new id.
      if (k % 10 == 5) {
        oldData[start + sizes[k] / 2] ^= 0xFF;
        ++changedChunks;
        changedBytes += sizes[k];
      }
    }
    // Built last, because the ids are digests of the final contents.
    index = testing::IndexOfSizes(data, sizes, kMax);
    oldIndex = testing::IndexOfSizes(oldData, sizes, kMax);
  }
};

// The release and the server are built once for the suite and shared by its tests; each test gets
// its own directory, so targets do not meet.
class AssembleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    release_ = new Release();
    server_ = new ObjectServer();
    testing::ServeChunks(*server_, "/store/", release_->data, release_->index);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete release_;
  }

  std::unique_ptr<RemoteHTTP> httpStore() {
    Result<std::unique_ptr<RemoteHTTP>> s = NewRemoteHTTPStore(server_->URL("/store/"), 8, "", "", std::nullopt);
    EXPECT_TRUE(s.ok());
    return std::move(*s);
  }

  // Data and index are separate, so a test can pair an index with data that does not match it.
  std::shared_ptr<Seed> seedOf(const std::vector<uint8_t>& data, const Index& index, const std::string& name) {
    testing::WriteFile(dir_.File(name), data);
    return *NewIndexSeed(target(), dir_.File(name), index);
  }

  std::string target() const { return dir_.File("release.zip"); }

  // Each chunk is counted under exactly one source. The + 2 stands for the null seed and the self
  // seed, which are there without being passed in.
  static void expectConsistent(const ExtractStats& s, size_t seeds) {
    EXPECT_EQ(s.ChunksFromSeeds + s.ChunksInPlace + s.ChunksFromStore, static_cast<uint64_t>(s.ChunksTotal));
    EXPECT_EQ(s.ChunksTotal, static_cast<int64_t>(release_->index.Chunks.size()));
    EXPECT_EQ(s.BytesTotal, static_cast<int64_t>(release_->data.size()));
    EXPECT_EQ(s.Blocksize, 4096u);
    EXPECT_EQ(s.BytesCloned, 0u);
    EXPECT_EQ(s.Seeds, static_cast<int64_t>(seeds + 2));
  }

  static Release* release_;
  static ObjectServer* server_;
  TempDir dir_;
};

Release* AssembleTest::release_ = nullptr;
ObjectServer* AssembleTest::server_ = nullptr;

TEST_F(AssembleTest, FromTheStoreOverHTTP) {
  std::unique_ptr<RemoteHTTP> store = httpStore();
  Result<ExtractStats> s = AssembleFile({}, target(), release_->index, *store, {}, 8, nullptr);
  ASSERT_TRUE(s.ok()) << s.error().Text();
  EXPECT_EQ(testing::ReadFile(target()), release_->data);
  expectConsistent(*s, 0);
  // The null run comes from the null seed. The repeated chunk comes from the
  // self seed when its first copy is already written, else from the store:
  // which one depends on the order in which the workers finish.
  const uint64_t selfSeeded = s->ChunksFromSeeds - 3;
  // The difference is unsigned: fewer than 3 seeded chunks would wrap to a huge number and fail
  // here too.
  ASSERT_LE(selfSeeded, 1u);
  EXPECT_EQ(s->ChunksFromStore, release_->index.Chunks.size() - 3 - selfSeeded);
  EXPECT_EQ(s->ChunksInPlace, 0u);
  // Blank target: the null run writes nothing.
  EXPECT_EQ(s->BytesCopied, selfSeeded * release_->index.Chunks[200].Size);
  EXPECT_FALSE(VerifyIndex({}, target(), release_->index, 8, nullptr));
  // No block file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(AssembleTest, FromASeedOnly) {
  testing::MemoryStore empty;
  auto seed = seedOf(release_->data, release_->index, "installed.zip");
  Result<ExtractStats> s = AssembleFile({}, target(), release_->index, empty, {seed}, 4, nullptr);
  ASSERT_TRUE(s.ok()) << s.error().Text();
  EXPECT_EQ(testing::ReadFile(target()), release_->data);
  expectConsistent(*s, 1);
  EXPECT_EQ(s->ChunksFromStore, 0u);
  EXPECT_EQ(empty.Fetches(), 0);
}

TEST_F(AssembleTest, FromAMixGivesTheSameBytesWithOneOrEightWorkers) {
  auto seed = seedOf(release_->oldData, release_->oldIndex, "installed.zip");
  for (int workers : {1, 8}) {
    SCOPED_TRACE(workers);
    // Otherwise the second round would find the first round's chunks in place.
    std::filesystem::remove(target());
    std::unique_ptr<RemoteHTTP> store = httpStore();
    Result<ExtractStats> s = AssembleFile({}, target(), release_->index, *store, {seed}, workers, nullptr);
    ASSERT_TRUE(s.ok()) << s.error().Text();
    EXPECT_EQ(testing::ReadFile(target()), release_->data);
    expectConsistent(*s, 1);
    // The old release lacks the ids of exactly these chunks.
    EXPECT_EQ(s->ChunksFromStore, release_->changedChunks);
    // The seed's run goes on through the null chunks, so it copies them too.
    EXPECT_EQ(s->BytesCopied, release_->data.size() - release_->changedBytes);
  }
}

TEST_F(AssembleTest, AnAlteredSeedIsDetectedAndTheRetryFetchesItsChunks) {
  std::vector<uint8_t> altered = release_->data;
  altered[altered.size() / 3] ^= 1;
  // The index still describes the unaltered data, so one flipped bit makes the seed contradict it.
  auto seed = seedOf(altered, release_->index, "installed.zip");
  std::unique_ptr<RemoteHTTP> store = httpStore();
  Result<ExtractStats> s = AssembleFile({}, target(), release_->index, *store, {seed}, 4, nullptr);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().Text(), "seed index for " + dir_.File("installed.zip") + " doesn't match its data");
  struct stat st {};
  ASSERT_EQ(::stat(target().c_str(), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), release_->data.size());

  // Without the broken seed (the updater removes it), the chunks come from
  // the store, and what the first run wrote is found in place.
  Result<ExtractStats> retry = AssembleFile({}, target(), release_->index, *store, {}, 4, nullptr);
  ASSERT_TRUE(retry.ok()) << retry.error().Text();
  EXPECT_EQ(testing::ReadFile(target()), release_->data);
  // How many depends on how far the failed run got, so there is only a lower bound.
  EXPECT_GT(retry->ChunksFromStore, 0u);
  expectConsistent(*retry, 0);
}

TEST_F(AssembleTest, ATargetWithTheRightContentFetchesNothing) {
  testing::WriteFile(target(), release_->data);
  testing::MemoryStore empty;
  Result<ExtractStats> s = AssembleFile({}, target(), release_->index, empty, {}, 8, nullptr);
  ASSERT_TRUE(s.ok()) << s.error().Text();
  EXPECT_EQ(empty.Fetches(), 0);
  // The repeated chunk is either copied by the self seed or found in place,
  // depending on whether its first copy was checked before it.
  const uint64_t selfSeeded = s->ChunksFromSeeds - 3;
  ASSERT_LE(selfSeeded, 1u);
  // The three null chunks count as seeded although the target already holds them.
  EXPECT_EQ(s->ChunksInPlace, release_->index.Chunks.size() - 3 - selfSeeded);
  // Not blank: the zeros are written.
  EXPECT_EQ(s->BytesCopied, release_->nullBytes + selfSeeded * release_->index.Chunks[200].Size);
  expectConsistent(*s, 0);
}

TEST(AssembleSmallTest, TargetIsCutOrExtendedToTheIndexLength) {
  TempDir dir;
  std::vector<uint8_t> data = testing::RandomBytes(10000, 3);
  Index index = testing::MakeIndex(data, 1000, 3000, 3);
  testing::MemoryStore store;
  store.AddAll(data, index);
  // Against a length of 10000: the empty and the short target have to grow, the long one has to
  // lose 15000 bytes.
  for (size_t existing : {0u, 5000u, 25000u}) {
    SCOPED_TRACE(existing);
    std::vector<uint8_t> old = testing::RandomBytes(existing, 9);
    testing::WriteFile(dir.File("t"), old);
    int workers = existing == 0 ? 0 : 2;  // no worker at all counts as one
    Result<ExtractStats> s = AssembleFile({}, dir.File("t"), index, store, {}, workers, nullptr);
    ASSERT_TRUE(s.ok()) << s.error().Text();
    EXPECT_EQ(testing::ReadFile(dir.File("t")), data);
  }
}

TEST(AssembleSmallTest, AMissingChunkEndsTheAssemblyWithTheTargetAtFullLength) {
  TempDir dir;
  std::vector<uint8_t> data = testing::RandomBytes(20000, 4);
  Index index = testing::MakeIndex(data, 1000, 3000, 4);
  testing::MemoryStore store;
  store.AddAll(data, index);
  Index withStranger = index;
  // The store keeps the chunk under its true id, so this one flipped bit asks for an object that
  // is not there.
  withStranger.Chunks[3].ID.bytes[5] ^= 1;
  Result<ExtractStats> s = AssembleFile({}, dir.File("t"), withStranger, store, {}, 3, nullptr);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().Text(), "object " + ChunkObjectName(withStranger.Chunks[3].ID) + " missing from store");
  EXPECT_EQ(testing::ReadFile(dir.File("t")).size(), data.size());
}

TEST(AssembleSmallTest, AnEmptyIndexLeavesAnEmptyTargetAtOnce) {
  TempDir dir;
  Index empty;
  testing::MemoryStore store;
  // The first round has no target file; the second must cut 100 bytes to none.
  for (bool existing : {false, true}) {
    if (existing) testing::WriteFile(dir.File("t"), testing::RandomBytes(100, 1));
    Result<ExtractStats> s = AssembleFile({}, dir.File("t"), empty, store, {}, 4, nullptr);
    ASSERT_TRUE(s.ok()) << s.error().Text();
    EXPECT_EQ(s->ChunksTotal, 0);
    EXPECT_EQ(s->BytesTotal, 0);
    EXPECT_TRUE(testing::ReadFile(dir.File("t")).empty());
    // Zero chunks handed out of zero counts as complete.
    EXPECT_FALSE(VerifyIndex({}, dir.File("t"), empty, 2, nullptr));
  }
}

TEST(AssembleSmallTest, AFailedHandleOpenEndsWithoutLeavingWorkersWaiting) {
  TempDir dir;
  std::vector<uint8_t> data = testing::RandomBytes(20000, 5);
  Index index = testing::MakeIndex(data, 1000, 3000, 5);
  testing::MemoryStore store;
  store.AddAll(data, index);
  std::atomic<int> opens{0};
  FileOpener thirdFails = [&](const std::string& path, int flags) -> Result<File> {
    // Two opens succeed first, so the failure comes with part of the handles already open.
    if (++opens == 3) return Error("too many open files");
    return File::Open(path, flags);
  };
  Result<ExtractStats> s = AssembleFile({}, dir.File("t"), index, store, {}, 8, nullptr, thirdFails);
  EXPECT_EQ(s.error().Text(), "unable to open file " + dir.File("t") + ", too many open files");
  opens = 0;
  // VerifyIndex compares lengths before it opens handles, so reaching this error also shows that
  // the failed assembly had already brought the target to full length.
  Error v = VerifyIndex({}, dir.File("t"), index, 8, nullptr, thirdFails);
  EXPECT_EQ(v.Text(), "unable to open file " + dir.File("t") + ", too many open files");
}

TEST(AssembleSmallTest, ACancelledAssemblyDoesNotPassForComplete) {
  TempDir dir;
  std::vector<uint8_t> data = testing::RandomBytes(20000, 6);
  Index index = testing::MakeIndex(data, 1000, 3000, 6);
  testing::MemoryStore store;
  store.AddAll(data, index);
  std::stop_source cancel;
  // Stopped before the start: in VerifyIndex the group is cancelled before a chunk is handed out
  // and no error is recorded, so only the count of chunks handed out shows that the work is
  // incomplete.
  cancel.request_stop();
  Result<ExtractStats> s = AssembleFile(cancel.get_token(), dir.File("t"), index, store, {}, 2, nullptr);
  EXPECT_EQ(s.error().Text(), "context canceled");
  EXPECT_EQ(VerifyIndex(cancel.get_token(), dir.File("t"), index, 2, nullptr).Text(), "context canceled");
}

// In VerifyIndex, Increment comes from several checker threads at once, so that counter has to be
// atomic. Start and Finish come from ProgressScope on the calling thread, where plain ints will
// do.
class CountingProgress final : public ProgressBar {
 public:
  int64_t Add(int64_t n) override { return added += n; }
  void Finish() override { ++finished; }
  int64_t Increment() override { return ++incremented; }
  void Set(int64_t) override {}
  void SetTotal(int64_t n) override { total = n; }
  void Start() override { ++started; }
  std::atomic<int64_t> added{0}, incremented{0}, total{0};
  int started = 0, finished = 0;
};

TEST(AssembleSmallTest, ProgressCoversEveryChunk) {
  TempDir dir;
  std::vector<uint8_t> data = testing::RandomBytes(30000, 7);
  Index index = testing::MakeIndex(data, 500, 2000, 7);
  testing::MemoryStore store;
  store.AddAll(data, index);
  CountingProgress pb;
  ASSERT_TRUE(AssembleFile({}, dir.File("t"), index, store, {}, 3, &pb).ok());
  EXPECT_EQ(pb.total, static_cast<int64_t>(index.Chunks.size()));
  // Assembly reports through Add, verification through Increment.
  EXPECT_EQ(pb.added, static_cast<int64_t>(index.Chunks.size()));
  EXPECT_EQ(pb.started, 1);
  EXPECT_EQ(pb.finished, 1);
  CountingProgress vb;
  ASSERT_FALSE(VerifyIndex({}, dir.File("t"), index, 3, &vb));
  EXPECT_EQ(vb.incremented, static_cast<int64_t>(index.Chunks.size()));
}

TEST(VerifyIndexTest, FindsWrongLengthsAndChangedBytes) {
  TempDir dir;
  std::vector<uint8_t> data = testing::RandomBytes(30000, 8);
  Index index = testing::MakeIndex(data, 500, 2000, 8);
  std::vector<uint8_t> longer = data;
  longer.push_back(0);
  testing::WriteFile(dir.File("f"), longer);
  EXPECT_EQ(VerifyIndex({}, dir.File("f"), index, 2, nullptr).Text(),
            "index size (30000) does not match file size (30001)");

  std::vector<uint8_t> changed = data;
  changed[12345] ^= 0x10;
  testing::WriteFile(dir.File("f"), changed);
  const IndexChunk* holder = nullptr;
  for (const IndexChunk& c : index.Chunks) {
    if (c.Start <= 12345 && 12345 < c.Start + c.Size) holder = &c;
  }
  ASSERT_NE(holder, nullptr);
  // Only one chunk is bad, so the message is the same whichever thread meets it.
  EXPECT_EQ(VerifyIndex({}, dir.File("f"), index, 4, nullptr).Text(),
            "checksum does not match chunk " + holder->ID.String());

  // stat fails before any handle is opened.
  EXPECT_EQ(VerifyIndex({}, dir.File("nope"), index, 1, nullptr).ShortName(), "ErrNotExist");
}

TEST(ExtractStatsTest, JSONKeys) {
  // Each field gets its own value, so two swapped keys would show.
  ExtractStats s{1, 2, 3, 4, 5, 4096, 7, 8, 9};
  EXPECT_EQ(s.JSON(),
            "{\"chunks-from-seeds\":1,\"chunks-from-store\":2,\"chunks-in-place\":3,\"bytes-copied-from-seeds\":4,"
            "\"bytes-cloned-from-seeds\":5,\"blocksize\":4096,\"bytes-total\":7,\"chunks-total\":8,\"seeds\":9}");
}

}  // namespace
}  // namespace updagent::desync
