#include "ParallelRanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using wtidy::detail::ParallelRanges;

// Every index is visited once, by one thread, whatever the count and the
// threads, also when the same workers run one range after another.
TEST(ParallelRanges, EveryIndexOnceForAnyCountAndThreads) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    ParallelRanges workers(threads, 16);
    for (const std::size_t count : {0u, 1u, 15u, 16u, 33u, 200u, 1000u, 4097u}) {
      std::vector<int> visits(count, 0);
      std::atomic<std::size_t> pieces{0};
      workers.run(count, [&](std::size_t beginA, std::size_t endA) {
        ++pieces;
        for (std::size_t i = beginA; i < endA; ++i) ++visits[i];
      });
      EXPECT_EQ(visits, std::vector<int>(count, 1)) << threads << " threads, " << count;
      EXPECT_LE(pieces.load(), std::max<std::size_t>(1, std::min<std::size_t>(threads, count / 16)));
    }
  }
}

TEST(ParallelRanges, SmallRangesStayOnTheCallingThread) {
  ParallelRanges workers(4, 64);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> seen(127);
  workers.run(seen.size(), [&](std::size_t beginA, std::size_t endA) {
    for (std::size_t i = beginA; i < endA; ++i) seen[i] = std::this_thread::get_id();
  });
  EXPECT_EQ(seen, std::vector<std::thread::id>(127, caller));
}

// Of pieces that throw, the first piece's exception comes out after every
// piece has run; the workers stay usable.
TEST(ParallelRanges, TheFirstFailingPieceIsThrownAfterAllPiecesRan) {
  ParallelRanges workers(4, 10);
  std::vector<int> visits(400, 0);
  std::string message;
  try {
    workers.run(visits.size(), [&](std::size_t beginA, std::size_t endA) {
      for (std::size_t i = beginA; i < endA; ++i) ++visits[i];
      if (beginA >= 200) throw std::runtime_error("piece from " + std::to_string(beginA));
    });
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "piece from 200");
  EXPECT_EQ(visits, std::vector<int>(400, 1));
  std::atomic<std::size_t> sum{0};
  workers.run(1000, [&](std::size_t beginA, std::size_t endA) {
    for (std::size_t i = beginA; i < endA; ++i) sum += i;
  });
  EXPECT_EQ(sum.load(), 999u * 1000u / 2);
}

}  // namespace
