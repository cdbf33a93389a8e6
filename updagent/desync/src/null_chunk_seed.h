// The null-chunk seed: runs of all-zero chunks of the index's maximum size,
// which need no data at all on a blank target.
#pragma once

#include <string>
#include <vector>

#include "updagent/desync/seed.h"

namespace updagent::desync {

struct NullChunk {
  std::vector<uint8_t> Data;
  ChunkID ID;
};

NullChunk NewNullChunk(uint64_t size);

class NullChunkSeed final : public Seed {
 public:
  NullChunkSeed(ChunkID id, File blockfile, std::string blockPath)
      : id_(id), blockfile_(std::move(blockfile)), blockPath_(std::move(blockPath)) {}
  ~NullChunkSeed() override { close(); }
  SeedMatch LongestMatchWith(std::span<const IndexChunk> chunks) override;
  // Closes and deletes the temporary block file; answers the deletion's error.
  Error close();

 private:
  ChunkID id_;
  File blockfile_;
  std::string blockPath_;
};

// Creates the block file ".tmp-block*" beside dstFile; blocksize takes no part.
Result<std::unique_ptr<NullChunkSeed>> newNullChunkSeed(const std::string& dstFile, uint64_t blocksize,
                                                        uint64_t max);

class NullChunkSection final : public SeedSegment {
 public:
  NullChunkSection(uint64_t from, uint64_t to) : from_(from), to_(to) {}
  uint64_t Size() const override { return to_ - from_; }
  SegmentWrite WriteInto(const File& dst, uint64_t offset, uint64_t length, uint64_t blocksize,
                         bool isBlank) override;

 private:
  uint64_t from_;
  uint64_t to_;
};

}  // namespace updagent::desync
