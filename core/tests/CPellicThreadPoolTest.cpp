#include "core/CPellicThreadPool.h"

#include "TestSupport.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kqutl::CPellicThreadPool;

struct Job {
  std::vector<int> runs;               // per worker index
  std::atomic<int> entered{0};         // workers that entered, all passes
  int enteredTarget = 0;               // what entered reaches when a pass is all in
  std::atomic<int> running{0};
  std::atomic<int> overlapping{0};     // highest number of workers inside at once
  std::atomic<int> finished{0};
  std::atomic<long> sum{0};
};

void record(CPellicThreadPool::ThreadData& dataA) {
  Job& job = *static_cast<Job*>(dataA.userData);
  const int inside = ++job.running;
  for (int seen = job.overlapping; inside > seen && !job.overlapping.compare_exchange_weak(seen, inside);) {
  }
  // Stay until every worker is inside: the workers run at the same time.
  ++job.entered;
  for (int spin = 0; job.entered.load() < job.enteredTarget && spin < 2000; ++spin) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ++job.runs[dataA.index];
  ++job.finished;
  --job.running;
}

void add(CPellicThreadPool::ThreadData& dataA) {
  static_cast<Job*>(dataA.userData)->sum += dataA.index + 1;
}

TEST(CPellicThreadPool, EveryWorkerRunsOncePerPassAndThePassWaitsForAll) {
  Job job;
  job.runs.assign(4, 0);
  CPellicThreadPool pool(4, &job);
  ASSERT_EQ(pool.count(), 4);
  job.enteredTarget = 4;
  EXPECT_TRUE(pool.DoThreadedWork(&record));
  EXPECT_EQ(job.finished.load(), 4);
  EXPECT_EQ(job.runs, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(job.overlapping.load(), 4);
  EXPECT_TRUE(pool.DoThreadedWork(&add));
  EXPECT_EQ(job.sum.load(), 1 + 2 + 3 + 4);
  job.enteredTarget = 8;
  EXPECT_TRUE(pool.DoThreadedWork(&record));
  EXPECT_EQ(job.runs, (std::vector<int>{2, 2, 2, 2}));
}

TEST(CPellicThreadPool, CountsBelowOneRunOneWorker) {
  for (int n : {0, -3}) {
    Job job;
    CPellicThreadPool pool(n, &job);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_TRUE(pool.DoThreadedWork(&add));
    EXPECT_EQ(job.sum.load(), 1);
  }
  Job unused;
  { CPellicThreadPool idle(3, &unused); }  // ends workers that never ran
}

TEST(CPellicThreadPool, ThousandPassesBackToBack) {
  Job job;
  CPellicThreadPool pool(3, &job);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(pool.DoThreadedWork(&add));
  EXPECT_EQ(job.sum.load(), 1000L * (1 + 2 + 3));
}

void throwOnOdd(CPellicThreadPool::ThreadData& dataA) {
  if (dataA.index == 1) throw kqxcp::Exception("worker failed", __FILE__, __LINE__, "throwOnOdd", nullptr, 7);
  if (dataA.index == 3) throw std::runtime_error("standard failure");
  add(dataA);
}

TEST(CPellicThreadPool, AThrowingWorkerIsReportedAndThePoolGoesOn) {
  coretest::TempDir dir;
  kqntc::error.startProtocol(dir.path("error.log"));
  Job job;
  CPellicThreadPool pool(4, &job);
  EXPECT_FALSE(pool.DoThreadedWork(&throwOnOdd));
  kqntc::error.stopProtocol();
  EXPECT_EQ(job.sum.load(), 1 + 3);
  const std::string log = coretest::readFile(dir.path("error.log"));
  EXPECT_NE(log.find("CPellicThreadPool worker 1: worker failed\r\nin throwOnOdd[]"), std::string::npos) << log;
  EXPECT_NE(log.find("CPellicThreadPool worker 3: standard failure"), std::string::npos) << log;
  EXPECT_TRUE(pool.DoThreadedWork(&add));
  EXPECT_EQ(job.sum.load(), 4 + 10);
}

// In a child process whose address space cannot hold another thread stack.
TEST(CPellicThreadPool, AThreadThatCannotBeCreatedRaisesTheLibrarysException) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Threads that ended earlier in this process leave their stacks in the C
    // library's cache, where new threads of that size find room without new
    // address space: ask for stacks larger than any cached one.
    pthread_attr_t large;
    ::pthread_attr_init(&large);
    ::pthread_attr_setstacksize(&large, std::size_t(256) << 20);
    ::pthread_setattr_default_np(&large);
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    std::string maps = coretest::readFile("/proc/self/status");
    const auto at = maps.find("VmSize:");
    const unsigned long kib = std::stoul(maps.substr(at + 7));
    limit.rlim_cur = (kib + 1024) * 1024;  // 1 MiB more than in use: no room for a thread's stack
    ::setrlimit(RLIMIT_AS, &limit);
    int code = 1;
    try {
      Job job;
      CPellicThreadPool pool(4, &job);
    } catch (const kqxcp::Exception& e) {
      code = std::string(e.getMessage()).rfind("cannot create a thread: ", 0) == 0 ? 0 : 2;
    } catch (...) {
      code = 3;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
