#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"
#include "updagent/desync/assemble.h"
#include "updagent/desync/compress.h"

namespace updagent::desync {
namespace {

using testing::TempDir;

// One-chunk file assembled from a store that holds `object` for the chunk.
Result<ExtractStats> assembleOne(const TempDir& dir, const IndexChunk& chunk, std::vector<uint8_t> object) {
  Index index;
  index.Index = {{48, CaFormatIndex}, CaFormatSHA512_256, 1, 1 << 16, 1 << 20};
  index.Chunks = {chunk};
  testing::MemoryStore store;
  store.Put(chunk.ID, std::move(object));
  return AssembleFile({}, dir.File("out"), index, store, {}, 1, nullptr);
}

TEST(ChunkTest, ObjectMadeByTheZstdToolDecompressesAndVerifies) {
  TempDir dir;
  std::vector<uint8_t> content = testing::RandomBytes(70000, 3);
  content.insert(content.end(), 50000, 'x');  // something to compress
  testing::WriteFile(dir.File("chunk"), content);
  std::string cmd = "zstd -q -19 --no-progress " + dir.File("chunk") + " -o " + dir.File("chunk.cacnk");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<uint8_t> object = testing::ReadFile(dir.File("chunk.cacnk"));
  ASSERT_LT(object.size(), content.size());

  std::vector<uint8_t> out(content.size());
  Result<std::span<uint8_t>> plain = Decompress(out, object);
  ASSERT_TRUE(plain.ok()) << plain.error().Text();
  EXPECT_TRUE(std::equal(plain->begin(), plain->end(), content.begin(), content.end()));

  IndexChunk chunk{Digest(content), 0, content.size()};
  Result<ExtractStats> stats = assembleOne(dir, chunk, object);
  ASSERT_TRUE(stats.ok()) << stats.error().Text();
  EXPECT_EQ(testing::ReadFile(dir.File("out")), content);
  EXPECT_EQ(stats->ChunksFromStore, 1u);
}

TEST(ChunkTest, DecompressGrowsTheBufferAndJoinsFrames) {
  std::vector<uint8_t> a = testing::RandomBytes(300000, 1), b(1000, 7);
  std::vector<uint8_t> object = testing::Compress(a);
  std::vector<uint8_t> second = testing::Compress(b);
  object.insert(object.end(), second.begin(), second.end());
  std::vector<uint8_t> out(10);
  Result<std::span<uint8_t>> plain = Decompress(out, object);
  ASSERT_TRUE(plain.ok()) << plain.error().Text();
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(out, a);
}

TEST(ChunkTest, BadObjectsFailTheAssemblyWithTheirMessages) {
  TempDir dir;
  std::vector<uint8_t> content = testing::RandomBytes(5000, 4);
  IndexChunk chunk{Digest(content), 0, content.size()};
  std::string id = chunk.ID.String();
  std::vector<uint8_t> other = testing::RandomBytes(5000, 5);
  std::vector<uint8_t> good = testing::Compress(content);
  std::vector<uint8_t> corrupt = testing::Compress(content, 1, true);
  corrupt[corrupt.size() / 2] ^= 0xFF;
  corrupt[corrupt.size() / 2 + 1] ^= 0x5A;

  struct Case {
    const char* name;
    IndexChunk chunk;
    std::vector<uint8_t> object;
    std::string prefix;  // the error text starts with it
  } cases[] = {
      {"content of another chunk", chunk, testing::Compress(other),
       "unexpected sha512/256 " + Digest(other).String() + " for chunk id " + id},
      {"not zstd at all", chunk, std::vector<uint8_t>(content.begin(), content.begin() + 100), id + ": zstd: "},
      {"corrupt frame", chunk, corrupt, id + ": zstd: "},
      {"frame cut short", chunk, std::vector<uint8_t>(good.begin(), good.end() - 7), id + ": zstd: "},
      {"garbage after the frame", chunk, [&] {
         std::vector<uint8_t> g = good;
         g.insert(g.end(), 20, 0xAB);
         return g;
       }(),
       id + ": zstd: "},
      {"index size smaller than the content", IndexChunk{chunk.ID, 0, 4000}, good,
       "unexpected size for chunk " + id},
      {"index size larger than the content", IndexChunk{chunk.ID, 0, 6000}, good,
       "unexpected size for chunk " + id},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<ExtractStats> r = assembleOne(dir, c.chunk, c.object);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text().substr(0, c.prefix.size()), c.prefix) << r.error().Text();
    EXPECT_EQ(r->ChunksFromStore, 1u);
  }
}

}  // namespace
}  // namespace updagent::desync
