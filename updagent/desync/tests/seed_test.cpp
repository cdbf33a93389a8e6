#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "file_seed.h"
#include "null_chunk_seed.h"
#include "self_seed.h"
#include "sequencer.h"
#include "test_support.h"
#include "updagent/desync/seed.h"

namespace updagent::desync {
namespace {

using testing::TempDir;

ChunkID idOf(uint8_t n) {
  ChunkID id;
  id.bytes.fill(n);
  return id;
}

// An index over chunks named by small numbers, with the given sizes.
Index indexOf(const std::vector<std::pair<uint8_t, uint64_t>>& chunks, uint64_t max = 1000) {
  Index index;
  index.Index.ChunkSizeMax = max;
  uint64_t start = 0;
  for (auto [n, size] : chunks) {
    index.Chunks.push_back({idOf(n), start, size});
    start += size;
  }
  return index;
}

TEST(FileSeedTest, YieldsTheLongestRunAndTheLowerPositionOnATie) {
  // Chunk 1 occurs at positions 0, 3 and 6; from 3 the run is longest.
  FileSeed seed("seed", indexOf({{1, 10}, {2, 10}, {9, 10}, {1, 10}, {2, 10}, {3, 10}, {1, 10}, {2, 10}, {3, 10}}));
  Index wanted = indexOf({{1, 10}, {2, 10}, {3, 10}, {4, 10}});
  SeedMatch m = seed.LongestMatchWith(wanted.Chunks);
  EXPECT_EQ(m.count, 3u);
  ASSERT_TRUE(m.segment);
  EXPECT_EQ(m.segment->Size(), 30u);

  // Equal runs at positions 0 and 3: the lower position wins.
  Index tie = indexOf({{1, 10}, {2, 10}, {8, 10}, {1, 10}, {2, 10}});
  SeedRun run = longestRun(wanted.Chunks, tie.Chunks, {0, 3}, tie.Chunks.size());
  EXPECT_EQ(run.position, 0u);
  EXPECT_EQ(run.length, 2u);
  EXPECT_EQ(FileSeed("seed", tie).LongestMatchWith(wanted.Chunks).count, 2u);
}

TEST(FileSeedTest, NeverMatchesWithoutTheFirstChunkOrAnIndex) {
  Index wanted = indexOf({{1, 10}, {2, 10}});
  EXPECT_EQ(FileSeed("s", Index{}).LongestMatchWith(wanted.Chunks).count, 0u);
  EXPECT_EQ(FileSeed("s", indexOf({{2, 10}, {1, 10}})).LongestMatchWith(std::span(wanted.Chunks).subspan(0, 0)).count, 0u);
  EXPECT_EQ(FileSeed("s", indexOf({{2, 10}, {3, 10}})).LongestMatchWith(wanted.Chunks).count, 0u);
}

TEST(SelfSeedTest, OffersOnlyTheWrittenPrefix) {
  // Chunks 0..3 are A B C D; later the file repeats A B C.
  Index index = indexOf({{1, 10}, {2, 10}, {3, 10}, {4, 10}, {1, 10}, {2, 10}, {3, 10}});
  SelfSeed self("target", index);
  auto wanted = std::span(index.Chunks).subspan(4);
  EXPECT_EQ(self.LongestMatchWith(wanted).count, 0u);

  self.add({&index, 1, 2});  // written, but chunk 0 is missing
  EXPECT_EQ(self.LongestMatchWith(wanted).count, 0u);
  self.add({&index, 0, 0});  // the gap closes: 0..2 usable at once
  EXPECT_EQ(self.LongestMatchWith(wanted).count, 3u);
  EXPECT_EQ(self.LongestMatchWith(wanted).segment->Size(), 30u);
}

TEST(NullChunkSeedTest, CoversLeadingNullChunksAndCleansUpItsBlockFile) {
  TempDir dir;
  uint64_t max = 64;
  ChunkID null = NewNullChunk(max).ID;
  Index index = indexOf({{1, 64}, {1, 64}, {1, 64}, {2, 64}});
  for (int i = 0; i < 3; ++i) index.Chunks[i].ID = null;

  Result<std::unique_ptr<NullChunkSeed>> seed = newNullChunkSeed(dir.File("target"), 4096, max);
  ASSERT_TRUE(seed.ok()) << seed.error().Text();
  int blockFiles = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    blockFiles += e.path().filename().string().starts_with(".tmp-block");
  }
  EXPECT_EQ(blockFiles, 1);

  SeedMatch m = (*seed)->LongestMatchWith(index.Chunks);
  EXPECT_EQ(m.count, 3u);
  EXPECT_EQ(m.segment->Size(), 192u);
  EXPECT_EQ((*seed)->LongestMatchWith(std::span(index.Chunks).subspan(3)).count, 0u);
  // A zero chunk shorter than the maximum is not a null chunk.
  std::vector<uint8_t> shortZeros(10);
  Index shorter = testing::IndexOfSizes(shortZeros, {10}, max);
  EXPECT_EQ((*seed)->LongestMatchWith(shorter.Chunks).count, 0u);

  EXPECT_FALSE((*seed)->close());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SequencerTest, PicksTheLongestRunInBytesAndTheEarlierSeedOnATie) {
  uint64_t max = 100;
  ChunkID null = NewNullChunk(max).ID;
  // Positions: 0-1 null chunks, 2-6 five small chunks, 7 one more.
  Index index = indexOf({{0, 100}, {0, 100}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}}, max);
  index.Chunks[0].ID = index.Chunks[1].ID = null;
  TempDir dir;
  Result<std::unique_ptr<NullChunkSeed>> nullSeed = newNullChunkSeed(dir.File("t"), 4096, max);
  ASSERT_TRUE(nullSeed.ok());
  SelfSeed self(dir.File("t"), index);
  // Seed A holds the same null run (equal bytes), then elsewhere the five small chunks.
  Index a = indexOf({{0, 100}, {0, 100}, {9, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}}, max);
  a.Chunks[0].ID = a.Chunks[1].ID = null;
  FileSeed seedA("a", a);
  std::vector<Seed*> seeds{nullSeed->get(), &self, &seedA};
  SeedSequencer seq(index, seeds);

  SequencedJob first = seq.Next();
  EXPECT_EQ(first.segment.first, 0u);
  EXPECT_EQ(first.segment.last, 1u);
  EXPECT_NE(dynamic_cast<NullChunkSection*>(first.source.get()), nullptr);  // tie: the null seed wins
  SequencedJob second = seq.Next();
  EXPECT_EQ(second.segment.first, 2u);
  EXPECT_EQ(second.segment.last, 6u);
  EXPECT_FALSE(second.done);
  SequencedJob last = seq.Next();
  EXPECT_EQ(last.segment.first, 7u);
  EXPECT_EQ(last.segment.last, 7u);
  EXPECT_EQ(last.source, nullptr);  // from the store
  EXPECT_TRUE(last.done);
}

TEST(SequencerTest, FewerBiggerChunksBeatMoreSmallerOnes) {
  // Runs are weighed by the bytes of the seed's own index: five chunks of 10
  // bytes lose against two chunks of 10 and 70 bytes.
  Index index = indexOf({{1, 10}, {2, 70}, {3, 10}, {4, 10}, {5, 10}, {6, 10}});
  Index five = indexOf({{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}});
  Index two = indexOf({{1, 10}, {2, 70}});
  FileSeed s1("five", five), s2("two", two);
  SeedSequencer seq(index, {&s1, &s2});
  SequencedJob job = seq.Next();
  EXPECT_EQ(job.segment.last, 1u);
  EXPECT_EQ(job.source->Size(), 80u);
}

class SegmentWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = testing::RandomBytes(3000, 11);
    testing::WriteFile(dir_.File("seed"), data_);
    index_ = testing::IndexOfSizes(data_, {1000, 1000, 1000}, 1000);
    Result<File> f = File::Open(dir_.File("target"), O_RDWR | O_CREAT);
    ASSERT_TRUE(f.ok());
    target_ = std::move(*f);
    ASSERT_FALSE(target_.Truncate(3000));
  }

  TempDir dir_;
  std::vector<uint8_t> data_;
  Index index_;
  File target_;
};

TEST_F(SegmentWriteTest, CopiesAValidatedRun) {
  FileSeed seed(dir_.File("seed"), index_);
  SeedMatch m = seed.LongestMatchWith(std::span(index_.Chunks).subspan(1));
  ASSERT_EQ(m.count, 2u);
  SegmentWrite w = m.segment->WriteInto(target_, 500, 2000, 4096, true);
  ASSERT_FALSE(w.err) << w.err.Text();
  EXPECT_EQ(w.copied, 2000u);
  std::vector<uint8_t> out = testing::ReadFile(dir_.File("target"));
  EXPECT_TRUE(std::equal(data_.begin() + 1000, data_.end(), out.begin() + 500));

  SegmentWrite wrong = m.segment->WriteInto(target_, 0, 1999, 4096, true);
  EXPECT_EQ(wrong.err.Text(), "unable to copy 1999 bytes from " + dir_.File("seed") + " to " + dir_.File("target") +
                                  " : wrong size");
}

TEST_F(SegmentWriteTest, AChangedSeedFileIsRefusedBeforeAnythingIsCopied) {
  FileSeed seed(dir_.File("seed"), index_);
  std::vector<uint8_t> changed = data_;
  changed[2500] ^= 1;
  testing::WriteFile(dir_.File("seed"), changed);
  SegmentWrite w = seed.LongestMatchWith(index_.Chunks).segment->WriteInto(target_, 0, 3000, 4096, true);
  EXPECT_EQ(w.err.Text(), "seed index for " + dir_.File("seed") + " doesn't match its data");
  EXPECT_EQ(testing::ReadFile(dir_.File("target")), std::vector<uint8_t>(3000, 0));

  // Shorter than its index says: the end of the file, unless a chunk before
  // it has changed.
  testing::WriteFile(dir_.File("seed"), std::vector<uint8_t>(data_.begin(), data_.begin() + 2500));
  w = seed.LongestMatchWith(index_.Chunks).segment->WriteInto(target_, 0, 3000, 4096, true);
  // Names the seed and where its data ended.
  EXPECT_TRUE(w.err.Text().starts_with("reading seed " + dir_.File("seed") + " at offset ")) << w.err.Text();
  EXPECT_TRUE(w.err.Text().ends_with(": EOF")) << w.err.Text();
  EXPECT_EQ(w.err.ShortName(), "EOF");
  changed = std::vector<uint8_t>(data_.begin(), data_.begin() + 2500);
  changed[10] ^= 1;
  testing::WriteFile(dir_.File("seed"), changed);
  w = seed.LongestMatchWith(index_.Chunks).segment->WriteInto(target_, 0, 3000, 4096, true);
  EXPECT_EQ(w.err.Text(), "seed index for " + dir_.File("seed") + " doesn't match its data");
}

TEST_F(SegmentWriteTest, NullSectionWritesZerosOnlyIntoATargetThatWasNotBlank) {
  testing::WriteFile(dir_.File("target"), std::vector<uint8_t>(3000, 0xEE));
  NullChunkSection section(1000, 2000);
  SegmentWrite blank = section.WriteInto(target_, 1000, 1000, 4096, true);
  EXPECT_FALSE(blank.err);
  EXPECT_EQ(blank.copied, 0u);
  EXPECT_EQ(testing::ReadFile(dir_.File("target"))[1500], 0xEE);

  SegmentWrite dirty = section.WriteInto(target_, 1000, 1000, 4096, false);
  EXPECT_FALSE(dirty.err);
  EXPECT_EQ(dirty.copied, 1000u);
  std::vector<uint8_t> out = testing::ReadFile(dir_.File("target"));
  EXPECT_EQ(out[999], 0xEE);
  EXPECT_EQ(out[1000], 0);
  EXPECT_EQ(out[1999], 0);
  EXPECT_EQ(out[2000], 0xEE);

  EXPECT_EQ(section.WriteInto(target_, 0, 5, 4096, false).err.Text(),
            "unable to copy 5 bytes to " + dir_.File("target") + " : wrong size");
}

}  // namespace
}  // namespace updagent::desync
