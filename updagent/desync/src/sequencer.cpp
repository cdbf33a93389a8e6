/*
 * Asks the seeds at each position for a run, and cuts the index into consecutive jobs.
 */
#include "sequencer.h"

namespace updagent::desync {

SequencedJob SeedSequencer::Next() {
  uint64_t best = 0;
  size_t advance = 1;
  std::shared_ptr<SeedSegment> source;
  std::span<const IndexChunk> rest = std::span(index_.Chunks).subspan(current_);
  for (Seed* seed : seeds_) {
    SeedMatch m = seed->LongestMatchWith(rest);
    if (m.count > 0 && m.segment->Size() > best) {
      source = std::move(m.segment);
      advance = m.count;
      best = source->Size();
    }
  }
  // The last index is inclusive: a run of 3 from chunk 5 gives 5 to 7, and the next call starts at
  // 8.
  SequencedJob job{IndexSegment{&index_, current_, current_ + advance - 1}, std::move(source), false};
  current_ += advance;
  job.done = current_ >= index_.Chunks.size();
  return job;
}

}  // namespace updagent::desync
