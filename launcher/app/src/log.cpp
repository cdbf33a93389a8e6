#include "launcher/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <tuple>

#include "launcher/install_dir.h"

namespace launcher::log {

namespace {

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

// Writes every byte of `data` to `fd`, retrying after interruptions; 0, or the errno
// of the write that failed.
int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Records go to the file until a write fails; from then on, after one line that
// says why, to standard error.
class FileSink final : public Sink {
 public:
  FileSink(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~FileSink() override { ::close(fd_); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  void write(std::string_view record) override {
    if (!failed_) {
      const int error = writeAll(fd_, record);
      if (error == 0) return;
      failed_ = true;
      std::fprintf(stderr, "launcher: cannot write the log file %s: %s; logging to standard error\n", path_.c_str(),
                   std::strerror(error));
      std::fflush(stderr);
    }
    std::ignore = writeAll(STDERR_FILENO, record);  // nowhere left to report to
  }

 private:
  int fd_;
  std::filesystem::path path_;
  bool failed_ = false;
};

class StderrSink final : public Sink {
 public:
  void write(std::string_view record) override { std::ignore = writeAll(STDERR_FILENO, record); }
};

struct Logger {
  std::mutex lock;
  std::unique_ptr<Sink> sink;
  Clock clock;
};

std::atomic<int> gMaxLevel{0};  // records above this level are dropped unformatted
Logger gLogger;

}  // namespace

LocalTime localNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  return LocalTime{now, std::chrono::seconds(local.tm_gmtoff)};
}

std::string formatRecord(const LocalTime& time, Level level, std::string_view target, std::string_view message) {
  using namespace std::chrono;
  auto localInstant = time.instant + time.utcOffset;
  auto wholeSeconds = floor<seconds>(localInstant);
  auto nanos = duration_cast<nanoseconds>(localInstant - wholeSeconds).count();
  std::time_t asTimeT = system_clock::to_time_t(wholeSeconds);
  std::tm fields{};
  gmtime_r(&asTimeT, &fields);
  long offsetMinutes = static_cast<long>(time.utcOffset.count() / 60);
  char sign = offsetMinutes < 0 ? '-' : '+';
  if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%09lld%c%02ld:%02ld", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                static_cast<long long>(nanos), sign, offsetMinutes / 60, offsetMinutes % 60);
  std::string record(stamp);
  record += ' ';
  record += levelName(level);
  record += ' ';
  record += target;
  record += " - ";
  record += message;
  record += "\r\n\n";
  return record;
}

void install(std::unique_ptr<Sink> sink, Level maxLevel, Clock clock) {
  std::lock_guard guard(gLogger.lock);
  gLogger.sink = std::move(sink);
  gLogger.clock = std::move(clock);
  gMaxLevel.store(static_cast<int>(maxLevel));
}

bool enabled(Level level) { return static_cast<int>(level) <= gMaxLevel.load(); }

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  std::lock_guard guard(gLogger.lock);
  if (!gLogger.sink) return;
  gLogger.sink->write(formatRecord(gLogger.clock(), level, target, message));
}

std::filesystem::path logFilePath(const std::filesystem::path& installDir) {
  return installDir / kLogFolder / "launcher.log";
}

int openLogFile(const std::filesystem::path& installDir, const char* name) {
  const int install = ::open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (install < 0) return -1;
  const int folder = ::openat(install, kLogFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int savedErrno = errno;
  ::close(install);
  if (folder < 0) {
    errno = savedErrno;
    return -1;
  }
  // Non-blocking, so that a FIFO under the name cannot hold the open; emptied
  // only once it is known to be a file of its own.
  const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  int error = errno;
  ::close(folder);
  if (fd >= 0) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else if (!S_ISREG(info.st_mode)) {
      error = EINVAL;
    } else if (info.st_nlink != 1) {
      error = EMLINK;
    } else if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
      error = errno;
    } else {
      return fd;
    }
    ::close(fd);
  }
  errno = error;
  return -1;
}

std::string openFailureText(int error) {
  switch (error) {
    case ELOOP: return "it is a symbolic link";
    case EMLINK: return "it has another hard link";
    case EINVAL:
    case ENXIO:  // a FIFO without a reader
      return "it is not a regular file";
    default: return std::strerror(error);
  }
}

void initialize(const std::filesystem::path& installDir) {
  std::filesystem::path file = logFilePath(installDir);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  int fd = openLogFile(installDir, "launcher.log");
  if (fd < 0) {
    // The launcher still has to start its application: log to standard error instead.
    std::string reason = error ? error.message() : openFailureText(errno);
    std::fprintf(stderr, "launcher: cannot open the log file %s: %s; logging to standard error\n", file.c_str(),
                 reason.c_str());
    install(std::make_unique<StderrSink>());
    return;
  }
  install(makeFileSink(fd, file));
}

std::unique_ptr<Sink> makeFileSink(int fd, std::filesystem::path path) {
  return std::make_unique<FileSink>(fd, std::move(path));
}

void initialize() { initialize(get_varnel_directory()); }

}  // namespace launcher::log
