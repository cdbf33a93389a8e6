// Crash safety of the recoverable file with real process deaths: a child process
// ends itself (_exit) just before its k-th file call, for every k, then again from
// every state that leaves; and a child writing in a loop is killed with SIGKILL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "fault_file_system.h"
#include "updagent/testsupport/temp_dir.h"
#include "updagent/tq_enrollment_sync/ps/recoverable_file.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using updagent::testsupport::ReadAll;

struct Companions {
  std::optional<std::string> target, old, tmp;
};

Companions companionsOf(const std::string& path) {
  Companions files;
  if (fs::exists(path)) files.target = ReadAll(path);
  if (fs::exists(path + ".old")) files.old = ReadAll(path + ".old");
  if (fs::exists(path + ".tmp")) files.tmp = ReadAll(path + ".tmp");
  return files;
}

void restore(const std::string& path, const Companions& files) {
  for (const char* suffix : {"", ".old", ".tmp"}) fs::remove(path + suffix);
  if (files.target) updagent::testsupport::WriteAll(path, *files.target);
  if (files.old) updagent::testsupport::WriteAll(path + ".old", *files.old);
  if (files.tmp) updagent::testsupport::WriteAll(path + ".tmp", *files.tmp);
}

// The value the companion table names as the newest committed one; none when
// nothing was committed.
std::optional<std::string> newestCommitted(const Companions& files) { return files.target ? files.target : files.old; }

// Runs `action` on a fresh file system in a child that exits before its k-th
// file call; answers whether the child got that far (false: it finished).
bool crashChildAt(int k, const std::function<void(FileSystem&)>& action) {
  const pid_t child = ::fork();
  if (child == 0) {
    FaultFileSystem faults(false);
    faults.FaultAt(k, FaultFileSystem::Mode::kExit);
    action(faults);
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  EXPECT_TRUE(code == 0 || code == FaultFileSystem::kCrashExitCode) << code;
  return code == FaultFileSystem::kCrashExitCode;
}

std::string readNow(const std::string& path, std::string* failure = nullptr) {
  auto os = NewOsFileSystem();
  RecoverableFile file(*os, path);
  std::string content;
  auto error = file.Read(content);
  if (failure) *failure = error ? error.ShortName() : "";
  return error ? "" : content;
}

class RecoverableFileCrashTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_ / "skip.json"; }

  // Crashes a write of `value` before each of its calls from the state `start`;
  // checks each left state against the table and hands it to `next`.
  void crashEveryCallOfWrite(const Companions& start, const std::string& value,
                             const std::function<void(const Companions&)>& next) {
    for (int k = 1;; ++k) {
      restore(path(), start);
      const bool crashed = crashChildAt(k, [&](FileSystem& fs) { RecoverableFile(fs, path()).Write(value); });
      const Companions left = companionsOf(path());
      const auto expected = crashed ? newestCommitted(start) : std::optional<std::string>(value);
      EXPECT_EQ(newestCommitted(left), expected) << "crash before call " << k;
      if (next) next(left);
      std::string failure;
      const std::string read = readNow(path(), &failure);
      if (expected) EXPECT_EQ(read, *expected) << "crash before call " << k;
      else EXPECT_EQ(failure, "FileNotFound") << "crash before call " << k;
      ++statesChecked_;
      if (!crashed) break;
    }
  }

  updagent::testsupport::TempDir dir_;
  int statesChecked_ = 0;
};

TEST_F(RecoverableFileCrashTest, ACrashBeforeAnyCallOfAWriteLeavesTheOldOrTheNewValue) {
  const Companions starts[] = {
      {},                                    // never written
      {"A", std::nullopt, std::nullopt},     // first write done
      {"A", "Z", std::nullopt},              // later writes done
      {std::nullopt, "A", "B partial"},      // cut between the two renames
      {"A", std::nullopt, "B half"},         // cut while writing .tmp
  };
  for (const auto& start : starts) crashEveryCallOfWrite(start, "new value", nullptr);
  EXPECT_GT(statesChecked_, 30);
}

// From every state a crashed write leaves, a second write crashed before each of
// its calls still leaves the newest committed value.
TEST_F(RecoverableFileCrashTest, ACrashAfterACrashStillLeavesTheNewestCommittedValue) {
  crashEveryCallOfWrite({"A", "Z", std::nullopt}, "B", [&](const Companions& afterFirst) {
    for (int k = 1;; ++k) {
      restore(path(), afterFirst);
      const bool crashed = crashChildAt(k, [&](FileSystem& fs) { RecoverableFile(fs, path()).Write("C"); });
      const auto expected = crashed ? newestCommitted(afterFirst) : std::optional<std::string>("C");
      EXPECT_EQ(newestCommitted(companionsOf(path())), expected) << "second crash before call " << k;
      EXPECT_EQ(readNow(path()), expected.value_or(""));
      if (!crashed) break;
    }
    restore(path(), afterFirst);
  });
}

// The repair a read makes (moving ".old" back) may itself be cut short.
TEST_F(RecoverableFileCrashTest, ACrashDuringTheRepairingReadLosesNothing) {
  const Companions cut{std::nullopt, "A", "B whole"};
  for (int k = 1;; ++k) {
    restore(path(), cut);
    const bool crashed = crashChildAt(k, [&](FileSystem& fs) {
      std::string content;
      RecoverableFile(fs, path()).Read(content);
    });
    EXPECT_EQ(newestCommitted(companionsOf(path())), "A");
    EXPECT_EQ(readNow(path()), "A");
    crashChildAt(1000, [&](FileSystem& fs) { RecoverableFile(fs, path()).Write("C"); });
    EXPECT_EQ(readNow(path()), "C");
    if (!crashed) break;
  }
}

// A child writes numbered values in a loop and reports each finished write
// through a pipe; SIGKILL at a random moment must leave the last reported value
// or the one after it.
TEST_F(RecoverableFileCrashTest, KillNineDuringAWriteLoopLeavesTheLastOrNextValue) {
  std::mt19937 random(16);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    restore(path(), {});
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(report[0]);
      auto os = NewOsFileSystem();
      for (std::uint32_t i = 1;; ++i) {
        if (RecoverableFile(*os, path()).Write("value " + std::to_string(i))) ::_exit(2);
        if (::write(report[1], &i, sizeof i) != sizeof i) ::_exit(3);
      }
    }
    ::close(report[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";
    std::uint32_t acknowledged = 0, value = 0;
    while (::read(report[0], &value, sizeof value) == sizeof value) acknowledged = value;
    ::close(report[0]);
    std::string failure;
    const std::string read = readNow(path(), &failure);
    if (acknowledged == 0 && failure == "FileNotFound") continue;
    ASSERT_TRUE(read.starts_with("value ")) << read;
    const auto found = static_cast<std::uint32_t>(std::stoul(read.substr(6)));
    EXPECT_TRUE(found == acknowledged || found == acknowledged + 1) << found << " after " << acknowledged;
  }
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
