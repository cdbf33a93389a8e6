/*
 * Turns segments finished in any order into a gapless written prefix, and serves runs of repeated
 * chunks out of that prefix.
 */
#include "self_seed.h"

#include <mutex>

#include "file_seed.h"

namespace updagent::desync {

void SelfSeed::add(const IndexSegment& segment) {
  std::unique_lock lock(mu_);
  cache_[segment.first] = segment.last + 1;
  // Runs may finish out of order: with 3-4 waiting, the arrival of 0-2 moves written_ to 3, then
  // to 5.
  for (auto it = cache_.find(written_); it != cache_.end(); it = cache_.find(written_)) {
    size_t end = it->second;
    for (size_t i = written_; i < end; ++i) pos_[index_.Chunks[i].ID].push_back(i);
    cache_.erase(it);
    written_ = end;
  }
}

SeedMatch SelfSeed::LongestMatchWith(std::span<const IndexChunk> chunks) {
  if (chunks.empty() || index_.Chunks.empty()) return {};
  std::vector<size_t> positions;
  size_t written;
  {
    std::shared_lock lock(mu_);
    auto it = pos_.find(chunks.front().ID);
    if (it == pos_.end()) return {};
    positions = it->second;  // add may append while we search
    // Taken under the same lock as positions, so both describe one state of the prefix.
    written = written_;
  }
  SeedRun run = longestRun(chunks, index_.Chunks, positions, written);
  if (run.length == 0) return {};
  auto segment = std::make_shared<FileSeedSegment>(
      file_, std::span(index_.Chunks).subspan(run.position, run.length), false);
  return {run.length, std::move(segment)};
}

}  // namespace updagent::desync
