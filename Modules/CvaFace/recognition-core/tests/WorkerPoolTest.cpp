#include "recognition/RecognitionWorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace RD;

namespace {

struct Job {
  std::mutex lock;
  std::vector<int> indexes;
  std::vector<int> counts;
  std::atomic<bool> slowDone{false};
};

void recordIndex(WorkerSlot& slot) {
  auto* job = static_cast<Job*>(slot.userData);
  if (slot.index == slot.pool->threadCount() - 1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    job->slowDone = true;
  }
  std::lock_guard<std::mutex> hold(job->lock);
  job->indexes.push_back(slot.index);
}

// Items index, index + n, index + 2n, ... of a shared job.
void countItems(WorkerSlot& slot) {
  auto* job = static_cast<Job*>(slot.userData);
  for (size_t i = static_cast<size_t>(slot.index); i < job->counts.size();
       i += static_cast<size_t>(slot.pool->threadCount()))
    job->counts[i] += 1;
}

void failOnOdd(WorkerSlot& slot) {
  if (slot.index % 2 == 1) throw std::runtime_error("worker " + std::to_string(slot.index) + " failed");
}

}  // namespace

TEST(WorkerPoolTest, EveryWorkerRunsOncePerPassAndTheOwnerWaitsForTheSlowest) {
  const struct {
    int asked;
    int workers;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}, {8, 8}};
  for (const auto& c : cases) {
    Job job;
    job.counts.assign(101, 0);
    RecognitionWorkerPool pool(c.asked, &job);
    ASSERT_EQ(pool.threadCount(), c.workers) << c.asked;
    for (int pass = 0; pass < 3; ++pass) {
      job.slowDone = false;
      job.indexes.clear();
      EXPECT_TRUE(pool.runOnAll(recordIndex));
      EXPECT_TRUE(job.slowDone) << "returned before the slowest worker, " << c.asked;
      std::sort(job.indexes.begin(), job.indexes.end());
      std::vector<int> expected(static_cast<size_t>(c.workers));
      for (int i = 0; i < c.workers; ++i) expected[static_cast<size_t>(i)] = i;
      EXPECT_EQ(job.indexes, expected) << c.asked;
      EXPECT_TRUE(pool.runOnAll(countItems));
    }
    EXPECT_EQ(job.counts, std::vector<int>(101, 3)) << c.asked;
  }
}

TEST(WorkerPoolTest, WorkerExceptionReachesTheOwnerAndThePoolStaysUsable) {
  Job job;
  job.counts.assign(10, 0);
  RecognitionWorkerPool pool(4, &job);
  try {
    std::ignore = pool.runOnAll(failOnOdd);  // throws
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "worker 1 failed");
  }
  EXPECT_TRUE(pool.runOnAll(countItems));
  EXPECT_EQ(job.counts, std::vector<int>(10, 1));
  EXPECT_THROW(std::ignore = pool.runOnAll(nullptr), std::invalid_argument);
  EXPECT_TRUE(pool.runOnAll(countItems));
  EXPECT_EQ(job.counts, std::vector<int>(10, 2));
}

TEST(WorkerPoolTest, PoolsWithoutPassesEndTheirThreads) {
  for (int n : {1, 3, 16}) RecognitionWorkerPool pool(n, nullptr);
}
