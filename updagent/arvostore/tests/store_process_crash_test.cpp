// Writes ended by real process deaths, one after another: a child that exits before
// its k-th file call (for every k, then again from every state such a crash
// leaves), and a writer child killed with SIGKILL at random moments. After every
// death the reopened store must read the last committed value or the one in
// flight, never an older one.
#include <fcntl.h>
#include <signal.h>

#include <random>
#include <thread>

#include "crashing_file_system.h"
#include "store_fixture.h"

namespace updagent::arvostore::testing {
namespace {

constexpr const char* kPath = "rec/a.json";
// More file calls than one round (a read and a write) makes.
constexpr int kCallsPastARound = 24;

class StoreProcessCrashTest : public StoreTest {
 protected:
  // What a reopened store reads, with its repair refused so the files stay as they are.
  std::string look() {
    auto fs = std::make_shared<CrashingFileSystem>(posix_);
    fs->SetReadOnly(true);
    return valueOf(openStore(fs)->Read(kPath));
  }

  // One start of the store in a child: read the record (which may repair it), then
  // write `value`. The child ends before file call `crashAt` (0: never). True when
  // the child crashed.
  bool round(const std::string& value, bool keepOld, int crashAt) {
    const int code = RunInChild([&] {
      auto fs = std::make_shared<CrashingFileSystem>(posix_);
      fs->CrashBefore(crashAt);
      auto store = openStore(fs);
      (void)store->Read(kPath);
      if (store->Write(record(kPath, value), true, keepOld)) ::_exit(1);
    });
    EXPECT_TRUE(code == 0 || code == kCrashExitCode) << "child ended with " << code;
    return code == kCrashExitCode;
  }

  struct Step {
    int crashAt;
    bool keepOld;
  };

  // Runs the steps as rounds writing "v1", "v2", ... over a folder holding `before`
  // (written in order, all committed), checking what a reopen reads after each.
  // True when the last round crashed.
  bool runSequence(const std::vector<std::string>& before, const std::vector<Step>& steps,
                   const std::string& trace) {
    std::filesystem::remove_all(base_);
    auto setup = openStore();
    for (const std::string& value : before) EXPECT_FALSE(setup->Write(record(kPath, value), true, true));
    std::string seen = look();
    bool crashed = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string value = "v" + std::to_string(i + 1);
      crashed = round(value, steps[i].keepOld, steps[i].crashAt);
      const std::string now = look();
      if (crashed) {
        EXPECT_TRUE(now == seen || now == value)
            << trace << ": after a crash in round " << i + 1 << " read " << now << ", committed " << seen;
      } else {
        EXPECT_EQ(now, value) << trace << ": round " << i + 1 << " ran through";
      }
      seen = now;
    }
    return crashed;
  }
};

std::string traceOf(const std::vector<int>& points, bool keepOld) {
  std::string text = keepOld ? "keep old, crash before calls" : "no old copy, crash before calls";
  for (int point : points) text += " " + std::to_string(point);
  return text;
}

TEST_F(StoreProcessCrashTest, EveryPairOfCrashPointsKeepsTheLastCommittedValue) {
  for (const bool keepOld : {true, false}) {
    int firstPoints = 0;
    for (int first = 1; first < kCallsPastARound; ++first) {
      if (!runSequence({"v-older", "v0"}, {{first, keepOld}}, traceOf({first}, keepOld))) break;
      ++firstPoints;
      for (int second = 1; second < kCallsPastARound; ++second) {
        const bool crashed = runSequence({"v-older", "v0"}, {{first, keepOld}, {second, keepOld}},
                                         traceOf({first, second}, keepOld));
        if (!crashed) break;
      }
      if (HasFailure()) return;
    }
    EXPECT_GE(firstPoints, 8);
  }
}

TEST_F(StoreProcessCrashTest, SampledTriplesKeepTheLastCommittedValue) {
  std::mt19937 random(1313);
  std::uniform_int_distribution<int> point(1, kCallsPastARound);
  std::bernoulli_distribution keepOld(0.7);
  for (int sample = 0; sample < 150 && !HasFailure(); ++sample) {
    std::vector<Step> steps;
    std::string trace = "crash before calls";
    for (int i = 0; i < 3; ++i) {
      steps.push_back({point(random), keepOld(random)});
      trace += " " + std::to_string(steps.back().crashAt) + (steps.back().keepOld ? "k" : "");
    }
    // Half of them from an empty folder, so that the first write is crashed too.
    const std::vector<std::string> before =
        sample % 2 ? std::vector<std::string>{} : std::vector<std::string>{"v-older", "v0"};
    runSequence(before, steps, trace);
  }
}

// The writer reports each committed index on a pipe; the parent kills it at a random
// moment and checks the record against the last reported index and the next one.
TEST_F(StoreProcessCrashTest, WriterKilledAtRandomMomentsNeverRollsBack) {
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> lifetimeMicros(0, 3000);
  std::bernoulli_distribution keepOld(0.7);
  auto valueOf = [](int index) { return "w" + std::to_string(index); };
  std::string seen = look();
  int next = 1;
  int kills = 0;
  for (int run = 0; run < 300 && !HasFailure(); ++run) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const bool keep = keepOld(random);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(report[0]);
      auto store = openStore();
      (void)store->Read(kPath);
      for (int index = next;; ++index) {
        if (store->Write(record(kPath, valueOf(index)), true, keep)) ::_exit(1);
        if (::write(report[1], &index, sizeof index) != sizeof index) ::_exit(1);
      }
    }
    ::close(report[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(lifetimeMicros(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with " << WEXITSTATUS(status);
    ++kills;
    int committed = 0;
    for (int index = 0; ::read(report[0], &index, sizeof index) == sizeof index;) committed = index;
    ::close(report[0]);
    const std::string lastCommitted = committed ? valueOf(committed) : seen;
    const std::string inFlight = valueOf(committed ? committed + 1 : next);
    const std::string now = look();
    EXPECT_TRUE(now == lastCommitted || now == inFlight)
        << "kill " << run << " read " << now << ", committed " << lastCommitted << ", in flight " << inFlight;
    seen = now;
    next = (committed ? committed + 1 : next) + 1;
  }
  EXPECT_EQ(kills, 300);
}

}  // namespace
}  // namespace updagent::arvostore::testing
