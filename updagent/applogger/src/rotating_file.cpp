#include "updagent/applogger/rotating_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "updagent/constant/osfile.h"

namespace updagent::applogger {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t kDefaultMaxBytes = 100 * 1024 * 1024;
// Logs can name stations and operators: readable by the owner and its group only.
constexpr mode_t kLogFileMode = 0640;
constexpr mode_t kLogFolderMode = 0750;

// Creates the missing folders of `folder` with the log folder mode.
updagent::Error makeLogFolders(const fs::path& folder) {
  fs::path partial;
  for (const auto& element : folder) {
    partial /= element;
    if (::mkdir(partial.c_str(), kLogFolderMode) != 0 && errno != EEXIST) {
      return constant::SystemError("can't make directories for new logfile: mkdir", partial.string(), errno);
    }
  }
  return {};
}

// Opens with the log file mode, whatever the process's file mode mask or the mode
// an earlier version left on the file.
int openLog(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, kLogFileMode);
  if (fd >= 0) ::fchmod(fd, kLogFileMode);
  return fd;
}
constexpr std::string_view kBackupTimeLayout = "2006-01-02T15-04-05.000";

struct NameParts {
  std::string prefix;  // "<folder>/<name>-"
  std::string ext;     // ".log"
};

NameParts SplitName(const std::string& path) {
  fs::path p(path);
  return {(p.parent_path() / p.stem()).string() + "-", p.extension().string()};
}

// The UTC time written in a backup's name ("2006-01-02T15-04-05.000"), if it is one.
std::optional<format::Time> TimeInBackupName(std::string_view stamp) {
  if (stamp.size() != kBackupTimeLayout.size()) return std::nullopt;
  std::string text(stamp);
  text[13] = ':';
  text[16] = ':';
  auto parsed = format::Time::ParseRFC3339(text + "Z");
  if (!parsed.ok()) return std::nullopt;
  return *parsed;
}

}  // namespace

RotatingFile::RotatingFile(Options options) : options_(std::move(options)) {
  if (options_.maxBytes <= 0) options_.maxBytes = kDefaultMaxBytes;
  if (!options_.now) options_.now = [] { return format::Time::Now(); };
}

RotatingFile::~RotatingFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RotatingFile::BackupName(const std::string& path, const format::Time& when) {
  std::string stamp = when.InOffset(0).FormatRFC3339Nano();  // 2006-01-02T15:04:05.999999999Z
  char millis[16];
  std::snprintf(millis, sizeof millis, ".%03d", when.Nanos() / 1000000);
  stamp = stamp.substr(0, 19) + millis;
  stamp[13] = '-';
  stamp[16] = '-';
  NameParts parts = SplitName(path);
  return parts.prefix + stamp + parts.ext;
}

updagent::Error RotatingFile::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) {
    if (updagent::Error err = OpenForAppend(bytes.size())) return err;
  }
  if (size_ > 0 && size_ + static_cast<std::int64_t>(bytes.size()) > options_.maxBytes) {
    if (updagent::Error err = Rotate()) return err;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return constant::SystemError("write", options_.path, errno);
    size_ += n;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

updagent::Error RotatingFile::Sync() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0 && ::fsync(fd_) != 0) return constant::SystemError("sync", options_.path, errno);
  return {};
}

updagent::Error RotatingFile::OpenForAppend(std::size_t pendingBytes) {
  struct stat st {};
  if (::stat(options_.path.c_str(), &st) != 0) return OpenNew();
  if (st.st_size > 0 && st.st_size + static_cast<std::int64_t>(pendingBytes) > options_.maxBytes) return Rotate();
  fd_ = openLog(options_.path, O_WRONLY | O_APPEND);
  if (fd_ < 0) return OpenNew();
  size_ = st.st_size;
  return {};
}

updagent::Error RotatingFile::OpenNew() {
  fs::path folder = fs::path(options_.path).parent_path();
  if (!folder.empty()) {
    if (auto error = makeLogFolders(folder)) return error;
  }
  fd_ = openLog(options_.path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
  if (fd_ < 0) return constant::SystemError("open", options_.path, errno);
  size_ = 0;
  return {};
}

updagent::Error RotatingFile::Rotate() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  std::string backup = BackupName(options_.path, options_.now());
  if (::rename(options_.path.c_str(), backup.c_str()) != 0 && errno != ENOENT) {
    return constant::SystemError("rename", options_.path, errno);
  }
  updagent::Error err = OpenNew();
  TidyBackups();
  return err;
}

void RotatingFile::TidyBackups() {
  NameParts parts = SplitName(options_.path);
  fs::path folder = fs::path(options_.path).parent_path();
  if (folder.empty()) folder = ".";
  std::string base = fs::path(parts.prefix).filename().string();
  std::optional<format::Time> cutoff;
  if (options_.maxAgeDays > 0) {
    cutoff = options_.now().Add(-std::chrono::hours(24) * options_.maxAgeDays);
  }
  std::error_code ec;
  std::vector<std::string> toCompress;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    bool compressed = name.size() > 3 && name.ends_with(parts.ext + ".gz");
    std::string_view rest = name;
    if (!rest.starts_with(base)) continue;
    rest.remove_prefix(base.size());
    std::size_t suffixSize = parts.ext.size() + (compressed ? 3 : 0);
    if (rest.size() < suffixSize || !rest.ends_with(compressed ? parts.ext + ".gz" : parts.ext)) continue;
    auto stamp = TimeInBackupName(rest.substr(0, rest.size() - suffixSize));
    if (!stamp) continue;
    if (cutoff && stamp->UnixSeconds() < cutoff->UnixSeconds()) {
      fs::remove(entry.path(), ec);
    } else if (options_.compress && !compressed) {
      toCompress.push_back(entry.path().string());
    }
  }
  for (const auto& backup : toCompress) {
    if (!GzipFile(backup, backup + ".gz")) ::unlink(backup.c_str());
  }
}

updagent::Error GzipFile(const std::string& source, const std::string& target) {
  auto content = constant::ReadFile(source);
  if (!content.ok()) return content.error();
  const int fd = openLog(target, O_WRONLY | O_CREAT | O_TRUNC);
  gzFile out = fd < 0 ? nullptr : gzdopen(fd, "wb");
  if (!out) {
    if (fd >= 0) ::close(fd);
    return updagent::Error("failed to open compressed log file " + target);
  }
  bool ok = true;
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0; ok && at < content->size(); at += kChunk) {
    unsigned n = static_cast<unsigned>(std::min(kChunk, content->size() - at));
    ok = gzwrite(out, content->data() + at, n) == static_cast<int>(n);
  }
  ok = gzclose(out) == Z_OK && ok;
  if (!ok) {
    ::unlink(target.c_str());
    return updagent::Error("failed to compress log file " + source);
  }
  return {};
}

}  // namespace updagent::applogger
