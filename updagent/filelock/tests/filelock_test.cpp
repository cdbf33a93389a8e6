/*
 * Checks the file lock against real Python and Java processes and between two threads of this
 * process. A helper process takes the lock, reports it on its standard output and keeps it until
 * its standard input closes. Tests wait for that report before they try the lock themselves, so
 * the order of holders is fixed and does not hang on process start-up time.
 */
#include "updagent/filelock/filelock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "updagent/testsupport/temp_dir.h"

namespace updagent::filelock {
namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;
using testsupport::WriteAll;

// A failed attempt takes about 250 ms: 150 ms of polling every 10 ms, then a 100 ms pause.
constexpr LockTiming kFast{150ms, 100ms, 10ms};

// Another process that takes the lock, says "locked", and keeps it until its
// standard input is closed.
class Holder {
 public:
  explicit Holder(std::vector<std::string> argv) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The child must drop its copy of the write end, or its standard input would never reach end
      // of file and it would hold the lock for ever.
      close(in[1]);
      close(out[0]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only when execv fails; Line() then returns an empty string and the test's check
      // for "locked" fails.
      _exit(127);
    }
    close(in[0]);
    // With the parent's write end closed, reading ends when the child exits instead of blocking.
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Holder() {
    // Must come before waitpid, which would otherwise wait for a child that is still waiting for
    // its input to close.
    Release();
    close(stdout_);
    waitpid(pid_, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // Reads the holder's first line.
  std::string Line() {
    std::string line;
    char c;
    while (read(stdout_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // May be called again, as the destructor does after a test's own call: -1 marks the pipe as
  // closed already.
  void Release() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

// Mode 'a+' creates the file when missing and opens it for writing, which an exclusive lock needs,
// without emptying it. The lock goes when the process exits.
const char* kPythonHolder =
    "import fcntl, sys\n"
    "f = open(sys.argv[1], 'a+')\n"
    "fcntl.lockf(f, fcntl.LOCK_EX)\n"
    "print('locked', flush=True)\n"
    "sys.stdin.read()\n";

// "hold" keeps the lock until standard input ends; the other mode tries once and exits with 3 when
// another process has it.
const char* kJavaProbe = R"(
import java.nio.channels.*;
import java.nio.file.*;
public class LockProbe {
  public static void main(String[] a) throws Exception {
    try (FileChannel ch = FileChannel.open(Path.of(a[1]), StandardOpenOption.CREATE, StandardOpenOption.WRITE)) {
      if (a[0].equals("hold")) {
        FileLock lock = ch.lock();
        System.out.println("locked");
        System.out.flush();
        while (System.in.read() >= 0) {}
        lock.release();
      } else {
        FileLock lock = ch.tryLock();
        if (lock == null) System.exit(3);
        lock.release();
      }
    }
  }
}
)";

// Exit code of a probe that tries the lock once without waiting: 0 taken, 3 held elsewhere.
int PythonProbe(const std::string& path) {
  // The script is passed to the shell inside double quotes, so it may use only single quotes
  // itself.
  std::string script =
      "import fcntl, sys\nf = open(sys.argv[1], 'a+')\ntry:\n  fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
      "except OSError:\n  sys.exit(3)\n";
  int status = std::system(("/usr/bin/python3 -c \"" + script + "\" '" + path + "'").c_str());
  return WEXITSTATUS(status);
}

Holder PythonHolder(const std::string& path) { return Holder({"/usr/bin/python3", "-c", kPythonHolder, path}); }

// The release at 600 ms falls in the third attempt, which polls from about 500 to 650 ms, so the
// wait crosses failed attempts. The 550 ms bound leaves room for the clock starting after the
// releasing thread.
TEST(FileLockTest, WaitsWhileAPythonProcessHoldsTheLockThenRunsOnce) {
  TempDir dir;
  std::string path = dir / "tq.lock";
  Holder holder = PythonHolder(path);
  ASSERT_EQ(holder.Line(), "locked");
  std::thread releaser([&] {
    std::this_thread::sleep_for(600ms);
    holder.Release();
  });
  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  Error err = DoWithLock(path, 50, [&] {
    ++runs;
    return Error();
  }, kFast);
  releaser.join();
  EXPECT_FALSE(err);
  EXPECT_EQ(runs, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 550ms);
}

TEST(FileLockTest, LockNeverReleasedFailsAfterTheAttempts) {
  TempDir dir;
  std::string path = dir / "tq.lock";
  Holder holder = PythonHolder(path);
  ASSERT_EQ(holder.Line(), "locked");
  bool ran = false;
  Error err = DoWithLock(path, 3, [&] {
    ran = true;
    return Error();
  }, kFast);
  EXPECT_FALSE(ran);
  EXPECT_EQ(err.Text(), "Could not lock file " + path + " after 3 retries\n");
  // With zero attempts the file is not even opened; only the message is returned.
  EXPECT_EQ(DoWithLock(path, 0, [] { return Error(); }).Text(), "Could not lock file " + path + " after 0 retries\n");
}

TEST(FileLockTest, PythonIsExcludedWhileWeHoldTheLockAndAFailingFunctionReleasesIt) {
  TempDir dir;
  std::string path = dir / "tq.lock";
  int probeInside = -1;
  Error boom("install failed", "ErrInstall");
  Error err = DoWithLock(path, 1, [&] {
    // The probe runs in a process of its own while the lock is held, so 3 is expected here and 0
    // after the failing function has returned.
    probeInside = PythonProbe(path);
    return boom;
  }, kFast);
  EXPECT_EQ(probeInside, 3);
  EXPECT_EQ(err.Text(), "install failed");
  EXPECT_TRUE(err.Is("ErrInstall"));
  EXPECT_EQ(PythonProbe(path), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(FileLockTest, JavaFileLockAndOursExcludeEachOther) {
  TempDir dir;
  std::string path = dir / "tq.lock";
  WriteAll(dir / "LockProbe.java", kJavaProbe);
  {
    Holder java({"/usr/bin/java", dir / "LockProbe.java", "hold", path});
    ASSERT_EQ(java.Line(), "locked");
    EXPECT_TRUE(DoWithLock(path, 2, [] { return Error(); }, kFast));
    java.Release();
    // After the release, 100 attempts leave about 25 seconds for Java to let go; the two attempts
    // before it had to fail while Java held the lock.
    EXPECT_FALSE(DoWithLock(path, 100, [] { return Error(); }, kFast));
  }
  int javaInside = -1;
  EXPECT_FALSE(DoWithLock(path, 1, [&] {
    int status = std::system(("/usr/bin/java '" + (dir / "LockProbe.java") + "' try '" + path + "'").c_str());
    javaInside = WEXITSTATUS(status);
    return Error();
  }, kFast));
  EXPECT_EQ(javaInside, 3);
}

// The second call starts only after the first holds the lock, so it must begin after the first has
// ended. Locks owned by the process would let both in. The times are compared after the join, when
// both threads are done writing them.
TEST(FileLockTest, HoldersInOneProcessExcludeEachOther) {
  TempDir dir;
  std::string path = dir / "tq.lock";
  std::atomic<bool> firstHolding{false};
  std::chrono::steady_clock::time_point firstEnd, secondStart;
  std::thread first([&] {
    DoWithLock(path, 1, [&] {
      firstHolding = true;
      std::this_thread::sleep_for(300ms);
      firstEnd = std::chrono::steady_clock::now();
      return Error();
    }, kFast);
  });
  while (!firstHolding) std::this_thread::sleep_for(1ms);
  Error err = DoWithLock(path, 20, [&] {
    secondStart = std::chrono::steady_clock::now();
    return Error();
  }, kFast);
  first.join();
  EXPECT_FALSE(err);
  EXPECT_GE(secondStart, firstEnd);
}

TEST(FileLockTest, MissingFolderIsReportedAtOnce) {
  TempDir dir;
  // Retrying 2000 times at the default timing would take over two hours, so a prompt result shows
  // that a failed open is not retried.
  Error err = DoWithLock(dir / "no/such/tq.lock", 2000, [] { return Error(); });
  EXPECT_EQ(err.Text(), "open " + (dir / "no/such/tq.lock") + ": no such file or directory");
}

}  // namespace
}  // namespace updagent::filelock
