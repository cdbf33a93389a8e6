// The seed over the file being assembled: chunks already written into the
// target serve later occurrences of the same chunk. Only the written prefix
// (runs joined without a gap from chunk 0) is offered, so a copy never reads
// unfinished data.
//
// add runs on download threads, LongestMatchWith on the dispatcher; both lock.
#pragma once

#include <map>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "updagent/desync/seed.h"

namespace updagent::desync {

class SelfSeed final : public Seed {
 public:
  // REQUIRES: `index` outlives the seed and every segment it hands out.
  SelfSeed(std::string file, const Index& index) : file_(std::move(file)), index_(index) {}
  SeedMatch LongestMatchWith(std::span<const IndexChunk> chunks) override;
  // Records that the segment's chunks are on disk.
  void add(const IndexSegment& segment);

 private:
  std::string file_;
  const Index& index_;
  std::shared_mutex mu_;
  std::unordered_map<ChunkID, std::vector<size_t>, ChunkIDHash> pos_;
  size_t written_ = 0;
  std::map<size_t, size_t> cache_;  // first -> last + 1 of runs beyond the prefix
};

}  // namespace updagent::desync
