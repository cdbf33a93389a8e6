// Walks the new file's index and, at each position, picks the seed with the
// longest run in bytes (the earlier seed on a tie), or none: then the next
// single chunk comes from the store or is found in place.
//
// Runs on one thread.
#pragma once

#include <memory>
#include <vector>

#include "updagent/desync/seed.h"

namespace updagent::desync {

struct SequencedJob {
  IndexSegment segment;
  std::shared_ptr<SeedSegment> source;  // null: one chunk from the store
  bool done = false;                    // set with the job that takes the last chunk
};

class SeedSequencer {
 public:
  // REQUIRES: index has chunks and outlives the sequencer; seeds in priority order.
  SeedSequencer(const Index& index, std::vector<Seed*> seeds) : seeds_(std::move(seeds)), index_(index) {}
  SequencedJob Next();

 private:
  std::vector<Seed*> seeds_;
  const Index& index_;
  size_t current_ = 0;
};

}  // namespace updagent::desync
