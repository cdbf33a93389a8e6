/*
 * Opens the lock file, polls for the lock until the attempt's deadline, then runs the function
 * once and unlocks. Each attempt uses a descriptor of its own, and a failed open ends the call
 * without a retry.
 */
#include "updagent/filelock/filelock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "updagent/constant/osfile.h"
#include "updagent/format/sprintf.h"

namespace updagent::filelock {
namespace {

// An open lock file; closing it drops any lock taken through it.
class LockFile {
 public:
  explicit LockFile(int fd) : fd_(fd) {}
  ~LockFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  bool TryLock() { return Set(F_WRLCK); }
  void Unlock() { Set(F_UNLCK); }

 private:
  bool Set(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // whole file: start 0, length 0
    // This call does not wait. The lock belongs to the open file, not the process, so two threads
    // that each open the file exclude each other.
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  int fd_;
};

bool LockWithin(LockFile& file, const LockTiming& timing) {
  auto deadline = std::chrono::steady_clock::now() + timing.attemptWait;
  for (;;) {
    if (file.TryLock()) return true;
    // These codes mean held elsewhere or interrupted; others end the attempt early.
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(timing.poll);
  }
}

}  // namespace

Error DoWithLock(const std::string& lockfile, int nooflocktries, const std::function<Error()>& f,
                 const LockTiming& timing) {
  for (int attempt = 0; attempt < nooflocktries; ++attempt) {
    int fd = ::open(lockfile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return constant::SystemError("open", lockfile, errno);
    LockFile file(fd);
    if (LockWithin(file, timing)) {
      // Declared after the file, so it unlocks before the close, also when the function throws.
      struct Release {
        LockFile& file;
        ~Release() { file.Unlock(); }
      } release{file};
      return f();
    }
    // Also runs after the last attempt: with the default timing, three failures take about 12
    // seconds.
    std::this_thread::sleep_for(timing.retrySleep);
  }
  return format::Errorf("Could not lock file %s after %d retries\n", lockfile, nooflocktries);
}

}  // namespace updagent::filelock
